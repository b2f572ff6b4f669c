#pragma once
// The base of the orgtree-admin tests: a fresh database per test, opened
// only for the moment a step needs it, since the embedded engine lets one
// process at a time hold the file and the program runs in between.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "data/database.h"
#include "data/query.h"
#include "support/text.h"

namespace orgtree::testing {

class AdminProgramTest : public ::testing::Test {
 protected:
  void OnDb(const std::function<void(Database&)>& fn) const {
    Database db;
    fresh_.Connect(db);
    fn(db);
  }
  // The first column of sql's rows, in UTF-8.
  std::vector<std::string> Column(const std::string& sql) const {
    std::vector<std::string> out;
    OnDb([&](Database& db) {
      Query q(db);
      q.SetSQL(sql);
      q.Open();
      for (; !q.Eof(); q.Next()) out.push_back(Win1251ToUtf8(q.Fields(0).AsString()));
    });
    return out;
  }
  int Count(const std::string& table) const {
    int n = 0;
    OnDb([&](Database& db) {
      Query q(db);
      q.SetSQL("select count(*) from " + table);
      q.Open();
      n = q.Fields(0).AsInteger();
    });
    return n;
  }

  FreshDatabase fresh_;
};

}  // namespace orgtree::testing
