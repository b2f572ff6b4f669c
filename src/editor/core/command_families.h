#pragma once
// What one command does to the tree, heard as it happens: the families
// (the children of one parent) it changes, each as it was before the first
// change to it, the nodes it adds and removes, the captions and images it
// changes, and the records of the nodes it touches as they were. An undo
// step is built from these alone, so that a command costs what it touches,
// not the whole tree.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hierarchy/hierarchy.h"
#include "hierarchy/tree.h"

namespace orgtree {

class TreeEdit;

class CommandFamilies final : public TreeObserver {
 public:
  // Listens to h's tree for its own lifetime; the selected node's record is
  // kept at once, as a command on it may change the record before the tree.
  explicit CommandFamilies(Hierarchy& h);

  // A bulk update or a pool that shrank: the command refilled the tree, and
  // its families say nothing.
  bool Refilled() const;
  // The records kept as they were: only those of the nodes touched.
  std::size_t RecordsKept() const { return records_.size(); }

  void BeforeInsert(TreeNode* parent, int row) override;
  void AfterInsert(TreeNode* parent, int row) override;
  void BeforeRemove(TreeNode* parent, int row) override;
  void BeforeMove(TreeNode* parent, int row, TreeNode* destParent, int destRow) override;
  void BeforeReset() override { reset_ = true; }
  void BeforeNodeChange(TreeNode* node) override;
  void BeforeRecordChange(TreeNode* node) override { Keep(node); }

 private:
  friend class TreeEdit;
  struct Was {
    std::string Caption;
    int Image = 0;
    int SelectedImage = 0;
    static Was Of(const TreeNode& node) {
      return {node.Text(), node.ImageIndex(), node.SelectedIndex()};
    }
  };
  struct Family {
    TreeNode* Parent = nullptr;  // none for the top level, and once removed
    int ParentSlot = -1;         // -1: the top level
    bool ParentWasThere = true;  // false: a parent the command added
    bool Alive = true;           // false: the parent went with the command
    std::vector<int> Before;     // the children's slots, in order
  };
  TreeNode* ChildOf(TreeNode* parent, int row) const;
  void Keep(const TreeNode* node);
  void Touch(TreeNode* parent);
  void RemoveBranch(TreeNode* top);

  const Hierarchy& h_;
  int slotsBefore_;
  bool reset_ = false;
  std::unordered_map<int, Was> was_;
  std::unordered_map<int, TNodeInfo> records_;
  std::vector<Family> families_;
  std::unordered_map<const TreeNode*, std::size_t> live_;  // parent → its family
  std::unordered_set<const TreeNode*> added_;
  std::vector<int> removed_;
  std::unordered_map<int, TreeNode*> changed_;  // nodes there before, by slot
  TreeObservation observation_;
};

}  // namespace orgtree
