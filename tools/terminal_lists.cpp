#include "terminal_lists.h"

#include <string>
#include <vector>

#include "editor/core/list_place.h"
#include "editor/core/list_sql.h"
#include "terminal.h"

namespace orgtree::admin {

TerminalLists::TerminalLists(Database& db) : dest_(db, "Dest_TBL"), users_(db, "qrRes") {
  // As the window's: a command that only locates a few rows fetches no more.
  dest_.SetFetchMode(FetchMode::AsNeeded);
  users_.SetFetchMode(FetchMode::AsNeeded);
  dest_.SetSQL(kDestTableSql);
  std::vector<std::string> lines = UsersSqlTemplate();
  lines[kUsersFilterLine] = kUsersFilterAll;
  std::string sql;
  for (const std::string& line : lines) sql += line + "\n";
  users_.SetSQL(sql);
}

void TerminalLists::ReopenUsers() { ReopenKeepingPlace(users_, "RES_ID"); }

void TerminalLists::ReopenDestTable(int destId) {
  dest_.Close();
  dest_.Open();
  dest_.Locate("DEST_ID", destId);
}

bool TerminalLists::LocateDest(int destId) { return dest_.Locate("DEST_ID", destId); }

void TerminalLists::Log(const std::string& line) { Complain(ForTerminal(line)); }

}  // namespace orgtree::admin
