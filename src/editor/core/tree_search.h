#pragma once
// The search of the tree by part of a caption: both sides in their ClearStr
// form, from the node after the selected one to the last, then once more
// from the first.
#include <string>
#include <string_view>

#include "hierarchy/tree.h"

namespace orgtree {

struct SearchResult {
  bool Ran = false;    // false: the normalised text is empty, nothing changes
  std::string Needle;  // ClearStr of the text
  TreeNode* Found = nullptr;
  // The status text: the needle between double quotes, then SFound or SNotFound.
  std::string Status() const;
};

// Finds the next node that matches text; does not select it.
SearchResult FindNextInTree(const Tree& tree, std::string_view text);
// FindNextInTree, then selects the found node.
SearchResult SearchTree(Tree& tree, std::string_view text);

}  // namespace orgtree
