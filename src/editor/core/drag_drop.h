#pragma once
// The gestures between the two lists and the tree: adding the current
// department or user from the lists (double-click or drag), moving nodes
// within the tree by dragging, and finding a dragged department node in the
// department list. Qt-free: the window tells where a drag came from and what
// node it was dropped on.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/tree_commands.h"

namespace orgtree {

// Where a drag started.
enum class DragSource {
  Tree,      // a node of TV: the tree's selected node
  UserList,  // dblResols: the current user of qrRes
  Other,
};

// The tree accepts every drag.
inline bool TreeAcceptsDrag(DragSource) { return true; }
// The department list accepts only drags from the tree.
inline bool DepartmentListAcceptsDrag(DragSource source) { return source == DragSource::Tree; }

class DragDrop {
 public:
  explicit DragDrop(EditorParts parts) : p_(parts) {}

  // Adds the current department of Dest_TBL under the selected node (the
  // parent of a selected user) and selects it.
  void AddCurrentDepartment();
  // The same for a department given by its id and name.
  void AddDepartment(int destId, const std::string& name);
  // PlaceUser for the current user of qrRes.
  void PlaceCurrentUser();
  // Adds the user under the selected node (the parent of a selected user),
  // which stays selected.
  void PlaceUser(int resId, const std::string& userName);
  // Every user node of a ResId, in pre-order. Given, PlaceUser takes a
  // user's other places from it instead of walking the whole tree, so that
  // an import of many rows stays linear.
  using UserNodesLookup = std::function<const std::vector<TreeNode*>&(int resId)>;
  void SetUserNodesLookup(UserNodesLookup lookup) { userNodes_ = std::move(lookup); }
  // Given, PlaceUser reads the user's department (DEST_TXT, DEST_ID) and
  // writes its new one through these instead of statements of its own, for
  // a caller that holds the user rows already (an import).
  struct UserRecords {
    std::function<std::pair<std::string, int>(int resId)> Department;
    std::function<bool(int resId, int destId)> Move;  // false: not written
  };
  void SetUserRecords(UserRecords records) { records_ = std::move(records); }
  // A drop on the tree onto target (none for empty space).
  void DropOnTree(DragSource source, TreeNode* target);
  // A drop on the department list: a dragged department node is located there.
  void DropOnDepartmentList(DragSource source);

 private:
  void MoveNode(TreeNode* node, TreeNode* target);
  // Runs sql on WQ; a failure is shown with whatFailed and gives false.
  bool Run(const std::string& sql, bool execute, const std::string& whatFailed);
  TreeNode* AddTarget();

  EditorParts p_;
  UserNodesLookup userNodes_;
  UserRecords records_;
  bool UserDepartment(int resId, std::string& name, int& destId);
  bool MoveUser(int resId, int destId, const std::string& userName);
};

}  // namespace orgtree
