#include "editor/core/tree_commands.h"

#include <algorithm>
#include <unordered_map>

#include "data/database.h"
#include "data/db_error.h"
#include "data/db_man.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/drag_drop.h"
#include "editor/core/tree_store.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "hierarchy/tree_walk.h"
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

static_assert(kNameInputBytes == kCommentCapacity, "a name must fit the caption's column");

std::string ChiefError() { return Tr("Грешка при промяна на шеф ") + "\r"; }

std::string DeleteDestQuestion() {
  return Tr("Да се направят ли потребителите от отдела, който се изтрива неактивни ?");
}

// The department a user node's parent stands for: 0 under the root.
int ParentDestId(const Hierarchy& h, const TreeNode* parent) {
  if (!parent || IsRoot(parent)) return 0;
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
  const std::size_t idsBefore = ids.size(), namesBefore = names.size();
  WalkBranch(node, [&](const TreeNode* n, int) {
    if (!IsActiveUser(n)) return;
    ids.push_back(h.Info(n).ResId);
    names.push_back(n->Text());
  });
  // The pre-order turned round: children last to first, each before its parent.
  std::reverse(ids.begin() + static_cast<std::ptrdiff_t>(idsBefore), ids.end());
  std::reverse(names.begin() + static_cast<std::ptrdiff_t>(namesBefore), names.end());
}

// Gives every node of each user whose chief mark was written the mark as
// the row now holds it, as a load would: a chief replaced in the table
// would otherwise stay a chief in the tree beside the new one.
void MarkChiefs(Hierarchy& h, const std::vector<WrittenValue>& marks) {
  std::unordered_map<int, bool> chief;
  for (const WrittenValue& mark : marks) chief[mark.Id] = mark.After == 1;
  if (chief.empty()) return;
  for (TreeNode* n : h.TV.Items()) {
    if (!IsUser(n)) continue;
    TNodeInfo& info = h.Info(n);
    const auto it = chief.find(info.ResId);
    if (it == chief.end() || info.IsChief == it->second) continue;
    h.TV.RecordChanging(n);
    info.IsChief = it->second;
  }
}

// Shows why a write-back was refused; false, for the caller to return.
bool WriteBackRefused(const std::string& what, const DbError& e) {
  Dialogs().ShowMessage(DbFailureMessage(what, e), Severity::Error);
  return false;
}

}  // namespace

bool CheckChildLimits(const TreeNode* target, int maxTargetLevel) {
  const auto reason = ChildLimitReason(target, maxTargetLevel);
  if (!reason) return true;
  const bool tooMany = *reason == KeyLimitBreach::Kind::TooManyChildren;
  Dialogs().ShowMessage((tooMany ? SNoMoreNodes : SNoMoreSubnodes) + " !!!", Severity::Warning);
  return false;
}

std::optional<PopupEnabling> PopupEnablingFor(const TreeNode* node) {
  if (!node) return std::nullopt;
  PopupEnabling e;
  e.miDestChef = IsActiveUser(node);
  e.miSetName = IsGroupLike(node);
  e.miDesttype = IsDepartment(node);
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
  std::optional<bool> deactivateUsers = false;
  if (IsDepartment(node)) deactivateUsers = AskDeleteDepartment();
  const bool deactivatesUser = IsActiveUser(node) && p_.Lists.Options().DelDeActive;
  if (!deactivateUsers || (deactivatesUser && !ConfirmDeleteUser(*node))) return;
  // Marked first: a statement below may fail or lose the server, and the
  // removal from the tree must still reach the next save.
  p_.H.FModified = true;
  if (IsGroupLike(node)) {
    DeleteBranch(node, *deactivateUsers);  // never asked for a virtual group: false
  } else if (IsUser(node)) {
    const std::string caption = node->Text();
    const int resId = p_.H.Info(node).ResId;
    if (DeleteUserNode(node) && deactivatesUser) {
      p_.Lists.Written().InactiveUsers.push_back(caption);
      p_.Lists.Written().InactiveUserIds.push_back(resId);
    }
  }  // the root, or a node of no known kind, stays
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
  const int destId = IsDepartment(node) ? p_.H.Info(node).DestId : 0;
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
    written.InactiveUserIds.insert(written.InactiveUserIds.end(), resIds.begin(), resIds.end());
    p_.Lists.ReopenUsers();
  }
  if (p_.Lists.Options().DelDeActive && destId > 0 && DeactivateDepartment(destId)) {
    written.InactiveDepartments.push_back(caption);
    written.InactiveDepartmentIds.push_back(destId);
  }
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

