// The nesting rebuild against the same statements run directly on the OO API
// (the loop line) and against one recursive query in the engine over the
// stored tree (the in-engine ceiling).
#include <firebird/Interface.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_node_kind.h"

namespace orgtree::bench {
namespace {

using namespace Firebird;

constexpr int kDepartments = 5000;
constexpr int kFanOut = 8;  // about five levels of departments

// Department i hangs under department (i - 1) / kFanOut; the first under the root.
void BuildDepartments(Hierarchy& h) {
  TreeNode* root = h.AddNode(NodeKind::Department, false, "Root", "Root", 0, 0);
  h.TV.SetImageIndex(root, NodeImage::Root);
  std::vector<TreeNode*> departments;
  for (int i = 0; i < kDepartments; ++i) {
    h.TV.SetSelected(i == 0 ? root : departments[(i - 1) / kFanOut]);
    const std::string name = "Department " + std::to_string(i);
    departments.push_back(h.AddNode(NodeKind::Department, false, name, name, 0, 1000 + i));
  }
}

// The statements of one rebuild, in order: (parent, child, parent's level)
// for each linked pair, then (department, level) for each self row.
struct Plan {
  std::vector<std::array<int, 3>> pairs;
  std::vector<std::array<int, 2>> selves;
};

void PlanWalk(const Hierarchy& h, const TreeNode* node, Plan& plan) {
  for (int i = 0; i < node->Count(); ++i) {
    const TreeNode* child = node->Child(i);
    if (!IsDepartment(child)) continue;
    if (IsDepartment(node))
      plan.pairs.push_back({h.Info(node).DestId, h.Info(child).DestId, node->Level()});
    PlanWalk(h, child, plan);
  }
}

Plan PlanOf(const Hierarchy& h) {
  Plan plan;
  for (int i = 0; i < h.TV.TopCount(); ++i) PlanWalk(h, h.TV.Top(i), plan);
  for (const TreeNode* node : h.TV.Items())
    if (IsDepartment(node)) plan.selves.push_back({h.Info(node).DestId, node->Level()});
  return plan;
}

// One prepared statement with integer inputs, each run in a transaction of
// its own as the manager's statements are.
class RawStatement {
 public:
  RawStatement(IAttachment* att, ThrowStatusWrapper& status, const std::string& sql)
      : att_(att), status_(status) {
    ITransaction* tra = att_->startTransaction(&status_, 0, nullptr);
    stmt_ = att_->prepare(&status_, tra, 0, ParseParameters(sql).Text.c_str(), 1, 0);
    tra->commit(&status_);
    meta_ = stmt_->getInputMetadata(&status_);
    buf_.assign(meta_->getMessageLength(&status_), 0);
  }
  ~RawStatement() {
    meta_->release();
    stmt_->free(&status_);
  }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;

  void Run(std::initializer_list<int> values) {
    unsigned i = 0;
    for (int v : values) {
      *reinterpret_cast<short*>(&buf_[meta_->getNullOffset(&status_, i)]) = 0;
      *reinterpret_cast<int*>(&buf_[meta_->getOffset(&status_, i)]) = v;
      ++i;
    }
    ITransaction* tra = att_->startTransaction(&status_, 0, nullptr);
    stmt_->execute(&status_, tra, meta_, buf_.data(), nullptr, nullptr);
    tra->commit(&status_);
  }

 private:
  IAttachment* att_;
  ThrowStatusWrapper& status_;
  IStatement* stmt_ = nullptr;
  IMessageMetadata* meta_ = nullptr;
  std::vector<unsigned char> buf_;
};

class RawNesting {
 public:
  explicit RawNesting(Database& db)
      : att_(db.Attachment()), st_(fb_get_master_interface()->getStatus()), status_(st_) {}
  ~RawNesting() { st_->dispose(); }

  void Build(const Plan& plan) {
    RawStatement clear(att_, status_, "delete from HNestednodes");
    RawStatement copy(att_, status_, NestingCopyAncestorsSql());
    RawStatement values(att_, status_, NestingValuesSql());
    clear.Run({});
    for (const auto& [parent, child, level] : plan.pairs) {
      copy.Run({child, parent});
      values.Run({parent, child, 1, level});
    }
    for (const auto& [id, level] : plan.selves) values.Run({id, id, 0, level});
  }

