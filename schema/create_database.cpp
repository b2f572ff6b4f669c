#include <sys/stat.h>

#include "schema/schema.h"
#include "schema_text.h"
#include "support/text.h"

namespace orgtree {

void CreateOrgDatabase(const std::string& path, bool forcedWrites) {
  Database::Create(path, "SYSDBA", "", forcedWrites);
  // The file holds the organisation's people: its owner's alone, before
  // anything is written into it (a server started by another user needs it
  // given over, as the README says).
  chmod(path.c_str(), S_IRUSR | S_IWUSR);
  Database db;
  db.Attach(path, "SYSDBA", "");
  RunScript(db, Utf8ToWin1251(kSchemaSql));
  db.Disconnect();
}

}  // namespace orgtree
