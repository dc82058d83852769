#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One bookmark as the Linkding server sends it. Read with the server's snake_case keys; converted
// into a Link with Link::fromLinkdingLink. It has no privacy flag.
struct LinkdingLink {
    qint64 id = 0;
    QString url; // as the server stores it; not necessarily a URL that Qt accepts
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> websiteTitle;
    std::optional<QString> websiteDescription;
    std::optional<QStringList> tagNames;
    QDateTime dateAdded;
    std::optional<QUrl> previewImageUrl;
    bool unread = false;

    // Throws DecodingError for a missing or mistyped member, DateError when "date_added" is text
    // in no accepted date form (see decodeServerDate).
    static LinkdingLink fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const LinkdingLink &other) const = default;
};

size_t qHash(const LinkdingLink &link, size_t seed = 0);
