#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct Link;

// A bookmark about to be created on the server: no id, no preview image. Never compared.
//
// url is the address text as it is sent, which the server stores and matches as it is: never a
// URL parser's re-encoding of it (see Link::url).
struct PostLink {
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    QStringList tags;
    bool isPrivate = false;
    QDateTime created;
    bool unread = false;

    // The seven shared fields of the Link, unchanged; its id and preview image are dropped.
    static PostLink fromLink(const Link &link);

    // Keys as for Link ("private" for isPrivate). Throws DecodingError.
    static PostLink fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};
