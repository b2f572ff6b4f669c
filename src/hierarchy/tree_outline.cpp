/*
 * Builds the outline in one pre-order walk, whose callback keeps returning true so that no node is
 * left out.
 */
#include "hierarchy/tree_outline.h"

#include "hierarchy/tree_walk.h"

namespace orgtree {

std::string TreeOutline(const Tree& tree) {
  std::string text;
  WalkPreOrder(tree, [&text](const TreeNode* node, int level) {
    text.append(static_cast<std::size_t>(level), '\t');
    text += node->Text();
    text += "\r\n";
    return true;
  });
  return text;
}

}  // namespace orgtree
