// orgtree: opens a session of the hierarchy module on a database and shows
// its editor.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "data/database.h"
#include "editor/core/demo_database.h"
#include "module_library.h"
#include "options.h"
#include "orgtree_version.h"
#include "schema/schema.h"
#include "support/display_check.h"
#include "support/error.h"
#include "support/i18n.h"
#include "support/terminal.h"
#include "support/text.h"

namespace fs = std::filesystem;
using namespace orgtree;

namespace {

constexpr int kDemoUsers = 1000;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

fs::path DemoDatabasePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  fs::path base = data && *data ? fs::path(data) : fs::path(home ? home : ".") / ".local/share";
  return base / "orgtree" / "demo.fdb";
}

// Creates the demo database on first use.
std::string EnsureDemoDatabase() {
  fs::path path = DemoDatabasePath();
  if (fs::exists(path)) return path.string();
  fs::create_directories(path.parent_path());
  std::cerr << "orgtree: creating the demo database " << path << " ...\n";
  fs::path partial = path;
  partial += ".partial";
  fs::remove(partial);
  CreateOrgDatabase(partial.string());
  {
    Database db;
    db.Attach(partial.string(), "SYSDBA", "");
    FillDemoWithNesting(db, DemoOptions{kDemoUsers, 1});
  }
  fs::rename(partial, path);
  return path.string();
}

// The module takes Windows-1251 texts, the password too. The conversion's own
// message would name a character of the password, so it gives way to one that
// names none (in Windows-1251, as the messages that reach main are).
std::string PasswordForModule(const std::string& utf8) {
  try {
    return Utf8ToWin1251(utf8);
  } catch (const EncodingError&) {
    throw Error(
        Utf8ToWin1251("паролата съдържа знак извън Windows-1251 (the password has a character that "
                      "Windows-1251 cannot hold)"));
  }
}

// Qt aborts the process when it cannot reach its platform: the module's own
// check, made before the module loads, says so plainly instead.
bool HasDisplay() {
  const DisplayCheck check = CheckDisplay();
  if (check.Reachable()) return true;
  std::cerr << "orgtree: " << ForTerminal(NoDisplayMessage(check))
            << "\norgtree: no display: start it under a running X server (DISPLAY), or render "
               "the demo with demo --screenshot FILE.png\n";
  return false;
}

// The password for a session on server: none for a database file, else from
// the file, the environment or the terminal; refused when there is none.
std::string PasswordFor(const host::Options& o, const std::string& server) {
  // No database at all: the login library says so, no password is asked for.
  if (o.Demo || server.empty() || IsEmbeddedServerName(server)) return {};
  std::optional<std::string> password = SessionPassword(o.PasswordFile, "Парола: ");
  if (!password) throw Error(Utf8ToWin1251(NoPasswordText()));
  return PasswordForModule(*password);
}

int Run(const host::Options& o) {
  std::string server = o.Demo ? EnsureDemoDatabase() : o.Database;
  // The module takes its texts in Windows-1251, the login argument too.
  std::string loginArg = Utf8ToWin1251(o.LoginArg.empty() ? server : o.LoginArg);
  std::string user = Utf8ToWin1251(o.User);
  // Without --database the login library opens the configured database.
  std::string password = PasswordFor(o, server.empty() ? DefaultServerName() : server);
  if (!o.Screenshot.empty()) {
    // The editor renders itself to this file instead of waiting for the user.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ORGTREE_SCREENSHOT", fs::absolute(o.Screenshot).c_str(), 1);
  }

  if (!HasDisplay()) return kFailed;
  host::ModuleLibrary module;
  try {
    if (!module.InitDLL(0, loginArg.c_str(), user.c_str(), password.c_str())) {
      std::cerr << "orgtree: входът е отказан (login refused)\n";
      module.FreeDLL();
      return kFailed;
    }
    module.SetNewUser(o.UserId);
  } catch (const std::exception& e) {
    std::cerr << "orgtree: " << ForTerminal(e.what()) << "\n";
    module.FreeDLL();
    return kFailed;
  }
  module.FreeDLL();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages in the user's language (gettext reads LANGUAGE only outside the
  // "C" locale); the rest of the locale is the application's to set.
  std::setlocale(LC_MESSAGES, "");
  InitCatalogue();
  std::string error;
  auto options = host::ParseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "orgtree: " << error << "\n" << host::Usage();
    return kBadUsage;
  }
  if (options->Help) {
    std::cout << host::Usage();
    return 0;
  }
  if (options->Version) {
    std::cout << VersionLine("orgtree") << "\n";
    return 0;
  }
  try {
    return Run(*options);
  } catch (const fs::filesystem_error& e) {
    std::cerr << "orgtree: " << e.what() << "\n";  // the system's own text, paths and all
    return kFailed;
  } catch (const std::exception& e) {
    std::cerr << "orgtree: " << ForTerminal(e.what()) << "\n";
    return kFailed;
  }
}
