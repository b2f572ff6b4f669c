// orgtree: opens a session of the hierarchy module on a database and shows
// its editor.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "editor/core/demo_database.h"
#include "module_library.h"
#include "options.h"
#include "schema/schema.h"
#include "support/error.h"
#include "support/terminal.h"
#include "support/text.h"

namespace fs = std::filesystem;
using namespace orgtree;

namespace {

constexpr int kDemoUsers = 1000;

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

std::string ForTerminal(const std::string& win1251) { return Win1251ToUtf8(win1251); }

// Qt aborts the process when it finds no display; say so plainly instead.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (const char* v = std::getenv(name); v && *v) return true;
  }
  return false;
}

int Run(const host::Options& o) {
  std::string server = o.Demo ? EnsureDemoDatabase() : o.Database;
  std::string loginArg = o.LoginArg.empty() ? server : o.LoginArg;
  std::string user = Utf8ToWin1251(o.User);
  std::string password = o.Demo || IsEmbeddedServerName(server)
                             ? std::string()
                             : PasswordForModule(PasswordFromEnvironmentOrTerminal("Парола: "));
  if (!o.Screenshot.empty()) {
    // The editor renders itself to this file instead of waiting for the user.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ORGTREE_SCREENSHOT", fs::absolute(o.Screenshot).c_str(), 1);
  }

  if (!HasDisplay()) {
    std::cerr << "orgtree: няма графичен дисплей (no display: set DISPLAY, or use demo "
                 "--screenshot FILE.png)\n";
    return 1;
  }
  host::ModuleLibrary module;
  try {
    if (!module.InitDLL(0, loginArg.c_str(), user.c_str(), password.c_str())) {
      std::cerr << "orgtree: входът е отказан (login refused)\n";
      module.FreeDLL();
      return 2;
    }
    module.SetNewUser(o.UserId);
  } catch (const std::exception& e) {
    std::cerr << "orgtree: " << ForTerminal(e.what()) << "\n";
    module.FreeDLL();
    return 1;
  }
  module.FreeDLL();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = host::ParseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "orgtree: " << error << "\n" << host::Usage();
    return 64;
  }
  if (options->Help) {
    std::cout << host::Usage();
    return 0;
  }
  try {
    return Run(*options);
  } catch (const std::exception& e) {
    std::cerr << "orgtree: " << ForTerminal(e.what()) << "\n";
    return 1;
  }
}
