#pragma once
// orgtree-admin's pictures of the stored tree: the chart and the staff list
// of a branch.
#include "admin_options.h"

namespace orgtree::admin {

// Writes the chart of the branch o.Branch (the whole tree without one) to
// o.File, SVG on standard output for "-". Returns the exit status.
int Chart(const Options& o);
// Writes the staff list of the branch to o.File as PDF, through the program
// orgtree-staff-pdf beside this one. Returns the exit status.
int StaffListCommand(const Options& o);

}  // namespace orgtree::admin
