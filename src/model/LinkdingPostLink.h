#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct Link;
struct PostLink;

// The body of a create or update request. It carries no privacy flag and no date: the server
// keeps its own.
struct LinkdingPostLink {
    // Empty tag names are dropped (nothing is trimmed or de-duplicated); no list stays no list.
    LinkdingPostLink(QString url, std::optional<QString> title, std::optional<QString> description,
        std::optional<QStringList> tagNames, bool unread);

    // A new bookmark's URL is sent fully encoded; a bookmark's own text is sent as it is.
    static LinkdingPostLink fromPostLink(const PostLink &link);
    static LinkdingPostLink fromLink(const Link &link);

    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QStringList> tagNames;
    bool unread = false;

    // snake_case keys; an absent title, description or tag list leaves its key out.
    QJsonObject toJson() const;
    // Throws DecodingError.
    static LinkdingPostLink fromJson(const QJsonObject &object);
};
