#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hierarchy/node_info.h"
#include "hierarchy/tree.h"

namespace orgtree {

// IG_KEY: the root's key, then one character per level, so that the byte
// order of the keys is the tree's pre-order.
inline constexpr std::string_view kRootKey = "###";
inline constexpr std::size_t kMaxKeyLength = 20;
inline constexpr int kMaxChildren = 213;  // child characters available
inline constexpr int kMaxLevel = 17;      // levels below the root a key holds

// Whether a key may hold c: the root's '#' and the characters above it, but
// for the nine that the scheme skips.
bool IsKeyCharacter(unsigned char c);

// The key with its last character advanced past the nine characters the
// scheme skips (' , + - _ " ^ % $).
std::string NextKey(std::string_view key);

// Gives the children of node, and their branches, successive keys below the
// node's own key.
void AssignKeys(const TreeNode* node, NodePool& pool);

// The first node, in pre-order, that the key scheme cannot hold.
struct KeyLimitBreach {
  enum class Kind { TooManyChildren, TooDeep };
  const TreeNode* Node = nullptr;
  Kind What = Kind::TooManyChildren;
};
std::optional<KeyLimitBreach> FindKeyLimitBreach(const Tree& tree);

// The deepest level of a node that may take a department or a virtual group
// (11), or a user (10), as a child.
inline constexpr int kMaxDestParentLevel = 11;
inline constexpr int kMaxUserParentLevel = 10;
// Why target cannot take one more child while it stands at most
// maxTargetLevel deep; none when it can.
std::optional<KeyLimitBreach::Kind> ChildLimitReason(const TreeNode* target, int maxTargetLevel);
// The message that names the node and the limit (Windows-1251).
std::string KeyLimitMessage(const KeyLimitBreach& breach);

}  // namespace orgtree
