#include "editor/core/tree_commands.h"

#include <algorithm>

#include "data/db_error.h"
#include "data/db_man.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/drag_drop.h"
#include "editor/core/tree_store.h"
#include "hierarchy/tree_keys.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {

namespace {

constexpr const char* kDeactivateUser = "update resolutors_nom set res_state =\"F\" where res_id=";
constexpr const char* kDeactivateUsers =
    "update resolutors_nom set res_state =\"F\" where res_id in (%s 0)";
constexpr const char* kDeactivateDest =
    "update destination_nom set dest_state =\"F\" where dest_id = ";
constexpr const char* kRenameDest = "update destination_nom set dest_txt=%s where dest_id=%d";
constexpr const char* kFindDestByName = "select * from destination_nom where %s";
// The id comes back from the insert itself: max(DEST_ID) could name another
// workstation's department inserted at the same moment.
constexpr const char* kInsertDest =
    "insert into destination_nom (dest_txt,dest_state) values (%s,\"T\") returning dest_id";
constexpr const char* kPlaceInDest = "update resolutors_nom set res_group=%d where res_id=%d";
constexpr const char* kSetDestType = "update destination_nom set dest_type=%d where dest_id=%d";

static_assert(kNameInputBytes == kCommentCapacity, "a name must fit the caption's column");

const std::string& ChiefError() {
  static const std::string text = Utf8ToWin1251("Грешка при промяна на шеф \r");
  return text;
}

const std::string& DeleteDestQuestion() {
  static const std::string text =
      Utf8ToWin1251("Да се направят ли потребителите от отдела, който се изтрива неактивни ?");
  return text;
}

// The department a user node's parent stands for: 0 under the root.
int ParentDestId(const Hierarchy& h, const TreeNode* parent) {
  if (!parent || parent->ImageIndex() == NodeImage::Root) return 0;
  return h.Info(parent).DestId;
}

// Whether to make the users of the department inactive; none when cancelled.
// Cancel is the default: a department's delete cannot be taken back.
std::optional<bool> AskDeleteDepartment() {
  const std::vector<std::string> answers{Tr("Изтриване, потребителите стават &неактивни"),
                                         Tr("Изтриване, потребителите остават &активни"),
                                         Tr("&Отказ")};
  constexpr std::size_t kCancel = 2;
  switch (Dialogs().Choose(DeleteDestQuestion(), answers, kCancel, kCancel)) {
    case 0:
      return true;
    case 1:
      return false;
    default:
      return std::nullopt;
  }
}

bool ConfirmDeleteUser(const TreeNode& node) {
  return Dialogs().Confirm(Tr("Потребителят") + " \"" + node.Text() + "\" " +
                               Tr("ще бъде премахнат от дървото и направен неактивен в базата "
                                  "данни. Да се продължи ли?"),
                           DefaultAnswer::No);
}

// The DEST_ID of Dest_TBL's current row; 0 for none.
int CurrentDestId(const Query& dest) {
  return dest.Active() && !dest.IsEmpty() ? dest.FieldByName("DEST_ID").AsInteger() : 0;
}

void SetIfPresent(Params& params, std::string_view name, int value) {
  if (Param* p = params.Find(name)) p->SetInteger(value);
}

// The ResIds of the user nodes of a branch in the order of its removal:
// children last to first, each before its parent.
void CollectUsersBottomUp(const Hierarchy& h, const TreeNode* node, std::vector<int>& ids,
                          std::vector<std::string>& names) {
  struct Frame {
    const TreeNode* node;
    int next;  // the child still to visit, counting down
  };
  std::vector<Frame> stack{{node, node->Count() - 1}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= 0) {
      const TreeNode* child = top.node->Child(top.next--);
      stack.push_back({child, child->Count() - 1});
      continue;
    }
    if (top.node->ImageIndex() == NodeImage::User) {
      ids.push_back(h.Info(top.node).ResId);
      names.push_back(top.node->Text());
    }
    stack.pop_back();
  }
}

}  // namespace

