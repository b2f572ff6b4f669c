/*
 * Adds nodes to the tree together with their records in the pool, and finds nodes by a linear walk
 * in pre-order. An addition links the node, points its Data at the next free slot, fills that slot
 * and only then counts it as used with AllocNodeInfo.
 */
#include "hierarchy/hierarchy.h"

#include "hierarchy/tree_node_kind.h"

namespace orgtree {

// Until AllocNodeInfo runs, a second call would give the same slot to another node. The returned
// reference must not be used after that call, since growing the pool can move the records.
TNodeInfo& Hierarchy::TakeSlot(TreeNode* node) {
  TV.SetData(node, Pool.FNodeCount);
  TNodeInfo& info = Pool.NextSlot();
  info = TNodeInfo{};
  info.Depth = node->Level();
  return info;
}

TreeNode* Hierarchy::AddNode(NodeKind kind, bool select, const std::string& caption,
                             const std::string& destName, int resId, int destId) {
  FModified = true;
  TreeNode* node = TV.AddChild(TV.Selected(), caption);
  TNodeInfo& info = TakeSlot(node);
  if (IsUserKind(kind)) {
    info.ResId = resId;
    info.Name = caption;
    info.DestName = destName;
    info.DestId = destId;
  } else if (kind == NodeKind::VirtualGroup) {
    info.DestName = caption;
  } else {
    info.DestId = destId;
    info.DestName = caption;
  }
  TV.SetImageIndex(node, ImageOf(kind));
  if (select) TV.SetSelected(node);
  AllocNodeInfo();
  return node;
}

TreeNode* Hierarchy::AddUserNodeFirst(bool select, const std::string& caption,
                                      const std::string& destName, int resId, int destId) {
  FModified = true;
  TreeNode* node = TV.AddChildFirst(TV.Selected(), caption);
  TNodeInfo& info = TakeSlot(node);
  info.ResId = resId;
  info.DestId = destId;
  info.DestName = destName;
  info.Name = caption;
  TV.SetImageIndex(node, NodeImage::User);
  if (select) TV.SetSelected(node);
  AllocNodeInfo();
  return node;
}

TreeNode* Hierarchy::FindUserNode(int resId) const {
  for (TreeNode* node : TV.Items()) {
    // Departments and groups added by AddNode keep ResId 0, so without the kind test a search for
    // 0 could stop at one of them.
    if (IsUser(node) && Info(node).ResId == resId) return node;
  }
  return nullptr;
}

TreeNode* Hierarchy::FindDestNode(int destId) const {
  for (TreeNode* node : TV.Items())
    if (IsDepartment(node) && Info(node).DestId == destId) return node;
  return nullptr;
}

TreeNode* FindNodeByText(const Tree& tv, std::string_view text) {
  for (TreeNode* node : tv.Items())
    if (node->Text() == text) return node;
  return nullptr;
}

}  // namespace orgtree
