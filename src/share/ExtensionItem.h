#pragma once

#include "share/ItemProvider.h"

#include <QList>

#include <memory>
#include <optional>

// One input item of a share request: its attachments in the order the caller gave them. Absent and
// empty are both "no attachments".
struct ExtensionItem {
    std::optional<QList<std::shared_ptr<ItemProvider>>> attachments;
};