namespace {

// Sets column of table to state where it holds the other state, row by row.
void WriteStates(Query& query, const char* sql, const std::vector<int>& ids, bool active) {
  query.Close();
  query.SetSQL(sql);
  query.ParamByName("state").SetString(active ? "T" : "F");
  query.ParamByName("was").SetString(active ? "F" : "T");
  for (int id : ids) {
    query.ParamByName("id").SetInteger(id);
    query.ExecSQL();
  }
}

}  // namespace

bool WriteDeactivationsBack(Query& query, const WrittenChanges& part, bool active) {
  try {
    WithTransaction(query.DB(), [&](auto*) {
      WriteStates(query,
                  "update resolutors_nom set res_state = :state where res_id = :id and "
                  "res_state = :was",
                  part.InactiveUserIds, active);
      WriteStates(query,
                  "update destination_nom set dest_state = :state where dest_id = :id and "
                  "dest_state = :was",
                  part.InactiveDepartmentIds, active);
    });
    return true;
  } catch (const DbError& e) {
    return WriteBackRefused(active
                                ? Tr("Потребителите и отделите не са направени отново активни.")
                                : Tr("Потребителите и отделите не са направени отново неактивни."),
                            e);
  }
}

namespace {

// The statement that writes column from :was to :to for the row :id; NULL
// on either side matches NULL.
const char* ValueSql(WrittenColumn column) {
  switch (column) {
    case WrittenColumn::Chief:
      return "update resolutors_nom set res_chef = :to where res_id = :id and "
             "res_chef is not distinct from :was";
    case WrittenColumn::UserDepartment:
      return "update resolutors_nom set res_group = :to where res_id = :id and "
             "res_group is not distinct from :was";
    case WrittenColumn::DepartmentType:
      break;
  }
  return "update destination_nom set dest_type = :to where dest_id = :id and "
         "dest_type is not distinct from :was";
}

// A chief mark as kept: 1 for "T", 0 for any other mark, none for NULL.
std::optional<int> ChiefMark(const Field& mark) {
  if (mark.IsNull()) return std::nullopt;
  return mark.AsString() == "T" ? 1 : 0;
}

void SetValue(Param& param, WrittenColumn column, const std::optional<int>& value) {
  if (!value)
    param.Clear();
  else if (column == WrittenColumn::Chief)
    param.SetString(*value ? "T" : "F");
  else
    param.SetInteger(*value);
}

// False when the row no longer held the value the other side left.
bool WriteValue(Query& query, const WrittenValue& v, bool undo) {
  query.Close();
  query.SetSQL(ValueSql(v.Column));
  SetValue(query.ParamByName("to"), v.Column, undo ? v.Before : v.After);
  SetValue(query.ParamByName("was"), v.Column, undo ? v.After : v.Before);
  query.ParamByName("id").SetInteger(v.Id);
  query.ExecSQL();
  return query.RowsAffected() > 0;
}

std::optional<int> IntegerOf(const Field& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsInteger();
}

// Reads the integer value.Id's row holds with readSql, then writes
// value.After with writeSql, in one transaction. False after showing the
// failure with whatFailed.
bool ReadAndWrite(Query& query, WrittenValue& value, const char* readSql, const char* writeSql,
                  const std::string& whatFailed) {
  try {
    WithTransaction(query.DB(), [&](auto*) {
      query.Close();
      query.SetSQL(readSql);
      query.ParamByName("id").SetInteger(value.Id);
      query.Open();
      if (!query.IsEmpty()) value.Before = IntegerOf(query.Fields(0));
      query.Close();
      query.SetSQL(writeSql);
      SetValue(query.ParamByName("to"), value.Column, value.After);
      query.ParamByName("id").SetInteger(value.Id);
      query.ExecSQL();
    });
    return true;
  } catch (const DbError& e) {
    Dialogs().ShowMessage(DbFailureMessage(whatFailed, e), Severity::Error);
    return false;
  }
}

}  // namespace

std::optional<WrittenValue> WriteUserDepartment(Query& query, int resId, int destId,
                                                const std::string& name,
                                                const std::string& whatFailed) {
  WrittenValue value{WrittenColumn::UserDepartment, resId, std::nullopt, destId, name};
  if (!ReadAndWrite(query, value, "select res_group from resolutors_nom where res_id = :id",
                    "update resolutors_nom set res_group = :to where res_id = :id", whatFailed))
    return std::nullopt;
  return value;
}

