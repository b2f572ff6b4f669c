#pragma once
// What a node of the tree is, asked of the node rather than of its image
// index: its image says its kind (node_kind.h).
#include <optional>

#include "hierarchy/node_kind.h"
#include "hierarchy/tree.h"

namespace orgtree {

// None for an image no kind has.
inline std::optional<NodeKind> KindOf(const TreeNode* node) {
  return KindOfImage(node->ImageIndex());
}

inline bool IsRoot(const TreeNode* node) { return node->ImageIndex() == NodeImage::Root; }
inline bool IsDepartment(const TreeNode* node) {
  return node->ImageIndex() == NodeImage::Department;
}
inline bool IsVirtualGroup(const TreeNode* node) {
  return node->ImageIndex() == NodeImage::VirtualGroup;
}
// A department or a virtual group: a node that holds users and subgroups.
inline bool IsGroupLike(const TreeNode* node) { return IsDepartment(node) || IsVirtualGroup(node); }
// Active or not.
inline bool IsUser(const TreeNode* node) {
  const int image = node->ImageIndex();
  return image == NodeImage::User || image == NodeImage::InactiveUser;
}
inline bool IsActiveUser(const TreeNode* node) { return node->ImageIndex() == NodeImage::User; }
inline bool IsInactiveUser(const TreeNode* node) {
  return node->ImageIndex() == NodeImage::InactiveUser;
}

}  // namespace orgtree
