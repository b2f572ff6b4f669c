/*
 * Creates the schema database in the constructor; Connect points db's parameters at that file
 * before opening it with them.
 */
#include "common/fresh_database.h"

#include "schema/schema.h"

namespace orgtree::testing {

FreshDatabase::FreshDatabase() : path_(dir_.File("test.fdb")) { CreateOrgDatabase(path_); }

void FreshDatabase::Connect(Database& db) const {
  db.Params().Set("USER NAME", "SYSDBA");
  db.Params().Set("SERVER NAME", path_);
  db.Params().Set("LANGDRIVER", "ancyrr");
  db.Connect();
}

}  // namespace orgtree::testing
