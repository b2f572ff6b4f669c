#pragma once
#include <memory>
#include <optional>
#include <string>

#include "data/database.h"
#include "data/db_error.h"
#include "data/query.h"

namespace orgtree {

class tBDEMan;

// The session's container of database objects: the connection, the two work
// queries, the database manager and the workstation description id.
class TDM {
 public:
  TDM();
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  Database db_data;
  Query WQ;
  Query WQ2;
  std::unique_ptr<tBDEMan> DBMan;  // created after connecting
  int WorkstationId = 0;
};

// The single data module of the session; none outside a session.
extern std::unique_ptr<TDM> DM;
// The user number written by the audit log and the chief command; nothing
// assigns it, so it stays 0.
extern int CurrentUserId;

// Runs a complete statement on query: executes it (execute) or opens its
// result set. Returns false, with the query closed, when the statement fails;
// the error goes to *error when given (so a caller can tell the user why),
// else it is dropped. On success *error is left empty.
bool RunStatement(Query& query, const std::string& sql, bool execute,
                  std::optional<DbError>* error = nullptr);

}  // namespace orgtree
