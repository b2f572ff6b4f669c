#pragma once
// Counts the changes of a tree for its own lifetime: a count that moved
// between two moments says the tree changed between them, without looking
// at the tree.
#include <cstdint>

#include "hierarchy/tree.h"

namespace orgtree {

class TreeChangeCount final : public TreeObserver {
 public:
  explicit TreeChangeCount(Tree& tree) : observation_(tree, *this) {}
  std::uint64_t Count() const { return count_; }

  void BeforeInsert(TreeNode* /*parent*/, int /*row*/) override { ++count_; }
  void BeforeRemove(TreeNode* /*parent*/, int /*row*/) override { ++count_; }
  void BeforeMove(TreeNode* /*parent*/, int /*row*/, TreeNode* /*destParent*/,
                  int /*destRow*/) override {
    ++count_;
  }
  void BeforeReset() override { ++count_; }
  void BeforeNodeChange(TreeNode* /*node*/) override { ++count_; }

 private:
  std::uint64_t count_ = 0;
  TreeObservation observation_;
};

}  // namespace orgtree
