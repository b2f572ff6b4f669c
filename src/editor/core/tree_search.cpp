/*
 * Searches captions in the tree's item order, comparing normalised text with normalised text.
 * FindNextInTree leaves the selection alone, while SearchTree moves it to the match, and so
 * repeating the same search steps through the matches.
 */
#include "editor/core/tree_search.h"

#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

TreeNode* FirstMatch(const std::vector<TreeNode*>& items, std::size_t from,
                     const std::string& needle) {
  for (std::size_t i = from; i < items.size(); ++i)
    if (ClearStr(items[i]->Text()).find(needle) != std::string::npos) return items[i];
  return nullptr;
}

}  // namespace

std::string SearchResult::Status() const {
  return "\"" + Needle + "\" " + (Found ? SFound : SNotFound);
}

SearchResult FindNextInTree(const Tree& tree, std::string_view text) {
  SearchResult result;
  result.Needle = ClearStr(text);
  // An empty needle would be found in every caption.
  if (result.Needle.empty()) return result;
  result.Ran = true;
  const std::vector<TreeNode*>& items = tree.Items();
  const TreeNode* selected = tree.Selected();
  // With five nodes and index 2 selected, the first pass looks at 3 and 4, the second starts at 0.
  // If the last node is selected, the first pass is empty; with no selection it covers the whole
  // tree, so no second one follows.
  const std::size_t start =
      selected ? static_cast<std::size_t>(tree.AbsoluteIndex(selected)) + 1 : 0;
  result.Found = FirstMatch(items, start, result.Needle);
  // Wraps once: the nodes before the start, and the selected one itself.
  if (!result.Found && start > 0) result.Found = FirstMatch(items, 0, result.Needle);
  return result;
}

std::vector<TreeNode*> MatchingNodes(const Tree& tree, std::string_view text, std::size_t limit) {
  std::vector<TreeNode*> found;
  const std::string needle = ClearStr(text);
  if (needle.empty()) return found;
  for (TreeNode* node : tree.Items()) {
    // Tested before the comparison, so a limit of 0 gives no nodes.
    if (found.size() >= limit) break;
    if (ClearStr(node->Text()).find(needle) != std::string::npos) found.push_back(node);
  }
  return found;
}

SearchResult SearchTree(Tree& tree, std::string_view text) {
  SearchResult result = FindNextInTree(tree, text);
  if (result.Found) tree.SetSelected(result.Found);
  return result;
}

}  // namespace orgtree
