#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct ArchiveLink;
struct Link;

// What a bookmark row shows, read alike from a bookmark and from a stored copy, so that one row
// serves both lists.
struct LinkItemViewRepresentation {
    std::optional<QString> title;
    // The bookmarked page's URL text; for a stored copy still the page, never its stored file.
    QString url;
    std::optional<QString> description;
    QStringList tags;
    // A stored copy never carries one: its row shows no image.
    std::optional<QUrl> previewImageUrl;

    LinkItemViewRepresentation() = default;
    explicit LinkItemViewRepresentation(const Link &link);
    explicit LinkItemViewRepresentation(const ArchiveLink &archiveLink);
};

Q_DECLARE_METATYPE(LinkItemViewRepresentation)
