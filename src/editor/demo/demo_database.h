#pragma once
// The demo organisation as the editor would leave it: the generated rows and
// the department nesting table built from the stored tree, so that a fresh
// demo database passes the hierarchy check.
#include "data/database.h"
#include "schema/schema.h"

namespace orgtree {

// Fills db (a fresh schema database) and builds its nesting table; raises
// DbError when a statement fails.
void FillDemoWithNesting(Database& db, const DemoOptions& options);

}  // namespace orgtree
