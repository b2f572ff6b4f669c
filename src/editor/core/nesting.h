#pragma once
// The department nesting table HNESTEDNODES, rebuilt whole from the tree in
// the window: for every department the departments that contain it through
// an unbroken chain of department nodes, with the distance and the level of
// the containing department, plus one row of each department with itself.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"

namespace orgtree {

// What a rebuild tells the window: the lines of the log memo (Windows-1251),
// and a chance to process pending events after each logged pair. Either may
// be empty.
struct NestingFeedback {
  std::function<void(const std::string&)> Log;
  std::function<void()> ProcessEvents;
};

// Deletes every row of HNESTEDNODES, walks down from each top-level node and
// adds the self rows last, in one transaction that holds the table against
// other writers (waiting for one at most lockTimeoutSeconds) and commits
// after the last row. False when it could not: everything is rolled back,
// the old table stays whole, man.LastError says why and a message is shown.
bool BuildNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback = {},
                  int lockTimeoutSeconds = kHierarchyLockTimeoutSeconds);
// The same from the tree stored in IGROUP, read with sql inside the
// rebuild's transaction.
bool BuildStoredNesting(tBDEMan& man, Query& query, std::string_view sql = kLoadTreeSql,
                        int lockTimeoutSeconds = kHierarchyLockTimeoutSeconds);
// The rows of a rebuild, in the open transaction of man's connection; raises
// DbError at the first statement the database refuses.
void WriteNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback);
// What a failed rebuild means (Windows-1251, translated).
std::string NestingKeptText();

// The steps of one rebuild. The pair and self-row inserts are prepared once
// on the manager's connection and run with parameters for every pair.
class NestingWriter {
 public:
  NestingWriter(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback);
  ~NestingWriter();
  NestingWriter(const NestingWriter&) = delete;
  NestingWriter& operator=(const NestingWriter&) = delete;

  // Links every department below node that hangs from it through department
  // nodes only; nothing below a node of another kind is visited.
  void WalkNesting(const TreeNode* node);
  // Gives child the containing departments of parent, one step further, and
  // parent itself at distance 1.
  void AddNestedPair(const TreeNode* parent, const TreeNode* child);
  // One row of every department node with itself, in pre-order.
  void AddSelfRows();
  void DeleteAll();

 private:
  void InsertValues(int parentId, int nodeId, int distance, int level);
  void Run(Query& q, const std::function<std::string()>& text);
  int DestId(const TreeNode* node) const;

  const Hierarchy& h_;
  tBDEMan& man_;
  const NestingFeedback& feedback_;
  std::unique_ptr<Query> copyAncestors_;
  std::unique_ptr<Query> insertValues_;
};

bool IsDepartmentNode(const TreeNode* node);

// The two inserts of a rebuild with parameters in place of the numbers: the
// copy of the parent's ancestors (:ChildId, :ParentId) and the direct or self
// row (:ParentId, :NodeId, :Distance, :Level).
std::string NestingCopyAncestorsSql();
std::string NestingValuesSql();

}  // namespace orgtree
