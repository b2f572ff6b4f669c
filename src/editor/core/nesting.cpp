#include "editor/core/nesting.h"

#include <string_view>
#include <vector>

#include "data/trace.h"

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

// A failed statement is recorded as the manager records its own, and the
// rebuild goes on with the next one.
void NestingWriter::Run(Query& q, const std::function<std::string()>& text) {
  if (Trace().Enabled) TraceNamed("ExecSql : wq", text());
  try {
    q.ExecSQL();
  } catch (const std::exception& e) {
    man_.LogError("ExecSql", std::string(e.what()) + " : " + text());
    if (man_.RaiseErrors) throw;
  }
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

void BuildNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback) {
  man.ExecSql("wq", "delete from HNestednodes");
  NestingWriter writer(h, man, feedback);
  for (int i = 0; i < h.TV.TopCount(); ++i) {
    const TreeNode* top = h.TV.Top(i);
    writer.WalkNesting(top);
    if (feedback.Log) feedback.Log("start walking from " + top->Text());
  }
  writer.AddSelfRows();
}

bool BuildStoredNesting(tBDEMan& man, Query& query, std::string_view sql) {
  Hierarchy h;
  LoadStoredTree(h, query, sql);
  man.LastError.clear();
  BuildNesting(h, man);
  return man.LastError.empty();
}

}  // namespace orgtree