bool IsUserKind(const TreeNode* node) {
  const int image = node->ImageIndex();
  return image == NodeImage::User || image == NodeImage::InactiveUser;
}

bool CheckChildLimits(const TreeNode* target, int maxTargetLevel) {
  const auto reason = ChildLimitReason(target, maxTargetLevel);
  if (!reason) return true;
  const bool tooMany = *reason == KeyLimitBreach::Kind::TooManyChildren;
  Dialogs().ShowMessage((tooMany ? SNoMoreNodes : SNoMoreSubnodes) + " !!!", Severity::Warning);
  return false;
}

std::optional<PopupEnabling> PopupEnablingFor(const TreeNode* node) {
  if (!node) return std::nullopt;
  const int image = node->ImageIndex();
  PopupEnabling e;
  e.miDestChef = image == NodeImage::User;
  e.miSetName = image == NodeImage::Department || image == NodeImage::VirtualGroup;
  e.miDesttype = image == NodeImage::Department;
  return e;
}

bool TreeCommands::Run(const std::string& sql, const std::string& whatFailed) {
  return RunOrTell(p_.Data.WQ, sql, true, whatFailed);
}

bool IsNodeName(std::string_view name) {
  bool blank = true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
    blank = blank && byte == ' ';
  }
  return !blank;
}

std::optional<std::string> TreeCommands::AskName(const std::string& caption,
                                                 const std::string& prompt,
                                                 const std::string& defaultText) {
  std::optional<std::string> name =
      Dialogs().InputBox(caption, prompt, defaultText, kNameInputBytes);
  if (name && name->empty()) name.reset();
  // A pasted line break would split the node in the text outline, and a
  // control byte would reach every terminal that shows the name.
  if (name && !IsNodeName(*name)) {
    Dialogs().ShowMessage(
        Tr("Името не може да съдържа нови редове или управляващи знаци, нито "
           "да е само от интервали."));
    name.reset();
  }
  return name;
}

void TreeCommands::AddVirtualGroup() {
  TreeNode* selected = p_.H.TV.Selected();
  if (!selected) return;
  // A virtual group may take departments below it: the same limits keep
  // the tree within what its keys can hold.
  if (!CheckChildLimits(selected, kMaxDestParentLevel)) return;
  const std::optional<std::string> name = AskName(Tr("Нова група"), SGroupName, "");
  if (!name) return;
  p_.H.AddNode(NodeKind::VirtualGroup, true, *name, *name, 0, 0);
}

void TreeCommands::DeleteSelected() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node) return;
  const int image = node->ImageIndex();
  std::optional<bool> deactivateUsers = false;
  if (image == NodeImage::Department) deactivateUsers = AskDeleteDepartment();
  const bool deactivatesUser = image == NodeImage::User && p_.Lists.Options().DelDeActive;
  if (!deactivateUsers || (deactivatesUser && !ConfirmDeleteUser(*node))) return;
  // Marked first: a statement below may fail or lose the server, and the
  // removal from the tree must still reach the next save.
  p_.H.FModified = true;
  switch (image) {
    case NodeImage::Department:
      DeleteBranch(node, *deactivateUsers);
      break;
    case NodeImage::User:
    case NodeImage::InactiveUser: {
      const std::string caption = node->Text();
      if (DeleteUserNode(node) && deactivatesUser)
        p_.Lists.Written().InactiveUsers.push_back(caption);
      break;
    }
    case NodeImage::VirtualGroup:
      DeleteBranch(node, false);
      break;
    default:  // the root, or a node of no known kind, stays
      break;
  }
}

