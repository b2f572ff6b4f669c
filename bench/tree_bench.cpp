// Saving and loading a 100,000-node hierarchy against the same rows written
// and read directly on the OO API, and the memory the loaded tree takes.
#include <firebird/Interface.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/query.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_keys.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

using namespace Firebird;

constexpr int kNodes = 100000;
constexpr int kDirectorates = 25;
constexpr int kDepartmentsEach = 10;  // each with two sub-departments

// One IGROUP row as SaveTree writes it.
struct IgRow {
  int id, resId, destId, depth;
  std::string key, type, comment;
};

// One row of the load statement as a raw reader would keep it.
struct LoadRow {
  std::string key, comment, type, chief, destTxt;
  int depth, resId, destId, resGroup;
};

// Root, directorates, departments and sub-departments (four levels), then
// users spread over the departments until the tree has kNodes nodes; users
// and departments also go into their tables so the load's joins find them.
void BuildHierarchy(Hierarchy& h, Database& db) {
  db.StartTransaction();
  Query dept(db), user(db);
  dept.SetSQL("insert into destination_nom (dest_id, dest_txt) values (:id, :txt)");
  user.SetSQL(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_chef) "
      "values (:id, :txt, :grp, :chef)");
  const std::string deptWord = Utf8ToWin1251("Отдел ");
  const std::string userWord = Utf8ToWin1251("Служител Иванов Петров ");
  int destId = 0;
  std::vector<std::pair<TreeNode*, int>> places;  // department node and its id
  auto addDept = [&](TreeNode* parent, const std::string& name) {
    h.TV.SetSelected(parent);
    ++destId;
    dept.ParamByName("id").SetInteger(destId);
    dept.ParamByName("txt").SetString(name);
    dept.ExecSQL();
    TreeNode* n = h.AddNode(NodeKind::Department, false, name, name, 0, destId);
    places.emplace_back(n, destId);
    return n;
  };
  TreeNode* root = h.AddNode(NodeKind::VirtualGroup, true, Utf8ToWin1251("Организация"), "", 0, 0);
  h.TV.SetImageIndex(root, NodeImage::Root);
  h.TV.SetSelectedIndex(root, NodeImage::RootSelected);
  for (int d = 0; d < kDirectorates; ++d) {
    TreeNode* dir = addDept(root, deptWord + "D" + std::to_string(d));
    for (int k = 0; k < kDepartmentsEach; ++k) {
      TreeNode* dep = addDept(dir, deptWord + std::to_string(d) + "." + std::to_string(k));
      for (int s = 0; s < 2; ++s)
        addDept(dep,
                deptWord + std::to_string(d) + "." + std::to_string(k) + "." + std::to_string(s));
    }
  }
  for (int resId = 1; h.TV.Count() < kNodes; ++resId) {
    const auto& [node, id] = places[resId % places.size()];
    const std::string name = userWord + std::to_string(resId);
    user.ParamByName("id").SetInteger(resId);
    user.ParamByName("txt").SetString(name);
    user.ParamByName("grp").SetInteger(id);
    user.ParamByName("chef").SetString(resId % 50 == 0 ? "T" : "F");
    user.ExecSQL();
    h.TV.SetSelected(node);
    h.AddNode(resId % 97 == 0 ? NodeKind::InactiveUser : NodeKind::User, false, name, node->Text(),
              resId, id);
  }
  db.Commit();
}

// The rows of the tree as SaveTree writes them (keys already assigned).
std::vector<IgRow> RowsOf(Hierarchy& h) {
  std::vector<IgRow> rows;
  rows.reserve(h.TV.Count());
  for (int i = 0; i < h.TV.Count(); ++i) {
    const TreeNode* n = h.TV.Item(i);
    const TNodeInfo& info = h.Info(n);
    rows.push_back({i + 1, info.ResId, info.DestId, n->Level(), info.Key.str(),
                    std::string(1, KindLetter(n->ImageIndex())),
                    n->Text().substr(0, kCommentCapacity)});
  }
  return rows;
}

// The same work written directly on the OO API, in the database's open transaction.
class Raw {
 public:
  explicit Raw(Database& db) : db_(db), st_(fb_get_master_interface()->getStatus()), s_(st_) {}
  ~Raw() { st_->dispose(); }

  void Save(const std::vector<IgRow>& rows) {
    Exec("Delete from IGroup");
    IStatement* stmt = db_.Attachment()->prepare(
        &s_, db_.Transaction(), 0,
        "Insert into IGroup (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
        "values (?, ?, ?, ?, ?, ?, ?)",
        1, 0);
    IMessageMetadata* meta = stmt->getInputMetadata(&s_);
    std::vector<unsigned char> buf(meta->getMessageLength(&s_));
    for (const IgRow& r : rows) {
      PutInt(meta, buf.data(), 0, r.id);
      PutText(meta, buf.data(), 1, r.key);
      PutInt(meta, buf.data(), 2, r.resId);
      PutInt(meta, buf.data(), 3, r.destId);
      PutText(meta, buf.data(), 4, r.type);
      PutText(meta, buf.data(), 5, r.comment);
      PutInt(meta, buf.data(), 6, r.depth);
      stmt->execute(&s_, db_.Transaction(), meta, buf.data(), nullptr, nullptr);
    }
    meta->release();
    stmt->free(&s_);
  }

