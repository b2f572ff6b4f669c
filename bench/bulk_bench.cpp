// The bulk commands, the missing-users lists and the search on organisations
// of 100,000 and 10,000 users, each against a raw baseline of the same size:
// the work must stay linear, not grow with users times nodes.
#include <firebird/Interface.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/data_module.h"
#include "data/query.h"
#include "editor/core/bulk_build.h"
#include "editor/core/missing_users.h"
#include "editor/core/tree_search.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/dialogs.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

constexpr int kUsersPerDepartment = 20;
constexpr int kDepartmentsPerGroup = 200;  // a key holds at most 213 children

// The commands' lists stay closed; their log and messages go nowhere.
class QuietLists final : public IEditorLists {
 public:
  explicit QuietLists(Database& db) : dest_(db), users_(db) {}
  const EditorOptions& Options() const override { return options_; }
  Query& DestTable() override { return dest_; }
  Query& Users() override { return users_; }
  void ReopenUsers() override {}
  void ReopenDestTable(int) override {}
  bool LocateDest(int) override { return false; }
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

class QuietDialogs final : public IDialogs {
 public:
  void ShowMessage(const std::string&, Severity) override {}
  bool Confirm(const std::string&, DefaultAnswer) override { return true; }
  std::size_t Choose(const std::string&, const std::vector<std::string>&, std::size_t answer,
                     std::size_t) override {
    return answer;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&,
                                      std::size_t) override {
    return std::nullopt;
  }
  std::string OpenFileName(const std::string&, const FileDialogOptions&) override { return {}; }
  std::vector<std::string> OpenFileNames(const std::string&, const std::string&, int,
                                         const std::string&) override {
    return {};
  }
  std::string SaveFileName(const std::string&, const FileDialogOptions&) override { return {}; }
};

std::string DeptName(int id) { return Utf8ToWin1251("Отдел ") + std::to_string(id); }
std::string UserName(int id) {
  return Utf8ToWin1251("Служител Иванов Петров ") + std::to_string(id);
}

// users active users, kUsersPerDepartment in each department.
void FillTables(Database& db, int users) {
  db.StartTransaction();
  Query dept(db), user(db);
  dept.SetSQL("insert into destination_nom (dest_id, dest_txt, dest_state) values (:id, :t, 'T')");
  user.SetSQL(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_state, res_chef) "
      "values (:id, :t, :g, 'T', :c)");
  for (int d = 1; d <= users / kUsersPerDepartment; ++d) {
    dept.ParamByName("id").SetInteger(d);
    dept.ParamByName("t").SetString(DeptName(d));
    dept.ExecSQL();
  }
  for (int u = 1; u <= users; ++u) {
    user.ParamByName("id").SetInteger(u);
    user.ParamByName("t").SetString(UserName(u));
    user.ParamByName("g").SetInteger((u - 1) / kUsersPerDepartment + 1);
    user.ParamByName("c").SetString(u % kUsersPerDepartment == 0 ? "T" : "F");
    user.ExecSQL();
  }
  db.Commit();
}

// Root, groups of kDepartmentsPerGroup departments, every department.
void DepartmentTree(Hierarchy& h, int departments) {
  TreeNode* root = h.AddNode(NodeKind::VirtualGroup, true, "Org", "", 0, 0);
  h.TV.SetImageIndex(root, NodeImage::Root);
  TreeNode* group = nullptr;
  for (int d = 1; d <= departments; ++d) {
    if ((d - 1) % kDepartmentsPerGroup == 0) {
      h.TV.SetSelected(root);
      group = h.AddNode(NodeKind::VirtualGroup, false, "G" + std::to_string(d), "", 0, 0);
    }
    h.TV.SetSelected(group);
    h.AddNode(NodeKind::Department, false, DeptName(d), DeptName(d), 0, d);
  }
}

// A connected data module on a scratch database holding the tables.
struct Session {
  explicit Session(int users) {
    scratch.Connect(dm.db_data);
    FillTables(dm.db_data, users);
  }
  ScratchDatabase scratch;
  TDM dm;
};

void LoadInto(Hierarchy& h, Database& db) {
  Query load(db);
  load.SetSQL(std::string(kLoadTreeSql));
  load.Open();
  LoadTree(h.TV, load, h.Pool);
}

// The stored tree of db, loaded by LoadTree: the baseline of the commands.
std::function<void()> LoadBaseline(Database& db) {
  return [&db] {
    Hierarchy h;
    LoadInto(h, db);
  };
}

// A stored tree of the same size as the command reads: the departments in
// groups, with all their users (the new hierarchy's own tree holds only the
// departments that fit under the root).
void StoreFullTree(Session& s, int users) {
  Hierarchy h;
  DepartmentTree(h, users / kUsersPerDepartment);
  QuietLists lists(s.dm.db_data);
  BulkBuild({h, lists, s.dm}).AddMissingActiveUsers();
  SaveTree(h.TV, h.Pool, s.dm.WQ, s.dm.db_data);
}

