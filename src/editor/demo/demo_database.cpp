/*
 * Fills the rows first, because the nesting is built from them; a build that returns false becomes
 * a DbError.
 */
#include "editor/demo/demo_database.h"

#include "data/db_error.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting.h"

namespace orgtree {

void FillDemoWithNesting(Database& db, const DemoOptions& options) {
  FillDemo(db, options);
  Query q(db);
  tBDEMan man(db);
  if (!BuildStoredNesting(man, q)) throw DbError(man.LastError);
}

}  // namespace orgtree
