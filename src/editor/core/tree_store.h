#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/query.h"
#include "editor/core/save_guard.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/hierarchy_file.h"
#include "hierarchy/node_info.h"
#include "hierarchy/tree.h"

namespace orgtree {

// The statement whose result LoadTree reads: the rows of IGROUP in key
// order, with the chief flag and department of each row's user.
inline constexpr std::string_view kLoadTreeSql =
    "Select IG_Key,IG_Depth,IG_ResId,IG_DestID,Ig_Coment,IG_Type,  Res_Chef,Dest_TXT, Res_Group, "
    "IG_ID "
    "from IGRoup  Left Join Resolutors_Nom  on IG_ResId = Res_ID  Left Join Destination_nom on "
    "Dest_Id = Res_Group  Order by IG_Key ";

// IG_COMENT holds this many bytes; a longer caption is stored cut.
inline constexpr std::size_t kCommentCapacity = 150;

// The columns of a row of IGROUP as a save or a restore writes them, in the
// order of the row's values.
const std::vector<std::string>& IgroupColumns();

// What a load left out: rows of IGROUP whose every column but IG_ID is null
// hold nothing a node could be made of (made into a node, such a row was
// saved as a department with DEST_ID 0). They are not loaded, so the next
// save drops them. Their IG_IDs when the statement reads IG_ID, else zeros.
struct LoadReport {
  std::vector<int> EmptyRows;
};
// The message that names the rows left out (Windows-1251, translated); empty
// when there are none.
std::string EmptyRowsText(const LoadReport& report);
// Shows that message through Dialogs() when there is one.
void TellEmptyRows(const LoadReport& report);

// Builds the tree from query, opened (or to be opened) on kLoadTreeSql, and
// refills the pool from slot 0. An empty result leaves the tree empty and the
// pool untouched; an error while reading ends the load quietly with the nodes
// read so far. Rows without a key come last, beside the root. The pool is
// stamped with the rows read, those left out included.
LoadReport LoadTree(Tree& tree, Query& query, NodePool& pool);
// The stored hierarchy: opens query on sql (kLoadTreeSql or a statement with
// the same columns and more) and loads h's tree and pool from it, the rows
// streamed rather than cached; the query is left closed. Raises DbError when
// the statement cannot be opened; a later read error ends the load as in
// LoadTree.
LoadReport LoadStoredTree(Hierarchy& h, Query& query, std::string_view sql = kLoadTreeSql);
// The tree that a restore of records followed by a load would give: the
// records in key order, each below the node of its parent key, keyless ones
// beside the root. The users' department and chief flag, which a load takes
// from the user table, stay empty. The pool is refilled and has no stamp.
void LoadTreeFromRecords(Tree& tree, const std::vector<IgtRecord>& records, NodePool& pool);
// After LoadTree: keeps versions, read before the rows, when the load read
// as many rows, so that a save can tell an unchanged table cheaply.
void KeepVersionsOfWholeLoad(NodePool& pool, const StoredVersionsStamp& versions);

// Told how far SaveTree has got, so that a window can move a progress bar and
// handle pending events. SetPosition comes at most every few dozen
// milliseconds, and once with max at the end; it must not change the tree.
class SaveProgress {
 public:
  virtual ~SaveProgress() = default;
  virtual void Start(int max) = 0;
  virtual void SetPosition(int position) = 0;
  // Before the save waits for another workstation's save to end.
  virtual void WaitingForWriters() {}
};

// What a SaveTree call did; only Written changed IGROUP. Every other result
// leaves the table and the tree as they were.
enum class SaveResult {
  Written,
  NothingToSave,    // at most one node
  StrayNode,        // a node beside the root: refused with a message naming it
  BeyondKeyLimits,  // refused with a message naming the node
  KeptEditing,      // the rows changed elsewhere since the load and the user kept them
  Busy,             // another workstation held the table longer than the lock timeout
  Failed,           // a database error, rolled back and shown
};

struct SaveOptions {
  SaveProgress* Progress = nullptr;
  int LockTimeoutSeconds = kHierarchyLockTimeoutSeconds;
  // Runs in the save's transaction after the rows are written and before the
  // commit (what must land with them: the nesting table, the audit record);
  // a DbError it raises rolls the whole save back.
  std::function<void()> AlongWithRows;
  // Runs, outside the save's transaction, before the question whether to
  // overwrite rows saved elsewhere since the load (the window offers the
  // difference there).
  std::function<void()> BeforeOverwriteQuestion;
};

// Rewrites IGROUP from the tree, keys recomputed from the root down, in one
// transaction of db that holds the table against other writers (waiting for
// one at most the lock timeout), with the statements run on query. When the
// pool has a stamp and the table no longer matches it (another workstation
// saved, a file was read), the user is asked whether to overwrite. A tree of
// at most one node writes nothing; so does a tree with a node beside the root
// or beyond the key scheme's limits (with a message naming the node). A
// database error rolls everything back, keeps the old rows and shows SError +
// " : " + the error's text. A written save stamps the pool with its rows.
SaveResult SaveTree(const Tree& tree, NodePool& pool, Query& query, Database& db,
                    const SaveOptions& options);
SaveResult SaveTree(const Tree& tree, NodePool& pool, Query& query, Database& db,
                    SaveProgress* progress = nullptr);

// The parts of SaveTree for a writer that holds the writers' lock in a
// transaction of its own (an import): the refusals SaveTree makes before it
// writes (none when the tree can be written; the keys are then assigned), the
// rows replaced in db's open transaction, and, after its commit, the pool
// stamped with them.
struct WrittenTreeRows {
  StoredRowsStamp Rows;
  StoredVersionsStamp Versions;
  std::shared_ptr<const StoredSlots> Slots;
};
std::optional<SaveResult> RefusedBeforeSave(const Tree& tree, NodePool& pool);
WrittenTreeRows WriteTreeRows(const Tree& tree, const NodePool& pool, Query& query, Database& db,
                              SaveProgress* progress = nullptr);
void KeepWrittenTreeRows(NodePool& pool, const WrittenTreeRows& written, Database& db);

// Whether IGROUP, read in db's open transaction, still holds the rows pool
// was loaded from (or last saved); false when the pool has no stamp. seen,
// when given, receives the stamp of the rows when they had to be compared.
bool StoredAsLoaded(const NodePool& pool, Query& query, Database& db,
                    StoredRowsStamp* seen = nullptr);

}  // namespace orgtree
