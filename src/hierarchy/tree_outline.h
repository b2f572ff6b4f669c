#pragma once
// The text outline of a tree: one line per node in pre-order, a tab for
// every level below the top, the caption (Windows-1251), CR LF.
#include <string>

#include "hierarchy/tree.h"

namespace orgtree {

std::string TreeOutline(const Tree& tree);

}  // namespace orgtree
