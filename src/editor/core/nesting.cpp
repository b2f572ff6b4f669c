#include "editor/core/nesting.h"

#include <string_view>
#include <vector>

#include "data/db_error.h"
#include "data/trace.h"
#include "editor/core/save_guard.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"

namespace orgtree {

namespace {

constexpr std::string_view kInsertHead =
    "insert into HNestedNodes(HNN_ParentNodeId,HNN_NodeId,HNN_Distance,HNN_Level)";

// The statements as the manager would be given them, with the numbers formed
// in; used for the trace and for error messages.
std::string CopyAncestorsText(int childId, int parentId) {
  return std::string(kInsertHead) + "\r" + " select Hnn.hnn_ParentNodeId,  " +
         std::to_string(childId) +
         ",Hnn.HNN_Distance+1, Hnn.HNN_Level \r from HNestedNodes HNN \r where Hnn.hnn_nodeid =" +
         std::to_string(parentId);
}

std::string ValuesText(int parentId, int nodeId, int distance, int level) {
  return std::string(kInsertHead) + "values(" + std::to_string(parentId) + "," +
         std::to_string(nodeId) + "," + std::to_string(distance) + "," + std::to_string(level) +
         ")";
}

std::string NestedLine(const TreeNode* parent, int parentId, const TreeNode* child, int childId) {
  return "   Nested [" + parent->Text() + ":" + std::to_string(parentId) + "] --> [" +
         child->Text() + ":" + std::to_string(childId) + "]";
}

}  // namespace

// The same statements as the texts above, with parameters, so that each is
// prepared once for the whole rebuild.
std::string NestingCopyAncestorsSql() {
  return std::string(kInsertHead) + "\r" +
         " select Hnn.hnn_ParentNodeId,  :ChildId,Hnn.HNN_Distance+1, Hnn.HNN_Level \r from "
         "HNestedNodes HNN \r where Hnn.hnn_nodeid =:ParentId";
}

std::string NestingValuesSql() {
  return std::string(kInsertHead) + "values(:ParentId,:NodeId,:Distance,:Level)";
}

bool IsDepartmentNode(const TreeNode* node) { return node->ImageIndex() == NodeImage::Department; }

NestingWriter::NestingWriter(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback)
    : h_(h),
      man_(man),
      feedback_(feedback),
      copyAncestors_(std::make_unique<Query>(man.GetDatabase(), "wq")),
      insertValues_(std::make_unique<Query>(man.GetDatabase(), "wq")) {
  copyAncestors_->SetSQL(NestingCopyAncestorsSql());
  insertValues_->SetSQL(NestingValuesSql());
}

NestingWriter::~NestingWriter() = default;

int NestingWriter::DestId(const TreeNode* node) const { return h_.Info(node).DestId; }

// A failed statement is recorded as the manager records its own and ends
// the rebuild: a table with some of the rows would pass for the whole one.
void NestingWriter::Run(Query& q, const std::function<std::string()>& text) {
  if (Trace().Enabled) TraceNamed("ExecSql : wq", text());
  try {
    q.ExecSQL();
  } catch (const DbError& e) {
    man_.LogError("ExecSql", std::string(e.what()) + " : " + text());
    throw;
  }
}

void NestingWriter::DeleteAll() {
  Query q(man_.GetDatabase(), "wq");
  q.SetSQL("delete from HNestednodes");
  Run(q, [] { return std::string("delete from HNestednodes"); });
}

void NestingWriter::InsertValues(int parentId, int nodeId, int distance, int level) {
  Query& q = *insertValues_;
  q.ParamByName("ParentId").SetInteger(parentId);
  q.ParamByName("NodeId").SetInteger(nodeId);
  q.ParamByName("Distance").SetInteger(distance);
  q.ParamByName("Level").SetInteger(level);
  Run(q, [&] { return ValuesText(parentId, nodeId, distance, level); });
}

void NestingWriter::AddNestedPair(const TreeNode* parent, const TreeNode* child) {
  const int parentId = DestId(parent);
  const int childId = DestId(child);
  if (feedback_.Log) feedback_.Log(NestedLine(parent, parentId, child, childId));
  if (feedback_.ProcessEvents) feedback_.ProcessEvents();

  Query& copy = *copyAncestors_;
  copy.ParamByName("ChildId").SetInteger(childId);
  copy.ParamByName("ParentId").SetInteger(parentId);
  Run(copy, [&] { return CopyAncestorsText(childId, parentId); });
  InsertValues(parentId, childId, 1, parent->Level());
}

// Depth first, children in order, without recursion: an imported tree may be
// deeper than the key scheme allows.
void NestingWriter::WalkNesting(const TreeNode* node) {
  struct Frame {
    const TreeNode* node;
    int next;
  };
  std::vector<Frame> stack{{node, 0}};
  while (!stack.empty()) {
    const TreeNode* at = stack.back().node;
    const int index = stack.back().next++;
    if (index >= at->Count()) {
      stack.pop_back();
      continue;
    }
    const TreeNode* child = at->Child(index);
    if (!IsDepartmentNode(child)) continue;
    if (IsDepartmentNode(at)) AddNestedPair(at, child);
    stack.push_back({child, 0});
  }
}

void NestingWriter::AddSelfRows() {
  for (const TreeNode* node : h_.TV.Items()) {
    if (!IsDepartmentNode(node)) continue;
    const int id = DestId(node);
    InsertValues(id, id, 0, node->Level());
  }
}

void WriteNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback) {
  NestingWriter writer(h, man, feedback);
  writer.DeleteAll();
  for (int i = 0; i < h.TV.TopCount(); ++i) {
    const TreeNode* top = h.TV.Top(i);
    writer.WalkNesting(top);
    if (feedback.Log) feedback.Log("start walking from " + top->Text());
  }
  writer.AddSelfRows();
}

namespace {

// Runs write under the hierarchy's write lock and commits after its last
// row; a failure rolls everything back and is shown.
bool Rebuild(tBDEMan& man, int lockTimeoutSeconds, const std::function<void()>& write) {
  try {
    HierarchyWriteLock lock(man.GetDatabase(), lockTimeoutSeconds);
    write();
    lock.Commit();
    return true;
  } catch (const DbError& e) {
    const std::string why =
        IsLockConflict(e) ? OtherWorkstationSavingText() : SError + " : " + std::string(e.what());
    if (man.LastError.empty()) man.LastError = e.what();
    Dialogs().ShowMessage(why + " " + NestingKeptText());
    return false;
  }
}

}  // namespace

std::string NestingKeptText() {
  return Tr("Таблицата с вложеността на отделите не е построена наново; старата е запазена.");
}

bool BuildNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback,
                  int lockTimeoutSeconds) {
  man.LastError.clear();
  return Rebuild(man, lockTimeoutSeconds, [&] { WriteNesting(h, man, feedback); });
}

bool BuildStoredNesting(tBDEMan& man, Query& query, std::string_view sql, int lockTimeoutSeconds) {
  man.LastError.clear();
  // The tree is read under the lock, so that no save lands between the read
  // and the rows built from it.
  return Rebuild(man, lockTimeoutSeconds, [&] {
    Hierarchy h;
    LoadStoredTree(h, query, sql);
    WriteNesting(h, man, {});
  });
}

}  // namespace orgtree
