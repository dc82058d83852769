#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Dates as text. The system writes ISO 8601 in UTC with milliseconds ("2024-03-01T10:15:30.123Z")
// and reads only full date-times with a zone, which Qt's own ISO parser does not insist on: it
// takes a bare date, a time without zone (as local time) and "+0200".

// Reads "yyyy-MM-ddTHH:mm:ss" with an optional fraction of one or more digits, then "Z" or an
// offset "+HH:MM" (optionally ":SS"). The fraction is cut, not rounded, to milliseconds. The
// result is in UTC; nothing is accepted around the text.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// The written form: UTC, always with milliseconds.
QString isoDateTimeText(const QDateTime &dateTime);

// A date member of a server answer, by the rule above. Throws DateError (invalidDate).
QDateTime decodeServerDate(const QString &text);
