#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct LinkdingLink;
struct PostLink;

// A bookmark as the whole system holds, shows and passes it around. It is identified by id (the
// server's integer id as decimal text, or a UUID text for one made locally); equality compares
// every field, so the same bookmark with another title is another value.
//
// url is the address as the server stores it, byte for byte: the server takes texts that a URL
// parser would rewrite (an IDN host, escapes, non-ASCII paths) or refuse (a port beyond 65535), and
// only the same text names the same bookmark there. Make a QUrl from it where one is needed.
struct Link {
    QString id;
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    QStringList tags;
    bool isPrivate = false;
    QDateTime created;
    std::optional<QUrl> previewImageUrl;
    bool unread = false;

    // Keys are the field names ("private" for isPrivate): a PostLink's, with "id" and
    // "previewImageUrl" besides. "id" must be a whole number (see
    // IntRepresentedString) and is written as text, so a written Link does not read back. Throws
    // DecodingError.
    static Link fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    static Link fromLinkdingLink(const LinkdingLink &link);
    // The seven fields of the PostLink under the given id, with no preview image.
    static Link fromPostLink(QString id, const PostLink &link);

    bool operator==(const Link &other) const = default;
};

size_t qHash(const Link &link, size_t seed = 0);

Q_DECLARE_METATYPE(Link)
