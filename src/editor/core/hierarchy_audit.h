#pragma once
// The audit record of a change to the stored hierarchy: the one the window's
// exit writes, and the command-line tool after a restore.
#include "data/data_module.h"

namespace orgtree {

inline constexpr int kHierarchyChangeAct = 16;

// Writes "Промяна на йерархия " through ADDLOG (act 16) with resId in the
// record's RES_ID; the window passes the page it was on. A failure is shown
// as AddLog shows it.
void LogHierarchyChange(TDM& dm, int resId = 0);

}  // namespace orgtree
