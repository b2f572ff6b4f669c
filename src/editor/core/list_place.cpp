#include "editor/core/list_place.h"

#include <algorithm>
#include <optional>

#include "editor/core/list_sql.h"

namespace orgtree {

void ReopenKeepingPlace(Query& query, std::string_view keyField) {
  std::optional<Value> key;
  int recNo = 0;
  if (query.Active() && !query.IsEmpty()) {
    key = query.FieldByName(keyField).AsValue();
    recNo = query.RecNo();
  }
  query.Close();
  query.Open();
  if (!key || query.IsEmpty() || query.Locate(keyField, *key)) return;
  query.SetRecNo(std::min(recNo, query.RecordCount()));
}

bool ListedByName(Database& db, int resId) {
  Query q(db);
  q.SetSQL(UserListedByNameSql());
  q.ParamByName("res_id").SetInteger(resId);
  q.Open();
  return !q.IsEmpty();
}

}  // namespace orgtree
