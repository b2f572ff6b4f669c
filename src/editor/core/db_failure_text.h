#pragma once
// What the window tells the user when the database fails an operation: what
// failed, what that means for the work in the window, then Firebird's own
// text. The connection's loss is told apart by Firebird's codes, never by
// the text, which depends on the server's language and version.
#include <string>

#include "data/db_error.h"
#include "data/query.h"

namespace orgtree {

// True when e says the connection to the database is gone: the server
// stopped or shut the database down, or the network between them failed.
bool IsConnectionLost(const DbError& e);

// whatFailed (a Bulgarian sentence, Windows-1251) followed by what the
// failure means — for a lost connection, that nothing more can be written
// and the changes stay in the window; otherwise refused, which the caller
// explains in whatFailed — then SError + " : " + Firebird's text.
std::string DbFailureMessage(const std::string& whatFailed, const DbError& e);

// RunStatement that tells the user: a failure is shown through Dialogs()
// as DbFailureMessage(whatFailed, error) and gives false.
bool RunOrTell(Query& query, const std::string& sql, bool execute, const std::string& whatFailed);

}  // namespace orgtree
