/*
 * Holds the session's data module and runs statements on queries, reporting a failed open or
 * execution as false.
 */
#include "data/data_module.h"

#include "data/db_man.h"

namespace orgtree {

std::unique_ptr<TDM> DM;
int CurrentUserId = 0;

// The class declares db_data before both queries, so it is constructed before them and destroyed
// after them.
TDM::TDM() : WQ(db_data, "WQ"), WQ2(db_data, "WQ2") {}

// The manager goes first: its queries hold statements of the connection.
TDM::~TDM() {
  DBMan.reset();
  WQ.Close();
  WQ2.Close();
}

bool RunStatement(Query& query, const std::string& sql, bool execute,
                  std::optional<DbError>* error) {
  if (error) error->reset();
  query.Close();
  query.SetSQL(sql);
  try {
    if (execute) {
      query.ExecSQL();
    } else {
      query.Open();
    }
    return true;
  } catch (const DbError& e) {
    query.Close();
    if (error) error->emplace(e);
    return false;
  } catch (const std::exception& e) {
    query.Close();
    // Other exceptions are rewrapped from their text alone, so the caller still receives a
    // DbError.
    if (error) error->emplace(e.what());
    return false;
  }
}

}  // namespace orgtree
