// orgtree: opens a session of the hierarchy module on a database and shows
// its editor.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/database.h"
#include "editor/core/snapshot_names.h"
#include "editor/demo/demo_database.h"
#include "editor_screenshot.h"
#include "module_library.h"
#include "options.h"
#include "orgtree_version.h"
#include "schema/schema.h"
#include "support/display_check.h"
#include "support/error.h"
#include "support/i18n.h"
#include "support/password.h"
#include "support/secret.h"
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
SecretText PasswordForModule(const SecretText& utf8) {
  try {
    return SecretText(Utf8ToWin1251(utf8.Text()));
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
SecretText PasswordFor(const host::Options& o, const std::string& server) {
  // No database at all: the login library says so, no password is asked for.
  if (o.Demo || server.empty() || IsEmbeddedServerName(server)) return {};
  SecretText password = SessionPassword("Парола: ");
  if (password.Text().empty()) throw Error(Utf8ToWin1251(NoPasswordText()));
  return PasswordForModule(password);
}

int Run(const host::Options& o) {
  std::string server = o.Demo ? EnsureDemoDatabase() : o.Database;
  // The module takes its texts in Windows-1251, the login argument too.
  std::string loginArg = Utf8ToWin1251(o.LoginArg.empty() ? server : o.LoginArg);
  std::string user = Utf8ToWin1251(o.User);
  // Wiped when Run ends; the module keeps its own copy for the session.
  // Without --database the login library opens the configured database.
  const SecretText password = PasswordFor(o, server.empty() ? DefaultServerName() : server);
  // The editor is rendered to this file instead of waiting for the user; the
  // variable asks the same of a session on any database.
  const char* shotVariable = std::getenv("ORGTREE_SCREENSHOT");
  const std::string shot = !o.Screenshot.empty() ? o.Screenshot : shotVariable ? shotVariable : "";
  std::unique_ptr<host::EditorScreenshot> screenshot;
  if (!shot.empty())
    screenshot = std::make_unique<host::EditorScreenshot>(fs::absolute(shot).string());

  if (!HasDisplay()) return kFailed;
  host::ModuleLibrary module;
  try {
    if (!module.InitDLL(0, loginArg.c_str(), user.c_str(), password.CStr())) {
      std::cerr << "orgtree: входът е отказан (login refused)\n";
      module.FreeDLL();
      return kFailed;
    }
    module.SetNewUser(o.UserId);
    if (screenshot && !screenshot->Saved())
      throw Error("cannot write " + PathInMessage(fs::absolute(shot).string()));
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
  // Before anything could start a child that inherits it.
  TakePasswordFromEnvironment();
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
  SetPasswordFile(options->PasswordFile);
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
