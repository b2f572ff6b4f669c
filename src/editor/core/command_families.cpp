/*
 * Builds the record of a command lazily, from the observer calls that come before each change. The
 * first change under a parent stores the slots of its children; the first touch of a node stores
 * its caption, images and pool record. Later calls find the entry and leave it alone, so the
 * earliest state survives. Nodes the command itself added are tracked by pointer in added_ and get
 * no such entries.
 */
#include "editor/core/command_families.h"

namespace orgtree {

CommandFamilies::CommandFamilies(Hierarchy& h)
    : h_(h), slotsBefore_(h.Pool.FNodeCount), observation_(h.TV, *this) {
  if (const TreeNode* selected = h.TV.Selected()) Keep(selected);
}

bool CommandFamilies::Refilled() const { return reset_ || h_.Pool.FNodeCount < slotsBefore_; }

TreeNode* CommandFamilies::ChildOf(TreeNode* parent, int row) const {
  return parent ? parent->Child(row) : h_.TV.Top(row);
}

void CommandFamilies::Keep(const TreeNode* node) {
  const int slot = node->Data();
  if (added_.count(node) || was_.count(slot)) return;
  was_.emplace(slot, Was::Of(*node));
  // A slot at or past slotsBefore_ was not in the pool when the command began, so it has no
  // earlier record.
  if (slot >= 0 && slot < slotsBefore_) records_.emplace(slot, h_.Pool[slot]);
}

// The family as it is before its first change.
void CommandFamilies::Touch(TreeNode* parent) {
  if (live_.count(parent)) return;
  Family family;
  family.Parent = parent;
  family.ParentSlot = parent ? parent->Data() : -1;
  family.ParentWasThere = !(parent && added_.count(parent));
  if (family.ParentWasThere) {
    const int count = parent ? parent->Count() : h_.TV.TopCount();
    for (int row = 0; row < count; ++row) {
      // Only the slots: a child that stays untouched keeps its caption
      // and record, and one touched later is kept then.
      const TreeNode* child = ChildOf(parent, row);
      if (!added_.count(child)) family.Before.push_back(child->Data());
    }
  }
  // An index rather than a pointer, because growth of families_ moves its elements.
  live_.emplace(parent, families_.size());
  families_.push_back(std::move(family));
}

// Each node of the branch is kept with its family, which goes with it.
void CommandFamilies::RemoveBranch(TreeNode* top) {
  std::vector<TreeNode*> work{top};
  while (!work.empty()) {
    TreeNode* node = work.back();
    work.pop_back();
    for (int row = 0; row < node->Count(); ++row) work.push_back(node->Child(row));
    const bool wasThere = !added_.count(node);
    if (wasThere) {
      Keep(node);
      Touch(node);
      removed_.push_back(node->Data());
      changed_.erase(node->Data());
    }
    // Pointer keys must go with the node: if its address came back for a new node, a leftover
    // entry would be taken for that one. The family itself stays in families_, reachable by
    // ParentSlot.
    added_.erase(node);
    if (const auto it = live_.find(node); it != live_.end()) {
      families_[it->second].Alive = false;
      families_[it->second].Parent = nullptr;
      live_.erase(it);
    }
  }
}

void CommandFamilies::BeforeInsert(TreeNode* parent, int /*row*/) { Touch(parent); }

void CommandFamilies::AfterInsert(TreeNode* parent, int row) {
  added_.insert(ChildOf(parent, row));
}

void CommandFamilies::BeforeRemove(TreeNode* parent, int row) {
  Touch(parent);
  RemoveBranch(ChildOf(parent, row));
}

void CommandFamilies::BeforeMove(TreeNode* parent, int row, TreeNode* destParent, int /*destRow*/) {
  Touch(parent);
  // For a move within one parent this second call returns at once.
  Touch(destParent);
  Keep(ChildOf(parent, row));
}

void CommandFamilies::BeforeNodeChange(TreeNode* node) {
  if (added_.count(node)) return;
  Keep(node);
  changed_.emplace(node->Data(), node);
}

}  // namespace orgtree
