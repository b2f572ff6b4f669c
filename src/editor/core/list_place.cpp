/*
 * Finds rows again by key, or by row number when the key is gone. Reopening may search the whole
 * list through Locate, while LocateFetched looks only at cached rows, and ListedUserName asks the
 * database about one user without touching the list.
 */
#include "editor/core/list_place.h"

#include <algorithm>
#include <optional>

#include "editor/core/list_sql.h"

namespace orgtree {

void ReopenKeepingPlace(Query& query, std::string_view keyField) {
  std::optional<Value> key;
  int recNo = 0;
  // A closed or empty query leaves key unset, and the function then only reopens it.
  if (query.Active() && !query.IsEmpty()) {
    key = query.FieldByName(keyField).AsValue();
    recNo = query.RecNo();
  }
  query.Close();
  query.Open();
  if (!key || query.IsEmpty() || query.Locate(keyField, *key)) return;
  // If row 5 of 5 left, min(5, 4) makes row 4 current.
  query.SetRecNo(std::min(recNo, query.RecordCount()));
}

bool LocateFetched(Query& query, std::string_view keyField, const Value& key) {
  const int field = query.FindField(keyField);
  if (!query.Active() || field < 0) return false;
  for (int recNo = 1; recNo <= query.RecordCount(); ++recNo) {
    const Value& cell = query.CellAt(recNo, field);
    // Two integers compare as numbers, other pairs as text, so integer 7 matches "7". A null on
    // either side matches nothing.
    const bool same = cell.IsInteger() && key.IsInteger()
                          ? cell.AsInt64() == key.AsInt64()
                          : !cell.IsNull() && !key.IsNull() && cell.AsString() == key.AsString();
    if (same) {
      query.SetRecNo(recNo);
      return true;
    }
  }
  return false;
}

std::optional<Value> ListedUserName(Database& db, int resId) {
  Query q(db);
  q.SetSQL(ListedUserNameSql());
  q.ParamByName("res_id").SetInteger(resId);
  q.Open();
  // No row gives nullopt; a listed user without a name gives a Value that is null. Callers must
  // tell the two apart.
  if (q.IsEmpty()) return std::nullopt;
  return q.Fields(0).AsValue();
}

}  // namespace orgtree
