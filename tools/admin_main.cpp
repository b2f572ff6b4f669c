// orgtree-admin: the stored hierarchy from the command line, on the same core
// as the editor window: export, outline, restore, nesting rebuild and check.
#include <clocale>
#include <exception>
#include <iostream>
#include <memory>

#include "admin_commands.h"
#include "admin_options.h"
#include "admin_session.h"
#include "data/database.h"
#include "data/db_error.h"
#include "editor/core/db_failure_text.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/password.h"
#include "terminal.h"

using namespace orgtree;

namespace {

constexpr int kBadUsage = 2;
constexpr int kFailed = 1;
// diff answers 1 for "they differ": its failures are trouble, as diff's are.
constexpr int kDiffTrouble = 2;

// The database named by --database, else the one the window opens by default.
bool ChooseDatabase(admin::Options& o) {
  if (o.Database.empty()) o.Database = DefaultServerName();
  if (!o.Database.empty()) return true;
  admin::Complain(
      TrUtf8("няма зададена база данни: подайте --database, задайте server= в "
             "~/.config/orgtree/login.conf или ORGTREE_DATABASE"));
  return false;
}

int Run(const admin::Options& o) {
  try {
    return admin::RunCommand(o);
  } catch (const admin::Failure& e) {
    admin::Complain(e.what());
  } catch (const DbError& e) {
    // What it means before Firebird's own text, which may be English.
    admin::Complain(IsConnectionLost(e)
                        ? TrUtf8("връзката с базата данни е прекъсната; незавършената работа не е "
                                 "записана: ") +
                              admin::ForTerminal(e.what())
                        : TrUtf8("базата данни отказа командата: ") + admin::ForTerminal(e.what()));
  } catch (const std::exception& e) {
    admin::Complain(admin::ForTerminal(e.what()));
  }
  return o.Run == admin::Command::Diff ? kDiffTrouble : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything could start a child that inherits it.
  TakePasswordFromEnvironment();
  std::setlocale(LC_ALL, "");
  InitCatalogue();
  SetDialogs(std::make_unique<admin::TerminalDialogs>());
  const admin::CommandLine line = admin::ParseCommandLine(argc, argv);
  if (!line.Help.empty()) {
    std::cout << line.Help;
    return 0;
  }
  if (!line.Parsed) {
    admin::Complain(line.Error);
    admin::Complain(TrUtf8("Вижте orgtree-admin --help."));
    return kBadUsage;
  }
  admin::Options o = *line.Parsed;
  if (!ChooseDatabase(o)) return kBadUsage;
  SetPasswordFile(o.PasswordFile);
  if (admin::WritesToStandardOutput(o)) admin::ReportOnStandardError();
  return Run(o);
}
