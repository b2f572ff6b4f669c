/*
 * Writes one fixed audit entry through WriteLog, its Bulgarian text converted to Windows-1251
 * first.
 */
#include "editor/core/hierarchy_audit.h"

#include "data/workstation.h"
#include "support/text.h"

namespace orgtree {

void WriteHierarchyChangeRecord(TDM& dm, int resId) {
  WriteLog(dm, 0, resId, kHierarchyChangeAct, "", Utf8ToWin1251("Промяна на йерархия "));
}

}  // namespace orgtree
