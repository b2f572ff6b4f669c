#pragma once
// The search of the tree by part of a caption: both sides in their ClearStr
// form, from the node after the selected one to the last, then once more
// from the first.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hierarchy/tree.h"
#include "support/text.h"

namespace orgtree {

struct SearchResult {
  bool Ran = false;    // false: the normalised text is empty, nothing changes
  std::string Needle;  // ClearStr of the text
  TreeNode* Found = nullptr;
  // The status text: the needle between double quotes, then SFound or SNotFound.
  std::string Status() const;
};

// Whether captions contain a text as the search compares them (ClearStr on
// both sides); one buffer serves every caption, so a scan of the whole tree
// allocates nothing per node.
class CaptionMatch {
 public:
  explicit CaptionMatch(std::string_view text) : needle_(ClearStr(text)) {}
  const std::string& Needle() const { return needle_; }
  // Never for a text that normalises to nothing.
  bool operator()(std::string_view caption);

 private:
  std::string needle_;
  std::vector<char> folded_;
};

// Finds the next node that matches text; does not select it.
SearchResult FindNextInTree(const Tree& tree, std::string_view text);
// The first limit nodes, in pre-order, whose caption matches text as the
// search compares (ClearStr); none for a text that normalises to nothing.
std::vector<TreeNode*> MatchingNodes(const Tree& tree, std::string_view text, std::size_t limit);
// FindNextInTree, then selects the found node.
SearchResult SearchTree(Tree& tree, std::string_view text);

// What the search field offers for a text: the first limit matching nodes in
// pre-order (MatchingNodes) and how many more match after them.
struct SearchOffers {
  std::vector<TreeNode*> Shown;
  std::size_t More = 0;
};
SearchOffers OffersFor(const Tree& tree, std::string_view text, std::size_t limit);

}  // namespace orgtree
