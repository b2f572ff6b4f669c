// orgtree: opens a session of the hierarchy module on a database and shows
// its editor.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "editor/core/snapshot_names.h"
#include "editor/demo/demo_database.h"
#include "editor_screenshot.h"
#include "host_application.h"
#include "login_dialog.h"
#include "login_problem.h"
#include "login_settings.h"
#include "module_library.h"
#include "options.h"
#include "orgtree_version.h"
#include "qt_options.h"
#include "schema/schema.h"
#include "support/dialogs.h"
#include "support/display_check.h"
#include "support/error.h"
#include "support/i18n.h"
#include "support/password.h"
#include "support/secret.h"
#include "support/terminal.h"
#include "support/text.h"
#include "support/widgets/qt_dialogs.h"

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
  std::cerr << "orgtree: "
            << TrArgsUtf8("създаване на демонстрационната база данни %1 …",
                          {"\"" + path.string() + "\""})
            << "\n";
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
    throw Error(Tr("паролата съдържа знак извън Windows-1251"));
  }
}

// Qt aborts the process when it cannot reach its platform: the module's own
// check, made before the module loads, says so plainly instead.
void ReportNoDisplay(const DisplayCheck& check) {
  std::cerr << "orgtree: " << ForTerminal(NoDisplayMessage(check)) << "\norgtree: "
            << TrUtf8(
                   "няма дисплей: пуснете програмата под работещ X сървър (DISPLAY) или "
                   "нарисувайте демото с demo --screenshot FILE.png")
            << "\n";
}

bool NeedsPassword(const host::Options& o, const std::string& server) {
  return !o.Demo && !server.empty() && !IsEmbeddedServerName(server);
}

// The password from the file, the environment or, on a terminal when the
// server needs one, the prompt; empty when there is none. Without a terminal
// it is taken also for a database file: a password given says that a script,
// not a user at the desktop, started the program.
SecretText GivenPassword(bool needed) {
  if (!needed && StdinIsTerminal()) return {};
  return SessionPassword("Парола: ");
}

// A desktop start: no terminal to ask on, no password given, and a display
// the user sees. The login then goes through the dialog and its errors
// through message boxes.
bool DesktopStart(const host::Options& o, const SecretText& password, const DisplayCheck& display,
                  bool screenshot) {
  const std::string key = display.Platform.substr(0, display.Platform.find(';'));
  return !StdinIsTerminal() && password.Empty() && !o.Demo && !screenshot &&
         !NeedsNoDisplay(key.substr(0, key.find(':')));
}

// What one login is made with; texts UTF-8.
struct Login {
  std::string Server;    // empty: the configured default
  std::string LoginArg;  // given to the login library instead of the server
  std::string User;
  const SecretText& Password;
};

// Why a session did not open, Windows-1251.
struct Failure {
  bool Refused = false;  // by the login, for the reason in Text (which may be empty)
  std::string Text;
};

Failure Refusal(const Login& login, const SecretText& password) {
  const std::string server = login.Server.empty() ? DefaultServerName() : login.Server;
  return {true, host::LoginProblem(server, Utf8ToWin1251(login.User), password.Text())};
}

void Tell(const Failure& failure) {
  if (failure.Refused) std::cerr << "orgtree: " << TrUtf8("входът е отказан") << "\n";
  if (!failure.Text.empty()) std::cerr << "orgtree: " << ForTerminal(failure.Text) << "\n";
}

void ShowInBox(const Failure& failure) {
  std::string text = failure.Text;
  if (failure.Refused) text = Tr("Входът е отказан.") + (text.empty() ? "" : "\r" + text);
  Dialogs().ShowMessage(text, Severity::Error);
}

// Opens a session on the module and the editor in it, and closes the session
// again; why, when the login or the editor failed.
std::optional<Failure> OpenAndEdit(host::ModuleLibrary& module, const Login& login, int userId,
                                   const host::EditorScreenshot* screenshot,
                                   const std::string& shot,
                                   const std::function<void()>& opened = {}) {
  struct FreeOnExit {
    host::ModuleLibrary& module;
    ~FreeOnExit() { module.FreeDLL(); }
  } free{module};
  try {
    // The module takes its texts in Windows-1251, the login argument too.
    const std::string loginArg =
        Utf8ToWin1251(login.LoginArg.empty() ? login.Server : login.LoginArg);
    const std::string user = Utf8ToWin1251(login.User);
    const SecretText password = PasswordForModule(login.Password);
    if (!module.InitDLL(0, loginArg.c_str(), user.c_str(), password.CStr()))
      return Refusal(login, password);
    if (opened) opened();
    module.SetNewUser(userId);
    if (screenshot && !screenshot->Saved())
      throw Error(Tr("файлът не може да бъде записан: ") +
                  PathInMessage(fs::absolute(shot).string()));
  } catch (const std::exception& e) {
    return Failure{false, e.what()};
  }
  return std::nullopt;
}

