#include "editor/core/nesting.h"

#include <span>
#include <string_view>
#include <vector>

#include "data/batch_insert.h"
#include "data/db_error.h"
#include "data/trace.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/nesting_rows.h"
#include "editor/core/save_guard.h"
#include "editor/core/stored_nesting.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"

namespace orgtree {

namespace {

constexpr std::string_view kInsertHead =
    "insert into HNestedNodes(HNN_ParentNodeId,HNN_NodeId,HNN_Distance,HNN_Level)";
constexpr const char* kDeleteAll = "delete from HNestednodes";

const std::vector<std::string>& NestingColumns() {
  static const std::vector<std::string> columns = {"HNN_ParentNodeId", "HNN_NodeId", "HNN_Distance",
                                                   "HNN_Level"};
  return columns;
}

// A row's statement as the manager would be given it, with the numbers
// formed in; for the trace and for error messages.
std::string ValuesText(std::span<const Value> row) {
  std::string text = std::string(kInsertHead) + "values(";
  for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + row[i].AsString();
  return text + ")";
}

std::string BlockText(std::size_t first, std::size_t count) {
  return std::string(kInsertHead) + " rows " + std::to_string(first + 1) + ".." +
         std::to_string(first + count) + " in one block";
}

std::string NestedLine(const TreeNode* parent, int parentId, const TreeNode* child, int childId) {
  return "   Nested [" + parent->Text() + ":" + std::to_string(parentId) + "] --> [" +
         child->Text() + ":" + std::to_string(childId) + "]";
}

// Writes rows a block at a time; running names the statement at work, for
// the message of a failure.
class RowWriter {
 public:
  RowWriter(Database& db, std::string& running) : insert_(db, "HNestedNodes", NestingColumns()) {
    insert_.BeforeBlock = [&running](std::size_t first, std::size_t count) {
      running = BlockText(first, count);
      if (Trace().Enabled) TraceNamed("ExecSql : wq", running);
    };
    // The block is undone; the refused row names itself, as it did alone.
    insert_.OnRefused = [&running](std::size_t, std::span<const Value> row, const DbError& e) {
      running = ValuesText(row);
      throw e;
    };
  }
  void Row(const NestingRow& r) {
    const Value row[] = {Value(r.ParentId), Value(r.NodeId), Value(r.Distance), Value(r.Level)};
    insert_.Add(row);
    ++rows_;
  }
  // The rows written.
  std::size_t Finish() {
    insert_.Finish();
    return rows_;
  }

 private:
  BatchInsert insert_;
  std::size_t rows_ = 0;
};

// Logs the walk as it goes and writes its rows a block at a time.
class NestingWriter final : public NestingSink {
 public:
  NestingWriter(const Hierarchy& h, Database& db, const NestingFeedback& feedback,
                std::string& running)
      : h_(h), feedback_(feedback), rows_(db, running) {}

  void Pair(const TreeNode* parent, const TreeNode* child) override {
    if (feedback_.Log)
      feedback_.Log(NestedLine(parent, h_.Info(parent).DestId, child, h_.Info(child).DestId));
    if (feedback_.ProcessEvents) feedback_.ProcessEvents();
  }
  void WalkedFrom(const TreeNode* top) override {
    if (feedback_.Log) feedback_.Log("start walking from " + top->Text());
  }
  void Row(const NestingRow& r) override { rows_.Row(r); }
  std::size_t Finish() { return rows_.Finish(); }

 private:
  const Hierarchy& h_;
  const NestingFeedback& feedback_;
  RowWriter rows_;
};

void DeleteAll(Database& db) {
  if (Trace().Enabled) TraceNamed("ExecSql : wq", kDeleteAll);
  Query q(db, "wq");
  q.SetSQL(kDeleteAll);
  q.ExecSQL();
}

}  // namespace

std::string NestingCopyAncestorsSql() {
  return std::string(kInsertHead) + "\r" +
         " select Hnn.hnn_ParentNodeId,  :ChildId,Hnn.HNN_Distance+1, Hnn.HNN_Level \r from "
         "HNestedNodes HNN \r where Hnn.hnn_nodeid =:ParentId";
}

std::string NestingValuesSql() {
  return std::string(kInsertHead) + "values(:ParentId,:NodeId,:Distance,:Level)";
}

// A failed statement is recorded as the manager records its own and ends
// the rebuild: a table with some of the rows would pass for the whole one.
std::size_t WriteNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback) {
  std::string running = kDeleteAll;
  try {
    DeleteAll(man.GetDatabase());
    running = BatchInsertRowSql("HNestedNodes", NestingColumns());
    NestingWriter writer(h, man.GetDatabase(), feedback, running);
    WalkNesting(h, writer);
    return writer.Finish();
  } catch (const DbError& e) {
    man.LogError("ExecSql", std::string(e.what()) + " : " + running);
    throw;
  }
}

bool RebuildUnderLock(tBDEMan& man, int lockTimeoutSeconds, const std::function<void()>& write) {
  try {
    HierarchyWriteLock lock(man.GetDatabase(), lockTimeoutSeconds);
    write();
    lock.Commit();
    return true;
  } catch (const DbError& e) {
    if (man.LastError.empty()) man.LastError = e.what();
    Dialogs().ShowMessage(IsLockConflict(e) ? OtherWorkstationSavingText() + " " + NestingKeptText()
                                            : DbFailureMessage(NestingKeptText(), e));
    return false;
  }
}

std::string NestingKeptText() {
  return Tr("Таблицата с вложеността на отделите не е построена наново; старата е запазена.");
}

bool BuildNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback,
                  int lockTimeoutSeconds) {
  man.LastError.clear();
  return RebuildUnderLock(man, lockTimeoutSeconds, [&] { WriteNesting(h, man, feedback); });
}

std::optional<std::size_t> BuildStoredNesting(tBDEMan& man, Query& query, int lockTimeoutSeconds) {
  man.LastError.clear();
  std::size_t written = 0;
  // The rows are read under the lock, so that no save lands between the read
  // and the rows built from them.
  const bool built = RebuildUnderLock(man, lockTimeoutSeconds, [&] {
    const std::vector<NestingRow> rows = StoredNestingRows(query);
    WriteNestingRows(rows, man);
    written = rows.size();
  });
  return built ? std::optional(written) : std::nullopt;
}

void WriteNestingRows(const std::vector<NestingRow>& rows, tBDEMan& man) {
  std::string running = kDeleteAll;
  try {
    DeleteAll(man.GetDatabase());
    running = BatchInsertRowSql("HNestedNodes", NestingColumns());
    RowWriter writer(man.GetDatabase(), running);
    for (const NestingRow& row : rows) writer.Row(row);
    writer.Finish();
  } catch (const DbError& e) {
    man.LogError("ExecSql", std::string(e.what()) + " : " + running);
    throw;
  }
}

}  // namespace orgtree
