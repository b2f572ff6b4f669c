// The import of 10,000 rows into a tree of about 100,000 nodes against the
// same statements run alone: the tree part (the searches, the placing) must
// stay linear, so the import costs about what its statements cost. On a
// server and with forced writes, the import's rows in their one transaction
// against the engine applying the same final writes from a staged copy.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/editor_lists.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_commands.h"
#include "editor/import/user_import.h"
#include "hierarchy/hierarchy.h"
#include "support/dialogs.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

// The sizes give 25 * 200 = 5,000 departments and 5,000 * 19 = 95,000 users; with the directorates
// and the root the tree has 100,026 nodes.
constexpr int kDirectorates = 25;
constexpr int kDepartmentsPer = 200;  // a key holds at most 213 children
constexpr int kUsersPer = 19;
constexpr int kRows = 10000;
// Directorates and departments share destination_nom, so their ids must not meet: departments take
// 1 to 5000, directorates 100001 to 100025. Raising the department count past this base would make
// them collide.
constexpr int kDirectorateBase = 100000;

int Departments() { return kDirectorates * kDepartmentsPer; }
// Ids count from 1, hence the step down before the division and up after it: department 200 gives
// 100001, department 201 gives 100002.
int DirectorateOf(int dept) { return kDirectorateBase + (dept - 1) / kDepartmentsPer + 1; }
// Users 1 to 19 belong to department 1, user 20 to department 2. BuildTree numbers its users in
// the same sequence, so tree and tables agree.
int DeptOf(int user) { return (user - 1) / kUsersPer + 1; }
// Each row moves its user to the next department of the same directorate.
int TargetOf(int user) {
  const int d = DeptOf(user);
  // The last department of a directorate wraps to its first, so a move never leaves the
  // directorate: 2 goes to 3, while 200 goes to 1 and 400 to 201.
  return d % kDepartmentsPer == 0 ? d - kDepartmentsPer + 1 : d + 1;
}
std::string DeptName(int id) { return Utf8ToWin1251("Отдел ") + std::to_string(id); }
std::string DirName(int id) { return Utf8ToWin1251("Дирекция ") + std::to_string(id); }
std::string UserName(int id) { return Utf8ToWin1251("Служител Петров ") + std::to_string(id); }
// The 20 here must match the loop that fills subdev, or some rows would name a region that the
// table lacks.
std::string Region(int user) { return Utf8ToWin1251("Район ") + std::to_string(user % 20); }

void FillTables(Database& db) {
  // One transaction covers all the inserts, and the commit at the end comes before the lists and
  // the import use the tables.
  db.StartTransaction();
  Query dept(db), user(db);
  dept.SetSQL("insert into destination_nom (dest_id, dest_txt, dest_state) values (:id, :t, 'T')");
  user.SetSQL(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_state) values (:id, :t, :g, "
      "'T')");
  auto addDept = [&](int id, const std::string& name) {
    dept.ParamByName("id").SetInteger(id);
    dept.ParamByName("t").SetString(name);
    dept.ExecSQL();
  };
  for (int i = 1; i <= kDirectorates; ++i)
    addDept(kDirectorateBase + i, DirName(kDirectorateBase + i));
  for (int d = 1; d <= Departments(); ++d) addDept(d, DeptName(d));
  // The group written for each user is the department before the import; the rows later name
  // TargetOf(u) instead.
  for (int u = 1; u <= Departments() * kUsersPer; ++u) {
    user.ParamByName("id").SetInteger(u);
    user.ParamByName("t").SetString(UserName(u));
    user.ParamByName("g").SetInteger(DeptOf(u));
    user.ExecSQL();
  }
  Query region(db);
  for (int r = 0; r < 20; ++r) {
    region.SetSQL("insert into subdev (sd_text) values ('" + Region(r) + "')");
    region.ExecSQL();
  }
  db.Commit();
}

