/*
 * Keeps an ordered tree whose top level hangs from a hidden holder node, so that inserting, moving
 * and deleting work alike at every level. Parents own their children, and each node stores its
 * row, which Place and Detach renumber. Edits are announced to observers before and after they
 * happen, so the order of the notifications around a change matters. The pre-order list is built
 * on demand, along with each node's absolute index.
 */
#include "hierarchy/tree.h"

#include <utility>

namespace orgtree {

namespace {

// The node after node in pre-order within the branch of top (none at its end).
TreeNode* NextInBranch(TreeNode* node, const TreeNode* top) {
  if (node->HasChildren()) return node->FirstChild();
  // The test against top comes before the sibling step, so the walk cannot leave the branch. With
  // top null the climb ends above the top level.
  for (; node != top; node = node->Parent()) {
    if (TreeNode* next = node->NextSibling()) return next;
  }
  return nullptr;
}

}  // namespace

int TreeNode::Level() const {
  int level = 0;
  // The holder is not counted: it has no parent, so a top node has level 0 and its child level 1.
  for (const TreeNode* p = parent_; p && p->parent_; p = p->parent_) ++level;
  return level;
}

TreeNode* TreeNode::NextSibling() const {
  if (!parent_ || index_ + 1 >= parent_->Count()) return nullptr;
  return parent_->Child(index_ + 1);
}

TreeNode* TreeNode::PrevSibling() const {
  if (!parent_ || index_ == 0) return nullptr;
  return parent_->Child(index_ - 1);
}

bool TreeNode::IsInBranchOf(const TreeNode* ancestor) const {
  for (const TreeNode* n = this; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

Tree::Tree() : holder_(NewNode({})) {}

std::unique_ptr<TreeNode> Tree::NewNode(std::string text) {
  return std::unique_ptr<TreeNode>(new TreeNode(std::move(text)));
}

Tree::~Tree() { DestroyBranch(std::move(holder_)); }

// Frees without recursion, so that a deep chain cannot exhaust the stack.
void Tree::DestroyBranch(std::unique_ptr<TreeNode> branch) {
  std::vector<std::unique_ptr<TreeNode>> work;
  work.push_back(std::move(branch));
  while (!work.empty()) {
    std::unique_ptr<TreeNode> node = std::move(work.back());
    work.pop_back();
    // The children are moved out before their parent is freed at the end of this round, so its
    // destructor finds only empty pointers and does not recurse.
    for (auto& child : node->children_) work.push_back(std::move(child));
  }
}

const std::vector<TreeNode*>& Tree::Items() const {
  if (!items_valid_) RebuildItems();
  return items_;
}

int Tree::AbsoluteIndex(const TreeNode* node) const {
  if (!items_valid_) RebuildItems();
  return node->absolute_;
}

void Tree::RebuildItems() const {
  items_.clear();
  items_.reserve(count_);
  for (TreeNode* n = First(); n; n = NextInBranch(n, nullptr)) {
    n->absolute_ = static_cast<int>(items_.size());
    items_.push_back(n);
  }
  items_valid_ = true;
}

void Tree::SetSelected(TreeNode* node) {
  if (selected_ == node) return;
  selected_ = node;
  Notify(&TreeObserver::SelectionChanged, node);
}

// Expects row between 0 and the number of siblings. Rows before it keep their index, so
// renumbering starts there. count_ is left to the caller, because Move also comes through here
// without changing the number of nodes.
TreeNode* Tree::Place(TreeNode* parent, int row, std::unique_ptr<TreeNode> node) {
  TreeNode* holder = Holder(parent);
  auto& siblings = holder->children_;
  TreeNode* placed = node.get();
  placed->parent_ = holder;
  siblings.insert(siblings.begin() + row, std::move(node));
  for (int i = row; i < static_cast<int>(siblings.size()); ++i) siblings[i]->index_ = i;
  Changed();
  return placed;
}

std::unique_ptr<TreeNode> Tree::Detach(TreeNode* node) {
  auto& siblings = node->parent_->children_;
  const int row = node->index_;
  // Ownership is taken first, because erasing a pointer that still owned the node would free the
  // branch.
  std::unique_ptr<TreeNode> owned = std::move(siblings[row]);
  siblings.erase(siblings.begin() + row);
  for (int i = row; i < static_cast<int>(siblings.size()); ++i) siblings[i]->index_ = i;
  owned->parent_ = nullptr;
  Changed();
  return owned;
}

TreeNode* Tree::InsertNew(TreeNode* parent, int row, std::string text) {
  Notify(&TreeObserver::BeforeInsert, parent, row);
  TreeNode* node = Place(parent, row, NewNode(std::move(text)));
  ++count_;
  Notify(&TreeObserver::AfterInsert, parent, row);
  return node;
}

TreeNode* Tree::AddChild(TreeNode* parent, std::string text) {
  return InsertNew(parent, Holder(parent)->Count(), std::move(text));
}

TreeNode* Tree::AddChildFirst(TreeNode* parent, std::string text) {
  return InsertNew(parent, 0, std::move(text));
}

TreeNode* Tree::Insert(TreeNode* sibling, std::string text) {
  return InsertNew(sibling->Parent(), sibling->Index(), std::move(text));
}

bool Tree::MoveBefore(TreeNode* node, TreeNode* sibling) {
  return Move(node, sibling->Parent(), sibling->Index());
}

bool Tree::MoveToLastChild(TreeNode* node, TreeNode* parent) {
  return Move(node, parent, Holder(parent)->Count());
}

// row counts the destination's rows with node still in its place.
bool Tree::Move(TreeNode* node, TreeNode* parent, int row) {
  // IsInBranchOf counts the node itself too. Under its own branch, the node would be detached
  // together with its new parent and lost from the tree.
  if (parent && parent->IsInBranchOf(node)) return false;
  TreeNode* from = node->Parent();
  const int fromRow = node->Index();
  const bool sameParent = from == parent;
  // For a node at row 2, row 2 is its own place and row 3 is just before its next sibling; neither
  // changes the order.
  if (sameParent && (row == fromRow || row == fromRow + 1)) return true;  // already there
  Notify(&TreeObserver::BeforeMove, from, fromRow, parent, row);
  std::unique_ptr<TreeNode> owned = Detach(node);
  // Detaching moves later siblings up by one. In A B C D E, moving B from row 1 to before E at row
  // 4 inserts at 3 and gives A C D B E; observers were told the uncorrected 4.
  Place(parent, sameParent && row > fromRow ? row - 1 : row, std::move(owned));
  Notify(&TreeObserver::AfterMove);
  return true;
}

void Tree::Delete(TreeNode* node) {
  TreeNode* parent = node->Parent();
  const int row = node->Index();
  TreeNode* successor = selected_;
  // The successor is chosen while the node still has its sibling links: the next sibling, else the
  // parent, else the previous sibling. A selection outside the branch is kept.
  if (selected_ && selected_->IsInBranchOf(node)) {
    successor = node->NextSibling();
    if (!successor) successor = parent;
    if (!successor) successor = node->PrevSibling();
  }
  // Counted while the branch is still whole; a node with two childless children takes 3 off
  // count_.
  int removed = 0;
  for (TreeNode* n = node; n; n = NextInBranch(n, node)) ++removed;

  Notify(&TreeObserver::BeforeRemove, parent, row);
  if (successor != selected_) selected_ = nullptr;  // never left pointing into a freed branch
  DestroyBranch(Detach(node));
  count_ -= removed;
  Notify(&TreeObserver::AfterRemove, parent, row);
  // Comes after AfterRemove, so that observers hear of the new selection when the removal is
  // complete. A selection that did not change is not announced again.
  SetSelected(successor);
}

void Tree::Clear() {
  BeginUpdate();
  // Dropped without SelectionChanged; observers get the reset instead.
  selected_ = nullptr;
  for (auto& top : holder_->children_) DestroyBranch(std::move(top));
  holder_->children_.clear();
  count_ = 0;
  Changed();
  EndUpdate();
}

// Neither the text nor the images affect the order of nodes, so these setters leave the pre-order
// list valid.
void Tree::SetText(TreeNode* node, std::string text) {
  Notify(&TreeObserver::BeforeNodeChange, node);
  node->text_ = std::move(text);
  Notify(&TreeObserver::NodeChanged, node);
}

void Tree::SetImageIndex(TreeNode* node, int index) {
  Notify(&TreeObserver::BeforeNodeChange, node);
  node->image_ = static_cast<std::int16_t>(index);
  Notify(&TreeObserver::NodeChanged, node);
}

void Tree::SetSelectedIndex(TreeNode* node, int index) {
  Notify(&TreeObserver::BeforeNodeChange, node);
  node->selected_ = static_cast<std::int16_t>(index);
  Notify(&TreeObserver::NodeChanged, node);
}

void Tree::RemoveObserver(TreeObserver* observer) { std::erase(observers_, observer); }

void Tree::BeginUpdate() {
  // Updates nest, and only the outermost pair tells the observers; a Clear inside an open update
  // adds no reset of its own.
  if (updating_++ == 0) Tell(&TreeObserver::BeforeReset);
}

void Tree::EndUpdate() {
  // An unmatched call is ignored, so the counter cannot fall below 0.
  if (updating_ > 0 && --updating_ == 0) Tell(&TreeObserver::AfterReset);
}

}  // namespace orgtree
