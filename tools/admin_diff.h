#pragma once
// The difference between the stored tree and a hierarchy file.
#include <vector>

#include "admin_options.h"
#include "admin_session.h"
#include "hierarchy/hierarchy_file.h"

namespace orgtree::admin {

// Prints one line per change that entering records would make to the stored
// tree (UTF-8, the difference's order) and returns the number of changes.
std::size_t PrintStoredDifference(Session& s, const std::vector<IgtRecord>& records);

// orgtree-admin diff: 0 when the file holds the stored tree, 1 when they
// differ, 2 when the file cannot be read or the database fails (as diff does).
int Diff(const Options& o);

}  // namespace orgtree::admin
