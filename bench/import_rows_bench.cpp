// The import of 10,000 rows into a tree of about 100,000 nodes against the
// same statements run alone: the tree part (the searches, the placing) must
// stay linear, so the import costs about what its statements cost.
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/list_place.h"
#include "editor/core/list_sql.h"
#include "editor/core/tree_commands.h"
#include "editor/import/user_import.h"
#include "hierarchy/hierarchy.h"
#include "support/dialogs.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

constexpr int kDirectorates = 25;
constexpr int kDepartmentsPer = 200;  // a key holds at most 213 children
constexpr int kUsersPer = 19;
constexpr int kRows = 10000;
constexpr int kDirectorateBase = 100000;

int Departments() { return kDirectorates * kDepartmentsPer; }
int DirectorateOf(int dept) { return kDirectorateBase + (dept - 1) / kDepartmentsPer + 1; }
int DeptOf(int user) { return (user - 1) / kUsersPer + 1; }
// Each row moves its user to the next department of the same directorate.
int TargetOf(int user) {
  const int d = DeptOf(user);
  return d % kDepartmentsPer == 0 ? d - kDepartmentsPer + 1 : d + 1;
}
std::string DeptName(int id) { return Utf8ToWin1251("Отдел ") + std::to_string(id); }
std::string DirName(int id) { return Utf8ToWin1251("Дирекция ") + std::to_string(id); }
std::string UserName(int id) { return Utf8ToWin1251("Служител Петров ") + std::to_string(id); }
std::string Region(int user) { return Utf8ToWin1251("Район ") + std::to_string(user % 20); }

void FillTables(Database& db) {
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
  for (int i = 1; i <= kDirectorates; ++i) {
    h.TV.SetSelected(root);
    const int dirId = kDirectorateBase + i;
    TreeNode* dir = h.AddNode(NodeKind::Department, true, DirName(dirId), DirName(dirId), 0, dirId);
    for (int d = (i - 1) * kDepartmentsPer + 1; d <= i * kDepartmentsPer; ++d) {
      h.TV.SetSelected(dir);
      h.AddNode(NodeKind::Department, true, DeptName(d), DeptName(d), 0, d);
      for (int k = 0; k < kUsersPer; ++k, ++user)
        h.AddNode(NodeKind::User, false, UserName(user), DeptName(d), user, d);
    }
  }
}

ImportSource Rows() {
  ImportSource source;
  for (int u = 1; u <= kRows; ++u) {
    const int target = TargetOf(u);
    source.Lines.push_back({u,
                            {"", UserName(u), "", Region(u), DirName(DirectorateOf(target)),
                             DeptName(target), "Post"}});
  }
  return source;
}

// The lists on the tab by name; the log goes nowhere.
class BenchLists final : public IEditorLists {
 public:
  explicit BenchLists(Database& db) : dest_(db), users_(db) {
    dest_.SetSQL(kDestTableSql);
    users_.SetSQL(
        "select res_id,res_txt,res_state,res_group\nfrom resolutors_nom\nwhere \n"
        "(res_state=\"T\")\nOrder by res_txt");
  }
  const EditorOptions& Options() const override { return options_; }
  Query& DestTable() override { return dest_; }
  Query& Users() override { return users_; }
  void ReopenUsers() override { ReopenKeepingPlace(users_, "RES_ID"); }
  void ReopenDestTable(int destId) override {
    dest_.Close();
    dest_.Open();
    dest_.Locate("DEST_ID", destId);
  }
  bool LocateDest(int destId) override { return dest_.Locate("DEST_ID", destId); }
  void Log(const std::string&) override {}
  void ProcessEvents() override {}
  void Status(const std::string&) override {}
  WrittenChanges& Written() override { return written_; }

 private:
  WrittenChanges written_;
  EditorOptions options_;
  Query dest_;
  Query users_;
};

std::string Clear(const std::string& name) { return "\"" + ClearStr(name) + "\""; }

// The statements one row runs, each alone, with the ids the import finds.
void StatementsAlone(TDM& dm) {
  Query& wq = dm.WQ;
  for (int u = 1; u <= kRows; ++u) {
    const int target = TargetOf(u);
    RunStatement(wq,
                 "Select Dest_id,dest_txt from Destination_nom where UDF_ACLearSTR(Dest_txt)=" +
                     Clear(DeptName(target)),
                 false);
    RunStatement(wq,
                 "Select Dest_id,dest_txt from Destination_nom where UDF_ACLearSTR(Dest_txt)=" +
                     Clear(DirName(DirectorateOf(target))),
                 false);
    RunStatement(wq, "select sd_id from  subdev where  UDF_ACLearSTR(sd_text)=" + Clear(Region(u)),
                 false);
    RunStatement(wq,
                 "select res_id,res_group,res_subd,res_post,res_tel,res_email,res_gsm,res_room,"
                 "dest_txt,sd_text from resolutors_nom left join destination_nom on "
                 "dest_id=res_group left join subdev on sd_id=res_subd where "
                 "UDF_ACLearSTR(res_txt)=" +
                     Clear(UserName(u)),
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

}  // namespace

ORGTREE_BENCH(ImportRows) {
  ScratchDatabase scratch;
  TDM dm;
  scratch.Connect(dm.db_data);
  dm.DBMan = std::make_unique<tBDEMan>(dm.db_data);
  FillTables(dm.db_data);
  BenchLists lists(dm.db_data);
  std::vector<ImportFile> files;
  files.push_back({"", Rows()});
  std::unique_ptr<Hierarchy> h;
  Compare(
      report, "import_10k_rows", 2,
      [&] {
        h = std::make_unique<Hierarchy>();
        BuildTree(*h);
      },
      [&] {
        RunImport({*h, lists, dm}, files, {"", false});
      },
      [&] { StatementsAlone(dm); });
}

}  // namespace orgtree::bench
