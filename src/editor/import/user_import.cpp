/*
 * Turns the lines of staff lists into rows, and writes each row to the database and the department
 * tree. RowNames goes through the files first, because the constructor loads the users and sets up
 * the tree index from the names it gathers. Import then takes one row at a time: ImportOne finds
 * the user, plans the place without changing anything, writes the records and last changes the
 * tree. The plan carries the found nodes and the new ids from step to step. A row's results gather
 * in a report of its own, which joins the shared one only when the row gave no reason for refusal.
 */
#include "editor/import/user_import.h"

#include <algorithm>
#include <utility>

#include "data/data_module.h"
#include "data/db_error.h"
#include "editor/import/import_tables.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Column letters from A, as fields from 0.
enum Column { A, B, C, D, E, F, G, H, I, J, K, L };
constexpr int kTextColumns = G + 1;

// A column past the limit, or past the end of a short line, reads as an empty string, so callers
// need no check of the line's length.
std::string FieldOf(const ImportLine& line, int column, int columns) {
  return column < columns && column < static_cast<int>(line.Fields.size()) ? line.Fields[column]
                                                                           : std::string();
}

// The literal is UTF-8 while the fields it is compared with are Windows-1251, so it is converted,
// once, at the first call.
const std::string& HeaderName() {
  static const std::string text = Utf8ToWin1251("Име");
  return text;
}

std::string Change(const char* msgid, const std::string& from, const std::string& to) {
  return Tr(msgid) + " " + from + " -> " + to;
}

std::string Caption(const TreeNode* node) { return "\"" + node->Text() + "\""; }

std::string LimitText(KeyLimitBreach::Kind kind) {
  return kind == KeyLimitBreach::Kind::TooManyChildren ? SNoMoreNodes : SNoMoreSubnodes;
}

// A department that the key rules keep out of parent.
std::string NotAddedText(const TreeNode* parent, KeyLimitBreach::Kind limit,
                         const std::string& department) {
  return Tr("отделът не е добавен в дървото:") + " " + Caption(parent) + " - " + LimitText(limit) +
         " (" + department + ")";
}

// The node an addition under node goes to: a user's parent.
TreeNode* AdditionTarget(TreeNode* node) { return node && IsUser(node) ? node->Parent() : node; }

}  // namespace

// Where a row's user goes, decided before anything is written, so that a
// row the tree cannot take writes nothing.
struct UserImport::Plan {
  std::string Directorate;  // empty: none
  // Stays null both when the row has no directorate and when its node is still to be added;
  // AddDirectorate tells the two apart.
  TreeNode* DirectorateNode = nullptr;
  bool AddDirectorate = false;
  TreeNode* DepartmentNode = nullptr;  // the found department (or what stands for it)
  bool AddDepartment = false;
  // Both are 0 while planning: a new department has no id until Write has stored it.
  int DirectorateId = 0, DepartmentId = 0;
  int Group = 0;              // RES_GROUP once the row is placed; 0: the department's
  bool AlreadyThere = false;  // the user is a child of its department node already
};

