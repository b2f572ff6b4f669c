#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orgtree {

class Tree;

// One node of the tree: caption (Windows-1251), images, Data (the index of
// its record in the node pool) and its children in order. Nodes belong to
// their parent; they are changed only through their Tree, which tells its
// observers.
class TreeNode {
 public:
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  const std::string& Text() const { return text_; }
  int ImageIndex() const { return image_; }
  int SelectedIndex() const { return selected_; }
  int Data() const { return data_; }

  // None for a top-level node.
  TreeNode* Parent() const { return parent_ && parent_->parent_ ? parent_ : nullptr; }
  // Position among the siblings, from 0.
  int Index() const { return index_; }
  // Top-level nodes have level 0.
  int Level() const;

  int Count() const { return static_cast<int>(children_.size()); }
  bool HasChildren() const { return !children_.empty(); }
  TreeNode* Child(int i) const { return children_[i].get(); }
  TreeNode* FirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
  TreeNode* LastChild() const { return children_.empty() ? nullptr : children_.back().get(); }
  TreeNode* NextSibling() const;  // none for the last
  TreeNode* PrevSibling() const;  // none for the first
  // True when ancestor is this node or stands above it.
  bool IsInBranchOf(const TreeNode* ancestor) const;

 private:
  friend class Tree;
  explicit TreeNode(std::string text) : text_(std::move(text)) {}

  std::string text_;
  TreeNode* parent_ = nullptr;  // the tree's hidden holder for top-level nodes
  std::vector<std::unique_ptr<TreeNode>> children_;
  int data_ = 0;
  int index_ = 0;
  mutable int absolute_ = 0;  // valid while the tree's pre-order is
  std::int16_t image_ = 0;
  std::int16_t selected_ = 0;
};

// Follows every change of a Tree, so that a view model can announce it. Rows
// are positions among the children of parent (none for the top level).
class TreeObserver {
 public:
  virtual ~TreeObserver() = default;
  virtual void BeforeInsert(TreeNode* /*parent*/, int /*row*/) {}
  virtual void AfterInsert(TreeNode* /*parent*/, int /*row*/) {}
  // The row goes with its whole branch.
  virtual void BeforeRemove(TreeNode* /*parent*/, int /*row*/) {}
  virtual void AfterRemove(TreeNode* /*parent*/, int /*row*/) {}
  // destRow counts the destination's rows before the node leaves its place,
  // as QAbstractItemModel::beginMoveRows does.
  virtual void BeforeMove(TreeNode* /*parent*/, int /*row*/, TreeNode* /*destParent*/,
                          int /*destRow*/) {}
  virtual void AfterMove() {}
  // Around a bulk update (BeginUpdate .. EndUpdate) or Clear: anything may change.
  virtual void BeforeReset() {}
  virtual void AfterReset() {}
  // Caption or image of node about to change, and changed.
  virtual void BeforeNodeChange(TreeNode* /*node*/) {}
  virtual void NodeChanged(TreeNode* /*node*/) {}
  // The record that node's data names is about to change.
  virtual void BeforeRecordChange(TreeNode* /*node*/) {}
  virtual void SelectionChanged(TreeNode* /*node*/) {}
};

// The tree of the editor: ordered top-level nodes with their branches, the
// items in pre-order with absolute indices, and the selected node. The
// pre-order is rebuilt lazily, once after any number of structure changes.
class Tree {
 public:
  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Every node, in pre-order; the reference is valid until the next structure change.
  const std::vector<TreeNode*>& Items() const;
  int Count() const { return count_; }
  TreeNode* Item(int index) const { return Items()[index]; }
  int AbsoluteIndex(const TreeNode* node) const;
  // The first node of the tree (the root of a hierarchy); none when empty.
  TreeNode* First() const { return holder_->FirstChild(); }
  int TopCount() const { return holder_->Count(); }
  TreeNode* Top(int i) const { return holder_->Child(i); }

  TreeNode* Selected() const { return selected_; }
  void SetSelected(TreeNode* node);

