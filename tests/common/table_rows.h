#pragma once
// Rows for test databases, written through the access layer.
#include <ostream>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/query.h"
#include "hierarchy/hierarchy_file.h"
#include "support/text.h"

namespace orgtree::testing {

inline void ExecSql(Database& db, const std::string& sql) {
  Query q(db);
  q.SetSQL(sql);
  q.ExecSQL();
}

// The first column of the first row of sql, as the table holds it ("" for
// no row or a null).
inline std::string ScalarText(Database& db, const std::string& sql) {
  Query q(db);
  q.SetSQL(sql);
  q.Open();
  return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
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

// State is a bare pointer that the row does not own, so the string behind it must live until the
// insert; a literal does.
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

// One IGROUP row, its columns as a hierarchy-file record holds them.
inline void InsertIgroupRow(Database& db, const IgtRecord& r) {
  Query q(db);
  q.SetSQL(
      "insert into igroup (ig_id, ig_key, ig_resid, ig_destid, ig_type, ig_coment, ig_depth) "
      "values (:id, :key, :res, :dest, :type, :txt, :depth)");
  q.ParamByName("id").SetInteger(r.Id);
  q.ParamByName("key").SetString(r.Key);
  q.ParamByName("res").SetInteger(r.ResId);
  q.ParamByName("dest").SetInteger(r.DestId);
  q.ParamByName("type").SetString(r.Type);
  q.ParamByName("txt").SetString(r.Comment);
  q.ParamByName("depth").SetInteger(r.Depth);
  q.ExecSQL();
}

// Every row of IGROUP, every column, ordered by orderBy; "rdb$db_key" gives
// the storage order, which shows the order the rows went in.
inline std::vector<IgtRecord> IgroupRows(Database& db, const std::string& orderBy = "ig_id") {
  Query q(db);
  // orderBy is joined to the statement as SQL text, so a list such as "ig_depth, ig_id" works too.
  q.SetSQL(
      "select ig_id, ig_key, ig_resid, ig_destid, ig_type, ig_coment, ig_depth from igroup "
      "order by " +
      orderBy);
  q.Open();
  std::vector<IgtRecord> rows;
  for (; !q.Eof(); q.Next()) {
    // Fields are matched by position: the select list, these indexes and the member order of
    // IgtRecord must change together.
    rows.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsInteger(),
                    q.Fields(3).AsInteger(), q.Fields(4).AsString(), q.Fields(5).AsString(),
                    q.Fields(6).AsInteger()});
  }
  return rows;
}

}  // namespace orgtree::testing

namespace orgtree {

// gtest finds PrintTo by argument-dependent lookup, hence the namespace orgtree instead of
// orgtree::testing.
inline void PrintTo(const IgtRecord& r, std::ostream* os) {
  *os << "{" << r.Id << " '" << Win1251ToUtf8(r.Key) << "' " << r.ResId << " " << r.DestId << " '"
      << r.Type << "' '" << Win1251ToUtf8(r.Comment) << "' " << r.Depth << "}";
}

}  // namespace orgtree