// Root -> directorates -> departments -> users, as the tables say.
void BuildTree(Hierarchy& h) {
  TreeNode* root = h.AddNode(NodeKind::Department, true, "Org", "", 0, 0);
  h.TV.SetImageIndex(root, NodeImage::Root);
  int user = 1;
  // Selection steers where nodes go, so it returns to the root before each directorate and to the
  // directorate before each department. The users have no such call and depend on where the
  // department's AddNode left the selection.
  for (int i = 1; i <= kDirectorates; ++i) {
    h.TV.SetSelected(root);
    const int dirId = kDirectorateBase + i;
    TreeNode* dir = h.AddNode(NodeKind::Department, true, DirName(dirId), DirName(dirId), 0, dirId);
    // Covers the same block of ids that DirectorateOf maps to this directorate: for i = 2,
    // departments 201 to 400.
    for (int d = (i - 1) * kDepartmentsPer + 1; d <= i * kDepartmentsPer; ++d) {
      h.TV.SetSelected(dir);
      h.AddNode(NodeKind::Department, true, DeptName(d), DeptName(d), 0, d);
      // user is not reset between departments, so department d receives users (d - 1) * 19 + 1 to
      // d * 19.
      for (int k = 0; k < kUsersPer; ++k, ++user)
        h.AddNode(NodeKind::User, false, UserName(user), DeptName(d), user, d);
    }
  }
}

ImportSource Rows() {
  ImportSource source;
  // Only users 1 to 10000 are imported; they sit in departments 1 to 527, so the rest of the tree
  // serves as bulk that the searches have to cope with.
  for (int u = 1; u <= kRows; ++u) {
    const int target = TargetOf(u);
    // The fields go by position: the user's name is second, the region fourth, then the
    // directorate, the department and the post. The directorate is taken from the target, which is
    // the user's own one as well.
    source.Lines.push_back({u,
                            {"", UserName(u), "", Region(u), DirName(DirectorateOf(target)),
                             DeptName(target), "Post"}});
  }
  return source;
}

// The lists' log goes nowhere.
class Quiet final : public ListsFeedback {
 public:
  void Log(const std::string&) override {}
  void Status(const std::string&) override {}
  void ProcessEvents() override {}
};

// The statements one row runs, each alone, with the ids the import finds.
void StatementsAlone(TDM& dm) {
  Query& wq = dm.WQ;
  for (int u = 1; u <= kRows; ++u) {
    const int target = TargetOf(u);
    RunStatement(wq,
                 "Select Dest_id,dest_txt from Destination_nom where " +
                     ClearNameEquals("Dest_txt", DeptName(target)),
                 false);
    RunStatement(wq,
                 "Select Dest_id,dest_txt from Destination_nom where " +
                     ClearNameEquals("Dest_txt", DirName(DirectorateOf(target))),
                 false);
    RunStatement(wq, "select sd_id from  subdev where  " + ClearNameEquals("sd_text", Region(u)),
                 false);
    RunStatement(wq,
                 "select res_id,res_group,res_subd,res_post,res_tel,res_email,res_gsm,res_room,"
                 "dest_txt,sd_text from resolutors_nom left join destination_nom on "
                 "dest_id=res_group left join subdev on sd_id=res_subd where " +
                     ClearNameEquals("res_txt", UserName(u)),
                 false);
    const std::string id = std::to_string(u);
    RunStatement(wq,
                 FillSql("update resolutors_nom set res_group=%d,res_subd=%d,res_post=%s where "
                         "res_id=%d ",
                         {std::to_string(target), "2", "\"Post\"", id}),
                 true);
    RunStatement(wq,
                 "select dest_txt,dest_id from resolutors_nom left join destination_nom on "
                 "dest_id=res_group where res_id =" +
                     id,
                 false);
    RunStatement(wq,
                 FillSql("Update resolutors_nom set res_Group=%d where res_id =%d",
                         {std::to_string(target), id}),
                 true);
  }
}

// ---- the server lines ----

// Every 400th row names a department of its own (the rows' three
// directorates have 200 each and a key holds at most 213 children), every
// 100th a region of its own: the import creates them.
std::string NewDeptName(int row) { return Utf8ToWin1251("Нов отдел ") + std::to_string(row); }
std::string NewRegion(int row) { return Utf8ToWin1251("Нов район ") + std::to_string(row); }
struct ServerRow {
  std::string Department, Region;
  int DepartmentId;  // 0 for a new one
};
ServerRow ServerRowOf(int u) {
  const int target = TargetOf(u);
  const bool newDept = u % 400 == 0;
  return {newDept ? NewDeptName(u) : DeptName(target), u % 100 == 0 ? NewRegion(u) : Region(u),
          newDept ? 0 : target};
}

