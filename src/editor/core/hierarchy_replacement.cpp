/*
 * Ties the nesting table and the audit record to a change of IGROUP. One route hooks them into
 * SaveTree's transaction; the other rebuilds them under the lock when no tree is stored, taking
 * the rows from the tree or from IGROUP.
 */
#include "editor/core/hierarchy_replacement.h"

#include "data/db_man.h"
#include "editor/core/hierarchy_audit.h"
#include "editor/core/stored_nesting.h"

namespace orgtree {

std::size_t WriteNestingAndRecord(const Hierarchy& h, TDM& dm, const ReplacementRecord& record) {
  const std::size_t rows = WriteNesting(h, *dm.DBMan, record.Nesting);
  WriteHierarchyChangeRecord(dm, record.AuditResId);
  return rows;
}

std::size_t WriteStoredNestingAndRecord(TDM& dm, const ReplacementRecord& record) {
  // The rows straight from the stored columns: no tree is built for them.
  const std::vector<NestingRow> rows = StoredNestingRows(dm.WQ);
  WriteNestingRows(rows, *dm.DBMan);
  WriteHierarchyChangeRecord(dm, record.AuditResId);
  return rows.size();
}

SaveResult SaveHierarchy(Hierarchy& h, TDM& dm, SaveOptions options,
                         const ReplacementRecord& record) {
  // Overwrites any AlongWithRows the caller set. The lambda holds h, dm and record by reference,
  // which is enough because SaveTree runs before they go out of scope.
  options.AlongWithRows = [&] { WriteNestingAndRecord(h, dm, record); };
  return SaveTree(h.TV, h.Pool, dm.WQ, dm.db_data, options);
}

bool RebuildNestingAndRecord(const Hierarchy& h, TDM& dm, const ReplacementRecord& record,
                             int lockTimeoutSeconds) {
  dm.DBMan->LastError.clear();
  return RebuildUnderLock(*dm.DBMan, lockTimeoutSeconds, [&] {
    // Compared inside the lock, so that no other writer can change IGROUP between this check and
    // the nesting rows written from h.
    if (!h.FModified && StoredAsLoaded(h.Pool, dm.WQ, dm.db_data)) {
      WriteNestingAndRecord(h, dm, record);
    } else {
      WriteStoredNestingAndRecord(dm, record);
    }
  });
}

}  // namespace orgtree
