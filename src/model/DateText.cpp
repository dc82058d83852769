/*
 * Parses the one strict date-time form the server uses and writes the system's own form.
 * DateScanner walks a view of the text with a position that moves only when a piece matches.
 * parseIsoDateTime reads the fields in fixed order with it and leaves the zone to scanZone; only
 * after that are the numbers checked as a calendar date and a clock time. decodeServerDate turns a
 * failed parse into a DateError that carries the text.
 */
#include "model/DateText.h"

#include "model/DateError.h"

#include <QStringView>

namespace {

class DateScanner
{
public:
    explicit DateScanner(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos == m_text.size(); }

    bool take(QChar c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // Exactly count ASCII digits (QChar::isDigit would also take other scripts' digits).
    std::optional<int> digits(int count)
    {
        // The bounds are checked first, and the position moves only when all count characters are
        // ASCII digits, so a failed read leaves the scanner where it was.
        if (m_pos + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        m_pos += count;
        return value;
    }

    // One or more digits; only the first three count, as milliseconds.
    std::optional<int> fractionAsMilliseconds()
    {
        int millis = 0;
        int count = 0;
        while (!atEnd()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c < u'0' || c > u'9')
                break;
            // Digits past the third are consumed but ignored, so the fraction is cut, not rounded.
            if (count < 3)
                millis = millis * 10 + (c - u'0');
            ++count;
            ++m_pos;
        }
        if (count == 0)
            return std::nullopt;
        // Short fractions are padded: ".5" gives count 1 and millis 5, then 50, then 500.
        for (int i = count; i < 3; ++i)
            millis *= 10;
        return millis;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// "Z", or "+HH:MM" / "-HH:MM" with optional ":SS"; seconds east of UTC.
std::optional<int> scanZone(DateScanner &scanner)
{
    if (scanner.take(u'Z'))
        return 0;
    int sign = 0;
    if (scanner.take(u'+'))
        sign = 1;
    else if (scanner.take(u'-'))
        sign = -1;
    else
        return std::nullopt;
    const auto hours = scanner.digits(2);
    if (!hours || !scanner.take(u':'))
        return std::nullopt;
    const auto minutes = scanner.digits(2);
    if (!minutes)
        return std::nullopt;
    int seconds = 0;
    if (scanner.take(u':')) {
        const auto s = scanner.digits(2);
        if (!s)
            return std::nullopt;
        seconds = *s;
    }
    // Ranges are checked only after every part has been read; "+05:30" gives 19800 and "-05:30"
    // gives -19800 seconds.
    if (*hours > 23 || *minutes > 59 || seconds > 59)
        return std::nullopt;
    return sign * (*hours * 3600 + *minutes * 60 + seconds);
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    DateScanner scanner(text);
    const auto year = scanner.digits(4);
    if (!year || !scanner.take(u'-'))
        return std::nullopt;
    const auto month = scanner.digits(2);
    if (!month || !scanner.take(u'-'))
        return std::nullopt;
    const auto day = scanner.digits(2);
    if (!day || !scanner.take(u'T'))
        return std::nullopt;
    const auto hour = scanner.digits(2);
    if (!hour || !scanner.take(u':'))
        return std::nullopt;
    const auto minute = scanner.digits(2);
    if (!minute || !scanner.take(u':'))
        return std::nullopt;
    const auto second = scanner.digits(2);
    if (!second)
        return std::nullopt;
    int millis = 0;
    if (scanner.take(u'.')) {
        const auto fraction = scanner.fractionAsMilliseconds();
        if (!fraction)
            return std::nullopt;
        millis = *fraction;
    }
    // For "10:00:00+02:00" the offset is 7200, which later makes the result 08:00 UTC.
    const auto offset = scanZone(scanner);
    // Anything left after the zone, such as a trailing space, refuses the whole text.
    if (!offset || !scanner.atEnd())
        return std::nullopt;

    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, millis);
    // QDate and QTime do the calendar checks: month 13, 30 February, hour 24 or second 60 gives an
    // invalid value and is refused.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The fields are wall-clock time at the offset; UTC is that time less the offset.
    return QDateTime(date, time, Qt::UTC).addSecs(-*offset);
}

QString isoDateTimeText(const QDateTime &dateTime)
{
    // The value is converted to UTC first, so one made in any zone is written in the same "Z"
    // form.
    return dateTime.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime decodeServerDate(const QString &text)
{
    if (auto date = parseIsoDateTime(text))
        return *date;
    // Only the parse result decides; an empty text already fails at the first four digits.
    throw DateError(DateError::Case::invalidDate, text);
}
