/*
 * Reads departments, sub-divisions and the named users into maps once, then answers lookups from
 * memory and applies each change to both the database and the maps. A row runs from BeginRow
 * through its adds, renames and user writes to KeepRow or UndoRow; each change leaves a closure in
 * journal_ that UndoRow runs to put the maps back. User updates run at once or, when deferred,
 * wait in queued_, so FlushUserWrites has to follow the last row and precede the commit.
 */
#include "editor/import/import_tables.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "support/text.h"

namespace orgtree {
namespace {

// In id order, so that the first of several rows with one comparison form
// is the one the lookups keep.
constexpr const char* kReadDepartments =
    "select dest_id,dest_txt,dest_state from destination_nom order by dest_id";
// Ordered by id as well, since KeepFirst lets the first row with a form win.
constexpr const char* kReadSubdivisions = "select sd_id,sd_text from subdev order by sd_id";
// Users by the comparison form of their names, kNamesRead at a time through
// the index on it: a list names a few of many users. One FOR SELECT a name,
// since an IN list would call the function once for each of its items on
// every row it finds.
constexpr std::size_t kNamesRead = 250;
// RES_TXT holds 100 bytes, and ClearStr only takes bytes away: a longer
// name is nobody's.
constexpr std::size_t kNameBytes = 100;

// Builds one block with the parameters N0 to N249 and a loop for each. The outputs O0 to O9 follow
// the order of columns, and AddUser reads them by position, so a column added or moved here has to
// be changed there too.
std::string ReadUsersSql() {
  static const char* const columns[] = {"res_id",   "res_txt",  "res_state", "res_group",
                                        "res_subd", "res_post", "res_tel",   "res_email",
                                        "res_gsm",  "res_room"};
  std::string head, outputs, into, select;
  for (std::size_t c = 0; c < std::size(columns); ++c) {
    const std::string o = "O" + std::to_string(c);
    // Each output borrows the type of its table column, so no length is repeated here.
    outputs += std::string(c ? "," : "") + o + " type of column resolutors_nom." + columns[c];
    // The blank after the colon marks a variable of the block; written together, the access layer
    // would take it for a parameter of its own.
    into += std::string(c ? "," : "") + ": " + o;
    select += std::string(c ? "," : "") + columns[c];
  }
  std::string body;
  for (std::size_t i = 0; i < kNamesRead; ++i) {
    const std::string n = "N" + std::to_string(i);
    // As octets the declared length counts bytes, the same measure as kNameBytes.
    head += std::string(i ? "," : "") + n + " varchar(" + std::to_string(kNameBytes) +
            ") character set octets=:" + n;
    body += "for select " + select + " from resolutors_nom where UDF_ACLEARSTR(res_txt)=: " + n +
            " into " + into + " do suspend;";
  }
  return "execute block (" + head + ") returns (" + outputs + ") as begin " + body + " end";
}

// The ids come back from the inserts: max() could name another workstation's row.
constexpr const char* kAddDepartment =
    "insert into destination_nom (dest_txt,dest_state) values (:txt,'T') returning dest_id";
constexpr const char* kRenameDepartment =
    "update destination_nom set dest_txt=:txt where dest_id=:id";
constexpr const char* kAddSubdivision =
    "insert into subdev (sd_text) values (:txt) returning sd_id";
// A column given no value keeps the stored one, null included.
constexpr const char* kWriteUser =
    "update resolutors_nom set res_group=:grp,res_subd=coalesce(:subd,res_subd),"
    "res_post=coalesce(:post,res_post),res_tel=coalesce(:tel,res_tel),"
    "res_email=coalesce(:email,res_email),res_gsm=coalesce(:gsm,res_gsm),"
    "res_room=coalesce(:room,res_room) where res_id=:id";

template <typename Map>
void KeepFirst(Map& map, const std::string& clear, int id) {
  // emplace leaves an existing key alone: if ids 3 and 8 share a form, the name keeps leading to
  // 3, while 8 is still found by its id.
  map.emplace(clear, id);
}

}  // namespace

// The statements get their texts here once and are run again for every row with other parameter
// values. The users come last and only for the forms in userNames, so FindUser also answers null
// for a stored user whose name was not asked for.
ImportTables::ImportTables(Database& db, const std::vector<std::string>& userNames)
    : db_(db),
      addDept_(db),
      renameDept_(db),
      addSubd_(db),
      writeUser_(db),
      savepoint_(db),
      release_(db),
      rollback_(db) {
  savepoint_.SetSQL("savepoint import_row");
  release_.SetSQL("release savepoint import_row only");
  // Rolling back to a savepoint does not remove it; the next BeginRow takes the same name again,
  // which replaces it.
  rollback_.SetSQL("rollback to savepoint import_row");
  addDept_.SetSQL(kAddDepartment);
  renameDept_.SetSQL(kRenameDepartment);
  addSubd_.SetSQL(kAddSubdivision);
  writeUser_.SetSQL(kWriteUser);
  Query q(db);
  q.SetSQL(kReadDepartments);
  for (q.Open(); !q.Eof(); q.Next())
    Index({q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsString() == "T"});
  q.SetSQL(kReadSubdivisions);
  for (q.Open(); !q.Eof(); q.Next()) {
    const int id = q.Fields(0).AsInteger();
    subds_[id] = q.Fields(1).AsString();
    KeepFirst(subdByName_, ClearStr(subds_[id]), id);
  }
  ReadUsers(db, userNames);
}

// Reads the users in blocks of kNamesRead forms. For 600 names there are three blocks: 250, 250,
// and 100 whose other 150 places repeat name 500, counted from 0. Without names no statement runs.
void ImportTables::ReadUsers(Database& db, const std::vector<std::string>& all) {
  std::vector<std::string> names;
  for (const std::string& name : all)
    if (name.size() <= kNameBytes) names.push_back(name);
  Query q(db);
  q.SetSQL(ReadUsersSql());
  for (std::size_t first = 0; first < names.size(); first += kNamesRead) {
    // The last block repeats its first name in the places it does not fill.
    for (std::size_t i = 0; i < kNamesRead; ++i)
      q.Parameters()[static_cast<int>(i)].SetString(
          names[first + (first + i < names.size() ? i : 0)]);
    // The cursor of the previous block is closed first, so that Open runs the statement with the
    // new names.
    q.Close();
    for (q.Open(); !q.Eof(); q.Next()) AddUser(q);
  }
}

void ImportTables::AddUser(const Query& q) {
  User u;
  u.ResId = q.Fields(0).AsInteger();
  // A form repeated in a block returns its users once for each place it fills; the later copies
  // stop here.
  if (users_.contains(u.ResId)) return;
  u.Text = q.Fields(1).AsString();
  u.Active = q.Fields(2).AsString() == "T";
  u.Group = q.Fields(3).AsInteger();
  u.Subd = q.Fields(4).AsInteger();
  u.Post = q.Fields(5).AsString();
  u.Telephone = q.Fields(6).AsString();
  u.Email = q.Fields(7).AsString();
  u.Mobile = q.Fields(8).AsString();
  u.Room = q.Fields(9).AsString();
  // Of several users with one name the lowest id stays.
  const std::string clear = ClearStr(u.Text);
  const auto known = userByName_.find(clear);
  // Rows arrive in the order of the names, not of the ids, so KeepFirst would not do. With ids 40,
  // 12 and 31 under one form, 12 replaces 40 and 31 changes nothing; all three stay in users_.
  if (known == userByName_.end() || known->second > u.ResId) userByName_[clear] = u.ResId;
  users_[u.ResId] = std::move(u);
}

void ImportTables::Index(const Department& d) {
  depts_[d.Id] = d;
  KeepFirst(deptByName_, ClearStr(d.Text), d.Id);
}

// The pointer leads into depts_, whose elements keep their address as the map grows. It shows
// later renames, and ends when UndoRow erases a department the row had added.
const ImportTables::Department* ImportTables::FindDepartment(const std::string& clear) const {
  const auto it = deptByName_.find(clear);
  return it == deptByName_.end() ? nullptr : DepartmentById(it->second);
}

const ImportTables::Department* ImportTables::DepartmentById(int id) const {
  const auto it = depts_.find(id);
  return it == depts_.end() ? nullptr : &it->second;
}

int ImportTables::FindSubdivision(const std::string& clear) const {
  const auto it = subdByName_.find(clear);
  return it == subdByName_.end() ? 0 : it->second;
}

const std::string* ImportTables::SubdivisionText(int id) const {
  const auto it = subds_.find(id);
  return it == subds_.end() ? nullptr : &it->second;
}

const ImportTables::User* ImportTables::FindUser(const std::string& clear) const {
  const auto it = userByName_.find(clear);
  return it == userByName_.end() ? nullptr : UserById(it->second);
}

const ImportTables::User* ImportTables::UserById(int id) const {
  const auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

std::unordered_set<int> ImportTables::UserIds() const {
  std::unordered_set<int> ids;
  for (const auto& [id, user] : users_) ids.insert(id);
  return ids;
}

// The insert is opened like a select because it returns the new id. A refusal raises before the
// maps or the journal are touched, so they need no repair.
int ImportTables::AddDepartment(const std::string& name) {
  addDept_.ParamByName("txt").SetString(name);
  addDept_.Close();
  addDept_.Open();
  const int id = addDept_.Fields(0).AsInteger();
  addDept_.Close();
  const std::string clear = ClearStr(name);
  // Noted before Index changes the map. If the form already leads to id 7 and the new row is 52,
  // the undo erases 52 but has to leave the name leading to 7.
  const bool named = deptByName_.contains(clear);
  Index({id, name, true});
  Remember([this, id, clear, named] {
    depts_.erase(id);
    if (!named) deptByName_.erase(clear);
  });
  return id;
}

void ImportTables::RenameDepartment(int id, const std::string& name) {
  renameDept_.ParamByName("txt").SetString(name);
  renameDept_.ParamByName("id").SetInteger(id);
  renameDept_.ExecSQL();
  // The comparison form stays: only names of the same form are renamed.
  Department& d = depts_.at(id);
  // The old text is copied into the closure before the next line overwrites it. The reference
  // holds because map elements do not move, and because undoing goes backwards: a department added
  // and renamed in one row gets its text back before it is erased.
  Remember([&d, old = d.Text] { d.Text = old; });
  d.Text = name;
}

// Works as AddDepartment does, with the same care for a form that another sub-division already
// holds.
int ImportTables::AddSubdivision(const std::string& name) {
  addSubd_.ParamByName("txt").SetString(name);
  addSubd_.Close();
  addSubd_.Open();
  const int id = addSubd_.Fields(0).AsInteger();
  addSubd_.Close();
  const std::string clear = ClearStr(name);
  const bool named = subdByName_.contains(clear);
  subds_[id] = name;
  KeepFirst(subdByName_, clear, id);
  Remember([this, id, clear, named] {
    subds_.erase(id);
    if (!named) subdByName_.erase(clear);
  });
  return id;
}

// Mirrors the coalesce of the update: an absent value keeps the stored one, while an empty text
// that is given replaces it. The user must be among those read, or at() throws.
ImportTables::User ImportTables::Written(const UserWrite& w) const {
  User u = users_.at(w.ResId);
  u.Group = w.Group;
  u.Subd = w.Subd.value_or(u.Subd);
  u.Post = w.Post.value_or(u.Post);
  u.Telephone = w.Telephone.value_or(u.Telephone);
  u.Email = w.Email.value_or(u.Email);
  u.Mobile = w.Mobile.value_or(u.Mobile);
  u.Room = w.Room.value_or(u.Room);
  return u;
}

namespace {
// An absent value goes out as null, which the coalesce in the statement turns back into the stored
// value.
template <typename T>
void SetOrNull(Param& p, const std::optional<T>& v) {
  if (!v) return p.Clear();
  if constexpr (std::is_same_v<T, int>)
    p.SetInteger(*v);
  else
    p.SetString(*v);
}
}  // namespace

// The user in the map changes at once even when the update is only queued, so a later row for the
// same user starts from the new values.
void ImportTables::WriteUser(const UserWrite& w) {
  if (defer_) {
    queued_.push_back(w);
    // Takes off the last entry, which is this row's own only while nothing flushes the queue
    // between WriteUser and the end of the row.
    Remember([this] { queued_.pop_back(); });
  } else {
    RunUserWrite(w);
  }
  User& stored = users_.at(w.ResId);
  const User now = Written(w);
  // Copies the whole user before the assignment below, so the undo restores every column.
  Remember([&stored, old = stored] { stored = old; });
  stored = now;
}

// One EXECUTE BLOCK of rows updates, its parameters named by row. The body
// writes its variables ": G0": PSQL takes the marker apart from the name,
// and the access layer takes only ":G0" for a parameter of its own.
Query& ImportTables::UserWriteBlock(std::size_t rows) {
  // One statement is kept for each block size: 250 queued updates use the block of 100 twice and a
  // block of 50 once, so two texts are built.
  std::unique_ptr<Query>& q = blocks_[rows];
  if (q) return *q;
  std::string head, body;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    // The order of these eight, G S P T E M R I, is the order in which FlushUserWrites fills the
    // parameters by position.
    head += std::string(i ? "," : "") + "G" + n + " integer=:G" + n + ",S" + n + " integer=:S" + n +
            ",P" + n + " type of column resolutors_nom.res_post=:P" + n + ",T" + n +
            " type of column resolutors_nom.res_tel=:T" + n + ",E" + n +
            " type of column resolutors_nom.res_email=:E" + n + ",M" + n +
            " type of column resolutors_nom.res_gsm=:M" + n + ",R" + n +
            " type of column resolutors_nom.res_room=:R" + n + ",I" + n + " integer=:I" + n;
    body += "update resolutors_nom set res_group=: G" + n + ",res_subd=coalesce(: S" + n +
            ",res_subd),res_post=coalesce(: P" + n + ",res_post),res_tel=coalesce(: T" + n +
            ",res_tel),res_email=coalesce(: E" + n + ",res_email),res_gsm=coalesce(: M" + n +
            ",res_gsm),res_room=coalesce(: R" + n + ",res_room) where res_id=: I" + n + ";";
  }
  q = std::make_unique<Query>(db_);
  q->SetSQL("execute block (" + head + ") as begin " + body + " end");
  return *q;
}

void ImportTables::FlushUserWrites() {
  // A block's parameters stay within the 64 KiB of one message.
  constexpr std::size_t kBlockRows = 100;
  // The queue goes out in the order it was filled, so of two updates of one user the later one
  // stands.
  for (std::size_t first = 0; first < queued_.size(); first += kBlockRows) {
    const std::size_t rows = std::min(kBlockRows, queued_.size() - first);
    Query& q = UserWriteBlock(rows);
    Params& p = q.Parameters();
    // The parameters in the order of the block's head, eight a row.
    for (std::size_t i = 0; i < rows; ++i) {
      const UserWrite& w = queued_[first + i];
      // The third row of a block (i = 2) starts at parameter 16 and has its id at 23.
      const int at = static_cast<int>(i) * 8;
      p[at].SetInteger(w.Group);
      SetOrNull(p[at + 1], w.Subd);
      SetOrNull(p[at + 2], w.Post);
      SetOrNull(p[at + 3], w.Telephone);
      SetOrNull(p[at + 4], w.Email);
      SetOrNull(p[at + 5], w.Mobile);
      SetOrNull(p[at + 6], w.Room);
      p[at + 7].SetInteger(w.ResId);
    }
    q.ExecSQL();
  }
  // Reached only when all blocks went through; a refused one raises and leaves the queue as it
  // was.
  queued_.clear();
}

void ImportTables::RunUserWrite(const UserWrite& w) {
  Params& p = writeUser_.Parameters();
  p.ByName("grp").SetInteger(w.Group);
  SetOrNull(p.ByName("subd"), w.Subd);
  SetOrNull(p.ByName("post"), w.Post);
  SetOrNull(p.ByName("tel"), w.Telephone);
  SetOrNull(p.ByName("email"), w.Email);
  SetOrNull(p.ByName("gsm"), w.Mobile);
  SetOrNull(p.ByName("room"), w.Room);
  p.ByName("id").SetInteger(w.ResId);
  writeUser_.ExecSQL();
}

// Drops what the previous row left in the journal, so UndoRow never reaches back beyond this row.
void ImportTables::BeginRow(bool savepoint) {
  journal_.clear();
  savepoint_taken_ = savepoint;
  if (savepoint) savepoint_.ExecSQL();
}

void ImportTables::KeepRow() {
  journal_.clear();
  // The flag is cleared before the statement runs, so a savepoint is released or rolled back to at
  // most once.
  if (std::exchange(savepoint_taken_, false)) release_.ExecSQL();
}

void ImportTables::UndoRow() {
  // Newest first, since a later change may rest on an earlier one. The maps are restored before
  // the database is asked, and so also when the rollback raises.
  for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) (*it)();
  journal_.clear();
  if (std::exchange(savepoint_taken_, false)) rollback_.ExecSQL();
}

}  // namespace orgtree
