#pragma once

#include "model/Link.h"

// A bookmark as the server answered a create or an update: its record, and whether the server holds
// it archived. The flag only decides which of the server's lists hold the bookmark (archived ones
// are in none of those this system loads); no record keeps it.
struct SavedLink {
    Link link;
    bool isArchived = false;
};
