/*
 * Searches the tree's captions by folding them to the form ClearStr gives the needle and looking
 * for the needle inside. One matcher is built per search and run over the tree's item list in
 * order. The searches differ in where they start and when they stop; only SearchTree changes the
 * selection.
 */
#include "editor/core/tree_search.h"

#include <array>

#include "support/messages.h"

namespace orgtree {
namespace {

TreeNode* FirstMatch(const std::vector<TreeNode*>& items, std::size_t from, CaptionMatch& match) {
  for (std::size_t i = from; i < items.size(); ++i)
    if (match(items[i]->Text())) return items[i];
  return nullptr;
}

}  // namespace

// ClearStr byte by byte: what each byte becomes, and whether it stays.
struct FoldTable {
  std::array<char, 256> To{};
  std::array<unsigned char, 256> Stays{};
  FoldTable() {
    for (int b = 0; b < 256; ++b) {
      const std::string one = ClearStr(std::string(1, static_cast<char>(b)));
      To[b] = one.empty() ? '\0' : one[0];
      Stays[b] = one.empty() ? 0 : 1;
    }
  }
};

bool CaptionMatch::operator()(std::string_view caption) {
  // Built on the first call and shared by all matchers, so ClearStr runs 256 times rather than
  // once per caption.
  static const FoldTable table;
  // Folding turns a byte into one byte or none, so a caption shorter than the needle cannot match.
  if (needle_.empty() || caption.size() < needle_.size()) return false;
  if (folded_.size() < caption.size()) folded_.resize(caption.size());
  char* out = folded_.data();
  std::size_t length = 0;
  for (const char c : caption) {
    const auto b = static_cast<unsigned char>(c);
    out[length] = table.To[b];
    // A dropped byte adds 0 and the next one overwrites it: with the second of three bytes
    // dropped, length goes 1, 1, 2.
    length += table.Stays[b];
  }
  return std::string_view(out, length).find(needle_) != std::string_view::npos;
}

std::string SearchResult::Status() const {
  return "\"" + Needle + "\" " + (Found ? SFound : SNotFound);
}

SearchResult FindNextInTree(const Tree& tree, std::string_view text) {
  SearchResult result;
  CaptionMatch match(text);
  result.Needle = match.Needle();
  if (result.Needle.empty()) return result;
  result.Ran = true;
  const std::vector<TreeNode*>& items = tree.Items();
  const TreeNode* selected = tree.Selected();
  // With five nodes and the last selected, start is 5: the first scan is empty and the second
  // covers all five.
  const std::size_t start =
      selected ? static_cast<std::size_t>(tree.AbsoluteIndex(selected)) + 1 : 0;
  result.Found = FirstMatch(items, start, match);
  // Wraps once: the nodes before the start, and the selected one itself.
  if (!result.Found && start > 0) result.Found = FirstMatch(items, 0, match);
  return result;
}

std::vector<TreeNode*> MatchingNodes(const Tree& tree, std::string_view text, std::size_t limit) {
  std::vector<TreeNode*> found;
  CaptionMatch match(text);
  for (TreeNode* node : tree.Items()) {
    // Tested before the match, so a limit of 0 gives an empty list.
    if (found.size() >= limit) break;
    if (match(node->Text())) found.push_back(node);
  }
  return found;
}

SearchOffers OffersFor(const Tree& tree, std::string_view text, std::size_t limit) {
  SearchOffers offers;
  CaptionMatch match(text);
  if (match.Needle().empty()) return offers;
  for (TreeNode* node : tree.Items()) {
    if (!match(node->Text())) continue;
    // Past the limit the scan goes on to count: five matches with limit 2 give two in Shown and
    // More 3.
    if (offers.Shown.size() < limit)
      offers.Shown.push_back(node);
    else
      ++offers.More;
  }
  return offers;
}

SearchResult SearchTree(Tree& tree, std::string_view text) {
  SearchResult result = FindNextInTree(tree, text);
  if (result.Found) tree.SetSelected(result.Found);
  return result;
}

}  // namespace orgtree
