/*
 * Answers name and ResId lookups from maps that are built at the first search and then kept up to
 * date by the tree's own notifications. Inserts and removals adjust the maps, while a move or
 * reset clears valid_ so that the next search runs Build again. Every notification is also passed
 * to next_, the observer found at construction, which the destructor puts back; that observer
 * therefore has to outlive the index.
 */
#include "editor/import/import_tree_index.h"

#include <algorithm>

#include "editor/core/command_indexes.h"
#include "editor/core/tree_commands.h"
#include "support/text.h"

namespace orgtree {

ImportTreeIndex::ImportTreeIndex(Hierarchy& h) : h_(h), next_(h.TV.Observer()) {
  h_.TV.SetObserver(this);
}

ImportTreeIndex::~ImportTreeIndex() { h_.TV.SetObserver(next_); }

void ImportTreeIndex::Build() {
  all_.clear();
  children_.clear();
  users_.clear();
  added_.clear();
  // Items() is the pre-order already.
  for (TreeNode* node : h_.TV.Items()) {
    const std::string clear = ClearStr(node->Text());
    all_[clear].push_back(node);
    children_[node->Parent()][clear].push_back(node);
    if (IsUserKind(node)) users_[h_.Info(node).ResId].push_back(node);
  }
  valid_ = true;
}

// Keeps the list in pre-order, which FirstByName relies on when it takes the front.
void ImportTreeIndex::InsertInOrder(std::vector<TreeNode*>& nodes, TreeNode* node) {
  // New nodes mostly come last in the order: check the back first.
  if (nodes.empty() || PrecedesInPreOrder(nodes.back(), node))
    nodes.push_back(node);
  else
    nodes.insert(std::lower_bound(nodes.begin(), nodes.end(), node, PrecedesInPreOrder), node);
}

void ImportTreeIndex::Add(TreeNode* node) {
  const std::string clear = ClearStr(node->Text());
  InsertInOrder(all_[clear], node);
  // Siblings are appended as they arrive, not by row; LastChildByName compares their Index() to
  // make up for it.
  children_[node->Parent()][clear].push_back(node);
  added_.push_back(node);
}

// Runs at the user lookup rather than in AfterInsert, when the node has no kind or ResId yet.
void ImportTreeIndex::ClassifyAdded() {
  for (TreeNode* node : added_)
    if (IsUserKind(node)) InsertInOrder(users_[h_.Info(node).ResId], node);
  added_.clear();
}

const std::vector<TreeNode*>& ImportTreeIndex::UserNodes(int resId) {
  if (!valid_) Build();
  ClassifyAdded();
  // The list is live: removing one of its nodes reaches Forget, which erases from it, so a loop
  // that removes nodes needs a copy. An unknown ResId gets an empty list.
  return users_[resId];
}

// Has to run while the node is still in the tree, as it needs its parent, caption and children.
// Descendants go first, since they leave the tree with it. Emptied lists stay in the maps, hence
// the empty() checks in the searches.
void ImportTreeIndex::Forget(const TreeNode* node) {
  for (int i = 0; i < node->Count(); ++i) Forget(node->Child(i));
  const std::string clear = ClearStr(node->Text());
  if (const auto it = all_.find(clear); it != all_.end()) std::erase(it->second, node);
  if (const auto it = children_.find(node->Parent()); it != children_.end()) {
    if (const auto c = it->second.find(clear); c != it->second.end()) std::erase(c->second, node);
  }
  children_.erase(node);
  std::erase(added_, node);
  if (IsUserKind(node))
    if (const auto it = users_.find(h_.Info(node).ResId); it != users_.end())
      std::erase(it->second, node);
}

TreeNode* ImportTreeIndex::FirstByName(const std::string& clear) {
  if (!valid_) Build();
  const auto it = all_.find(clear);
  return it == all_.end() || it->second.empty() ? nullptr : it->second.front();
}

TreeNode* ImportTreeIndex::LastChildByName(const TreeNode* parent, const std::string& clear) {
  if (!valid_) Build();
  const auto it = children_.find(parent);
  if (it == children_.end()) return nullptr;
  const auto c = it->second.find(clear);
  if (c == it->second.end() || c->second.empty()) return nullptr;
  // If a child at row 2 is listed first and another is then inserted at row 0, the list ends with
  // the newer one, but the older, now at row 3, is the last child.
  return *std::max_element(
      c->second.begin(), c->second.end(),
      [](const TreeNode* a, const TreeNode* b) { return a->Index() < b->Index(); });
}

TreeNode* ImportTreeIndex::NodeAt(TreeNode* parent, int row) const {
  return parent ? parent->Child(row) : h_.TV.Top(row);
}

void ImportTreeIndex::BeforeInsert(TreeNode* parent, int row) {
  if (next_) next_->BeforeInsert(parent, row);
}

void ImportTreeIndex::AfterInsert(TreeNode* parent, int row) {
  // Without a valid index there is nothing to add to; the next Build finds the node in the tree.
  if (valid_) Add(NodeAt(parent, row));
  if (next_) next_->AfterInsert(parent, row);
}

void ImportTreeIndex::BeforeRemove(TreeNode* parent, int row) {
  const TreeNode* node = NodeAt(parent, row);
  // Recorded even while the index is invalid, and before the removal, when the node and its
  // parent's caption can still be read.
  if (IsUserKind(node))
    removed_.push_back({h_.Info(node).ResId, parent ? parent->Text() : std::string()});
  if (valid_) Forget(node);
  if (next_) next_->BeforeRemove(parent, row);
}

void ImportTreeIndex::AfterRemove(TreeNode* parent, int row) {
  if (next_) next_->AfterRemove(parent, row);
}

void ImportTreeIndex::BeforeMove(TreeNode* parent, int row, TreeNode* destParent, int destRow) {
  // A move can change the pre-order place of a whole subtree, so the lists are rebuilt instead of
  // patched.
  valid_ = false;
  if (next_) next_->BeforeMove(parent, row, destParent, destRow);
}

void ImportTreeIndex::AfterMove() {
  if (next_) next_->AfterMove();
}

void ImportTreeIndex::BeforeReset() {
  valid_ = false;
  if (next_) next_->BeforeReset();
}

void ImportTreeIndex::AfterReset() {
  valid_ = false;
  if (next_) next_->AfterReset();
}

void ImportTreeIndex::NodeChanged(TreeNode* node) {
  if (next_) next_->NodeChanged(node);
}

void ImportTreeIndex::SelectionChanged(TreeNode* node) {
  if (next_) next_->SelectionChanged(node);
}

}  // namespace orgtree