 private:
  IAttachment* att_;
  IStatus* st_;
  ThrowStatusWrapper status_;
};

}  // namespace

ORGTREE_BENCH(Nesting) {
  ScratchDatabase scratch;
  Database db;
  scratch.Connect(db);
  tBDEMan man(db);
  Hierarchy h;
  BuildDepartments(h);
  const Plan plan = PlanOf(h);
  RawNesting raw(db);

  std::vector<std::string> log;
  NestingFeedback feedback;
  feedback.Log = [&log](const std::string& line) { log.push_back(line); };
  Compare(
      report, "nesting_build_5000_departments", 3, [&] { log.clear(); },
      [&] { BuildNesting(h, man, feedback); }, [&] { raw.Build(plan); });
  report.Note(std::to_string(plan.pairs.size()) + " pairs, " + std::to_string(plan.selves.size()) +
              " self rows, " + std::to_string(2 * plan.pairs.size() + plan.selves.size() + 1) +
              " statements");
  if (!man.LastError.empty()) report.Note("error: " + man.LastError);

  // Both sides must have written the same table.
  auto rows = [&db] {
    Query q(db);
    q.SetSQL("select count(*), sum(HNN_DISTANCE), sum(HNN_LEVEL) from HNESTEDNODES");
    q.Open();
    return std::to_string(q.Fields(0).AsInteger()) + "/" + q.Fields(1).AsString() + "/" +
           q.Fields(2).AsString();
  };
  BuildNesting(h, man, feedback);
  const std::string ours = rows();
  raw.Build(plan);
  const std::string baseline = rows();
  report.Note("rows/distances/levels: ours " + ours + ", baseline " + baseline +
              (ours == baseline ? "" : "  MISMATCH"));
}

namespace {

// The window's rebuild, with its log memo, against the engine's recursive
// query over the same tree saved in IGROUP.
void NestingAgainstEngine(BenchReport& report, const ScratchOptions& options,
                          const std::string& name) {
  ScratchDatabase scratch(options);
  Database db;
  scratch.Connect(db);
  NoteDatabase(report, db, name + " (" + scratch.Describe() + ")");
  tBDEMan man(db);
  Hierarchy h;
  BuildDepartments(h);
  Query wq(db);
  Expect(SaveTree(h.TV, h.Pool, wq, db) == SaveResult::Written, "the tree was not saved");
  std::vector<std::string> log;
  NestingFeedback feedback;
  feedback.Log = [&log](const std::string& line) { log.push_back(line); };
  auto ours = [&] {
    Expect(BuildNesting(h, man, feedback), "the rebuild failed: " + man.LastError);
  };
  auto engine = [&] { BuildNestingInEngine(db); };
  Compare(
      report, name, 3, [&] { log.clear(); }, ours, engine);
  ours();
  const std::string oursRows = RowsDigest(db, kNestingRowsSql);
  engine();
  const std::string engineRows = RowsDigest(db, kNestingRowsSql);
  report.Note("HNESTEDNODES: ours " + oursRows + "; in-engine " + engineRows);
  Expect(oursRows == engineRows, "the recursive query built other rows than the rebuild");
}

}  // namespace

namespace {

// orgtree-admin nesting as an administrator runs it, a process of its own on
// the embedded database, against the engine's recursive query in a process
// of its own (each pays the engine's start and the attachment); both write
// the same rows. The recursive query on a connection of this process, the
// engine started already, is noted beside it.
void NestingCliAgainstEngine(BenchReport& report, int nodes, const std::string& name) {
  StoredOrganisation o({.ForcedWrites = true}, nodes);
  NoteDatabase(report, o.db, name + " (" + o.scratch.Describe() + ")");
  {
    Query wq(o.db);
    Save(o, wq);
  }
  o.db.Disconnect();  // the embedded engine lets one process open the file
  const std::vector<std::string> command = {ProgramDir() + "/orgtree-admin", "nesting",
                                            "--database", o.scratch.Path()};
  const std::vector<std::string> engine = {ProgramDir() + "/orgtree-bench", kNestingInEngineCommand,
                                           o.scratch.Path()};
  Compare(
      report, name, 3, nullptr, [&] { RunChild(command); }, [&] { RunChild(engine); });
  auto inProcess = [&] {
    Database db;
    o.scratch.Connect(db);
    BuildNestingInEngine(db);
  };
  inProcess();  // the first attachment of this process starts the engine
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f s", Seconds(inProcess));
  report.Note(std::string("the recursive query on a connection of this process: ") + seconds);
  auto digest = [&] {
    Database db;
    o.scratch.Connect(db);
    return RowsDigest(db, kNestingRowsSql);
  };
  RunChild(command);
  const std::string oursRows = digest();
  RunChild(engine);
  const std::string engineRows = digest();
  report.Note("HNESTEDNODES: ours " + oursRows + "; in-engine " + engineRows);
  Expect(oursRows == engineRows, "the recursive query built other rows than orgtree-admin");
}

}  // namespace

ORGTREE_BENCH(NestingCli) {
  NestingCliAgainstEngine(report, 100000, "nesting_cli_100k");
  NestingCliAgainstEngine(report, 1000000, "nesting_cli_1m");
}

ORGTREE_BENCH(NestingEngine) {
  NestingAgainstEngine(report, {.ForcedWrites = true}, "nesting_5000");
  NestingAgainstEngine(report, {.ForcedWrites = true, .OnServer = true}, "nesting_5000_server");
}

}  // namespace orgtree::bench
