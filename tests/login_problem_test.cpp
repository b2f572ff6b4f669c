// Why the program says a login was refused: a real Firebird server on the
// loopback and real database files.
#include "login_problem.h"

#include <gtest/gtest.h>

#include <string>

#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "common/temp_dir.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::LoopbackServer;

// An empty part is found in every text, so callers must rule it out where that would mislead.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each case breaks one thing about the login, and the answer must name that cause. When nothing is
// wrong the answer is empty.
TEST(LoginProblem, SaysWhatTheRefusalMeans) {
  LoopbackServer server;
  testing::FreshDatabase fresh;
  testing::TempDir dir;
  // Neither the directory nor the file exists. The Cyrillic path must come back readable in the
  // message.
  const std::string missingFile = dir.File("Няма/база.fdb");
  struct Case {
    const char* what;
    std::string server;
    std::string password;
    std::string meaning;  // UTF-8
  } cases[] = {
      {"wrong password", server.ConnectionString(fresh.PathName()), "Wrong-Pw-9",
       "Грешно име на потребител или парола."},
      {"no server", "localhost/1:" + fresh.PathName(), server.SysdbaPassword(),
       "Сървърът на базата данни не отговаря."},
      {"no such database on the server", server.ConnectionString(dir.File("none.fdb")),
       server.SysdbaPassword(), "Сървърът не може да отвори базата данни: няма ли я?"},
      {"no such database file", missingFile, "",
       "Файлът на базата данни не съществува: " + missingFile},
      {"no database at all", "", "", "Не е зададена база данни"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string problem = host::LoginProblem(c.server, "SYSDBA", c.password);
    // The problem text is in Windows-1251, so the expected UTF-8 text is converted before the
    // search, and the answer is converted back for the failure message.
    EXPECT_TRUE(Contains(problem, Utf8ToWin1251(c.meaning))) << Win1251ToUtf8(problem);
    // Whatever the cause, the password must not be repeated. The last two cases have none and are
    // skipped.
    EXPECT_FALSE(!c.password.empty() && Contains(problem, c.password));
  }
  // Credentials the database accepts: the refusal was the login library's own.
  EXPECT_EQ(host::LoginProblem(server.ConnectionString(fresh.PathName()), "SYSDBA",
                               server.SysdbaPassword()),
            "");
}

}  // namespace
}  // namespace orgtree
