// orgtree-create-db PATH [--demo USERS] [--seed N]
// Creates a schema database at PATH with the embedded engine and, with
// --demo, fills it with a generated organisation of about USERS users and
// builds its department nesting table from the stored tree, as the editor's
// exit would.
#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "data/query.h"
#include "editor/demo/demo_database.h"
#include "orgtree_version.h"
#include "schema/schema.h"
#include "support/cli_texts.h"
#include "support/i18n.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

struct Arguments {
  std::string Path;
  bool Demo = false;
  orgtree::DemoOptions Options;
};

// The command line; the exit status when the run ends here (help, version,
// bad usage), else none.
std::optional<int> ParseArguments(int argc, char** argv, Arguments& args) {
  using orgtree::TrUtf8;
  CLI::App app(TrUtf8("Създава файл на база данни на orgtree с вградения сървър на Firebird."),
               "orgtree-create-db");
  orgtree::TranslateCommandLine(app);
  app.set_version_flag("--version", orgtree::VersionLine("orgtree-create-db"),
                       TrUtf8("показва версията"));
  app.add_option("PATH", args.Path,
                 TrUtf8("файлът на базата данни, който да се създаде (не бива да съществува)"))
      ->type_name("")
      ->required();
  CLI::Option* demo = app.add_option("--demo", args.Options.Users,
                                     TrUtf8("попълва я с генерирана организация от около USERS "
                                            "потребители и построява вложените отдели"))
                          ->type_name("USERS")
                          ->check(CLI::Range(0, orgtree::kMaxDemoUsers));
  app.add_option("--seed", args.Options.Seed, TrUtf8("началното число на генератора (с --demo)"))
      ->type_name("N")
      ->capture_default_str();
  app.footer(
      TrUtf8("Скриптът на схемата, който се изпълнява, е и в /usr/share/orgtree/orgtree.sql.\n"
             "Изход: 0 успех, 1 неуспех, 2 грешна употреба."));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kBadUsage;
  }
  args.Demo = demo->count() > 0;
  return std::nullopt;
}

// table is pasted into the SQL as text, so pass only fixed table names.
int Count(orgtree::Database& db, const char* table) {
  orgtree::Query q(db);
  q.SetSQL(std::string("select count(*) from ") + table);
  q.Open();
  return q.Fields(0).AsInteger();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_MESSAGES, "");
  orgtree::InitCatalogue();
  Arguments args;
  if (const std::optional<int> status = ParseArguments(argc, argv, args)) return *status;
  try {
    orgtree::CreateOrgDatabase(args.Path);
    std::printf("created %s\n", args.Path.c_str());
    if (args.Demo) {
      orgtree::Database db;
      db.Attach(args.Path, "SYSDBA", "");
      orgtree::FillDemoWithNesting(db, args.Options);
      std::printf(
          "demo (seed %u): %d departments, %d users, %d sub-divisions, %d hierarchy rows, %d "
          "nesting rows\n",
          args.Options.Seed, Count(db, "destination_nom"), Count(db, "resolutors_nom"),
          Count(db, "subdev"), Count(db, "igroup"), Count(db, "hnestednodes"));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orgtree-create-db: %s\n", e.what());
    return kFailed;
  }
  return 0;
}
