/*
 * Carries out the bulk commands on the hierarchy tree: building it anew from the tables, adding
 * active users not placed yet, and adding or deleting inactive ones. A command opens its query
 * before it touches the tree, goes through the rows and returns a BulkOutcome with its counts, its
 * failure mark and the users that did not fit. Refusal is asked before a node is added, so a full
 * branch costs only the users meant for it. The commands that work on an existing tree find nodes
 * through CommandIndexes, which must hear of the nodes they add or remove.
 */
#include "editor/core/bulk_build.h"

#include <optional>
#include <unordered_map>

#include "editor/core/command_indexes.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/users_reopened_once.h"
#include "hierarchy/node_kind.h"
#include "hierarchy/tree_keys.h"
#include "support/dialogs.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

constexpr const char* kRootCaption = "select * from system_strings where sys_id = 2";
constexpr const char* kActiveDepartments =
    "select dest_id, dest_txt from destination_nom where dest_state = \"T\" order by dest_txt";
// Ordered by name within each department, as one statement per department
// would give them.
constexpr const char* kActiveUsersByDepartment =
    "select res_id, res_txt, res_group from resolutors_nom where res_state = \"T\" "
    "order by res_group, res_txt";
// The type test stands in the join and not in the where part, so a user without any IGroup row
// survives the join with a null IG_Key and is picked as missing. AddMissingActiveUsers reads the
// columns by position.
constexpr const char* kMissingActiveUsers =
    "Select distinct Res_Id, Res_Group,Res_TXT,Dest_txt,Res_Chef  from Resolutors_Nom   Left Join "
    "Destination_nom on Dest_Id = Res_Group  left join IGroup on IG_type=\"R\" AND IG_ResId= "
    "Res_id  where Res_state = \"T\" AND IG_Key is null";
// In SQL a null Res_state does not pass the unequal test, so such a user is not picked here or by
// kInactiveIds.
constexpr const char* kInactiveUsers =
    "Select distinct Res_Id, Res_Group,Res_TXT ,dest_txt from Resolutors_Nom   Left Join "
    "Destination_nom on Dest_Id = Res_Group  where Res_state <>\"T\"";
constexpr const char* kInactiveIds =
    "Select distinct Res_Id  from Resolutors_Nom   where Res_state <>\"T\"";

struct UserRow {
  int ResId = 0;
  std::string Name;
};

// Why target cannot take one more child while it stands at most maxLevel
// deep; none when it can.
std::optional<std::string> Refusal(const TreeNode* target, int maxLevel) {
  const auto why = ChildLimitReason(target, maxLevel);
  if (!why) return std::nullopt;
  const std::string& text =
      *why == KeyLimitBreach::Kind::TooManyChildren ? SNoMoreNodes : SNoMoreSubnodes;
  return text + " (\"" + target->Text() + "\")";
}

// One pass over all users serves every department. Rows are appended as they come, so the order by
// name holds within each list: users 5, 9 and 7 with groups 1, 1 and 2 give 5, 9 under 1 and 7
// under 2.
std::unordered_map<int, std::vector<UserRow>> UsersByDepartment(Query& users) {
  std::unordered_map<int, std::vector<UserRow>> out;
  for (users.First(); !users.Eof(); users.Next())
    out[users.Fields(2).AsInteger()].push_back(
        {users.Fields(0).AsInteger(), users.Fields(1).AsString()});
  return out;
}

void LeaveOut(BulkOutcome& out, int resId, const std::string& name, const std::string& reason) {
  out.LeftOut.push_back({resId, name, reason});
}

// The department as the root's last child with its users; what does not fit
// is left out.
void AddDepartmentWithUsers(Hierarchy& h, TreeNode* root, int destId, const std::string& destTxt,
                            const std::vector<UserRow>& users, BulkOutcome& out) {
  if (const auto why = Refusal(root, kMaxDestParentLevel)) {
    for (const UserRow& u : users) LeaveOut(out, u.ResId, u.Name, *why);
    return;
  }
  h.TV.SetSelected(root);
  TreeNode* dept = h.AddNode(NodeKind::Department, true, destTxt, destTxt, 0, destId);
  for (const UserRow& u : users) {
    if (const auto why = Refusal(dept, kMaxUserParentLevel)) {
      LeaveOut(out, u.ResId, u.Name, *why);
      continue;
    }
    h.AddNode(NodeKind::User, false, u.Name, destTxt, u.ResId, destId);
    ++out.Added;
  }
}

