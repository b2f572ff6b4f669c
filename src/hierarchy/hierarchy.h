#pragma once
#include <string>
#include <string_view>

#include "hierarchy/node_info.h"
#include "hierarchy/tree.h"

namespace orgtree {

// The hierarchy as the editor window holds it: the tree TV, the pool of node
// records and the change flag, with the routines that add and find nodes.
class Hierarchy {
 public:
  explicit Hierarchy(int poolSlots = kInitialPoolSlots) : Pool(poolSlots) {}

  Tree TV;
  NodePool Pool;
  bool FModified = false;

  TNodeInfo& Info(const TreeNode* node) { return Pool[node->Data()]; }
  const TNodeInfo& Info(const TreeNode* node) const { return Pool[node->Data()]; }

  // Adds a node of kind as the last child of the selected node, or at the top
  // level when none is selected; sets FModified.
  TreeNode* AddNode(NodeKind kind, bool select, const std::string& caption,
                    const std::string& destName, int resId, int destId);
  // Adds a user node as the first child of the selected node; sets FModified.
  TreeNode* AddUserNodeFirst(bool select, const std::string& caption, const std::string& destName,
                             int resId, int destId);

  // The first user or inactive user node, in pre-order, with this ResId; none if absent.
  TreeNode* FindUserNode(int resId) const;
  // The first department node, in pre-order, with this DestId; none if absent.
  TreeNode* FindDestNode(int destId) const;

  void AllocNodeInfo() { Pool.AllocNodeInfo(); }

 private:
  // Gives a new node the next slot, emptied, and returns the slot.
  TNodeInfo& TakeSlot(TreeNode* node);
};

// The first node, in pre-order, whose caption has exactly these bytes (case
// included); none if absent.
TreeNode* FindNodeByText(const Tree& tv, std::string_view text);

}  // namespace orgtree
