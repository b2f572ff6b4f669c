#pragma once
// Which departments DESTINATION_NOM marks inactive, for a chart to mark them.
#include <unordered_set>

#include "data/database.h"

namespace orgtree {

// The DEST_IDs whose DEST_STATE is "F" (a failure raises the access layer's error).
std::unordered_set<int> InactiveDepartmentIds(Database& db);

}  // namespace orgtree