// The inactive-users group, made as the root's last child when there is none;
// none, with the reason, when the root has no room for it.
TreeNode* InactiveGroup(Hierarchy& h, TreeNode* root, std::optional<std::string>& noGroup) {
  // A group named in another language of the window is the same group.
  if (TreeNode* group = FindNodeByText(h.TV, SInactiveUsers.str())) return group;
  if (TreeNode* group = FindNodeByText(h.TV, Utf8ToWin1251(SInactiveUsers.msgid()))) return group;
  // Left set for AddInactiveUsers, which gives it as the reason for each user who had no other
  // place to go.
  noGroup = Refusal(root, kMaxDestParentLevel);
  if (noGroup) return nullptr;
  h.TV.SetSelected(root);
  return h.AddNode(NodeKind::VirtualGroup, true, SInactiveUsers, SInactiveUsers, 0, 0);
}

}  // namespace

bool ConfirmBulkCommand(const char* question, DefaultAnswer defaultAnswer) {
  return Dialogs().Confirm(Tr(question) + " ?", defaultAnswer);
}

std::string NewHierarchyQuestion(int nodes) {
  const std::string question = Tr(kNewHierarchyQuestion) + " ?";
  if (nodes <= 0) return question;
  return Tr("Сегашното дърво ще бъде заменено. Възли в него:") + " " + std::to_string(nodes) +
         "\n" + question;
}

bool BulkBuild::Open(Query& query, const std::string& sql) {
  return RunOrTell(query, sql, false, Tr("Данните за груповата операция не са прочетени."));
}

TreeNode* BulkBuild::CreateRoot() {
  Query q(p_.Data.db_data);
  if (!Open(q, kRootCaption)) return nullptr;
  // The caption is checked before TV.Clear, so a missing one leaves the old tree as it was.
  if (q.IsEmpty() || q.FieldByName("SYS_STR").IsNull()) {
    Dialogs().ShowMessage(
        Tr("Името на корена (системен текст 2 в SYSTEM_STRINGS) не е прочетено; дървото не е "
           "променено."));
    return nullptr;
  }
  const std::string caption = q.FieldByName("SYS_STR").AsString();
  Hierarchy& h = p_.H;
  // The count goes back to 0 as the old nodes go, and the root takes slot 0 of Pool; its node data
  // is that index.
  h.Pool.FNodeCount = 0;
  h.TV.Clear();
  TreeNode* root = h.TV.AddChild(nullptr, caption);
  h.TV.SetData(root, 0);
  TNodeInfo& slot = h.Pool[0];
  slot.ResId = 0;
  slot.DestId = 0;
  slot.Name = caption;
  h.TV.SetImageIndex(root, NodeImage::Root);
  h.TV.SetSelectedIndex(root, NodeImage::RootSelected);
  h.AllocNodeInfo();
  h.TV.SetSelected(root);
  return root;
}

TreeNode* BulkBuild::RootOrNew() {
  // Nodes beside a root could not be saved: an empty tree gets its root first.
  TreeNode* root = p_.H.TV.First();
  return root ? root : CreateRoot();
}

