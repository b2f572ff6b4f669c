/*
 * Checks each user's name against captions gathered once from the tree; both lists keep the
 * query's order.
 */
#include "editor/core/missing_users.h"

#include "data/query.h"
#include "editor/core/command_indexes.h"

namespace orgtree {

MissingUsers FindMissingUsers(Database& db, const Tree& tree,
                              const MissingUsersProgress& progress) {
  Query q(db);
  q.SetSQL("select res_id,res_txt,res_state from resolutors_nom order by res_txt");
  q.Open();
  if (progress.Start) progress.Start(q.RecordCount());
  const FoldedCaptions present(tree);
  MissingUsers out;
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string name = q.Fields(1).AsString();
    if (!present.Contains(name)) {
      // A reference, so that push_back fills the list inside out, not a copy.
      auto& list = q.Fields(2).AsString() == "T" ? out.Active : out.Inactive;
      list.push_back({q.Fields(0).AsInteger(), name});
    }
    // Outside the if: users found in the tree count towards Start's total too.
    if (progress.Step) progress.Step();
  }
  return out;
}

}  // namespace orgtree
