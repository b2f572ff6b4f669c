#pragma once
// The database connection of one run of orgtree-admin.
#include <string>

#include "admin_options.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "support/error.h"

namespace orgtree::admin {

// A failure told to the user as it stands (UTF-8); the run ends with status 1.
class Failure : public Error {
 public:
  using Error::Error;
};

// The data module the core works on, connected as the module connects: the
// same parameters, the password (options' file, the environment or the
// terminal) needed only by a server, which is refused without one. Unlike the
// module, it registers the workstation only for a command that writes an
// audit record, so that reading commands leave the database as it was.
class Session {
 public:
  explicit Session(const Options& o);  // raises Failure
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  TDM& Dm() { return dm_; }
  Database& Db() { return dm_.db_data; }
  Query& WorkQuery() { return dm_.WQ; }
  tBDEMan& Man() { return *dm_.DBMan; }

  // The module's after-connect step: the first COMPDESCR row and this
  // machine's registration, whose id the audit records carry.
  void RegisterWorkstation();

 private:
  TDM dm_;
};

}  // namespace orgtree::admin
