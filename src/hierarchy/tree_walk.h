#pragma once
// The one walk over a tree: every node in pre-order with its level.
#include <vector>

#include "hierarchy/tree.h"

namespace orgtree {

// Calls fn(node, level) for every node in pre-order, level 0 at the top;
// stops at the first call that returns false and then returns false. Levels
// come by absolute index (a parent precedes its children), so no chain of
// parents is walked twice however deep the tree is.
template <typename Fn>
bool WalkPreOrder(const Tree& tree, Fn&& fn) {
  const std::vector<TreeNode*>& items = tree.Items();
  std::vector<int> levels(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TreeNode* parent = items[i]->Parent();
    levels[i] = parent ? levels[tree.AbsoluteIndex(parent)] + 1 : 0;
    if (!fn(items[i], levels[i])) return false;
  }
  return true;
}

}  // namespace orgtree
