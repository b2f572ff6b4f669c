#include "editor/import/user_import.h"

#include <utility>

#include "data/data_module.h"
#include "data/db_man.h"
#include "editor/core/bulk_build.h"
#include "hierarchy/node_kind.h"
#include "hierarchy/tree_keys.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

constexpr const char* kFindDept =
    "Select Dest_id,dest_txt from Destination_nom where UDF_ACLearSTR(Dest_txt)=";
constexpr const char* kInsertDept =
    "Insert into Destination_nom (Dest_Txt,Dest_STate) Values(\"%s\",\"T\")";
constexpr const char* kFindDeptId =
    "Select Dest_id from Destination_nom where UDF_ACLearSTR(Dest_txt)=";
constexpr const char* kRenameDept = "update destination_nom set dest_txt=%s where dest_id=%d";
constexpr const char* kFindSubd = "select sd_id from  subdev where  UDF_ACLearSTR(sd_text)=";
constexpr const char* kInsertSubd = "insert into subdev (sd_text) values(";
constexpr const char* kMaxSubd = "select max(sd_id) from subdev";
// With the columns the import writes, so that the report can tell old from new.
constexpr const char* kFindUser =
    "select res_id,res_group,res_subd,res_post,res_tel,res_email,res_gsm,res_room,dest_txt,"
    "sd_text from resolutors_nom left join destination_nom on dest_id=res_group left join "
    "subdev on sd_id=res_subd where UDF_ACLearSTR(res_txt)=";
constexpr const char* kUpdateUser =
    "update resolutors_nom set res_group=%d,res_subd=%d,res_post=%s where res_id=%d ";
constexpr const char* kUpdateContacts =
    "update resolutors_nom set res_email=%s,res_gsm=%s,res_Room=%s,Res_tel=%s where res_id=%d";

// Column letters from A, as fields from 0.
enum Column { A, B, C, D, E, F, G, H, I, J, K, L };
constexpr int kTextColumns = G + 1;

std::string Quoted(const std::string& text) { return "\"" + EscapeQuotes(text) + "\""; }
std::string ByClearName(const char* sql, const std::string& name) {
  return sql + ("\"" + ClearStr(name) + "\"");
}

std::string FieldOf(const ImportLine& line, int column, int columns) {
  return column < columns && column < static_cast<int>(line.Fields.size()) ? line.Fields[column]
                                                                           : std::string();
}

const std::string& HeaderName() {
  static const std::string text = Utf8ToWin1251("Име");
  return text;
}

std::string Change(const char* msgid, const std::string& from, const std::string& to) {
  return Tr(msgid) + " " + from + " -> " + to;
}

}  // namespace

// During an import the user list, which each placed user would reload, is
// reloaded once at the end: the import changes no user's state, so what it
// lists stays the same.

struct UserImport::StoredUser {
  int ResId = 0;
  int Group = 0;
  int Subd = 0;
  std::string Post, Telephone, Email, Mobile, Room, GroupName, SubdName;
};

