#include "editor/core/tree_commands.h"

#include <algorithm>

#include "data/db_man.h"
#include "editor/core/drag_drop.h"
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
constexpr const char* kRenameDest = "update destination_nom set dest_txt=\"%s\" where dest_id=%d";
// ClearStr drops every double quote, so its form can stand between them.
constexpr const char* kFindDestByName =
    "select * from destination_nom where UDF_AClearStr(DEST_TXT) = \"%s\"";
// The id comes back from the insert itself: max(DEST_ID) could name another
// workstation's department inserted at the same moment.
constexpr const char* kInsertDest =
    "insert into destination_nom (dest_txt,dest_state) values (\"%s\",\"T\") returning dest_id";
constexpr const char* kPlaceInDest = "update resolutors_nom set res_group=%d where res_id=%d";
constexpr const char* kSetDestType = "update destination_nom set dest_type=%d where dest_id=%d";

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

void SetIfPresent(Params& params, std::string_view name, int value) {
  if (Param* p = params.Find(name)) p->SetInteger(value);
}

// The ResIds of the user nodes of a branch in the order of its removal:
// children last to first, each before its parent.
void CollectUsersBottomUp(const Hierarchy& h, const TreeNode* node, std::vector<int>& ids) {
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
    if (top.node->ImageIndex() == NodeImage::User) ids.push_back(h.Info(top.node).ResId);
    stack.pop_back();
  }
}

}  // namespace

bool IsUserKind(const TreeNode* node) {
  const int image = node->ImageIndex();
  return image == NodeImage::User || image == NodeImage::InactiveUser;
}

std::string FillSql(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool marker = pattern[i] == '%' && i + 1 < pattern.size() &&
                        (pattern[i + 1] == 'd' || pattern[i + 1] == 's');
    if (marker && value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool CheckChildLimits(const TreeNode* target, int maxTargetLevel) {
  const auto reason = ChildLimitReason(target, maxTargetLevel);
  if (!reason) return true;
  const bool tooMany = *reason == KeyLimitBreach::Kind::TooManyChildren;
  Dialogs().ShowMessage((tooMany ? SNoMoreNodes : SNoMoreSubnodes) + " !!!");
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

bool TreeCommands::Run(const std::string& sql) { return RunStatement(p_.Data.WQ, sql, true); }

void TreeCommands::AddVirtualGroup() {
  TreeNode* selected = p_.H.TV.Selected();
  if (!selected) return;
  // A virtual group may take departments below it: the same limits keep
  // the tree within what its keys can hold.
  if (!CheckChildLimits(selected, kMaxDestParentLevel)) return;
  const std::string name = Dialogs().InputBox(Tr("Нова група"), SGroupName, "");
  if (name.empty()) return;
  p_.H.AddNode(NodeKind::VirtualGroup, true, name, name, 0, 0);
}

void TreeCommands::DeleteSelected() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node) return;
  switch (node->ImageIndex()) {
    case NodeImage::Department:
      DeleteBranch(node, Dialogs().Confirm(DeleteDestQuestion()));
      break;
    case NodeImage::User:
    case NodeImage::InactiveUser:
      DeleteUserNode(node);
      break;
    case NodeImage::VirtualGroup:
      DeleteBranch(node, false);
      break;
    default:  // the root, or a node of no known kind, stays
      break;
  }
  p_.H.FModified = true;
}

void TreeCommands::DeleteUserNode(TreeNode* node) {
  const int resId = p_.H.Info(node).ResId;
  p_.H.TV.Delete(node);
  if (p_.Lists.Options().DelDeActive) Run(kDeactivateUser + std::to_string(resId));
  p_.H.FModified = true;
  p_.Lists.ReopenUsers();
}

void TreeCommands::DeleteBranch(TreeNode* node, bool deactivateUsers) {
  const int destId = node->ImageIndex() == NodeImage::Department ? p_.H.Info(node).DestId : 0;
  std::vector<int> resIds;
  CollectUsersBottomUp(p_.H, node, resIds);
  p_.H.TV.Delete(node);
  if (deactivateUsers && !resIds.empty()) {
    DeactivateUsers(resIds);
    p_.Lists.ReopenUsers();
  }
  if (p_.Lists.Options().DelDeActive && destId > 0) Run(kDeactivateDest + std::to_string(destId));
}

void TreeCommands::DeactivateUsers(const std::vector<int>& resIds) {
  for (std::size_t from = 0; from < resIds.size(); from += kMaxIdsPerStatement) {
    const std::size_t to = std::min(resIds.size(), from + kMaxIdsPerStatement);
    std::string list;
    for (std::size_t i = from; i < to; ++i) list += std::to_string(resIds[i]) + ",";
    Run(FillSql(kDeactivateUsers, {list}));
  }
}

void TreeCommands::RenameSelected() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node) return;
  const int image = node->ImageIndex();
  if (image != NodeImage::Department && image != NodeImage::VirtualGroup) return;
  const std::string name = Dialogs().InputBox(SDepartmentName + " ", SDepartment, node->Text());
  if (name.empty()) return;
  if (image == NodeImage::Department) {
    Run(FillSql(kRenameDest, {EscapeQuotes(name), std::to_string(p_.H.Info(node).DestId)}));
  }
  p_.H.TV.SetText(node, name);
  if (image == NodeImage::Department) {
    Query& dest = p_.Lists.DestTable();
    const int current =
        dest.Active() && !dest.IsEmpty() ? dest.FieldByName("DEST_ID").AsInteger() : 0;
    p_.Lists.ReopenDestTable(current);
  }
  p_.H.FModified = true;
}

