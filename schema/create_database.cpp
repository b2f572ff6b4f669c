#include "schema/schema.h"
#include "schema_text.h"
#include "support/text.h"

namespace orgtree {

// Forced writes stay off: these databases are made for tests, demos and
// benchmarks, where a fresh file per fixture must be cheap.
void CreateOrgDatabase(const std::string& path) {
  Database::Create(path, "SYSDBA", "", false);
  Database db;
  db.Attach(path, "SYSDBA", "");
  RunScript(db, Utf8ToWin1251(kSchemaSql));
  db.Disconnect();
}

}  // namespace orgtree
