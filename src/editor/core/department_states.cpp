/*
 * Walks one query over destination_nom and gathers the ids in a set, so a repeated id counts once.
 */
#include "editor/core/department_states.h"

#include "data/query.h"

namespace orgtree {

std::unordered_set<int> InactiveDepartmentIds(Database& db) {
  Query q(db);
  q.SetSQL("select dest_id from destination_nom where dest_state = 'F'");
  q.Open();
  std::unordered_set<int> ids;
  for (q.First(); !q.Eof(); q.Next()) ids.insert(q.Fields(0).AsInteger());
  return ids;
}

}  // namespace orgtree
