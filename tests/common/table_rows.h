#pragma once
// Rows for test databases, written through the access layer.
#include <string>

#include "data/database.h"
#include "data/query.h"

namespace orgtree::testing {

inline void ExecSql(Database& db, const std::string& sql) {
  Query q(db);
  q.SetSQL(sql);
  q.ExecSQL();
}

inline void InsertDepartment(Database& db, int id, const std::string& name,
                             const char* state = "T") {
  Query q(db);
  q.SetSQL("insert into destination_nom (dest_id, dest_txt, dest_state) values (:id, :t, :s)");
  q.ParamByName("id").SetInteger(id);
  q.ParamByName("t").SetString(name);
  q.ParamByName("s").SetString(state);
  q.ExecSQL();
}

struct UserRow {
  int Id = 0;
  std::string Name;
  int Group = 0;
  const char* State = "T";
  bool Chief = false;
};

inline void InsertUser(Database& db, const UserRow& row) {
  Query q(db);
  q.SetSQL(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_state, res_chef) "
      "values (:id, :t, :g, :s, :c)");
  q.ParamByName("id").SetInteger(row.Id);
  q.ParamByName("t").SetString(row.Name);
  q.ParamByName("g").SetInteger(row.Group);
  q.ParamByName("s").SetString(row.State);
  q.ParamByName("c").SetString(row.Chief ? "T" : "F");
  q.ExecSQL();
}

}  // namespace orgtree::testing