void NewHierarchy(BenchReport& report, const std::string& name, int users) {
  Session s(users);
  StoreFullTree(s, users);
  QuietLists lists(s.dm.db_data);
  Compare(
      report, name, 3, {},
      [&] {
        Hierarchy h;
        BulkBuild({h, lists, s.dm}).BuildHierarchyFromTables();
      },
      LoadBaseline(s.dm.db_data));
}

void AutoAdd(BenchReport& report, const std::string& name, int users) {
  Session s(users);  // IGROUP stays empty: every user is missing
  Session full(users);
  StoreFullTree(full, users);
  QuietLists lists(s.dm.db_data);
  std::unique_ptr<Hierarchy> h;
  Compare(
      report, name, 3,
      [&] {
        h = std::make_unique<Hierarchy>();
        DepartmentTree(*h, users / kUsersPerDepartment);
      },
      [&] {
        BulkBuild({*h, lists, s.dm}).AddMissingActiveUsers();
      },
      LoadBaseline(full.dm.db_data));
}

// The users' rows fetched on the OO API, kept as a plain reader keeps them.
struct RawUser {
  int id;
  std::string name, state;
};
std::vector<RawUser> RawFetchUsers(Database& db) {
  using namespace Firebird;
  IStatus* st = fb_get_master_interface()->getStatus();
  ThrowStatusWrapper s(st);
  std::vector<RawUser> rows;
  IStatement* stmt = db.Attachment()->prepare(
      &s, db.Transaction(), 0,
      "select res_id,res_txt,res_state from resolutors_nom order by res_txt", 1,
      IStatement::PREPARE_PREFETCH_METADATA);
  IMessageMetadata* meta = stmt->getOutputMetadata(&s);
  std::vector<unsigned char> buf(meta->getMessageLength(&s));
  IResultSet* rs = stmt->openCursor(&s, db.Transaction(), nullptr, nullptr, meta, 0);
  auto text = [&](unsigned i) {
    const unsigned char* at = buf.data() + meta->getOffset(&s, i);
    if (*reinterpret_cast<const short*>(buf.data() + meta->getNullOffset(&s, i)))
      return std::string();
    unsigned short n;
    std::memcpy(&n, at, 2);
    return std::string(reinterpret_cast<const char*>(at) + 2, n);
  };
  while (rs->fetchNext(&s, buf.data()) == IStatus::RESULT_OK) {
    int id;
    std::memcpy(&id, buf.data() + meta->getOffset(&s, 0), sizeof id);
    rows.push_back({id, text(1), text(2)});
  }
  rs->close(&s);
  meta->release();
  stmt->free(&s);
  st->dispose();
  return rows;
}

void Missing(BenchReport& report, const std::string& name, int users) {
  Session s(users);
  Hierarchy h;  // as many nodes as users, none of them bearing a user's name
  DepartmentTree(h, users / kUsersPerDepartment);
  for (h.TV.SetSelected(h.TV.First()); h.TV.Count() < users;)
    h.AddNode(NodeKind::VirtualGroup, false, "N" + std::to_string(h.TV.Count()), "", 0, 0);
  if (!s.dm.db_data.InTransaction()) s.dm.db_data.StartTransaction();
  Compare(
      report, name, 3, {}, [&] { FindMissingUsers(s.dm.db_data, h.TV); },
      [&] { RawFetchUsers(s.dm.db_data); });
}

void Search(BenchReport& report, const std::string& name, int nodes) {
  Hierarchy h;
  h.TV.SetSelected(h.AddNode(NodeKind::VirtualGroup, true, "Org", "", 0, 0));
  for (int i = 1; i < nodes - 1; ++i) h.AddNode(NodeKind::User, false, UserName(i), "", i, 1);
  h.AddNode(NodeKind::User, false, Utf8ToWin1251("Последен Служител"), "", nodes, 1);
  h.TV.SetSelected(nullptr);
  const std::string text = Utf8ToWin1251("последен");
  std::size_t sink = 0;
  // A search is short: each side repeats it over a million nodes in all.
  const int repeats = 1000000 / nodes;
  Compare(
      report, name, 5, {},
      [&] {
        for (int r = 0; r < repeats; ++r) {
          h.TV.SetSelected(nullptr);
          sink += SearchTree(h.TV, text).Found != nullptr;
        }
      },
      [&] {
        for (int r = 0; r < repeats; ++r)
          for (const TreeNode* n : h.TV.Items()) sink += ClearStr(n->Text()).size();
      });
  if (sink == 0) report.Note("search found nothing");
}

}  // namespace

ORGTREE_BENCH(BulkBuild) {
  std::unique_ptr<IDialogs> previous = SetDialogs(std::make_unique<QuietDialogs>());
  for (const auto& [suffix, users] : {std::pair{"100k", 100000}, std::pair{"10k", 10000}}) {
    NewHierarchy(report, std::string("new_hierarchy_") + suffix, users);
    AutoAdd(report, std::string("auto_add_") + suffix, users);
    Missing(report, std::string("missing_users_") + suffix, users);
    Search(report, std::string("search_") + suffix, users);
  }
  SetDialogs(std::move(previous));
}

}  // namespace orgtree::bench
