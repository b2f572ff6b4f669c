/*
 * Keeps two maps, ResId to user nodes and DestId to department nodes, where each list stays in
 * pre-order so that its front is the first match. After the constructor's pass, Added must follow
 * an insertion and Removing must precede a removal, since they read the node's place, branch or
 * record. FoldedCaptions is separate: a snapshot taken once and not updated.
 */
#include "editor/core/command_indexes.h"

#include <algorithm>

#include "hierarchy/tree_node_kind.h"
#include "hierarchy/tree_walk.h"

namespace orgtree {
namespace {

// The sibling positions from the top level down to node.
std::vector<int> PathOf(const TreeNode* node) {
  std::vector<int> path;
  for (; node; node = node->Parent()) path.push_back(node->Index());
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

// Path {0, 2} comes before {0, 2, 5}, and that before {0, 3}. A node does not precede itself, as
// lower_bound in Added needs.
bool PrecedesInPreOrder(const TreeNode* a, const TreeNode* b) {
  // An ancestor's path is a prefix of its descendants' and sorts first.
  return PathOf(a) < PathOf(b);
}

CommandIndexes::CommandIndexes(const Hierarchy& h) : h_(h) {
  int id = 0;
  // Items are in pre-order, so appending leaves each list sorted.
  for (TreeNode* node : h.TV.Items())
    if (Index* index = IndexOf(node, id)) (*index)[id].push_back(node);
}

CommandIndexes::Index* CommandIndexes::IndexOf(const TreeNode* node, int& id) {
  if (IsUser(node)) {
    id = h_.Info(node).ResId;
    return &users_;
  }
  if (IsDepartment(node)) {
    id = h_.Info(node).DestId;
    return &depts_;
  }
  return nullptr;
}

TreeNode* CommandIndexes::FindUserNode(int resId) const {
  const auto it = users_.find(resId);
  // Forget can leave an id with an empty list, so finding the key is not enough.
  return it == users_.end() || it->second.empty() ? nullptr : it->second.front();
}

TreeNode* CommandIndexes::FindDestNode(int destId) const {
  const auto it = depts_.find(destId);
  return it == depts_.end() || it->second.empty() ? nullptr : it->second.front();
}

void CommandIndexes::Added(TreeNode* node) {
  int id = 0;
  Index* index = IndexOf(node, id);
  if (!index) return;
  std::vector<TreeNode*>& nodes = (*index)[id];
  // Nodes are mostly added at the end of the order: check the back first.
  if (nodes.empty() || PrecedesInPreOrder(nodes.back(), node)) {
    nodes.push_back(node);
    return;
  }
  // With nodes at {0, 1} and {2} listed, a new one at {1} goes between them.
  nodes.insert(std::lower_bound(nodes.begin(), nodes.end(), node, PrecedesInPreOrder), node);
}

void CommandIndexes::Removing(const TreeNode* node) {
  WalkBranch(node, [this](const TreeNode* n, int) { Forget(n); });
}

void CommandIndexes::Forget(const TreeNode* node) {
  int id = 0;
  Index* index = IndexOf(node, id);
  if (!index) return;
  const auto it = index->find(id);
  if (it == index->end()) return;
  // Other nodes with the same id stay, and the next in order becomes the front.
  std::erase(it->second, node);
}

std::string FoldLatinCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

FoldedCaptions::FoldedCaptions(const Tree& tree) {
  set_.reserve(static_cast<std::size_t>(tree.Count()));
  for (const TreeNode* node : tree.Items()) set_.insert(FoldLatinCase(node->Text()));
}

}  // namespace orgtree
