#pragma once
// The status line's account of one action on the tree: what the action did
// is read from the view model's announcements while it runs, and why it did
// nothing from the tree it left. Texts are Windows-1251, through the catalogue.
#include <QMetaObject>
#include <string>
#include <vector>

#include "editor/core/drag_drop.h"

namespace orgtree {

class Hierarchy;
class TreeModel;
class TreeNode;

// Listens to model for as long as it lives: the nodes it inserted, whether
// it removed or moved any.
class TreeChangeWatch {
 public:
  explicit TreeChangeWatch(TreeModel& model);
  ~TreeChangeWatch();
  TreeChangeWatch(const TreeChangeWatch&) = delete;
  TreeChangeWatch& operator=(const TreeChangeWatch&) = delete;

  // The first node inserted; none when nothing was.
  const TreeNode* Inserted() const { return inserted_.empty() ? nullptr : inserted_.front(); }
  bool Removed() const { return removed_; }
  bool Moved() const { return moved_; }

 private:
  std::vector<const TreeNode*> inserted_;
  bool removed_ = false;
  bool moved_ = false;
  std::vector<QMetaObject::Connection> connections_;
};

// The department double-click and the new-department command: target is the
// tree's selected node after the command.
std::string DepartmentStatus(const TreeChangeWatch& watch, const TreeNode* selected);
// A user from the list: placed under the selected node, found there already,
// or refused with the reason.
std::string UserStatus(const TreeChangeWatch& watch, const TreeNode* selected);
// A drop on the tree from source onto target (none for empty space).
std::string DropStatus(const TreeChangeWatch& watch, DragSource source, const TreeNode* dragged,
                       const TreeNode* target, const TreeNode* selected);
// Delete: caption is the deleted node's, taken before.
std::string DeleteStatus(const TreeChangeWatch& watch, const std::string& caption);
// A new virtual group.
std::string GroupStatus(const TreeChangeWatch& watch);
// A rename from before to the selected node's caption now.
std::string RenameStatus(const std::string& before, const TreeNode* selected);
// The chief and the user's department: done when the node's record shows it.
std::string ChiefStatus(const Hierarchy& h, const TreeNode* selected);
std::string UserDepartmentStatus(const Hierarchy& h, const TreeNode* selected);
// After a save of count nodes, and after a nesting rebuild that succeeded
// (built) or not.
std::string SavedStatus(int count);
std::string NestingStatus(bool built);

}  // namespace orgtree
