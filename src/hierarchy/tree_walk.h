#pragma once
// The walks over a tree: every node in pre-order with its level, and the
// nodes of one branch in pre-order.
#include <type_traits>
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

// What a branch walk does after visiting a node.
enum class BranchStep {
  Into,  // on to the node's children
  Over,  // past its branch to the next node
  Stop,  // the walk ends
};

// Calls fn(node, level) for top and every node of its branch in pre-order,
// level 0 for top; fn returns a BranchStep, or nothing for Into. Returns
// false when fn stopped the walk. It goes by the sibling links: no recursion
// and no stack, however deep or wide the branch.
template <typename Node, typename Fn>
bool WalkBranch(Node* top, Fn&& fn) {
  Node* node = top;
  int level = 0;
  while (node) {
    BranchStep step = BranchStep::Into;
    if constexpr (std::is_void_v<decltype(fn(node, level))>)
      fn(node, level);
    else
      step = fn(node, level);
    if (step == BranchStep::Stop) return false;
    if (step == BranchStep::Into && node->HasChildren()) {
      node = node->FirstChild();
      ++level;
      continue;
    }
    for (; node != top && !node->NextSibling(); --level) node = node->Parent();
    node = node == top ? nullptr : node->NextSibling();
  }
  return true;
}

}  // namespace orgtree
