#include "common/fresh_database.h"

#include <stdlib.h>

#include <stdexcept>

#include "schema/schema.h"

namespace orgtree::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orgtree-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

FreshDatabase::FreshDatabase() : path_(dir_.File("test.fdb")) { CreateOrgDatabase(path_); }

void FreshDatabase::Connect(Database& db) const {
  db.Params().Set("USER NAME", "SYSDBA");
  db.Params().Set("SERVER NAME", path_);
  db.Params().Set("LANGDRIVER", "ancyrr");
  db.Connect();
}

}  // namespace orgtree::testing