// The language the dialog chose for the window ("bg", "en"), or the one of
// the environment (empty): gettext's LANGUAGE, which the module and the
// child processes read.
void ApplyLanguage(const std::string& language) {
  static const std::optional<std::string> original = [] {
    const char* value = std::getenv("LANGUAGE");
    return value ? std::optional<std::string>(value) : std::nullopt;
  }();
  if (!language.empty())
    setenv("LANGUAGE", language.c_str(), 1);
  else if (original)
    setenv("LANGUAGE", original->c_str(), 1);
  else
    unsetenv("LANGUAGE");
  // gettext reads LANGUAGE only outside the "C" locale.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (!language.empty() && messages &&
      (std::string_view(messages) == "C" || std::string_view(messages) == "POSIX"))
    std::setlocale(LC_MESSAGES, "C.UTF-8");
}

// The desktop login: a database file given on the command line is tried
// first (it needs no password); else, and after every failure, shown in a
// message box, the dialog asks, until a session opens or the user cancels.
// The dialog offers the remembered database, else the configured one.
int DesktopLogin(host::ModuleLibrary& module, const host::Options& o, const std::string& given) {
  SetDialogs(std::make_unique<QtDialogs>());
  host::LoginFields fields = host::RememberedLogin();
  ApplyLanguage(fields.Language);
  if (!given.empty()) fields.Server = given;
  if (fields.Server.empty()) fields.Server = DefaultServerName();
  if (o.UserGiven || fields.User.empty()) fields.User = o.User;
  bool ask = given.empty() || !IsEmbeddedServerName(given);
  host::LoginDialog dialog(fields);
  for (;;) {
    if (ask) {
      std::optional<host::LoginFields> answer = dialog.Ask();
      if (!answer) return kFailed;
      fields = std::move(*answer);
      ApplyLanguage(fields.Language);
    }
    ask = true;
    const Login login{fields.Server, o.LoginArg, fields.User, fields.Password};
    // Only a login that held is remembered.
    const std::optional<Failure> failure =
        OpenAndEdit(module, login, o.UserId, nullptr, {}, [&] { host::RememberLogin(fields); });
    if (!failure) return 0;
    Tell(*failure);
    ShowInBox(*failure);
  }
}

// The login with what the command line and the environment gave; errors go
// to standard error.
int PlainLogin(host::ModuleLibrary& module, const host::Options& o, const std::string& given,
               const SecretText& password, const std::string& shot) {
  std::unique_ptr<host::EditorScreenshot> screenshot;
  if (!shot.empty())
    screenshot = std::make_unique<host::EditorScreenshot>(fs::absolute(shot).string());
  const Login login{given, o.LoginArg, o.User, password};
  const std::optional<Failure> failure =
      OpenAndEdit(module, login, o.UserId, screenshot.get(), shot);
  if (!failure) return 0;
  Tell(*failure);
  return kFailed;
}

int Run(const host::Options& o, const std::vector<std::string>& qtOptions) {
  const std::string given = o.Demo ? EnsureDemoDatabase() : o.Database;
  // Without --database the login library opens the configured database.
  const bool needed = NeedsPassword(o, given.empty() ? DefaultServerName() : given);
  // The editor is rendered to this file instead of waiting for the user; the
  // variable asks the same of a session on any database.
  const char* shotVariable = std::getenv("ORGTREE_SCREENSHOT");
  const std::string shot = !o.Screenshot.empty() ? o.Screenshot : shotVariable ? shotVariable : "";
  if (!shot.empty()) host::EditorScreenshot::OffscreenPlatform();
  // Qt's -platform and -display decide for the display check as for Qt, and
  // for the processes the window starts.
  if (const auto platform = host::QtOptionValue(qtOptions, "-platform"))
    setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  if (const auto display = host::QtOptionValue(qtOptions, "-display"))
    setenv("DISPLAY", display->c_str(), 1);
  // Wiped when Run ends; the module keeps its own copy for the session.
  const SecretText password = GivenPassword(needed);
  const DisplayCheck display = CheckDisplay();
  const bool desktop = display.Reachable() && DesktopStart(o, password, display, !shot.empty());
  if (!desktop && password.Empty() && needed) throw Error(Utf8ToWin1251(NoPasswordText()));
  if (!display.Reachable()) {
    ReportNoDisplay(display);
    return kFailed;
  }
  host::ModuleLibrary module;
  const host::HostApplication application(qtOptions, display.Platform);
  if (desktop) return DesktopLogin(module, o, given);
  const SecretText none;  // a database file takes none, whatever was given
  return PlainLogin(module, o, given, needed ? password : none, shot);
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
  // Qt's own options go to QApplication, the rest to the program's parser.
  host::SplitCommandLine split = host::SplitQtOptions(argc, argv);
  std::vector<char*> own;
  for (std::string& argument : split.Rest) own.push_back(argument.data());
  own.push_back(nullptr);
  auto options = host::ParseOptions(static_cast<int>(split.Rest.size()), own.data(), error);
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
    return Run(*options, split.Qt);
  } catch (const fs::filesystem_error& e) {
    std::cerr << "orgtree: " << e.what() << "\n";  // the system's own text, paths and all
    return kFailed;
  } catch (const std::exception& e) {
    std::cerr << "orgtree: " << ForTerminal(e.what()) << "\n";
    return kFailed;
  }
}
