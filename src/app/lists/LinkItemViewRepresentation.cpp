/*
 * Copies the shown fields out of a bookmark or a stored copy; only the bookmark's constructor
 * fills previewImageUrl, so a stored copy's row has no image.
 */
#include "app/lists/LinkItemViewRepresentation.h"

#include "model/ArchiveLink.h"
#include "model/Link.h"

LinkItemViewRepresentation::LinkItemViewRepresentation(const Link &link)
    : title(link.title)
    , url(link.url)
    , description(link.description)
    , tags(link.tags)
    , previewImageUrl(link.previewImageUrl)
{
}

LinkItemViewRepresentation::LinkItemViewRepresentation(const ArchiveLink &archiveLink)
    : title(archiveLink.title)
    , url(archiveLink.url)
    , description(archiveLink.description)
    , tags(archiveLink.tags)
{
}