BulkOutcome BulkBuild::BuildHierarchyFromTables() {
  BulkOutcome out;
  Query depts(p_.Data.db_data);
  Query users(p_.Data.db_data);
  // Both queries are opened before CreateRoot clears the tree; the second is not tried when the
  // first fails.
  out.Failed = !Open(depts, kActiveDepartments) || !Open(users, kActiveUsersByDepartment);
  if (out.Failed) return out;
  const auto byDept = UsersByDepartment(users);
  Hierarchy& h = p_.H;
  int lastDest = 0;
  {
    TreeUpdateScope bulk(h.TV);  // one reset for the view
    TreeNode* root = CreateRoot();
    out.Failed = root == nullptr;
    if (out.Failed) return out;
    for (depts.First(); !depts.Eof(); depts.Next()) {
      const int destId = depts.Fields(0).AsInteger();
      const std::string destTxt = depts.Fields(1).AsString();
      // Set before the test below, so ReopenDestTable gets the last department read even when it
      // has no active users and therefore no node; it stays 0 when there are no departments.
      lastDest = destId;
      const auto found = byDept.find(destId);
      if (found == byDept.end()) continue;
      AddDepartmentWithUsers(h, root, destId, destTxt, found->second, out);
    }
  }
  p_.Lists.ReopenDestTable(lastDest);
  p_.Lists.ReopenUsers();
  return out;
}

BulkOutcome BulkBuild::AddMissingActiveUsers() {
  BulkOutcome out;
  Query q(p_.Data.db_data);
  out.Failed = !Open(q, kMissingActiveUsers);
  if (out.Failed) return out;
  Hierarchy& h = p_.H;
  TreeNode* root = RootOrNew();
  out.Failed = root == nullptr;
  if (out.Failed) return out;
  // Built after RootOrNew, which may make the root, and told of each node added, so that the
  // second user of a new department finds the node made for the first.
  CommandIndexes index(h);
  for (q.First(); !q.Eof(); q.Next()) {
    const int resId = q.Fields(0).AsInteger();
    const int group = q.Fields(1).AsInteger();
    const std::string name = q.Fields(2).AsString();
    const std::string destTxt = q.Fields(3).AsString();
    if (index.FindUserNode(resId)) continue;  // placed since the last save
    TreeNode* dept = index.FindDestNode(group);
    if (!dept) {
      if (const auto why = Refusal(root, kMaxDestParentLevel)) {
        LeaveOut(out, resId, name, *why);
        // Only this user is dropped: later rows may belong to departments already in the tree.
        continue;
      }
      h.TV.SetSelected(root);
      dept = h.AddNode(NodeKind::Department, true, destTxt, destTxt, 0, group);
      index.Added(dept);
    }
    if (const auto why = Refusal(dept, kMaxUserParentLevel)) {
      LeaveOut(out, resId, name, *why);
      continue;
    }
    h.TV.SetSelected(dept);
    TreeNode* node = q.Fields(4).AsString() == "T"
                         ? h.AddUserNodeFirst(true, name, destTxt, resId, group)
                         : h.AddNode(NodeKind::User, false, name, destTxt, resId, group);
    index.Added(node);
    ++out.Added;
  }
  return out;
}

BulkOutcome BulkBuild::AddInactiveUsers() {
  BulkOutcome out;
  // Its own query: DeleteUserNode runs its statements on WQ meanwhile.
  Query q(p_.Data.db_data);
  out.Failed = !Open(q, kInactiveUsers);
  if (out.Failed) return out;
  Hierarchy& h = p_.H;
  TreeNode* root = RootOrNew();
  out.Failed = root == nullptr;
  if (out.Failed) return out;
  std::optional<std::string> noGroup;
  // A null group does not end the command: with InDest on, users whose department stands in the
  // tree can still be placed there.
  TreeNode* group = InactiveGroup(h, root, noGroup);
  const EditorOptions& o = p_.Lists.Options();
  CommandIndexes index(h);
  UsersReopenedOnce lists(p_.Lists);
  TreeCommands commands({h, lists, p_.Data});
  for (q.First(); !q.Eof(); q.Next()) {
    const int resId = q.Fields(0).AsInteger();
    const int destId = q.Fields(1).AsInteger();
    const std::string name = q.Fields(2).AsString();
    const std::string destTxt = q.Fields(3).AsString();
    TreeNode* placed = index.FindUserNode(resId);
    // A user already in the tree is moved only with both options on and when not in the group yet;
    // otherwise the row is skipped, so no second node is added for the same user.
    const bool moves = placed && o.InspecDest && o.RemDest && placed->Parent() != group;
    if (placed && !moves) continue;
    // A moved user goes to the group whatever InDest says. A new one goes to the user's own
    // department when InDest is on and that department has a node, else to the group.
    TreeNode* target = group;
    if (!placed && o.InDest)
      if (TreeNode* dept = index.FindDestNode(destId)) target = dept;
    // Asked before anything is deleted, so a user the target cannot take keeps the old place.
    const auto why = target ? Refusal(target, kMaxUserParentLevel) : noGroup;
    if (why) {
      LeaveOut(out, resId, name, *why);
      continue;
    }
    if (moves) {
      // The index is told first, while the node still exists; placed must not be used after
      // DeleteUserNode.
      index.Removing(placed);
      commands.DeleteUserNode(placed);
      // A move counts as one removed and one added.
      ++out.Removed;
    }
    h.TV.SetSelected(target);
    index.Added(h.AddNode(NodeKind::InactiveUser, false, name, destTxt, resId, destId));
    ++out.Added;
  }
  lists.Finish();
  return out;
}

