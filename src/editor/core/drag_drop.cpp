#include "editor/core/drag_drop.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "editor/core/db_failure_text.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "hierarchy/tree_walk.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {

namespace {

constexpr const char* kUserDest =
    "select dest_txt,dest_id from resolutors_nom left join destination_nom on dest_id=res_group "
    "where res_id =";

std::string MovesTo() { return Tr(" се мести в "); }

// How many levels the branch of node reaches below it (0 for a leaf).
int BranchHeight(const TreeNode* node) {
  int height = 0;
  WalkBranch(node, [&height](const TreeNode*, int level) { height = std::max(height, level); });
  return height;
}

// True when node can go under parent (none: the top level) without a key
// the scheme cannot hold; otherwise shows the limit message.
bool MoveFitsKeys(const TreeNode* node, const TreeNode* parent) {
  if (!parent) return true;
  if (node->Parent() != parent && parent->Count() >= kMaxChildren) {
    Dialogs().ShowMessage(SNoMoreNodes + " !!!", Severity::Warning);
    return false;
  }
  if (parent->Level() + 1 + BranchHeight(node) > kMaxLevel) {
    Dialogs().ShowMessage(SNoMoreSubnodes + " !!!", Severity::Warning);
    return false;
  }
  return true;
}

}  // namespace

bool DragDrop::Run(const std::string& sql, bool execute, const std::string& whatFailed) {
  return RunOrTell(p_.Data.WQ, sql, execute, whatFailed);
}

// The node an addition goes under: the selected node, or the parent of a
// selected user, which then becomes the selected node; none without one.
TreeNode* DragDrop::AddTarget() {
  Tree& tv = p_.H.TV;
  TreeNode* target = tv.Selected();
  if (target && IsUser(target)) {
    target = target->Parent();
    if (target) tv.SetSelected(target);
  }
  return target;
}

void DragDrop::AddCurrentDepartment() {
  Query& dest = p_.Lists.DestTable();
  if (!dest.Active() || dest.IsEmpty()) {
    // Still the target's limits, as a gesture on an empty list shows them.
    if (TreeNode* target = AddTarget()) CheckChildLimits(target, kMaxDestParentLevel);
    return;
  }
  AddDepartment(dest.FieldByName("DEST_ID").AsInteger(), dest.FieldByName("DEST_TXT").AsString());
}

void DragDrop::AddDepartment(int destId, const std::string& name) {
  TreeNode* target = AddTarget();
  if (!target) return;
  if (!CheckChildLimits(target, kMaxDestParentLevel)) return;
  p_.H.AddNode(NodeKind::Department, true, name, name, 0, destId);
}

void DragDrop::PlaceCurrentUser() {
  Query& users = p_.Lists.Users();
  if (!users.Active() || users.IsEmpty()) return;
  PlaceUser(users.FieldByName("RES_ID").AsInteger(), users.FieldByName("RES_TXT").AsString());
}

void DragDrop::PlaceUser(int resId, const std::string& userName) {
  Tree& tv = p_.H.TV;
  TreeNode* target = AddTarget();
  if (!target) return;
  if (IsRoot(target)) return;  // no users right under the root
  if (!CheckChildLimits(target, kMaxUserParentLevel)) return;
  for (int i = 0; i < target->Count(); ++i) {
    TreeNode* child = target->Child(i);
    if (IsUser(child) && p_.H.Info(child).ResId == resId) {
      tv.SetSelected(child);
      return;
    }
  }
  // Read before anything changes: without the user's department the tree
  // stays as it was.
  std::string destName;
  int destId = 0;
  if (!UserDepartment(resId, destName, destId)) return;
  const bool intoGroup = IsVirtualGroup(target);
  if (p_.Lists.Options().OneDest && !intoGroup) {
    // Collected first: deleting changes the items. A node holding the target
    // in its branch stays, or the target would go with it.
    std::vector<TreeNode*> others;
    for (TreeNode* n : userNodes_ ? userNodes_(resId) : tv.Items())
      if (IsUser(n) && p_.H.Info(n).ResId == resId && !target->IsInBranchOf(n)) others.push_back(n);
    // Bottom-up, so that no node is deleted after an ancestor freed it.
    for (auto it = others.rbegin(); it != others.rend(); ++it) tv.Delete(*it);
  }
  TreeNode* node = p_.H.AddNode(NodeKind::User, false, userName, destName, resId, destId);
  if (p_.Lists.Options().DragRes && IsDepartment(target)) {
    const int targetDest = p_.H.Info(target).DestId;
    p_.Lists.Log(userName + MovesTo() + target->Text());
    // The node's record follows the database, not the wish.
    if (!MoveUser(resId, targetDest, userName)) return;
    p_.H.Info(node).DestId = targetDest;
    p_.Lists.ReopenUsers();
  }
}

bool DragDrop::UserDepartment(int resId, std::string& name, int& destId) {
  if (records_.Department) {
    std::tie(name, destId) = records_.Department(resId);
    return true;
  }
  Query& wq = p_.Data.WQ;
  if (!Run(kUserDest + std::to_string(resId), false,
           Tr("Отделът на потребителя не е прочетен; потребителят не е добавен."))) {
    return false;
  }
  name = wq.IsEmpty() ? std::string() : wq.Fields(0).AsString();
  destId = wq.IsEmpty() ? 0 : wq.Fields(1).AsInteger();
  return true;
}

// A move through the caller's records is the caller's to take back; one of
// its own keeps the department it replaced for the undo.
bool DragDrop::MoveUser(int resId, int destId, const std::string& userName) {
  WrittenChanges& written = p_.Lists.Written();
  if (records_.Move) {
    if (!records_.Move(resId, destId)) return false;
    written.MovedUsers.push_back(userName);
    return true;
  }
  const std::optional<WrittenValue> value = WriteUserDepartment(
      p_.Data.WQ, resId, destId, userName,
      Tr("Отделът на потребителя не е променен в базата данни; потребителят е добавен в "
         "дървото."));
  if (!value) return false;
  written.Values.push_back(*value);
  return true;
}

void DragDrop::DropOnTree(DragSource source, TreeNode* target) {
  p_.H.FModified = true;
  if (!target) return;
  if (source == DragSource::Tree) {
    TreeNode* node = p_.H.TV.Selected();
    if (node) MoveNode(node, target);
  } else if (source == DragSource::UserList) {
    p_.H.TV.SetSelected(target);
    PlaceCurrentUser();
  }
}

void DragDrop::MoveNode(TreeNode* node, TreeNode* target) {
  if (target->IsInBranchOf(node)) return;  // never into its own branch
  Tree& tv = p_.H.TV;
  const bool into = IsRoot(target) || (IsGroupLike(target) && p_.Lists.Options().DDMode == 1);
  const bool before = !into && (IsGroupLike(target) || IsUser(target));
  if (!into && !before) return;  // a node of no known kind takes nothing
  if (!MoveFitsKeys(node, into ? target : target->Parent())) return;
  const bool moved = into ? tv.MoveToLastChild(node, target) : tv.MoveBefore(node, target);
  if (moved && IsActiveUser(node) && p_.Lists.Options().DragRes) {
    tv.SetSelected(node);
    TreeCommands(p_).SetUserDepartmentFromTree();
  }
}

void DragDrop::DropOnDepartmentList(DragSource source) {
  if (source != DragSource::Tree) return;
  const TreeNode* node = p_.H.TV.Selected();
  if (node && IsDepartment(node)) p_.Lists.LocateDest(p_.H.Info(node).DestId);
}

}  // namespace orgtree
