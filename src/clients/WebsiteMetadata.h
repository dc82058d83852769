#pragma once

#include <QString>

#include <optional>

// A page's title and description as the metadata service found them. An empty text is kept as
// found: only an absent value means "not known".
struct WebsiteMetadata {
    std::optional<QString> title;
    std::optional<QString> description;
};