ImportSource ServerRows() {
  ImportSource source;
  for (int u = 1; u <= kRows; ++u) {
    const ServerRow r = ServerRowOf(u);
    source.Lines.push_back({u,
                            {"", UserName(u), "", r.Region, DirName(DirectorateOf(TargetOf(u))),
                             r.Department, "Post"}});
  }
  return source;
}

void Run(Database& db, const std::string& sql) {
  Query q(db);
  q.SetSQL(sql);
  q.ExecSQL();
}

// The final writes staged (BENCH_USER: each user's department, region and
// post; BENCH_DEPT, BENCH_SUBD: the names to create) and the users' first
// departments (BENCH_ORIG), on the embedded connection before the options
// apply.
void FillServerTables(Database& db) {
  FillTables(db);
  Run(db,
      "create table BENCH_USER (RES_ID integer not null primary key, GRP integer, "
      "DEPT varchar(150), SUBD varchar(150), POST varchar(60))");
  Run(db, "create table BENCH_DEPT (TXT varchar(150))");
  Run(db, "create table BENCH_SUBD (TXT varchar(150))");
  Run(db, "create table BENCH_ORIG (RES_ID integer not null primary key, GRP integer)");
  db.StartTransaction();
  Query user(db), dept(db), subd(db), orig(db);
  user.SetSQL("insert into BENCH_USER values (:id, :g, :d, :s, 'Post')");
  dept.SetSQL("insert into BENCH_DEPT values (:t)");
  subd.SetSQL("insert into BENCH_SUBD values (:t)");
  orig.SetSQL("insert into BENCH_ORIG values (:id, :g)");
  for (int u = 1; u <= kRows; ++u) {
    const ServerRow r = ServerRowOf(u);
    user.ParamByName("id").SetInteger(u);
    if (r.DepartmentId)
      user.ParamByName("g").SetInteger(r.DepartmentId);
    else
      user.ParamByName("g").Clear();
    user.ParamByName("d").SetString(r.Department);
    user.ParamByName("s").SetString(r.Region);
    user.ExecSQL();
    if (!r.DepartmentId) {
      dept.ParamByName("t").SetString(r.Department);
      dept.ExecSQL();
    }
    if (u % 100 == 0) {
      subd.ParamByName("t").SetString(r.Region);
      subd.ExecSQL();
    }
    orig.ParamByName("id").SetInteger(u);
    orig.ParamByName("g").SetInteger(DeptOf(u));
    orig.ExecSQL();
  }
  db.Commit();
}

// The tables as before either side ran, the engine's garbage collected.
void ResetServerTables(Database& db) {
  ExecuteAsWritten(db,
                   "execute block as declare i integer; declare g integer; begin "
                   "for select RES_ID, GRP from BENCH_ORIG into :i, :g do "
                   "update RESOLUTORS_NOM set RES_GROUP = :g, RES_SUBD = null, RES_POST = null "
                   "where RES_ID = :i; "
                   "delete from DESTINATION_NOM where DEST_ID > " +
                       std::to_string(kDirectorateBase + kDirectorates) +
                       "; delete from SUBDEV where SD_ID > 20; end");
  for (const char* table : {"RESOLUTORS_NOM", "DESTINATION_NOM", "SUBDEV"}) {
    Query sweep(db);
    sweep.SetSQL(std::string("select count(*) from ") + table);
    sweep.Open();
  }
}

// The same final writes by the engine itself, in one transaction.
void ApplyStagedWrites(Database& db) {
  ExecuteAsWritten(
      db,
      "execute block as "
      "declare i integer; declare g integer; declare d varchar(150); declare s varchar(150); "
      "declare sd integer; declare p varchar(60); "
      "begin "
      "for select TXT from BENCH_DEPT into :d do "
      "insert into DESTINATION_NOM (DEST_TXT, DEST_STATE) values (:d, 'T'); "
      "for select TXT from BENCH_SUBD into :s do insert into SUBDEV (SD_TEXT) values (:s); "
      "for select RES_ID, GRP, DEPT, SUBD, POST from BENCH_USER into :i, :g, :d, :s, :p do "
      "begin "
      "if (g is null) then select DEST_ID from DESTINATION_NOM where DEST_ID > " +
          std::to_string(kDirectorateBase + kDirectorates) +
          " and DEST_TXT = :d into :g; "
          "select first 1 SD_ID from SUBDEV where SD_TEXT = :s into :sd; "
          "update RESOLUTORS_NOM set RES_GROUP = :g, RES_SUBD = :sd, RES_POST = :p "
          "where RES_ID = :i; "
          "end end");
}

