#pragma once

#include "model/LinkdingLink.h"

#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <optional>

// One page of bookmarks from the server. next is the address of the following page, absent on the
// last one; count is the length of the whole list, which every page gives (absent when the answer
// has none). The server's "previous" is not read.
struct LinkdingResult {
    QList<LinkdingLink> results;
    std::optional<QUrl> next;
    std::optional<qint64> count;

    // One bad bookmark fails the whole page: DecodingError, or DateError for an unreadable date.
    static LinkdingResult fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};