// Cuts every byte up to and including the space, so tabs and line ends go too. The unsigned casts
// matter: where char is signed, Cyrillic letters in Windows-1251 are negative and would be cut as
// blanks. In a text of blanks alone, b reaches e and the result is empty.
std::string TrimBlanks(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

// A line without fields counts as blank too.
bool IsBlankLine(const ImportLine& line) {
  for (const std::string& f : line.Fields)
    if (!TrimBlanks(f).empty()) return false;
  return true;
}

bool IsSheetHeader(const ImportLine& line) { return FieldOf(line, B, L + 1) == HeaderName(); }

// One matching label in its own column is enough. Both sides go through ClearStr, unlike the exact
// comparison in IsSheetHeader, and empty fields are skipped.
bool LooksLikeHeading(const ImportLine& line) {
  const std::pair<int, const char*> labels[] = {
      {B, "Име"}, {D, "Район"}, {E, "Дирекция"}, {F, "Отдел"}, {G, "Пост"}};
  for (const auto& [column, label] : labels) {
    const std::string field = ClearStr(FieldOf(line, column, kTextColumns));
    if (!field.empty() && field == ClearStr(Utf8ToWin1251(label))) return true;
  }
  return false;
}

// Judges just the first line that is not blank; a label further down is data. The result points
// into source.Lines, so it holds only while that vector is left unchanged.
const ImportLine* HeadingCandidate(const ImportSource& source) {
  if (source.FromSheet) return nullptr;
  for (const ImportLine& line : source.Lines)
    if (!IsBlankLine(line)) return LooksLikeHeading(line) ? &line : nullptr;
  return nullptr;
}

ImportReport::Rejected RefusedLineReport(const std::string& file, const ImportLine& line) {
  return {file, line.LineNumber, FieldOf(line, B, L + 1), line.Refused, line.Fields};
}

bool ImportRow::IsUnread(int column) const {
  return std::find(Unread.begin(), Unread.end(), column) != Unread.end();
}

// Gives no row for a line without a name. A name that could not be read still makes a row, so that
// ImportOne can refuse it with a reason instead of losing it silently.
std::optional<ImportRow> RowOfLine(const ImportLine& line, bool fromSheet,
                                   const std::string& defaultDepartment) {
  const int columns = fromSheet ? L + 1 : kTextColumns;
  auto at = [&](int column) { return FieldOf(line, column, columns); };
  ImportRow row;
  row.Line = line.LineNumber;
  for (int column : line.Unread)
    if (column < columns) row.Unread.push_back(column);
  row.Name = TrimBlanks(at(B));
  if (row.Name.empty() && !row.IsUnread(B)) return std::nullopt;
  row.Region = at(D);
  row.Directorate = at(E);
  row.Department = at(F);
  row.Post = at(G);
  // A lone directorate is taken as the department: with E "Finance" and F blank, the row gets
  // department "Finance" and no directorate. With both blank the default department is used. An
  // unread E or F blocks the guess, since the cell does hold something.
  if (TrimBlanks(row.Department).empty() && !row.IsUnread(F)) {
    if (!TrimBlanks(row.Directorate).empty()) {
      row.Department = std::exchange(row.Directorate, std::string());
    } else if (!row.IsUnread(E)) {
      row.Department = defaultDepartment;
    }
  }
  // Lets Write tell a text line, which says nothing of contacts, from a sheet whose contact cells
  // are empty: the first keeps the stored contacts, the second clears them.
  row.WithContacts = fromSheet;
  if (fromSheet) {
    row.Telephone = at(I);
    row.Email = at(J);
    row.Mobile = at(K);
    row.Room = at(L);
  }
  return row;
}

// With an empty separator SplitAll returns a text line as one field, so column B would be empty
// and RowOfLine would drop every line.
bool CheckSeparator(const std::string& separator) {
  if (!separator.empty()) return true;
  Dialogs().ShowMessage(Tr("Не е зададен сепаратор; въвеждането е отказано."), Severity::Warning);
  return false;
}

// Rows are built by the same RowOfLine as for the import, so defaultDepartment must be the one
// used there; otherwise the names gathered here are not those looked up later. User names keep the
// order of their first appearance, without duplicates.
ImportNames RowNames(const std::vector<ImportFile>& files, const std::string& defaultDepartment) {
  ImportNames names;
  std::unordered_set<std::string> users;
  for (const ImportFile& f : files) {
    for (const ImportLine& line : f.Source.Lines) {
      if (!line.Refused.empty()) continue;  // reported, never looked up
      const auto row = RowOfLine(line, f.Source.FromSheet, defaultDepartment);
      if (!row) continue;
      if (std::string clear = ClearStr(row->Name); users.insert(clear).second)
        names.Users.push_back(std::move(clear));
      names.Places.insert(ClearStr(row->Directorate));
      names.Places.insert(ClearStr(row->Department));
    }
  }
  return names;
}

UserImport::UserImport(EditorParts parts, ImportReport& report, const ImportNames& names,
                       bool deferred)
    : lists_(std::make_unique<UsersReopenedOnce>(parts.Lists)),
      p_{parts.H, *lists_, parts.Data},
      report_(report),
      index_(parts.H),
      tables_(std::make_unique<ImportTables>(parts.Data.db_data, names.Users)) {
  // Whether user writes are deferred must be settled before the first row, because StatementsOf
  // counts by it. Expect needs the ids of the loaded users, so it comes after tables_ is made.
  tables_->DeferUserWrites(deferred);
  index_.Expect(names.Places, tables_->UserIds());
}

// Deferred writes belong to many rows, so a refusal here cannot be pinned on one row as in
// ImportOne; it leaves as an exception of its own type, with both database codes kept.
void UserImport::FlushUserWrites() {
  try {
    tables_->FlushUserWrites();
  } catch (const DbError& e) {
    throw DeferredWritesRefused(e.what(), e.SqlCode, e.GdsCode);
  }
}

// Defined here, where import_tables.h is included, because unique_ptr needs the complete type to
// delete it.
UserImport::~UserImport() = default;

void UserImport::Select(TreeNode* node) { p_.H.TV.SetSelected(node); }

// Departments match by ClearStr form, and the row's spelling wins: a match whose exact text
// differs is renamed to it. Both outcomes are noted in done, which ImportOne empties when the row
// is undone.
int UserImport::FindOrAddDepartment(const std::string& name, ImportReport& done) {
  const ImportTables::Department* d = tables_->FindDepartment(ClearStr(name));
  if (!d) {
    const int id = tables_->AddDepartment(name);
    done.DepartmentsCreated.push_back(name);
    return id;
  }
  if (d->Text != name) {
    // Copied before the rename, so that the log and the report have the old text whatever becomes
    // of the record d points to.
    const std::string stored = d->Text;
    tables_->RenameDepartment(d->Id, name);
    p_.Lists.Log("Updated " + stored + " to " + name);
    done.DepartmentsRenamed.push_back({stored, name});
  }
  return d->Id;
}

// None keeps the stored sub-division: its cell could not be read.
std::optional<int> UserImport::FindOrAddSubdivision(const ImportRow& row, ImportReport& done) {
  if (row.IsUnread(D)) return std::nullopt;
  if (TrimBlanks(row.Region).empty()) return 1;
  // An id of 0 means not found and falls through to the addition.
  if (const int id = tables_->FindSubdivision(ClearStr(row.Region))) return id;
  const int id = tables_->AddSubdivision(row.Region);
  done.SubdivisionsCreated.push_back(row.Region);
  return id;
}

// How many statements the row runs at once at most: one alone needs no
// savepoint, since the database undoes a refused statement whole.
int UserImport::StatementsOf(const ImportRow& row) const {
  // Counts 1 for a name that FindOrAddDepartment would add or rename, so the two conditions must
  // stay alike. A new department with an unchanged directorate and region gives 1 when user writes
  // are deferred, and 2 when they run at once.
  const auto changes = [&](const std::string& name) {
    const ImportTables::Department* d = tables_->FindDepartment(ClearStr(name));
    return !d || d->Text != name ? 1 : 0;
  };
  // The user's update counts only when it runs at once.
  int n = (tables_->UserWritesDeferred() ? 0 : 1) + changes(row.Department);
  if (!row.Directorate.empty()) n += changes(row.Directorate);
  if (!row.IsUnread(D) && !TrimBlanks(row.Region).empty() &&
      !tables_->FindSubdivision(ClearStr(row.Region)))
    ++n;
  return n;
}

// The tree's part of a row checked against the key limits: the reason the
// row cannot be placed, or none with plan filled in. Nothing changes yet.
// The directorate's node, found or to be added under the root; the node
// the department is looked for under goes to selected.
std::optional<std::string> UserImport::PlanDirectorate(const ImportRow& row, Plan& plan,
                                                       TreeNode*& selected) {
  TreeNode* root = p_.H.TV.First();
  selected = root;
  plan.Directorate = row.Directorate;
  if (plan.Directorate.empty()) return std::nullopt;
  plan.DirectorateNode = index_.FirstByName(ClearStr(plan.Directorate));
  if (plan.DirectorateNode) {
    selected = plan.DirectorateNode;
    return std::nullopt;
  }
  // Only an active department gets a node.
  const ImportTables::Department* d = tables_->FindDepartment(ClearStr(plan.Directorate));
  // A department not stored yet will be created by Write, so it gets a node like an active one.
  // For an inactive one selected stays at the root, and the department is looked for there.
  plan.AddDirectorate = !d || d->Active;
  if (!plan.AddDirectorate) return std::nullopt;
  if (const auto limit = ChildLimitReason(root, kMaxDestParentLevel))
    return NotAddedText(root, *limit, row.Directorate);
  return std::nullopt;
}

// The department's node, found or to be added; where the user goes then.
std::optional<std::string> UserImport::PlanDepartment(const ImportRow& row, TreeNode* selected,
                                                      Plan& plan, UserPlace& place) {
  // A directorate still to be added has no children to search.
  if (!plan.AddDirectorate)
    plan.DepartmentNode = index_.LastChildByName(selected, ClearStr(row.Department));
  if (plan.DepartmentNode) {
    // The search goes by caption alone and may hit a user node; the place is then that user's
    // parent.
    place.Parent = AdditionTarget(plan.DepartmentNode);
    place.Level = place.Parent ? place.Parent->Level() : 0;
    return std::nullopt;
  }
  const ImportTables::Department* d = tables_->FindDepartment(ClearStr(row.Department));
  plan.AddDepartment = !d || d->Active;
  // Under a directorate still to be added there is no node yet.
  TreeNode* parent = plan.AddDirectorate ? nullptr : AdditionTarget(selected);
  // Without a node the level is worked out: a new directorate will stand one below the root. If
  // the root is at level 0, the directorate is at 1 and a new department under it at 2, the level
  // given to place below.
  const int parentLevel = parent ? parent->Level() : p_.H.TV.First()->Level() + 1;
  if (!plan.AddDepartment) {
    // An inactive department: the user goes where the search ended.
    place = {parent, parentLevel};
    return std::nullopt;
  }
  if (parent)
    if (const auto limit = ChildLimitReason(parent, kMaxDestParentLevel))
      return NotAddedText(parent, *limit, row.Department);
  place = {nullptr, parentLevel + 1};
  return std::nullopt;
}

// Whether the user's parent takes one more child within the key rules.
std::optional<std::string> UserImport::CheckUserPlace(const ImportRow& row,
                                                      const ImportTables::User& user,
                                                      const UserPlace& place, Plan& plan) {
  const std::string notPlaced = Tr("не е поставен в дървото") + ": ";
  if (!place.Parent) {
    // A parent that does not exist yet has no children to count, so its depth is all there is to
    // check.
    if (place.Level > kMaxUserParentLevel)
      return notPlaced + SNoMoreSubnodes + " (" + row.Department + ")";
    return std::nullopt;
  }
  if (IsRoot(place.Parent))
    return notPlaced + Tr("потребители не се поставят непосредствено под корена");
  for (int i = 0; i < place.Parent->Count(); ++i) {
    const TreeNode* child = place.Parent->Child(i);
    if (IsUser(child) && p_.H.Info(child).ResId == user.ResId) plan.AlreadyThere = true;
  }
  // A user already there adds no child, so a full department does not refuse the row.
  if (plan.AlreadyThere) return std::nullopt;
  if (const auto limit = ChildLimitReason(place.Parent, kMaxUserParentLevel))
    return notPlaced + LimitText(*limit) + " (" + Caption(place.Parent) + ")";
  return std::nullopt;
}

std::optional<std::string> UserImport::PlanPlace(const ImportRow& row,
                                                 const ImportTables::User& user, Plan& plan) {
  TreeNode* selected = nullptr;
  if (auto why = PlanDirectorate(row, plan, selected)) return why;
  UserPlace place;
  if (auto why = PlanDepartment(row, selected, plan, place)) return why;
  // Comes after the department is planned: an inactive user's row still updates the records and
  // may add department nodes, but no limit on user places can refuse it.
  if (!user.Active) return std::nullopt;  // an inactive user is not placed
  return CheckUserPlace(row, user, place, plan);
}

// Departments come first, as the user's record needs their ids. Fields of w left unset keep their
// stored values, which is how unread cells and text lines without contacts are passed on.
void UserImport::Write(const ImportRow& row, int resId, Plan& plan, ImportReport& done) {
  plan.DepartmentId = FindOrAddDepartment(row.Department, done);
  if (!plan.Directorate.empty()) plan.DirectorateId = FindOrAddDepartment(plan.Directorate, done);
  // A copy, since the old values are compared with the new ones further down.
  const ImportTables::User old = *tables_->UserById(resId);
  ImportTables::UserWrite w;
  w.ResId = resId;
  w.Group = plan.Group ? plan.Group : plan.DepartmentId;
  w.Subd = FindOrAddSubdivision(row, done);
  if (!row.IsUnread(G)) w.Post = row.Post.substr(0, kPostBytes);
  if (row.WithContacts) {
    const std::pair<int, std::optional<std::string>*> contacts[] = {
        {I, &w.Telephone}, {J, &w.Email}, {K, &w.Mobile}, {L, &w.Room}};
    // Must stay in the order of contacts above: the loop pairs the two by index.
    const std::string* values[] = {&row.Telephone, &row.Email, &row.Mobile, &row.Room};
    for (std::size_t i = 0; i < std::size(contacts); ++i)
      if (!row.IsUnread(contacts[i].first)) *contacts[i].second = *values[i];
  }
  const ImportTables::User now = tables_->Written(w);
  ImportReport::UserChange change{row.Name, {}};
  const auto deptName = [&](int id) {
    const ImportTables::Department* d = tables_->DepartmentById(id);
    return d ? d->Text : std::string();
  };
  const auto subdName = [&](int id) {
    const std::string* t = tables_->SubdivisionText(id);
    return t ? *t : std::string();
  };
  if (old.Group != now.Group)
    change.Changes.push_back(Change("отдел:", deptName(old.Group), deptName(now.Group)));
  if (old.Subd != now.Subd)
    change.Changes.push_back(Change("подразделение:", subdName(old.Subd), subdName(now.Subd)));
  const std::pair<const char*, std::pair<const std::string*, const std::string*>> texts[] = {
      {"длъжност:", {&old.Post, &now.Post}},
      {"телефон:", {&old.Telephone, &now.Telephone}},
      {"ел. поща:", {&old.Email, &now.Email}},
      {"моб. телефон:", {&old.Mobile, &now.Mobile}},
      {"кабинет:", {&old.Room, &now.Room}}};
  for (const auto& [msgid, values] : texts)
    if (*values.first != *values.second)
      change.Changes.push_back(Change(msgid, *values.first, *values.second));
  // Skips just the user's statement; departments and sub-divisions added or renamed above stay
  // written and reported in done.
  if (change.Changes.empty()) return;  // nothing to write
  tables_->WriteUser(w);
  done.UsersUpdated.push_back(std::move(change));
}

// Runs after Write, which filled in the ids of new departments. The tree's selection carries the
// place: it starts at the root, moves to the directorate and then the department, and the target
// is read from it.
void UserImport::Place(int resId, const Plan& plan, ImportReport& done) {
  Tree& tv = p_.H.TV;
  DragDrop drag(p_);
  Select(tv.First());
  if (plan.DirectorateNode) {
    Select(plan.DirectorateNode);
  } else if (plan.AddDirectorate) {
    if (const auto* d = tables_->DepartmentById(plan.DirectorateId))
      drag.AddDepartment(d->Id, d->Text);
  }
  if (plan.DepartmentNode) {
    Select(plan.DepartmentNode);
  } else if (plan.AddDepartment) {
    if (const auto* d = tables_->DepartmentById(plan.DepartmentId))
      drag.AddDepartment(d->Id, d->Text);
  }
  const ImportTables::User* user = tables_->UserById(resId);
  if (!user->Active) {
    p_.Lists.Log("!!! > " + user->Text + Tr(" не е намерн в qrres"));
    done.Inactive.push_back(user->Text);
    return;
  }
  TreeNode* target = AdditionTarget(tv.Selected());
  if (!target) return;
  bool already = false;
  for (int i = 0; i < target->Count(); ++i)
    if (IsUser(target->Child(i)) && p_.H.Info(target->Child(i)).ResId == resId) already = true;
  // Taken before PlaceUser, to see afterwards whether the target gained a child: 4 children before
  // and 5 after is a placement to report, 4 and 4 is not.
  const int before = target->Count();
  // Drops removals noted earlier, so that the later call returns those of PlaceUser alone.
  index_.TakeRemovedUsers();
  drag.SetUserNodesLookup(
      [this](int id) -> const std::vector<TreeNode*>& { return index_.UserNodes(id); });
  drag.SetUserRecords({[this](int id) {
                         const ImportTables::User* u = tables_->UserById(id);
                         const ImportTables::Department* d = tables_->DepartmentById(u->Group);
                         return std::pair<std::string, int>(d ? d->Text : std::string(), u->Group);
                       },
                       [this](int id, int destId) {
                         const ImportTables::User* u = tables_->UserById(id);
                         // Usually true here, as ImportOne put the target's department into the
                         // plan and Write has stored it; no second statement is then needed.
                         if (u->Group == destId) return true;
                         ImportTables::UserWrite w;
                         w.ResId = id;
                         w.Group = destId;
                         try {
                           tables_->WriteUser(w);
                         } catch (const DbError& e) {
                           // The refusal is kept as text and answered with false instead of
                           // passing through PlaceUser as an exception; ImportOne returns the text
                           // as the row's reason.
                           moveFailure_ = SError + " : " + e.what();
                           return false;
                         }
                         return true;
                       }});
  drag.PlaceUser(resId, user->Text);
  if (already || target->Count() <= before) return;
  std::string from;
  // PlaceUser may remove several nodes of the user; the first with a parent caption names where
  // the user came from. It stays empty when nothing was removed.
  for (const auto& removed : index_.TakeRemovedUsers())
    if (removed.ResId == resId && from.empty()) from = removed.From;
  done.UsersPlaced.push_back({user->Text, target->Text(), from});
}

// Returns the reason the row was refused, or an empty string on success. An unread name,
// directorate or department stops the row, since its place would be a guess; other unread cells
// merely keep their stored values.
std::string UserImport::ImportOne(const ImportRow& row, ImportReport& done) {
  if (row.IsUnread(B) || row.IsUnread(E) || row.IsUnread(F)) {
    const int column = row.IsUnread(B) ? B : row.IsUnread(E) ? E : F;
    return Tr("колона") + " " + ColumnName(column) + ": " + UnstoredFormulaText();
  }
  if (TrimBlanks(row.Department).empty()) return Tr("няма отдел");
  const ImportTables::User* user = tables_->FindUser(ClearStr(row.Name));
  if (!user) {
    p_.Lists.Log(Tr("Не е намерен") + " " + row.Name);
    // Goes straight to the shared report, because Import drops done when a reason is returned.
    report_.NotFound.push_back(row.Name);
    return Tr("не е намерен потребител с това име");
  }
  const int resId = user->ResId;
  Plan plan;
  if (auto why = PlanPlace(row, *user, plan)) return *why;
  // The department PlaceUser would move the user to, written at once.
  if (user->Active && !plan.AlreadyThere && p_.Lists.Options().DragRes && plan.DepartmentNode &&
      IsDepartment(plan.DepartmentNode))
    plan.Group = p_.H.Info(plan.DepartmentNode).DestId;
  // Planning is over by now, so a row the tree cannot take has caused no statement.
  tables_->BeginRow(StatementsOf(row) > 1);
  try {
    Write(row, resId, plan, done);
  } catch (const DbError& e) {
    tables_->UndoRow();  // raises when even that fails: the import ends
    // What the row had created or renamed is undone, so it must not be reported.
    done = {};
    return SError + " : " + e.what();
  }
  // The writes are kept before the tree is touched, so UndoRow never has to deal with nodes
  // already added for the row.
  tables_->KeepRow();
  Place(resId, plan, done);
  // Emptied as it is returned, or the next row would inherit this failure.
  return std::exchange(moveFailure_, {});
}

void UserImport::Import(const ImportRow& row, const std::string& file,
                        const std::vector<std::string>& fields) {
  ++report_.Rows;
  // Noted before the row is tried, so unread cells are reported for refused rows too.
  for (int column : row.Unread) report_.Unread.push_back({file, row.Line, column});
  ImportReport done;
  const std::string reason = ImportOne(row, done);
  if (!reason.empty()) {
    report_.NotImported.push_back({file, row.Line, row.Name, reason, fields});
    return;
  }
  AddRowReport(report_, std::move(done));
  ++report_.Imported;
}

}  // namespace orgtree