std::string TrimBlanks(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

bool IsBlankLine(const ImportLine& line) {
  for (const std::string& f : line.Fields)
    if (!TrimBlanks(f).empty()) return false;
  return true;
}

bool IsSheetHeader(const ImportLine& line) { return FieldOf(line, B, L + 1) == HeaderName(); }

std::optional<ImportRow> RowOfLine(const ImportLine& line, bool fromSheet,
                                   const std::string& defaultDepartment) {
  const int columns = fromSheet ? L + 1 : kTextColumns;
  auto at = [&](int column) { return FieldOf(line, column, columns); };
  ImportRow row;
  row.Line = line.LineNumber;
  row.Name = TrimBlanks(at(B));
  if (row.Name.empty()) return std::nullopt;
  row.Region = at(D);
  row.Directorate = at(E);
  row.Department = at(F);
  row.Post = at(G);
  if (TrimBlanks(row.Department).empty()) {
    if (!TrimBlanks(row.Directorate).empty()) {
      row.Department = std::exchange(row.Directorate, std::string());
    } else {
      row.Department = defaultDepartment;
    }
  }
  row.WithContacts = fromSheet;
  if (fromSheet) {
    row.Telephone = at(I);
    row.Email = at(J);
    row.Mobile = at(K);
    row.Room = at(L);
  }
  return row;
}

bool CheckSeparator(const std::string& separator) {
  if (!separator.empty()) return true;
  Dialogs().ShowMessage(Tr("Не е зададен сепаратор; въвеждането е отказано."), Severity::Warning);
  return false;
}

UserImport::UserImport(EditorParts parts, ImportReport& report)
    : outer_(parts),
      lists_(std::make_unique<UsersReopenedOnce>(parts.Lists)),
      p_{parts.H, *lists_, parts.Data},
      report_(report),
      index_(parts.H) {
  if (!p_.Lists.DestTable().Active()) p_.Lists.ReopenDestTable(0);
  Query& users = outer_.Lists.Users();
  if (!users.Active()) outer_.Lists.ReopenUsers();
  for (users.First(); !users.Eof(); users.Next())
    active_.emplace(users.FieldByName("RES_ID").AsInteger(),
                    users.FieldByName("RES_TXT").AsString());
}

UserImport::~UserImport() = default;

void UserImport::Finish() { lists_->Finish(); }

bool UserImport::Run(Query& query, const std::string& sql, bool execute) {
  return RunStatement(query, sql, execute);
}

void UserImport::Select(TreeNode* node) { p_.H.TV.SetSelected(node); }

int UserImport::FindOrAddDepartment(const std::string& name) {
  Query& wq = p_.Data.WQ;
  Run(wq, ByClearName(kFindDept, name), false);
  if (wq.IsEmpty()) {
    if (Run(wq, FillSql(kInsertDept, {EscapeQuotes(name)}), true))
      report_.DepartmentsCreated.push_back(name);
    p_.Lists.ReopenDestTable(0);
    Run(wq, ByClearName(kFindDeptId, name), false);
    if (wq.IsEmpty()) return 1;
    return wq.Fields(0).AsInteger();
  }
  const int destId = wq.Fields(0).AsInteger();
  const std::string stored = wq.Fields(1).AsString();
  if (stored != name) {
    // A refusal keeps the stored name; the line is written all the same.
    p_.Data.DBMan->ExecSql("destupd", FillSql(kRenameDept, {Quoted(name), std::to_string(destId)}));
    p_.Lists.Log("Updated " + stored + " to " + name);
    report_.DepartmentsRenamed.push_back({stored, name});
    p_.Lists.ReopenDestTable(0);
  }
  return destId;
}

int UserImport::FindOrAddSubdivision(const std::string& region) {
  if (TrimBlanks(region).empty()) return 1;
  Query& wq = p_.Data.WQ;
  Run(wq, ByClearName(kFindSubd, region), false);
  if (wq.IsEmpty()) {
    if (Run(wq, kInsertSubd + Quoted(region) + ")", true))
      report_.SubdivisionsCreated.push_back(region);
    Run(wq, kMaxSubd, false);
  }
  return wq.IsEmpty() ? 0 : wq.Fields(0).AsInteger();
}

std::optional<UserImport::StoredUser> UserImport::FindUser(const std::string& name) {
  Query& wq = p_.Data.WQ;
  Run(wq, ByClearName(kFindUser, name), false);
  if (wq.IsEmpty()) return std::nullopt;
  StoredUser u;
  u.ResId = wq.Fields(0).AsInteger();
  u.Group = wq.Fields(1).AsInteger();
  u.Subd = wq.Fields(2).AsInteger();
  u.Post = wq.Fields(3).AsString();
  u.Telephone = wq.Fields(4).AsString();
  u.Email = wq.Fields(5).AsString();
  u.Mobile = wq.Fields(6).AsString();
  u.Room = wq.Fields(7).AsString();
  u.GroupName = wq.Fields(8).AsString();
  u.SubdName = wq.Fields(9).AsString();
  return u;
}

void UserImport::NoteChanges(const StoredUser& old, const std::string& name, int destId,
                             const std::string& department, int sdId, const std::string& region,
                             const std::string& post) {
  ImportReport::UserChange change{name, {}};
  if (old.Group != destId) change.Changes.push_back(Change("отдел:", old.GroupName, department));
  if (old.Subd != sdId) change.Changes.push_back(Change("подразделение:", old.SubdName, region));
  if (old.Post != post) change.Changes.push_back(Change("длъжност:", old.Post, post));
  if (row_ && row_->WithContacts) {
    const std::pair<const char*, std::pair<const std::string*, const std::string*>> contacts[] = {
        {"телефон:", {&old.Telephone, &row_->Telephone}},
        {"ел. поща:", {&old.Email, &row_->Email}},
        {"моб. телефон:", {&old.Mobile, &row_->Mobile}},
        {"кабинет:", {&old.Room, &row_->Room}}};
    for (const auto& [msgid, values] : contacts)
      if (*values.first != *values.second)
        change.Changes.push_back(Change(msgid, *values.first, *values.second));
  }
  if (!change.Changes.empty()) report_.UsersUpdated.push_back(std::move(change));
}

int UserImport::ImportUser(const std::string& name, const std::string& department,
                           const std::string& directorate, const std::string& region,
                           const std::string& post) {
  reason_.clear();
  if (TrimBlanks(department).empty()) {
    reason_ = Tr("няма отдел");
    return 0;
  }
  const int destId = FindOrAddDepartment(department);
  std::string dir = directorate;
  int dirId = 0;
  if (!dir.empty()) {
    dirId = FindOrAddDepartment(dir);
    if (dirId == 0) dir.clear();
  }
  const int sdId = FindOrAddSubdivision(region);
  const std::optional<StoredUser> user = FindUser(name);
  if (!user) {
    p_.Lists.Log(Tr("Не е намерен") + " " + name);
    report_.NotFound.push_back(name);
    reason_ = Tr("не е намерен потребител с това име");
    return 0;
  }
  const std::string cut = post.substr(0, kPostBytes);
  std::optional<DbError> error;
  if (!RunStatement(p_.Data.WQ,
                    FillSql(kUpdateUser, {std::to_string(destId), std::to_string(sdId), Quoted(cut),
                                          std::to_string(user->ResId)}),
                    true, &error)) {
    // The user stays as it was; the row goes on to the tree as the list says.
    reason_ = SError + " : " + (error ? error->what() : std::string());
  } else {
    NoteChanges(*user, name, destId, department, sdId, region, cut);
  }
  Place(user->ResId, name, dirId, dir, destId, department);
  return user->ResId;
}

void UserImport::Place(int resId, const std::string& name, int directorateId,
                       const std::string& directorate, int departmentId,
                       const std::string& department) {
  Tree& tv = p_.H.TV;
  DragDrop drag(p_);
  Query& dest = p_.Lists.DestTable();
  if (!directorate.empty()) {
    if (TreeNode* node = index_.FirstByName(ClearStr(directorate))) {
      Select(node);
    } else {
      Select(tv.First());
      if (dest.Locate("DEST_ID", directorateId)) drag.AddCurrentDepartment();
    }
  } else {
    Select(tv.First());
  }
  TreeNode* selected = tv.Selected();
  if (TreeNode* node = selected ? index_.LastChildByName(selected, ClearStr(department)) : nullptr)
    Select(node);
  else if (dest.Locate("DEST_ID", departmentId))
    drag.AddCurrentDepartment();
  PlaceInTree(resId, name);
}

void UserImport::PlaceInTree(int resId, const std::string& name) {
  const auto active = active_.find(resId);
  if (active == active_.end()) {
    p_.Lists.Log("!!! > " + name + Utf8ToWin1251(" не е намерн в qrres"));
    report_.Inactive.push_back(name);
    return;
  }
  TreeNode* target = p_.H.TV.Selected();
  if (target && IsUserKind(target)) target = target->Parent();
  if (!target) return;
  bool already = false;
  for (int i = 0; i < target->Count(); ++i)
    if (IsUserKind(target->Child(i)) && p_.H.Info(target->Child(i)).ResId == resId) already = true;
  const int before = target->Count();
  index_.TakeRemovedUsers();
  DragDrop drag(p_);
  drag.SetUserNodesLookup(
      [this](int id) -> const std::vector<TreeNode*>& { return index_.UserNodes(id); });
  drag.PlaceUser(resId, active->second);
  if (already) return;
  if (target->Count() > before) {
    std::string from;
    for (const auto& removed : index_.TakeRemovedUsers())
      if (removed.ResId == resId && from.empty()) from = removed.From;
    report_.UsersPlaced.push_back({active->second, target->Text(), from});
    return;
  }
  std::string why = Tr("не е поставен в дървото");
  if (target->ImageIndex() == NodeImage::Root) {
    why += ": " + Tr("потребители не се поставят непосредствено под корена");
  } else if (const auto limit = ChildLimitReason(target, kMaxUserParentLevel)) {
    why += ": " +
           (*limit == KeyLimitBreach::Kind::TooManyChildren ? SNoMoreNodes : SNoMoreSubnodes) +
           " (\"" + target->Text() + "\")";
  }
  if (reason_.empty()) reason_ = why;
}

bool UserImport::WriteContacts(int resId, const ImportRow& row) {
  std::optional<DbError> error;
  if (RunStatement(
          p_.Data.WQ,
          FillSql(kUpdateContacts, {Quoted(row.Email), Quoted(row.Mobile), Quoted(row.Room),
                                    Quoted(row.Telephone), std::to_string(resId)}),
          true, &error))
    return true;
  if (reason_.empty()) reason_ = SError + " : " + (error ? error->what() : std::string());
  return false;
}

void UserImport::Import(const ImportRow& row, const std::string& file,
                        const std::vector<std::string>& fields) {
  ++report_.Rows;
  row_ = &row;
  const int resId = ImportUser(row.Name, row.Department, row.Directorate, row.Region, row.Post);
  if (resId > 0 && row.WithContacts) WriteContacts(resId, row);
  row_ = nullptr;
  if (resId > 0 && reason_.empty()) {
    ++report_.Imported;
    return;
  }
  report_.NotImported.push_back({file, row.Line, row.Name, reason_, fields});
}

void CopyHierarchy(const Hierarchy& from, Hierarchy& to) {
  to.TV.Clear();
  to.Pool = from.Pool;
  to.FModified = from.FModified;
  struct Copier {
    const Tree& src;
    Tree& dst;
    void Branch(const TreeNode* node, TreeNode* parent) {
      TreeNode* copy = dst.AddChild(parent, node->Text());
      dst.SetData(copy, node->Data());
      dst.SetImageIndex(copy, node->ImageIndex());
      dst.SetSelectedIndex(copy, node->SelectedIndex());
      if (src.Selected() == node) dst.SetSelected(copy);
      for (int i = 0; i < node->Count(); ++i) Branch(node->Child(i), copy);
    }
  } copier{from.TV, to.TV};
  for (int i = 0; i < from.TV.TopCount(); ++i) copier.Branch(from.TV.Top(i), nullptr);
}

namespace {

void ImportAll(EditorParts parts, const std::vector<ImportFile>& files,
               const ImportSettings& settings, const ImportProgress& progress,
               ImportReport& report) {
  if (!parts.H.TV.First()) BulkBuild(parts).CreateRoot();
  int total = 0, done = 0;
  for (const ImportFile& f : files) total += static_cast<int>(f.Source.Lines.size());
  if (progress.Start) progress.Start(total);
  UserImport import(parts, report);
  for (const ImportFile& f : files) {
    for (const ImportLine& line : f.Source.Lines) {
      if (progress.Step) progress.Step(++done);
      if (!line.Refused.empty()) {
        ++report.Rows;
        report.NotImported.push_back(
            {f.Name, line.LineNumber, FieldOf(line, B, L + 1), line.Refused, line.Fields});
        continue;
      }
      if (IsBlankLine(line) || (f.Source.FromSheet && IsSheetHeader(line))) continue;
      const auto row = RowOfLine(line, f.Source.FromSheet, settings.DefaultDepartment);
      if (row) {
        import.Import(*row, f.Name, line.Fields);
        continue;
      }
      ++report.Rows;
      report.NotImported.push_back(
          {f.Name, line.LineNumber, std::string(), Tr("няма име (колона B)"), line.Fields});
    }
  }
  import.Finish();
}

}  // namespace

ImportReport RunImport(EditorParts parts, const std::vector<ImportFile>& files,
                       const ImportSettings& settings, const ImportProgress& progress) {
  ImportReport report;
  report.DryRun = settings.DryRun;
  if (!settings.DryRun) {
    ImportAll(parts, files, settings, progress, report);
    return report;
  }
  Hierarchy copy;
  CopyHierarchy(parts.H, copy);
  Database& db = parts.Data.db_data;
  db.StartTransaction();
  try {
    ImportAll({copy, parts.Lists, parts.Data}, files, settings, progress, report);
  } catch (...) {
    db.RollbackQuietly();
    throw;
  }
  db.Rollback();
  // The lists were read inside the transaction.
  parts.Lists.ReopenDestTable(0);
  parts.Lists.ReopenUsers();
  return report;
}

}  // namespace orgtree
