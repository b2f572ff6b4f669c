#pragma once
// A whole copy of a hierarchy, for work done on a copy that replaces the
// original only when it succeeds.
#include "hierarchy/hierarchy.h"

namespace orgtree {

// A copy of from's tree and pool into to (emptied first), the selection
// included.
void CopyHierarchy(const Hierarchy& from, Hierarchy& to);

}  // namespace orgtree
