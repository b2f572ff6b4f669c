#pragma once
// One replacement of the stored hierarchy, one transaction: whatever
// replaces IGROUP (the window's exit, a file read, auto-add, an import)
// writes HNESTEDNODES and its audit record with it under the writers' lock,
// so that a kill or a lost server at any moment leaves all three old or all
// three new. Collecting the replaced rows comes after the commit.
#include <cstddef>

#include "data/data_module.h"
#include "editor/core/nesting.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"

namespace orgtree {

// What is written beside IGROUP.
struct ReplacementRecord {
  NestingFeedback Nesting;  // the rebuild's log lines and event chances
  int AuditResId = 0;       // the audit record's RES_ID (the window's page)
};

// In the open transaction of dm's connection: HNESTEDNODES from h's tree,
// then the audit record. Returns the nesting rows; raises DbError.
std::size_t WriteNestingAndRecord(const Hierarchy& h, TDM& dm, const ReplacementRecord& record);
// The same from the rows IGROUP holds in that transaction (no log lines).
std::size_t WriteStoredNestingAndRecord(TDM& dm, const ReplacementRecord& record);

// SaveTree of h with the nesting table and the audit record in its
// transaction; SaveTree's results and messages.
SaveResult SaveHierarchy(Hierarchy& h, TDM& dm, SaveOptions options,
                         const ReplacementRecord& record = {});

// What an exit that stores no tree writes: the nesting table rebuilt and the
// audit record, one transaction under the writers' lock; from h when it is
// unchanged and IGROUP still holds what it was loaded from, else from IGROUP,
// so that the table always agrees with IGROUP. False after a message, with
// the old table kept and no record written.
bool RebuildNestingAndRecord(const Hierarchy& h, TDM& dm, const ReplacementRecord& record,
                             int lockTimeoutSeconds = kHierarchyLockTimeoutSeconds);

}  // namespace orgtree
