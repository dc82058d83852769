#pragma once

#include "model/Clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One stored offline copy of a bookmarked page, or the record of a failed attempt to make one
// (no content, dataURL "about:blank", downloadFailed set). Identified by its own id, which is not
// the bookmark's (that is originalLinkId); equality compares every field.
struct ArchiveLink {
    QString id;
    std::optional<QString> originalLinkId;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> content; // the whole stored HTML document; lists leave it out
    QUrl dataURL;
    QStringList tags;
    QString url; // the bookmark's URL text, as the server stores it (see Link)
    bool downloadFailed = false;
    QDateTime dateAdded; // the bookmark's creation date, not the time of archiving

    // Keys are the field names; "url" is read as its text (older records hold it fully encoded).
    // Older stored records may lack "downloadFailed" (read as false)
    // and "dateAdded" (read as clock's now, so the same bytes read at two moments differ).
    // Throws DecodingError.
    static ArchiveLink fromJson(const QJsonObject &object, const Clock &clock = systemClock());
    QJsonObject toJson() const;

    bool operator==(const ArchiveLink &other) const = default;
};

size_t qHash(const ArchiveLink &link, size_t seed = 0);

Q_DECLARE_METATYPE(ArchiveLink)
