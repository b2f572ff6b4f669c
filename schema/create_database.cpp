#include "schema/schema.h"
#include "schema_text.h"
#include "support/text.h"

namespace orgtree {

void CreateOrgDatabase(const std::string& path, bool forcedWrites) {
  Database::Create(path, "SYSDBA", "", forcedWrites);
  Database db;
  db.Attach(path, "SYSDBA", "");
  RunScript(db, Utf8ToWin1251(kSchemaSql));
  db.Disconnect();
}

}  // namespace orgtree
