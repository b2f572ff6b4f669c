#include "editor/core/hierarchy_check.h"

namespace orgtree {

std::vector<CheckFinding> CheckHierarchy(Database&) { return {}; }

}  // namespace orgtree
