/*
 * Finds tree nodes by the comparison form of their text, by parent and form, and by user id,
 * without walking the tree for each row. The first lookup builds the lists from the whole tree;
 * single inserts and removals then update them, while moves and resets only clear valid_, so that
 * the next lookup builds anew. Asking for a name or user not wanted before also forces a rebuild,
 * which Expect avoids by announcing them together.
 */
#include "editor/import/import_tree_index.h"

#include <algorithm>

#include "editor/core/command_indexes.h"
#include "hierarchy/tree_node_kind.h"
#include "hierarchy/tree_walk.h"
#include "support/text.h"

namespace orgtree {

ImportTreeIndex::ImportTreeIndex(Hierarchy& h) : h_(h) {}

ImportTreeIndex::~ImportTreeIndex() = default;

std::vector<TreeNode*>& ImportTreeIndex::Named(const std::string& clear, const TreeNode* parent,
                                               std::vector<TreeNode*>*& ofParent) {
  const auto entry = all_.try_emplace(clear).first;
  // The key is made from the string stored in all_, not from the caller's clear, which may be gone
  // while the key is still in use.
  ofParent = &children_[ChildKey{parent, entry->first}];
  return entry->second;
}

void ImportTreeIndex::Build() {
  children_.clear();  // first: its keys look into all_'s
  all_.clear();
  users_.clear();
  // The loop below reads the user id of every node itself; a node left here would be entered
  // twice.
  added_.clear();
  const std::vector<TreeNode*>& items = h_.TV.Items();
  all_.reserve(items.size());
  children_.reserve(items.size());
  // Items() is the pre-order already.
  for (TreeNode* node : items) {
    if (const std::string clear = ClearStr(node->Text()); Wanted(clear)) {
      std::vector<TreeNode*>* ofParent = nullptr;
      Named(clear, node->Parent(), ofParent).push_back(node);
      ofParent->push_back(node);
    }
    if (IsUser(node) && WantedUser(h_.Info(node).ResId))
      users_[h_.Info(node).ResId].push_back(node);
  }
  valid_ = true;
}

void ImportTreeIndex::Expect(std::unordered_set<std::string> names, std::unordered_set<int> users) {
  names_ = std::move(names);
  users_wanted_ = std::move(users);
  valid_ = false;
}

void ImportTreeIndex::Want(const std::string& clear) {
  if (Wanted(clear)) return;
  names_->insert(clear);
  // Nodes with this text were passed over so far, so only a new build can find them.
  valid_ = false;
}

// Keeps the list in pre-order, on which FirstByName relies. With nodes at places 2, 5 and 9, one
// at 7 fails the check of the back and goes in before 9.
void ImportTreeIndex::InsertInOrder(std::vector<TreeNode*>& nodes, TreeNode* node) {
  // New nodes mostly come last in the order: check the back first.
  if (nodes.empty() || PrecedesInPreOrder(nodes.back(), node))
    nodes.push_back(node);
  else
    nodes.insert(std::lower_bound(nodes.begin(), nodes.end(), node, PrecedesInPreOrder), node);
}

void ImportTreeIndex::Add(TreeNode* node) {
  if (const std::string clear = ClearStr(node->Text()); Wanted(clear)) {
    std::vector<TreeNode*>* ofParent = nullptr;
    InsertInOrder(Named(clear, node->Parent(), ofParent), node);
    // Appended without sorting, as LastChildByName compares the positions itself.
    ofParent->push_back(node);
  }
  // The user id is not read until UserNodes asks, so it may still be set after the insert.
  added_.push_back(node);
}

void ImportTreeIndex::ClassifyAdded() {
  for (TreeNode* node : added_)
    if (IsUser(node) && WantedUser(h_.Info(node).ResId))
      InsertInOrder(users_[h_.Info(node).ResId], node);
  added_.clear();
}

// The list returned is the index's own: removing a node from the tree also takes it out of here,
// so a caller that removes while iterating needs a copy.
const std::vector<TreeNode*>& ImportTreeIndex::UserNodes(int resId) {
  if (!WantedUser(resId)) {
    users_wanted_->insert(resId);
    valid_ = false;
  }
  if (!valid_) Build();
  ClassifyAdded();
  return users_[resId];
}

// Once the whole branch is forgotten, its nodes' entries as parents are
// empty, and serve whatever node takes their addresses.
void ImportTreeIndex::Forget(const TreeNode* branch) {
  WalkBranch(branch, [this](const TreeNode* node, int) { ForgetNode(node); });
}

// Runs while the node is still in the tree, because its text and parent form the keys of its
// entries.
void ImportTreeIndex::ForgetNode(const TreeNode* node) {
  const std::string clear = ClearStr(node->Text());
  if (const auto it = all_.find(clear); it != all_.end()) {
    std::erase(it->second, node);
    if (const auto c = children_.find(ChildKey{node->Parent(), it->first}); c != children_.end())
      std::erase(c->second, node);
  }
  // A node removed before ClassifyAdded ran would otherwise leave a dangling pointer here.
  std::erase(added_, node);
  if (IsUser(node))
    if (const auto it = users_.find(h_.Info(node).ResId); it != users_.end())
      std::erase(it->second, node);
}

TreeNode* ImportTreeIndex::FirstByName(const std::string& clear) {
  Want(clear);
  if (!valid_) Build();
  const auto it = all_.find(clear);
  return it == all_.end() || it->second.empty() ? nullptr : it->second.front();
}

TreeNode* ImportTreeIndex::LastChildByName(const TreeNode* parent, const std::string& clear) {
  Want(clear);
  if (!valid_) Build();
  const auto name = all_.find(clear);
  if (name == all_.end()) return nullptr;
  const auto c = children_.find(ChildKey{parent, name->first});
  if (c == children_.end() || c->second.empty()) return nullptr;
  return *std::max_element(
      c->second.begin(), c->second.end(),
      [](const TreeNode* a, const TreeNode* b) { return a->Index() < b->Index(); });
}

// A null parent stands for the top level.
TreeNode* ImportTreeIndex::NodeAt(TreeNode* parent, int row) const {
  return parent ? parent->Child(row) : h_.TV.Top(row);
}

void ImportTreeIndex::AfterInsert(TreeNode* parent, int row) {
  // An invalid index needs no entry, since the next build reads the node from the tree.
  if (valid_) Add(NodeAt(parent, row));
}

void ImportTreeIndex::BeforeRemove(TreeNode* parent, int row) {
  const TreeNode* node = NodeAt(parent, row);
  // Recorded whether or not the index is valid, as the id and the parent's caption cannot be read
  // once the node is gone.
  if (IsUser(node))
    removed_.push_back({h_.Info(node).ResId, parent ? parent->Text() : std::string()});
  if (valid_) Forget(node);
}

// A move changes the parent and the pre-order place of the nodes, so the sorted lists no longer
// hold.
void ImportTreeIndex::BeforeMove(TreeNode*, int, TreeNode*, int) { valid_ = false; }

void ImportTreeIndex::BeforeReset() { valid_ = false; }

void ImportTreeIndex::AfterReset() { valid_ = false; }

}  // namespace orgtree
