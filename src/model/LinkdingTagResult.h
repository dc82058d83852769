#pragma once

#include "model/Tag.h"

#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <optional>

// One page of tags from the server, each read with Tag's own keys (the server's tag objects carry
// no "occurrences", so the counts stay absent). next and count as for LinkdingResult.
struct LinkdingTagResult {
    QList<Tag> results;
    std::optional<QUrl> next;
    std::optional<qint64> count;

    // Throws DecodingError.
    static LinkdingTagResult fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};
