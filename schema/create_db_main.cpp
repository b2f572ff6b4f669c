// orgtree-create-db PATH [--demo USERS] [--seed N]
// Creates a schema database at PATH with the embedded engine and, with
// --demo, fills it with a generated organisation of about USERS users and
// builds its department nesting table from the stored tree, as the editor's
// exit would.
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "data/query.h"
#include "editor/core/demo_database.h"
#include "schema/schema.h"

namespace {

constexpr const char* kUsage = "usage: orgtree-create-db PATH [--demo USERS] [--seed N]\n";

struct Arguments {
  std::string Path;
  bool Demo = false;
  orgtree::DemoOptions Options;
};

// The whole text must be one number: from_chars stops at the first character it can't use, so
// "12x" fails the end test, and an empty text, a leading "+" or a value too big for long long is
// refused too. out may already be changed when the range test fails, so read it only after a true
// result.
bool ParseNumber(std::string_view text, long long low, long long high, long long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    long long n = 0;
    // An option in last place, with no value after it, fails this test and, as it starts with "-",
    // falls through to the usage error.
    if ((a == "--demo" || a == "--seed") && i + 1 < argc) {
      bool demo = a == "--demo";
      if (!ParseNumber(argv[++i], 0, demo ? orgtree::kMaxDemoUsers : 0xFFFFFFFFll, n)) return false;
      if (demo) {
        args.Demo = true;
        args.Options.Users = static_cast<int>(n);
      } else {
        args.Options.Seed = static_cast<unsigned>(n);
      }
    } else if (!a.empty() && a[0] != '-' && args.Path.empty()) {
      args.Path = a;
    } else {
      return false;
    }
  }
  return !args.Path.empty();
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
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    orgtree::CreateOrgDatabase(args.Path);
    std::printf("created %s\n", args.Path.c_str());
    if (args.Demo) {
      // CreateOrgDatabase closed its own connection, so the fill attaches again. If it throws, the
      // exit code is 1 and nothing here deletes the file already created.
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
    return 1;
  }
  return 0;
}