BulkOutcome BulkBuild::DeleteInactiveUsers() {
  BulkOutcome out;
  Query q(p_.Data.db_data);
  out.Failed = !Open(q, kInactiveIds);
  if (out.Failed) return out;
  // No root is made here: in an empty tree no id is found and nothing is removed.
  CommandIndexes index(p_.H);
  UsersReopenedOnce lists(p_.Lists);
  TreeCommands commands({p_.H, lists, p_.Data});
  for (q.First(); !q.Eof(); q.Next()) {
    TreeNode* node = index.FindUserNode(q.Fields(0).AsInteger());
    if (!node) continue;
    index.Removing(node);
    commands.DeleteUserNode(node);
    ++out.Removed;
  }
  lists.Finish();
  return out;
}

// The first line is a heading with the count and each further line is one user, such as A (17):
// reason, so there is one line more than users; with nobody left out the list is empty.
std::vector<std::string> LeftOutLines(const BulkOutcome& outcome) {
  std::vector<std::string> lines;
  if (outcome.LeftOut.empty()) return lines;
  lines.push_back(Tr("Пропуснати потребители, които не се побират в йерархията:") + " " +
                  std::to_string(outcome.LeftOut.size()));
  for (const LeftOutUser& u : outcome.LeftOut)
    lines.push_back(u.Name + " (" + std::to_string(u.ResId) + "): " + u.Reason);
  return lines;
}

namespace {

void SaveLeftOut(const std::vector<std::string>& lines) {
  FileDialogOptions options;
  options.Filter = "Text Files|*.txt";
  options.FileName = "left-out.txt";
  const std::string path = Dialogs().SaveFileName(Tr("Пропуснати потребители"), options);
  if (path.empty()) return;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  try {
    WriteWholeFile(path, text);
  } catch (const Error& e) {
    Dialogs().ShowMessage(Tr("Файлът не е записан:") + " " + e.what());
  }
}

}  // namespace

void TellLeftOut(IEditorLists& lists, const BulkOutcome& outcome) {
  const std::vector<std::string> lines = LeftOutLines(outcome);
  if (lines.empty()) return;
  // The whole list is logged first, whatever is shown or saved later.
  for (const std::string& line : lines) lists.Log(line);
  std::string text = lines.front();
  // Starts at 1, past the heading. With a limit of 20 and 25 users left out, 20 are shown and the
  // question below says 5 more.
  for (std::size_t i = 1; i < lines.size() && i <= kLeftOutShown; ++i) text += "\n" + lines[i];
  if (outcome.LeftOut.size() <= kLeftOutShown) return Dialogs().ShowMessage(text);
  text += "\n" + Tr("... и още") + " " + std::to_string(outcome.LeftOut.size() - kLeftOutShown) +
          "\n\n" + Tr("Целият списък е в съобщенията. Да се запише ли и във файл?");
  if (Dialogs().Confirm(text)) SaveLeftOut(lines);
}

}  // namespace orgtree
