// Saving and loading a 100,000-node hierarchy against the same rows written
// and read directly on the OO API (the loop lines) and by the engine itself
// (the in-engine ceilings), the memory the loaded tree takes, and the first
// load after a large save.
#include <firebird/Interface.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "data/query.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_keys.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

using namespace Firebird;

constexpr int kNodes = 100000;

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
    BuildOrganisation(h, db, kNodes);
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
        report, "tree_save_100k_loop", 4, emptyTable,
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
      report, "tree_load_100k_loop", 4, nullptr,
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

namespace {

// The save against the engine replacing the same rows from a copy of them:
// both delete the stored rows, insert, commit and collect what they deleted.
void SaveAgainstEngine(BenchReport& report, StoredOrganisation& o, const std::string& name) {
  Query wq(o.db);
  Save(o, wq);
  StageIgroupRows(o.db);
  const std::string ours = RowsDigest(o.db, kIgroupRowsSql);
  Compare(
      report, name, 3, nullptr, [&] { Save(o, wq); }, [&] { ReplaceIgroupInEngine(o.db); });
  ReplaceIgroupInEngine(o.db);
  const std::string engine = RowsDigest(o.db, kIgroupRowsSql);
  report.Note("IGROUP: ours " + ours + "; in-engine " + engine);
  Expect(ours == engine, "the in-engine insert wrote other rows than the save");
}

// The load against the engine fetching every row of the load statement.
void LoadAgainstEngine(BenchReport& report, StoredOrganisation& o, const std::string& name) {
  int fetched = 0;
  Compare(
      report, name, 3, nullptr, [&] { TimedLoad(o); },
      [&] { fetched = FetchLoadRowsInEngine(o.db); });
  Expect(fetched == kNodes, "the in-engine fetch read " + std::to_string(fetched) + " rows");
}

void FirstLoadAfterSave(BenchReport& report, const ScratchOptions& options,
                        const std::string& name) {
  constexpr int kLargeNodes = 1000000;
  StoredOrganisation o(options, kLargeNodes);
  NoteDatabase(report, o.db, name + " (" + o.scratch.Describe() + ")");
  Query wq(o.db);
  Save(o, wq);
  TimedLoad(o);  // the first rows settle
  double first = std::numeric_limits<double>::max(), second = first, save = first;
  for (int round = 0; round < 2; ++round) {
    save = std::min(save, Seconds([&] { Save(o, wq); }));  // the old rows become garbage
    first = std::min(first, TimedLoad(o));
    second = std::min(second, TimedLoad(o));
  }
  report.Ratio(name, first, second);
  report.Note("the save before it: " + std::to_string(save) + " s");
}

}  // namespace

// The production set-up: forced writes, embedded and through a server.
ORGTREE_BENCH(TreeStoreEngine) {
  {
    StoredOrganisation o({.ForcedWrites = true}, kNodes);
    NoteDatabase(report, o.db, "tree_save_100k (" + o.scratch.Describe() + ")");
    SaveAgainstEngine(report, o, "tree_save_100k");
  }
  StoredOrganisation o({.ForcedWrites = true, .OnServer = true}, kNodes);
  NoteDatabase(report, o.db, "tree_*_100k_server (" + o.scratch.Describe() + ")");
  SaveAgainstEngine(report, o, "tree_save_100k_server");
  LoadAgainstEngine(report, o, "tree_load_100k_server");
}

// Without a sweep between the save and the load, the load collects the
// save's deleted rows.
ORGTREE_BENCH(FirstLoadAfterSave) {
  FirstLoadAfterSave(report, {.ForcedWrites = true}, "first_load_after_save_1m");
  FirstLoadAfterSave(report, {.ForcedWrites = true, .OnServer = true},
                     "first_load_after_save_1m_server");
}

}  // namespace orgtree::bench
