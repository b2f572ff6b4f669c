#pragma once
// The command line of orgtree-admin.
#include <optional>
#include <string>
#include <vector>

#include "editor/core/chart_model.h"

namespace orgtree::admin {

// import: what the first line of a text file is.
enum class HeadingLine { Unknown, Heading, Data };

enum class Command {
  Export,
  Outline,
  Restore,
  Nesting,
  Check,
  Missing,
  AutoAdd,
  Import,
  Chart,
  StaffList,
  Diff
};

struct Options {
  Command Run = Command::Check;
  std::string Database;  // a Firebird connection string, as the host takes it
  std::string User = "SYSDBA";
  std::string PasswordFile;  // the password's file, instead of ORGTREE_PASSWORD
  std::string File;          // "-": standard output (export, outline)
  bool Yes = false;          // restore, auto-add: without asking
  bool KeepPartial = false;  // restore: commit the records the database took
  bool AllowEmpty = false;   // restore: a file that empties the hierarchy
  bool AllowShrink = false;  // restore --yes: a file of under half the stored rows
  bool Strict = false;       // check: a warning fails too
  // import: the lists, the text separator, the default department (UTF-8)
  // and a run that writes nothing.
  std::vector<std::string> Files{};
  std::string Separator = ";";
  std::string DefaultDepartment;
  bool DryRun = false;       // import, restore: shows what would change, writes nothing
  std::string RejectedFile;  // import: the rows not imported, as CSV ("-": standard output)
  HeadingLine Header = HeadingLine::Unknown;
  std::string Encoding = "windows-1251";  // outline: windows-1251 (CR LF) or utf-8 (LF)
  // chart, staff-list: the branch (a key or a caption, UTF-8; the whole tree when
  // empty), the levels drawn below it, and every user drawn.
  std::string Branch;
  int Depth = kAutoDepth;  // chart: kAutoDepth unless --depth
  bool AllUsers = false;
};

// Whether a run writes its results to standard output ("-", /dev/stdout, the
// file standard output goes to), so that its reports must go to standard error.
bool WritesToStandardOutput(const Options& o);

// What a command line asks for: options to run, a text to print (the help,
// the version), or a usage error. Texts are UTF-8.
struct CommandLine {
  std::optional<Options> Parsed;
  std::string Help;
  std::string Error;
};

CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace orgtree::admin
