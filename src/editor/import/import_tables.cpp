#include "editor/import/import_tables.h"

#include <type_traits>
#include <utility>

#include "support/text.h"

namespace orgtree {
namespace {

// In id order, so that the first of several rows with one comparison form
// is the one the lookups keep.
constexpr const char* kReadDepartments =
    "select dest_id,dest_txt,dest_state from destination_nom order by dest_id";
constexpr const char* kReadSubdivisions = "select sd_id,sd_text from subdev order by sd_id";
constexpr const char* kReadUsers =
    "select res_id,res_txt,res_state,res_group,res_subd,res_post,res_tel,res_email,res_gsm,"
    "res_room from resolutors_nom order by res_id";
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
  map.emplace(clear, id);
}

}  // namespace

ImportTables::ImportTables(Database& db)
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
  q.SetSQL(kReadUsers);
  for (q.Open(); !q.Eof(); q.Next()) {
    User u;
    u.ResId = q.Fields(0).AsInteger();
    u.Text = q.Fields(1).AsString();
    u.Active = q.Fields(2).AsString() == "T";
    u.Group = q.Fields(3).AsInteger();
    u.Subd = q.Fields(4).AsInteger();
    u.Post = q.Fields(5).AsString();
    u.Telephone = q.Fields(6).AsString();
    u.Email = q.Fields(7).AsString();
    u.Mobile = q.Fields(8).AsString();
    u.Room = q.Fields(9).AsString();
    KeepFirst(userByName_, ClearStr(u.Text), u.ResId);
    users_[u.ResId] = std::move(u);
  }
}

void ImportTables::Index(const Department& d) {
  depts_[d.Id] = d;
  KeepFirst(deptByName_, ClearStr(d.Text), d.Id);
}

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

int ImportTables::AddDepartment(const std::string& name) {
  addDept_.ParamByName("txt").SetString(name);
  addDept_.Close();
  addDept_.Open();
  const int id = addDept_.Fields(0).AsInteger();
  addDept_.Close();
  const std::string clear = ClearStr(name);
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
  Remember([&d, old = d.Text] { d.Text = old; });
  d.Text = name;
}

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
template <typename T>
void SetOrNull(Param& p, const std::optional<T>& v) {
  if (!v) return p.Clear();
  if constexpr (std::is_same_v<T, int>)
    p.SetInteger(*v);
  else
    p.SetString(*v);
}
}  // namespace

void ImportTables::WriteUser(const UserWrite& w) {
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
  User& stored = users_.at(w.ResId);
  const User now = Written(w);
  Remember([&stored, old = stored] { stored = old; });
  stored = now;
}

void ImportTables::BeginRow(bool savepoint) {
  journal_.clear();
  savepoint_taken_ = savepoint;
  if (savepoint) savepoint_.ExecSQL();
}

void ImportTables::KeepRow() {
  journal_.clear();
  if (std::exchange(savepoint_taken_, false)) release_.ExecSQL();
}

void ImportTables::UndoRow() {
  for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) (*it)();
  journal_.clear();
  if (std::exchange(savepoint_taken_, false)) rollback_.ExecSQL();
}

}  // namespace orgtree
