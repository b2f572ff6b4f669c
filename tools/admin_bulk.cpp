#include "admin_bulk.h"

#include <string>

#include "admin_session.h"
#include "terminal_lists.h"
#include "editor/core/bulk_build.h"
#include "editor/core/hierarchy_audit.h"
#include "editor/core/missing_users.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "terminal.h"

namespace orgtree::admin {
namespace {


void Print(const std::vector<MissingUser>& users) {
  for (const MissingUser& u : users) Report(std::to_string(u.ResId) + "\t" + ForTerminal(u.Name));
}

bool Confirmed() {
  if (!StdinIsTerminal()) {
    Complain(TrUtf8("няма терминал, на който да се попита; потвърдете с --yes"));
    return false;
  }
  if (ConfirmBulkCommand(kAutoAddQuestion)) return true;
  Complain(TrUtf8("Отказано; нищо не е променено."));
  return false;
}

}  // namespace

int Missing(const Options& o) {
  Session s(o);
  Hierarchy h;
  LoadStoredTree(h, s.WorkQuery());
  const MissingUsers missing = FindMissingUsers(s.Db(), h.TV);
  Print(missing.Active);
  Print(missing.Inactive);
  return 0;
}

int AutoAdd(const Options& o) {
  Session s(o);
  if (!o.Yes && !Confirmed()) return 1;
  Hierarchy h;
  LoadStoredTree(h, s.WorkQuery());
  TerminalLists lists(s.Db());
  const BulkOutcome out = BulkBuild({h, lists, s.Dm()}).AddMissingActiveUsers();
  Report(TrUtf8("Добавени потребители:") + " " + std::to_string(out.Added));
  if (out.Added == 0) return out.LeftOut.empty() ? 0 : 1;
  s.RegisterWorkstation();
  // Any other result stored nothing and said why.
  if (SaveTree(h.TV, h.Pool, s.WorkQuery(), s.Db()) != SaveResult::Written) return 1;
  LogHierarchyChange(s.Dm());
  if (!BuildStoredNesting(s.Man(), s.WorkQuery())) return 1;
  return out.LeftOut.empty() ? 0 : 1;
}

}  // namespace orgtree::admin