bool TreeCommands::DeleteUserNode(TreeNode* node) {
  const int resId = p_.H.Info(node).ResId;
  p_.H.FModified = true;
  p_.H.TV.Delete(node);
  if (p_.Lists.Options().DelDeActive &&
      !Run(kDeactivateUser + std::to_string(resId),
           Tr("Потребителят не е направен неактивен; възелът е премахнат от дървото."))) {
    return false;  // the list shows what the database holds already
  }
  p_.Lists.ReopenUsers();
  return p_.Lists.Options().DelDeActive;
}

void TreeCommands::DeleteBranch(TreeNode* node, bool deactivateUsers) {
  const int destId = node->ImageIndex() == NodeImage::Department ? p_.H.Info(node).DestId : 0;
  const std::string caption = node->Text();
  std::vector<int> resIds;
  std::vector<std::string> names;
  CollectUsersBottomUp(p_.H, node, resIds, names);
  p_.H.FModified = true;
  p_.H.TV.Delete(node);
  WrittenChanges& written = p_.Lists.Written();
  if (deactivateUsers && !resIds.empty()) {
    if (!DeactivateUsers(resIds)) return;  // one message is enough
    written.InactiveUsers.insert(written.InactiveUsers.end(), names.begin(), names.end());
    p_.Lists.ReopenUsers();
  }
  if (p_.Lists.Options().DelDeActive && destId > 0 && DeactivateDepartment(destId))
    written.InactiveDepartments.push_back(caption);
}

bool TreeCommands::DeactivateUsers(const std::vector<int>& resIds) {
  for (std::size_t from = 0; from < resIds.size(); from += kMaxIdsPerStatement) {
    const std::size_t to = std::min(resIds.size(), from + kMaxIdsPerStatement);
    std::string list;
    for (std::size_t i = from; i < to; ++i) list += std::to_string(resIds[i]) + ",";
    if (!Run(FillSql(kDeactivateUsers, {list}),
             Tr("Потребителите от клона не са направени неактивни; клонът е премахнат от "
                "дървото."))) {
      return false;
    }
  }
  return true;
}

// The department leaves the list of active ones at once; the list keeps its
// row unless that was the department itself.
bool TreeCommands::DeactivateDepartment(int destId) {
  if (!Run(kDeactivateDest + std::to_string(destId),
           Tr("Отделът не е направен неактивен; клонът е премахнат от дървото."))) {
    return false;
  }
  p_.Lists.ReopenDestTable(CurrentDestId(p_.Lists.DestTable()));
  return true;
}

bool RenameDepartmentRow(Query& query, int destId, const std::string& name) {
  try {
    query.Close();
    query.SetSQL("update destination_nom set dest_txt = :name where dest_id = :id");
    query.ParamByName("name").SetString(name);
    query.ParamByName("id").SetInteger(destId);
    query.ExecSQL();
    return true;
  } catch (const DbError& e) {
    Dialogs().ShowMessage(DbFailureMessage(Tr("Името на отдела в базата данни не е върнато."), e),
                          Severity::Error);
    return false;
  }
}

void TreeCommands::RenameSelected() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node) return;
  const int image = node->ImageIndex();
  if (image != NodeImage::Department && image != NodeImage::VirtualGroup) return;
  const std::optional<std::string> name = AskName(SDepartmentName + " ", SDepartment, node->Text());
  if (!name) return;
  // The tree changes only once DEST_TXT took the name: a refused name left
  // the tree showing what the database never stored.
  if (image == NodeImage::Department &&
      !Run(FillSql(kRenameDest, {SqlQuoted(*name), std::to_string(p_.H.Info(node).DestId)}),
           Tr("Името на отдела не е променено; дървото е оставено както беше."))) {
    return;
  }
  p_.H.TV.SetText(node, *name);
  p_.H.FModified = true;
  if (image != NodeImage::Department) return;
  p_.Lists.Written().RenamedDepartments.push_back(*name);
  p_.Lists.ReopenDestTable(CurrentDestId(p_.Lists.DestTable()));
}

