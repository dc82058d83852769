#pragma once

#include "share/ExtensionItem.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// What a share request's items say about the shared page.
struct SharedItems {
    std::optional<QString> url; // as the caller wrote it
    std::optional<QString> title;
    std::optional<QString> description;
};

// Reads every attachment of every item, in order and one load at a time: the page script's results
// (from an attachment holding a property-list item) and then a URL (from every attachment). The
// last value of each kind wins; a present but empty title or description counts as given. A load
// that fails is skipped, so this never fails: nothing found leaves all three absent.
QCoro::Task<SharedItems> processInputItems(QList<ExtensionItem> items);
