#pragma once
// Lookups that bulk commands make once per user, answered from indexes built
// in one pass over the tree and kept up to date while the command adds and
// removes nodes. They give what Hierarchy::FindUserNode and FindDestNode
// give: the first matching node in pre-order.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hierarchy/hierarchy.h"

namespace orgtree {

// True when a stands before b in the tree's pre-order; works without the
// tree's item list, so it stays cheap while the tree changes.
bool PrecedesInPreOrder(const TreeNode* a, const TreeNode* b);

class CommandIndexes {
 public:
  explicit CommandIndexes(const Hierarchy& h);

  // The first user or inactive user node with this ResId; none if absent.
  TreeNode* FindUserNode(int resId) const;
  // The first department node with this DestId; none if absent.
  TreeNode* FindDestNode(int destId) const;

  // After the command added node (a leaf).
  void Added(TreeNode* node);
  // Before the command removes node with its branch.
  void Removing(const TreeNode* node);

 private:
  using Index = std::unordered_map<int, std::vector<TreeNode*>>;
  // Which index holds node, and under which id; none for other kinds.
  Index* IndexOf(const TreeNode* node, int& id);
  void Forget(const TreeNode* node);

  const Hierarchy& h_;
  Index users_;
  Index depts_;
};

// Latin a..z as A..Z, every other byte as it is: two captions are the same
// name for the presence test when their folded forms are equal.
std::string FoldLatinCase(std::string_view text);

// The folded captions of every node of a tree, whatever its kind.
class FoldedCaptions {
 public:
  explicit FoldedCaptions(const Tree& tree);
  bool Contains(std::string_view text) const { return set_.contains(FoldLatinCase(text)); }

 private:
  std::unordered_set<std::string> set_;
};

}  // namespace orgtree
