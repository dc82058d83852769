#pragma once

// Records as the tests build them: each says only what its test is about and takes the rest from
// here (an address on example.org after the id, a fixed time).

#include "model/ArchiveLink.h"
#include "model/Link.h"
#include "model/Tag.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace orvel::test {

// A read bookmark with a title and an address after its id, made on 1 March 2024.
inline Link bookmarkRecord(const QString &id)
{
    Link link;
    link.id = id;
    link.url = QStringLiteral("https://example.org/") + id;
    link.title = QStringLiteral("Title ") + id;
    link.created = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    return link;
}

// A stored copy as a list holds it, without its article: a failed one points at "about:blank", a
// good one at a file that does not exist (deleting it removes the record only). Added on that day
// of March 2024.
inline ArchiveLink storedCopyRecord(
    const QString &id, std::optional<QString> originalLinkId, bool failed = false, int day = 1)
{
    ArchiveLink copy;
    copy.id = id;
    copy.originalLinkId = std::move(originalLinkId);
    copy.title = QStringLiteral("Copy ") + id;
    copy.dataURL = failed ? QUrl(QStringLiteral("about:blank"))
                          : QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + id + QStringLiteral(".html"));
    copy.url = QStringLiteral("https://example.org/copy-") + id;
    copy.downloadFailed = failed;
    copy.dateAdded = QDateTime(QDate(2024, 3, day), QTime(9, 0), Qt::UTC);
    return copy;
}

// The ids of bookmarks or stored copies, in their order.
template <typename Record> QStringList idsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids.append(record.id);
    return ids;
}

// The names of the tags, in their order.
inline QStringList namesOf(const QList<Tag> &tags)
{
    QStringList names;
    for (const Tag &tag : tags)
        names.append(tag.name);
    return names;
}

} // namespace orvel::test
