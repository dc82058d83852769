#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct Link;

// A bookmark about to be created on the server: no id, no preview image. Never compared.
struct PostLink {
    QUrl url;
    std::optional<QString> title;
    std::optional<QString> description;
    QStringList tags;
    bool isPrivate = false;
    QDateTime created;
    bool unread = false;

    // The seven shared fields of the Link, unchanged but for the URL text, which is parsed; its id
    // and preview image are dropped.
    static PostLink fromLink(const Link &link);

    // Keys as for Link ("private" for isPrivate). Throws DecodingError.
    static PostLink fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};