std::vector<WrittenValue> ChiefMarksToWrite(Query& query, int resId, int destId,
                                            const std::string& name) {
  query.Close();
  query.SetSQL(
      "select res_id, res_txt, res_chef from resolutors_nom where res_id = :id or "
      "(res_group = :grp and res_chef = 'T') order by res_id");
  query.ParamByName("id").SetInteger(resId);
  query.ParamByName("grp").SetInteger(destId);
  query.Open();
  std::vector<WrittenValue> marks;
  for (query.First(); !query.Eof(); query.Next()) {
    const int id = query.Fields(0).AsInteger();
    const std::optional<int> mark = ChiefMark(query.Fields(2));
    if (id != resId)
      marks.push_back({WrittenColumn::Chief, id, mark, 0, query.Fields(1).AsString()});
    else if (mark != 1)
      marks.insert(marks.begin(), {WrittenColumn::Chief, id, mark, 1, name});
  }
  query.Close();
  return marks;
}

bool WriteValuesBack(Query& query, const std::vector<WrittenValue>& values, bool undo,
                     std::vector<std::string>* kept) {
  std::vector<std::string> left;
  const auto write = [&](const WrittenValue& v) {
    if (!WriteValue(query, v, undo)) left.push_back(v.Name);
  };
  try {
    WithTransaction(query.DB(), [&](auto*) {
      // Taken back last to first, so that a row written twice ends as it was.
      if (undo)
        std::for_each(values.rbegin(), values.rend(), write);
      else
        std::for_each(values.begin(), values.end(), write);
    });
    if (kept) *kept = std::move(left);
    return true;
  } catch (const DbError& e) {
    return WriteBackRefused(undo ? Tr("Предишните стойности не са записани отново в базата данни.")
                                 : Tr("Новите стойности не са записани отново в базата данни."),
                            e);
  }
}

void TreeCommands::RenameSelected() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node) return;
  if (!IsGroupLike(node)) return;
  const bool department = IsDepartment(node);
  const std::optional<std::string> name = AskName(SDepartmentName + " ", SDepartment, node->Text());
  if (!name) return;
  // The tree changes only once DEST_TXT took the name: a refused name left
  // the tree showing what the database never stored.
  if (department &&
      !Run(FillSql(kRenameDest, {SqlQuoted(*name), std::to_string(p_.H.Info(node).DestId)}),
           Tr("Името на отдела не е променено; дървото е оставено както беше."))) {
    return;
  }
  p_.H.TV.SetText(node, *name);
  p_.H.FModified = true;
  if (!department) return;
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
  TreeNode* target = IsUser(selected) ? selected->Parent() : selected;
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
  if (!node || !IsActiveUser(node)) return;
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
  std::vector<WrittenValue> marks;
  try {
    marks = ChiefMarksToWrite(p_.Data.WQ, info.ResId, info.DestId, node->Text());
  } catch (const DbError& e) {
    Dialogs().ShowMessage(DbFailureMessage(ChiefError(), e), Severity::Error);
    return;
  }
  if (man.ExecProc("CHANGE_CHEF", *params)) {
    p_.H.TV.RecordChanging(node);
    info.IsChief = true;
    MarkChiefs(p_.H, marks);
    auto& values = p_.Lists.Written().Values;
    values.insert(values.end(), marks.begin(), marks.end());
  } else {
    Dialogs().ShowMessage(ChiefError() + man.LastError, Severity::Error);
  }
}

void TreeCommands::SetUserDepartmentFromTree() {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || !IsActiveUser(node)) return;
  TreeNode* parent = node->Parent();
  if (parent && IsVirtualGroup(parent)) {
    Dialogs().ShowMessage(Tr("избраният потребител се намира във виртуален отдел") + " !",
                          Severity::Warning);
    return;
  }
  const int destId = ParentDestId(p_.H, parent);
  TNodeInfo& info = p_.H.Info(node);
  const std::optional<WrittenValue> written =
      WriteUserDepartment(p_.Data.WQ, info.ResId, destId, node->Text(),
                          Tr("Отделът на потребителя не е записан в базата данни."));
  if (!written) return;
  info.DestId = destId;
  info.DestName = parent ? parent->Text() : std::string();
  p_.Lists.Written().Values.push_back(*written);
}

void TreeCommands::SetDepartmentType(int destTypeId) {
  TreeNode* node = p_.H.TV.Selected();
  if (!node || !IsDepartment(node)) return;
  // The manager's query "wq"; the type it replaces is read in the same
  // transaction, for the undo.
  WrittenValue value{WrittenColumn::DepartmentType, p_.H.Info(node).DestId, std::nullopt,
                     destTypeId, node->Text()};
  if (!ReadAndWrite(p_.Data.DBMan->GetNamedQuery("wq"), value,
                    "select dest_type from destination_nom where dest_id = :id",
                    "update destination_nom set dest_type = :to where dest_id = :id",
                    Tr("Видът на отдела не е променен.")))
    return;
  if (value.Before != value.After) p_.Lists.Written().Values.push_back(value);
}

}  // namespace orgtree
