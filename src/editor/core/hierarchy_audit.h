#pragma once
// The audit record of a change to the stored hierarchy, written in the
// transaction of the change itself, so that no change lands unrecorded.
#include "data/data_module.h"

namespace orgtree {

inline constexpr int kHierarchyChangeAct = 16;

// Writes "Промяна на йерархия " through ADDLOG (act 16) with resId in the
// record's RES_ID, in the open transaction of dm's connection; the window
// passes the page it was on. Raises DbError, so that the change rolls back
// with its record.
void WriteHierarchyChangeRecord(TDM& dm, int resId = 0);

}  // namespace orgtree
