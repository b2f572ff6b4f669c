/*
 * Writes one log record under the fixed act number, its text converted to Windows-1251.
 */
#include "editor/core/hierarchy_audit.h"

#include "data/workstation.h"
#include "support/text.h"

namespace orgtree {

void LogHierarchyChange(TDM& dm, int resId) {
  AddLog(dm, 0, resId, kHierarchyChangeAct, "", Utf8ToWin1251("Промяна на йерархия "));
}

}  // namespace orgtree
