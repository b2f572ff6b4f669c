/*
 * Probes the connection with a trivial query and attaches again only if it is gone.
 */
#include "editor/core/reconnect.h"

#include "data/db_error.h"
#include "data/query.h"
#include "editor/core/db_failure_text.h"

namespace orgtree {

void ReattachIfLost(Database& db) {
  try {
    Query probe(db);
    probe.SetSQL("select 1 from rdb$database");
    probe.Open();
    return;
  } catch (const DbError& e) {
    // A live connection that fails otherwise is the caller's matter.
    if (db.Connected() && !IsConnectionLost(e)) throw;
  }
  db.Disconnect();
  db.Connect();
}

}  // namespace orgtree