// What both sides must leave: each user's department, region and post by
// name, and the departments and regions there are.
std::string FinalRows(Database& db) {
  return RowsDigest(db,
                    "select R.RES_ID, D.DEST_TXT, S.SD_TEXT, R.RES_POST from RESOLUTORS_NOM R "
                    "left join DESTINATION_NOM D on D.DEST_ID = R.RES_GROUP left join SUBDEV S "
                    "on S.SD_ID = R.RES_SUBD order by R.RES_ID") +
         "; " + RowsDigest(db, "select DEST_TXT from DESTINATION_NOM order by DEST_TXT") + "; " +
         RowsDigest(db, "select SD_TEXT from SUBDEV order by SD_TEXT");
}

void ImportOnServer(BenchReport& report, const std::string& name, ScratchOptions options) {
  ScratchDatabase scratch(options, FillServerTables);
  TDM dm;
  scratch.Connect(dm.db_data);
  dm.DBMan = std::make_unique<tBDEMan>(dm.db_data);
  NoteDatabase(report, dm.db_data, name + " (" + scratch.Describe() + ")");
  Quiet quiet;
  EditorLists lists(dm.db_data, quiet, UsersShown::ByName);
  std::vector<ImportFile> files;
  files.push_back({"", ServerRows()});
  std::unique_ptr<Hierarchy> h, pristine;
  // The rows of the import in its one transaction under the writers' lock;
  // the tree's save that follows them has lines of its own.
  auto ours = [&] {
    ImportReport r;
    HierarchyWriteLock lock(dm.db_data);
    Expect(ImportRows({*h, lists, dm}, *pristine, files, {"", false}, {}, r), "the import stopped");
    lock.Commit();
    Expect(r.Imported == kRows, "rows not imported: " + std::to_string(kRows - r.Imported));
  };
  double bestOurs = 1e9, bestBase = 1e9;
  for (int round = 0; round < 2; ++round) {
    ResetServerTables(dm.db_data);
    h = std::make_unique<Hierarchy>();
    BuildTree(*h);
    pristine = std::make_unique<Hierarchy>();
    BuildTree(*pristine);
    bestOurs = std::min(bestOurs, Seconds(ours));
    const std::string imported = FinalRows(dm.db_data);
    ResetServerTables(dm.db_data);
    bestBase = std::min(bestBase, Seconds([&] { ApplyStagedWrites(dm.db_data); }));
    const std::string engine = FinalRows(dm.db_data);
    if (round == 0) report.Note(name + ": ours " + imported + " | in-engine " + engine);
    Expect(imported == engine, "the in-engine writes differ from the import's");
  }
  report.Ratio(name, bestOurs, bestBase);
}

}  // namespace

ORGTREE_BENCH(ImportRowsServer) {
  ImportOnServer(report, "import_10k_rows_server", {.ForcedWrites = true, .OnServer = true});
}

ORGTREE_BENCH(ImportRowsForcedWrites) {
  ImportOnServer(report, "import_10k_rows_fw", {.ForcedWrites = true, .OnServer = false});
}

ORGTREE_BENCH(ImportRows) {
  ScratchDatabase scratch;
  TDM dm;
  scratch.Connect(dm.db_data);
  dm.DBMan = std::make_unique<tBDEMan>(dm.db_data);
  FillTables(dm.db_data);
  Quiet quiet;
  EditorLists lists(dm.db_data, quiet, UsersShown::ByName);
  std::vector<ImportFile> files;
  files.push_back({"", Rows()});
  std::unique_ptr<Hierarchy> h, pristine;
  Compare(
      report, "import_10k_rows", 2,
      [&] {
        h = std::make_unique<Hierarchy>();
        BuildTree(*h);
        pristine = std::make_unique<Hierarchy>();
        BuildTree(*pristine);
      },
      [&] {
        // The rows alone: the tree's save has lines of its own.
        ImportReport r;
        HierarchyWriteLock lock(dm.db_data);
        ImportRows({*h, lists, dm}, *pristine, files, {"", false}, {}, r);
        lock.Commit();
      },
      [&] { StatementsAlone(dm); });
}

}  // namespace orgtree::bench