  std::vector<LoadRow> Fetch() {
    std::vector<LoadRow> rows;
    IStatement* stmt = db_.Attachment()->prepare(&s_, db_.Transaction(), 0,
                                                 std::string(kLoadTreeSql).c_str(), 1, 0);
    IMessageMetadata* meta = stmt->getOutputMetadata(&s_);
    std::vector<unsigned char> buf(meta->getMessageLength(&s_));
    IResultSet* rs = stmt->openCursor(&s_, db_.Transaction(), nullptr, nullptr, meta, 0);
    const unsigned char* b = buf.data();
    while (rs->fetchNext(&s_, buf.data()) == IStatus::RESULT_OK) {
      rows.push_back({Text(meta, b, 0), Text(meta, b, 4), Text(meta, b, 5), Text(meta, b, 6),
                      Text(meta, b, 7), Int(meta, b, 1), Int(meta, b, 2), Int(meta, b, 3),
                      Int(meta, b, 8)});
    }
    rs->close(&s_);
    meta->release();
    stmt->free(&s_);
    return rows;
  }

  void Exec(const char* sql) {
    db_.Attachment()->execute(&s_, db_.Transaction(), 0, sql, 1, nullptr, nullptr, nullptr,
                              nullptr);
  }

 private:
  bool Null(IMessageMetadata* m, const unsigned char* buf, unsigned i) {
    return *reinterpret_cast<const short*>(buf + m->getNullOffset(&s_, i)) != 0;
  }
  void PutInt(IMessageMetadata* m, unsigned char* buf, unsigned i, int v) {
    *reinterpret_cast<short*>(buf + m->getNullOffset(&s_, i)) = 0;
    std::memcpy(buf + m->getOffset(&s_, i), &v, sizeof v);
  }
  void PutText(IMessageMetadata* m, unsigned char* buf, unsigned i, const std::string& v) {
    *reinterpret_cast<short*>(buf + m->getNullOffset(&s_, i)) = 0;
    unsigned char* at = buf + m->getOffset(&s_, i);
    const auto n = static_cast<unsigned short>(v.size());
    std::memcpy(at, &n, 2);
    std::memcpy(at + 2, v.data(), n);
  }
  int Int(IMessageMetadata* m, const unsigned char* buf, unsigned i) {
    if (Null(m, buf, i)) return 0;
    int v;
    std::memcpy(&v, buf + m->getOffset(&s_, i), sizeof v);
    return v;
  }
  std::string Text(IMessageMetadata* m, const unsigned char* buf, unsigned i) {
    if (Null(m, buf, i)) return {};
    const char* at = reinterpret_cast<const char*>(buf + m->getOffset(&s_, i));
    if ((m->getType(&s_, i) & ~1u) == SQL_TEXT) return std::string(at, m->getLength(&s_, i));
    unsigned short n;
    std::memcpy(&n, at, 2);
    return std::string(at + 2, n);
  }

  Database& db_;
  IStatus* st_;
  ThrowStatusWrapper s_;
};

// Stands in for a window that repaints its progress bar and handles events:
// each report costs about 0.2 ms.
class BusyProgress : public SaveProgress {
 public:
  void Start(int) override {}
  void SetPosition(int) override {
    ++calls;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  int calls = 0;
};

// Bytes handed out by malloc, from its arenas and in mapped blocks.
std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

ORGTREE_BENCH(TreeStore) {
  ScratchDatabase scratch;
  Database db;
  scratch.Connect(db);
  Query wq(db);
  Raw raw(db);
  std::vector<IgRow> rows;
  {
    Hierarchy h;
    BuildHierarchy(h, db);
    SaveTree(h.TV, h.Pool, wq, db);  // assigns the keys the raw side writes
    rows = RowsOf(h);
    BusyProgress progress;
    // Each side starts on an empty table whose old row versions are gone, so
    // neither pays for the garbage the other left.
    Query sweep(db);
    auto emptyTable = [&] {
      db.StartTransaction();
      raw.Exec("Delete from IGroup");
      db.Commit();
      sweep.Close();
      sweep.SetSQL("select count(*) from IGroup");
      sweep.Open();
      sweep.Close();
    };
    Compare(
        report, "tree_save_100k", 4, emptyTable,
        [&] {
          h.Pool.Stored.reset();  // the table was emptied behind the tree's back
          SaveTree(h.TV, h.Pool, wq, db, &progress);
        },
        [&] {
          db.StartTransaction();
          raw.Save(rows);
          db.Commit();
        });
    report.Note("progress reports during the save rounds: " + std::to_string(progress.calls));
  }

  Query load(db);
  load.SetSQL(std::string(kLoadTreeSql));
  Compare(
      report, "tree_load_100k", 4, nullptr,
      [&] {
        Hierarchy h;
        db.StartTransaction();
        load.Close();
        load.Open();
        LoadTree(h.TV, load, h.Pool);
        db.Commit();
        load.Close();
      },
      [&] {
        db.StartTransaction();
        std::vector<LoadRow> fetched = raw.Fetch();
        db.Commit();
      });

  malloc_trim(0);
  const std::size_t before = HeapInUse();
  auto h = std::make_unique<Hierarchy>();
  load.Close();
  load.Open();
  LoadTree(h->TV, load, h->Pool);
  (void)h->TV.Items();  // the view reads them at once: count the pre-order list too
  const std::size_t peak = HeapInUse();
  load.Close();
  const std::size_t kept = HeapInUse();
  report.Memory("tree_100k_memory_peak (tree, records and the cached result set)", peak - before);
  report.Memory("tree_100k_memory (tree and records)", kept - before);
  report.Note("nodes loaded: " + std::to_string(h->TV.Count()) + ", sizeof(TreeNode) " +
              std::to_string(sizeof(TreeNode)) + ", sizeof(TNodeInfo) " +
              std::to_string(sizeof(TNodeInfo)) + ", pool slots " +
              std::to_string(h->Pool.Length()) + " (room for " +
              std::to_string(h->Pool.FNodeInfo.capacity()) + ")");
}

}  // namespace orgtree::bench
