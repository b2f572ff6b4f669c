#pragma once
// The two tree searches an import makes for every row — the first node of
// the whole tree with a name, and the last child of a node with a name, both
// by ClearStr of the caption — answered from indexes kept for the length of
// the import. The index observes the tree beside the view, so it follows
// whatever the adding commands do, the
// removals of PlaceUser included. Captions do not change during an import;
// a move or a reset rebuilds the index at the next search. The user nodes
// by ResId serve PlaceUser's removal of a user's other places.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hierarchy/hierarchy.h"

namespace orgtree {

class ImportTreeIndex final : public TreeObserver {
 public:
  explicit ImportTreeIndex(Hierarchy& h);
  ~ImportTreeIndex() override;
  ImportTreeIndex(const ImportTreeIndex&) = delete;
  ImportTreeIndex& operator=(const ImportTreeIndex&) = delete;

  // The captions (ClearStr forms) and the users the searches will ask for:
  // only those are indexed, and asking for another adds it and builds the
  // index again. Without this call every node is indexed.
  void Expect(std::unordered_set<std::string> names, std::unordered_set<int> users);

  // The first node, in pre-order, whose caption has this ClearStr form.
  TreeNode* FirstByName(const std::string& clear);
  // The last direct child of parent whose caption has this ClearStr form.
  TreeNode* LastChildByName(const TreeNode* parent, const std::string& clear);

  // Every user or inactive user node with this ResId, in pre-order.
  const std::vector<TreeNode*>& UserNodes(int resId);

  // A user node removed since the last call: its ResId and its parent's caption.
  struct RemovedUser {
    int ResId = 0;
    std::string From;
  };
  std::vector<RemovedUser> TakeRemovedUsers() { return std::exchange(removed_, {}); }

  void AfterInsert(TreeNode* parent, int row) override;
  void BeforeRemove(TreeNode* parent, int row) override;
  void BeforeMove(TreeNode* parent, int row, TreeNode* destParent, int destRow) override;
  void BeforeReset() override;
  void AfterReset() override;

 private:
  using ByName = std::unordered_map<std::string, std::vector<TreeNode*>>;
  // A parent (null: the top level) and a ClearStr form, which is a key of
  // all_ (its keys stay while the index lives), so no name is held twice.
  struct ChildKey {
    const TreeNode* Parent;
    std::string_view Name;
    bool operator==(const ChildKey&) const = default;
  };
  struct ChildKeyHash {
    std::size_t operator()(const ChildKey& k) const {
      return std::hash<std::string_view>{}(k.Name) ^ (std::hash<const void*>{}(k.Parent) << 1);
    }
  };
  void Build();
  void Add(TreeNode* node);
  // The entry of the node's caption in all_ and in its parent's children.
  std::vector<TreeNode*>& Named(const std::string& clear, const TreeNode* parent,
                                std::vector<TreeNode*>*& ofParent);
  void Forget(const TreeNode* branch);
  void ForgetNode(const TreeNode* node);
  TreeNode* NodeAt(TreeNode* parent, int row) const;
  void ClassifyAdded();
  static void InsertInOrder(std::vector<TreeNode*>& nodes, TreeNode* node);

  bool Wanted(const std::string& clear) const { return !names_ || names_->contains(clear); }
  bool WantedUser(int resId) const { return !users_wanted_ || users_wanted_->contains(resId); }
  void Want(const std::string& clear);

  Hierarchy& h_;
  bool valid_ = false;
  std::optional<std::unordered_set<std::string>> names_;
  std::optional<std::unordered_set<int>> users_wanted_;
  ByName all_;  // in pre-order
  std::unordered_map<ChildKey, std::vector<TreeNode*>, ChildKeyHash> children_;
  std::vector<RemovedUser> removed_;
  std::unordered_map<int, std::vector<TreeNode*>> users_;  // by ResId, in pre-order
  // Added since the last user lookup: a node gets its kind and record only
  // after the tree announced it.
  std::vector<TreeNode*> added_;
  TreeObservation observation_{h_.TV, *this};  // last: it ends first
};

}  // namespace orgtree