void TreeCommands::AddDepartmentByName() {
  TreeNode* selected = p_.H.TV.Selected();
  if (!selected) return;
  const std::string name =
      Dialogs().InputBox(SDepartmentName + " ", SDepartmentName, selected->Text());
  if (name.empty()) return;
  Query& wq = p_.Data.WQ;
  // Without an answer to the lookup, inserting could duplicate a department.
  if (!RunStatement(wq, FillSql(kFindDestByName, {ClearStr(name)}), false)) return;
  if (!wq.IsEmpty()) {
    const int destId = wq.Fields(0).AsInteger();
    if (TreeNode* existing = p_.H.FindDestNode(destId)) p_.H.TV.SetSelected(existing);
    p_.Lists.LocateDest(destId);
    return;
  }
  if (!RunStatement(wq, FillSql(kInsertDest, {EscapeQuotes(name)}), false) || wq.IsEmpty()) return;
  const int destId = wq.Fields(0).AsInteger();
  p_.Lists.ReopenDestTable(destId);
  DragDrop(p_).AddCurrentDepartment();
}

void TreeCommands::MakeSelectedUserChief() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || node->ImageIndex() != NodeImage::User) return;
  tBDEMan& man = *p_.Data.DBMan;
  std::unique_ptr<Params> params = man.GetParamList("CHANGE_CHEF");
  if (!params) {
    Dialogs().ShowMessage(ChiefError() + man.LastError);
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
    Dialogs().ShowMessage(ChiefError() + man.LastError);
  }
}

void TreeCommands::SetUserDepartmentFromTree() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || node->ImageIndex() != NodeImage::User) return;
  TreeNode* parent = node->Parent();
  if (parent && parent->ImageIndex() == NodeImage::VirtualGroup) {
    Dialogs().ShowMessage(Tr("избраният потребител се намира във виртуален отдел") + " !");
    return;
  }
  const int destId = ParentDestId(p_.H, parent);
  TNodeInfo& info = p_.H.Info(node);
  if (!Run(FillSql(kPlaceInDest, {std::to_string(destId), std::to_string(info.ResId)}))) return;
  info.DestId = destId;
  info.DestName = parent ? parent->Text() : std::string();
}

void TreeCommands::SetDepartmentType(int destTypeId) {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || node->ImageIndex() != NodeImage::Department) return;
  p_.Data.DBMan->ExecSql("wq", FillSql(kSetDestType, {std::to_string(destTypeId),
                                                      std::to_string(p_.H.Info(node).DestId)}));
}

}  // namespace orgtree
