#pragma once

#include "model/Tag.h"

#include <QList>
#include <QString>

class GroupStore;

// The user's favourite tags in the shared store, one row per favourite in the order added, so that
// the application and the share tool each change them in one transaction without losing the
// other's changes. The list may hold equal tags more than once.
namespace FavoriteTags {

inline const QString storeKey = QStringLiteral("favoriteTags");

// The stored favourites; a row that does not read as a tag is skipped (and stays stored). Throws
// GroupStoreError when the store cannot be read.
QList<Tag> read(const GroupStore &store);

// Both throw GroupStoreError and then change nothing.
void append(GroupStore &store, const Tag &tag);
// Removes every stored favourite equal to tag (name and count).
void removeAll(GroupStore &store, const Tag &tag);

}