void TreeCommands::AddDepartmentByName() {
  TreeNode* selected = p_.H.TV.Selected();
  if (!selected) return;
  // Cancelled means nothing: not a look-up under the selected node's caption.
  const std::optional<std::string> name =
      AskName(SDepartmentName + " ", SDepartmentName, selected->Text());
  if (!name) return;
  Query& wq = p_.Data.WQ;
  // Without an answer to the lookup, inserting could duplicate a department.
  if (!RunOrTell(wq, FillSql(kFindDestByName, {ClearNameEquals("DEST_TXT", *name)}), false,
                 Tr("Отделът не е потърсен в базата данни; нищо не е добавено."))) {
    return;
  }
  if (!wq.IsEmpty()) {
    const int destId = wq.Fields(0).AsInteger();
    if (TreeNode* existing = p_.H.FindDestNode(destId)) p_.H.TV.SetSelected(existing);
    p_.Lists.LocateDest(destId);
    return;
  }
  // A department the tree could not take would be created and never placed.
  TreeNode* target = IsUserKind(selected) ? selected->Parent() : selected;
  if (!target || !CheckChildLimits(target, kMaxDestParentLevel)) return;
  if (!RunOrTell(wq, FillSql(kInsertDest, {SqlQuoted(*name)}), false,
                 Tr("Новият отдел не е създаден; дървото е оставено както беше.")) ||
      wq.IsEmpty()) {
    return;
  }
  const int destId = wq.Fields(0).AsInteger();
  p_.Lists.Written().NewDepartments.push_back(*name);
  p_.Lists.ReopenDestTable(destId);
  DragDrop(p_).AddCurrentDepartment();
}

void TreeCommands::MakeSelectedUserChief() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || node->ImageIndex() != NodeImage::User) return;
  tBDEMan& man = *p_.Data.DBMan;
  std::unique_ptr<Params> params = man.GetParamList("CHANGE_CHEF");
  if (!params) {
    Dialogs().ShowMessage(ChiefError() + man.LastError, Severity::Error);
    return;
  }
  TNodeInfo& info = p_.H.Info(node);
  SetIfPresent(*params, "R_Id", info.ResId);
  SetIfPresent(*params, "R_Group", info.DestId);
  SetIfPresent(*params, "UserID", CurrentUserId);
  SetIfPresent(*params, "CompDesc", p_.Data.WorkstationId);
  if (man.ExecProc("CHANGE_CHEF", *params)) {
    info.IsChief = true;
  } else {
    Dialogs().ShowMessage(ChiefError() + man.LastError, Severity::Error);
  }
}

void TreeCommands::SetUserDepartmentFromTree() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || node->ImageIndex() != NodeImage::User) return;
  TreeNode* parent = node->Parent();
  if (parent && parent->ImageIndex() == NodeImage::VirtualGroup) {
    Dialogs().ShowMessage(Tr("избраният потребител се намира във виртуален отдел") + " !",
                          Severity::Warning);
    return;
  }
  const int destId = ParentDestId(p_.H, parent);
  TNodeInfo& info = p_.H.Info(node);
  if (!Run(FillSql(kPlaceInDest, {std::to_string(destId), std::to_string(info.ResId)}),
           Tr("Отделът на потребителя не е записан в базата данни."))) {
    return;
  }
  info.DestId = destId;
  info.DestName = parent ? parent->Text() : std::string();
  p_.Lists.Written().MovedUsers.push_back(node->Text());
}

void TreeCommands::SetDepartmentType(int destTypeId) {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || node->ImageIndex() != NodeImage::Department) return;
  // The manager's query "wq", through the statement helper, so that a
  // refusal comes with its reason.
  RunOrTell(
      p_.Data.DBMan->GetNamedQuery("wq"),
      FillSql(kSetDestType, {std::to_string(destTypeId), std::to_string(p_.H.Info(node).DestId)}),
      true, Tr("Видът на отдела не е променен."));
}

}  // namespace orgtree
