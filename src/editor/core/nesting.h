#pragma once
// The department nesting table HNESTEDNODES, rebuilt whole from the tree in
// the window: for every department the departments that contain it through
// an unbroken chain of department nodes, with the distance and the level of
// the containing department, plus one row of each department with itself.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting_rows.h"
#include "editor/core/save_guard.h"
#include "editor/core/stored_nesting.h"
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
// The same from the tree stored in IGROUP, its rows read with query (see
// StoredNestingRows) inside the rebuild's transaction; a read error fails
// the rebuild as a refused row does. The rows written, none when it failed.
std::optional<std::size_t> BuildStoredNesting(
    tBDEMan& man, Query& query, int lockTimeoutSeconds = kHierarchyLockTimeoutSeconds);
// Replaces the rows of HNESTEDNODES by rows, as WriteNesting does.
void WriteNestingRows(const std::vector<NestingRow>& rows, tBDEMan& man);
// The rows of a rebuild, in the open transaction of man's connection,
// written a block at a time (see batch_insert.h) as the walk goes, with the
// log lines and the chances to process events in the walk's order; returns
// the rows written. Raises DbError at the first row the database refuses,
// which man.LogError records with the row's statement.
std::size_t WriteNesting(const Hierarchy& h, tBDEMan& man, const NestingFeedback& feedback);
// Runs write in one transaction that holds the hierarchy's write lock and
// commits after it; false when it could not: everything is rolled back,
// man.LastError says why and a message is shown.
bool RebuildUnderLock(tBDEMan& man, int lockTimeoutSeconds, const std::function<void()>& write);
// What a failed rebuild means (Windows-1251, translated).
std::string NestingKeptText();

// The statements of a rebuild one pair at a time, with parameters in place
// of the numbers: the copy of the parent's ancestors (:ChildId, :ParentId)
// and the direct or self row (:ParentId, :NodeId, :Distance, :Level). The
// rebuild writes the same rows a block at a time; these serve as the
// reference that it is measured and checked against.
std::string NestingCopyAncestorsSql();
std::string NestingValuesSql();

}  // namespace orgtree
