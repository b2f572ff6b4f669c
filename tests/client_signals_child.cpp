// A process that holds an embedded connection with an unfinished write when
// the test signals it.
//   client_signals_child DATABASE default   sets SIGINT and SIGTERM to their defaults
//   client_signals_child DATABASE handler   installs its own SIGINT handler first
// It attaches, inserts COMPDESCR row 77 in an open transaction and prints
// "ready". With its own handler it waits for the signal, then prints
// "handled" and the result of a statement on the same connection:
// "statement=ROWS" or "statement.error=TEXT". Exit status 3: no signal came
// within a minute.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "data/database.h"
#include "data/query.h"

namespace {

volatile sig_atomic_t handled = 0;

void OnInterrupt(int) { handled = 1; }

void Install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int RowsOf77(orgtree::Database& db) {
  orgtree::Query q(db);
  q.SetSQL("select count(*) from compdescr where cd_id = 77");
  q.Open();
  return q.Fields(0).AsInteger();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool ownHandler = std::strcmp(argv[2], "handler") == 0;
  // The test's own dispositions may be inherited ignores.
  Install(SIGINT, ownHandler ? OnInterrupt : SIG_DFL);
  Install(SIGTERM, SIG_DFL);
  orgtree::Database db;
  db.Attach(argv[1], "SYSDBA", "");
  db.StartTransaction();
  orgtree::Query insert(db);
  insert.SetSQL("insert into compdescr (cd_id, cd_str) values (77, \"unfinished\")");
  insert.ExecSQL();
  Say("ready");
  for (int waited = 0; !handled && waited < 600; ++waited) usleep(100000);
  if (!handled) return 3;
  Say("handled");
  try {
    Say("statement=" + std::to_string(RowsOf77(db)));
  } catch (const std::exception& e) {
    Say(std::string("statement.error=") + e.what());
  }
  // errno still holds the EINTR the signal left in the sleep above: the
  // detach at the end must not spin on it.
  return 0;
}
