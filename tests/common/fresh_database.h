#pragma once
#include <filesystem>
#include <string>

#include "common/temp_dir.h"
#include "data/database.h"

namespace orgtree::testing {

// A fresh schema database in a temporary folder, made per fixture with the
// embedded engine, and a connection to it.
class FreshDatabase {
 public:
  FreshDatabase();
  const std::string& PathName() const { return path_; }
  // Opens db on this database (dialect 1, WIN1251) with the embedded engine.
  void Connect(Database& db) const;

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace orgtree::testing