  // A null parent stands for the top level.
  TreeNode* AddChild(TreeNode* parent, std::string text);
  TreeNode* AddChildFirst(TreeNode* parent, std::string text);
  // Inserts a new node just before sibling.
  TreeNode* Insert(TreeNode* sibling, std::string text);

  // Both moves refuse (false, nothing changes) to place a node inside its own branch.
  bool MoveBefore(TreeNode* node, TreeNode* sibling);
  bool MoveToLastChild(TreeNode* node, TreeNode* parent);

  // Removes node with its branch. A removed selection passes to the next
  // sibling, else the parent, else the previous sibling, as a tree view does.
  void Delete(TreeNode* node);
  void Clear();

  void SetText(TreeNode* node, std::string text);
  void SetImageIndex(TreeNode* node, int index);
  void SetSelectedIndex(TreeNode* node, int index);
  void SetData(TreeNode* node, int data) { node->data_ = data; }
  // Tells the observers that the record node's data names is about to
  // change, though the node itself stays as it is.
  void RecordChanging(TreeNode* node) const { Notify(&TreeObserver::BeforeRecordChange, node); }

  // Nested; the observers see one reset around the outermost pair instead of
  // each change.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updating_ > 0; }

 private:
  friend class TreeObservation;
  void AddObserver(TreeObserver* observer) { observers_.push_back(observer); }
  void RemoveObserver(TreeObserver* observer);
  // Calls (observer->*callback)(args...) on each observer in the order they
  // came; by index, so that an observer that comes meanwhile hears it too.
  template <typename... Params, typename... Args>
  void Tell(void (TreeObserver::*callback)(Params...), Args... args) const {
    for (std::size_t i = 0; i < observers_.size(); ++i) (observers_[i]->*callback)(args...);
  }
  // Tell, unless a bulk update holds the announcements back.
  template <typename... Params, typename... Args>
  void Notify(void (TreeObserver::*callback)(Params...), Args... args) const {
    if (updating_ == 0) Tell(callback, args...);
  }
  TreeNode* Holder(TreeNode* parent) const { return parent ? parent : holder_.get(); }
  TreeNode* InsertNew(TreeNode* parent, int row, std::string text);
  TreeNode* Place(TreeNode* parent, int row, std::unique_ptr<TreeNode> node);
  std::unique_ptr<TreeNode> Detach(TreeNode* node);
  bool Move(TreeNode* node, TreeNode* parent, int row);
  void Changed() { items_valid_ = false; }
  void RebuildItems() const;
  static std::unique_ptr<TreeNode> NewNode(std::string text);
  static void DestroyBranch(std::unique_ptr<TreeNode> branch);

  std::unique_ptr<TreeNode> holder_;
  TreeNode* selected_ = nullptr;
  std::vector<TreeObserver*> observers_;
  int count_ = 0;
  int updating_ = 0;
  mutable std::vector<TreeNode*> items_;
  mutable bool items_valid_ = true;
};

// An observer of a tree for the lifetime of this object: it hears every
// change from construction to destruction, after the observers that came
// before it. Many may watch one tree; the tree must outlive them.
class TreeObservation {
 public:
  TreeObservation(Tree& tree, TreeObserver& observer) : tree_(tree), observer_(observer) {
    tree_.AddObserver(&observer_);
  }
  ~TreeObservation() { tree_.RemoveObserver(&observer_); }
  TreeObservation(const TreeObservation&) = delete;
  TreeObservation& operator=(const TreeObservation&) = delete;

 private:
  Tree& tree_;
  TreeObserver& observer_;
};

// BeginUpdate .. EndUpdate around a scope, however it ends: its changes reach
// the observer as one reset.
class TreeUpdateScope {
 public:
  explicit TreeUpdateScope(Tree& tree) : tree_(tree) { tree_.BeginUpdate(); }
  ~TreeUpdateScope() { tree_.EndUpdate(); }
  TreeUpdateScope(const TreeUpdateScope&) = delete;
  TreeUpdateScope& operator=(const TreeUpdateScope&) = delete;

 private:
  Tree& tree_;
};

}  // namespace orgtree
