#pragma once
// orgtree-admin's pictures of the stored tree: the chart of a branch.
#include "admin_options.h"

namespace orgtree::admin {

// Writes the chart of the branch o.Branch (the whole tree without one) to
// o.File, SVG on standard output for "-". Returns the exit status.
int Chart(const Options& o);

}  // namespace orgtree::admin
