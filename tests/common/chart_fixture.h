#pragma once
// A small organisation for the chart's tests: a long caption, a chief, a
// department below the default depth, a virtual group, an inactive
// department with an inactive user, and a caption with markup characters.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/department_states.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/text.h"

namespace orgtree::testing {

inline const std::string kChartLongCaption = "Дирекция Финанси и счетоводство на предприятието";

inline void StoreChartFixture(Database& db) {
  const auto w = [](const char* utf8) { return Utf8ToWin1251(utf8); };
  InsertDepartment(db, 1, w("Организация"));
  InsertDepartment(db, 2, Utf8ToWin1251(kChartLongCaption));
  InsertDepartment(db, 3, w("Отдел Бюджет"));
  InsertDepartment(db, 4, w("R&D <Анализи>"));
  InsertDepartment(db, 5, w("Група Прогнози"));
  InsertDepartment(db, 6, w("Стар отдел"), "F");
  InsertUser(db, {10, w("Иван Петров"), 2, "T", true});
  InsertUser(db, {11, w("Анна Иванова"), 2});
  InsertUser(db, {12, w("Борис Колев"), 3});
  InsertUser(db, {13, w("Вера Димова"), 5});
  InsertUser(db, {14, w("Георги Стоев"), 3});
  InsertUser(db, {15, w("Димитър Старев"), 6, "F"});
  const std::vector<IgtRecord> rows = {
      {1, "###", 0, 1, "G", w("Организация"), 0},
      {2, "####", 0, 2, "G", Utf8ToWin1251(kChartLongCaption), 1},
      {3, "#####", 10, 0, "R", w("Иван Петров"), 2},
      {4, "####&", 11, 0, "R", w("Анна Иванова"), 2},
      {5, "####(", 0, 3, "G", w("Отдел Бюджет"), 2},
      {6, "####(#", 12, 0, "R", w("Борис Колев"), 3},
      {7, "####(&", 0, 4, "G", w("R&D <Анализи>"), 3},
      {8, "####(&#", 0, 5, "G", w("Група Прогнози"), 4},
      {9, "####(&##", 13, 0, "R", w("Вера Димова"), 5},
      {10, "###&", 0, 0, "V", w("Комисия по качеството"), 1},
      {11, "###&#", 14, 0, "R", w("Георги Стоев"), 2},
      {12, "###(", 0, 6, "G", w("Стар отдел"), 1},
      {13, "###(#", 15, 0, "X", w("Димитър Старев"), 2},
  };
  for (const IgtRecord& r : rows) InsertIgroupRow(db, r);
}

// The fixture stored in a fresh database and loaded as the editor loads it,
// with the inactive departments read: what the chart and the staff list are
// built from.
class StoredChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_.Connect(db_);
    StoreChartFixture(db_);
    Query q(db_);
    LoadStoredTree(h_, q);
    inactive_ = InactiveDepartmentIds(db_);
  }
  bool Inactive(int id) const { return inactive_.count(id) > 0; }

  FreshDatabase fresh_;
  Database db_;
  Hierarchy h_;
  std::unordered_set<int> inactive_;
};

}  // namespace orgtree::testing
