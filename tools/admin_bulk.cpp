#include "admin_bulk.h"

#include <string>

#include "admin_session.h"
#include "editor/core/bulk_build.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/missing_users.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "terminal.h"
#include "terminal_lists.h"

namespace orgtree::admin {
namespace {

// RES_ID, the name and the state, tab-separated, one user a line.
void Print(const std::vector<MissingUser>& users, const std::string& state) {
  for (const MissingUser& u : users)
    Report(std::to_string(u.ResId) + "\t" + ForTerminal(u.Name) + "\t" + state);
}

// The count of the left-out users and one line each, once, on standard error.
void PrintLeftOut(const BulkOutcome& out) {
  for (const std::string& line : LeftOutLines(out)) Complain(ForTerminal(line));
}

// Without a terminal the answer is no, so a scripted run needs --yes.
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
  TellEmptyRows(LoadStoredTree(h, s.WorkQuery()));
  const MissingUsers missing = FindMissingUsers(s.Db(), h.TV);
  Print(missing.Active, TrUtf8("активен"));
  Print(missing.Inactive, TrUtf8("неактивен"));
  return 0;
}

int AutoAdd(const Options& o) {
  Session s(o);
  if (!o.Yes && !Confirmed()) return 1;
  Hierarchy h;
  TellEmptyRows(LoadStoredTree(h, s.WorkQuery()));
  TerminalFeedback feedback;
  EditorLists lists(s.Db(), feedback, UsersShown::ByName);
  const BulkOutcome out = BulkBuild({h, lists, s.Dm()}).AddMissingActiveUsers();
  if (out.Failed) return 1;  // said why; nothing changed
  PrintLeftOut(out);
  Report(TrUtf8("Добавени потребители:") + " " + std::to_string(out.Added));
  if (out.Added == 0) return out.LeftOut.empty() ? 0 : 1;
  s.RegisterWorkstation();
  // Any other result stored nothing and said why.
  if (SaveHierarchy(h, s.Dm(), {}) != SaveResult::Written) return 1;
  return out.LeftOut.empty() ? 0 : 1;
}

}  // namespace orgtree::admin
