#pragma once
// Shared pieces of the benchmark program: timing, the report lines, scratch
// schema databases (embedded or through a private loopback server, with or
// without forced writes) and the program's selection of benchmarks.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/database.h"

namespace orgtree::bench {

// Prints one line per comparison: "NAME: ratio R (ours X s, baseline Y s)".
class BenchReport {
 public:
  void Ratio(const std::string& name, double ours, double baseline);
  void Memory(const std::string& name, std::size_t bytes);
  void Note(const std::string& line);
};

double Seconds(const std::function<void()>& fn);
// Runs the two sides alternately `rounds` times (prepare runs untimed before
// each side) and reports the fastest of each, so passing noise hurts neither.
void Compare(BenchReport& report, const std::string& name, int rounds,
             const std::function<void()>& prepare, const std::function<void()>& ours,
             const std::function<void()>& baseline);

// A Firebird server on 127.0.0.1 run by scripts/fb-server in a temporary
// folder, stopped and removed with the object.
class BenchServer {
 public:
  BenchServer();  // raises std::runtime_error when it does not start
  ~BenchServer();
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  std::string ConnectionString(const std::string& path) const;
  const std::string& SysdbaPassword() const { return password_; }
  // Gives the database at path the settings the README asks of a server's
  // administrator (databases.conf, read again by the server when it changes).
  void ConfigureDatabase(const std::string& path);

 private:
  void Run(const char* command) const;

  std::string dir_;
  int port_ = 0;
  std::string password_;
  std::filesystem::file_time_type configTime_{};
};

// The one server of this run, started at its first use and stopped when the
// program ends.
BenchServer& SharedServer();

// Where a scratch database is opened, and how it writes.
struct ScratchOptions {
  bool ForcedWrites = true;  // every commit reaches the disk, as in production
  bool OnServer = false;     // through the shared loopback server
};

// A schema database in a temporary folder, removed afterwards.
class ScratchDatabase {
 public:
  // fill, when given, runs first on an embedded connection without forced
  // writes (bulk set-up rows cost no round trips); the options apply after.
  explicit ScratchDatabase(ScratchOptions options = {},
                           const std::function<void(Database&)>& fill = {});
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& Path() const { return path_; }
  void Connect(Database& db) const;
  // " (server, forced writes)" and the like, for notes.
  std::string Describe() const;

 private:
  ScratchOptions options_;
  std::string dir_, path_;
};

// Notes what the engine reports of the connected database (forced writes,
// page buffers, whether a collector thread runs), so that a line's set-up is
// in the output.
void NoteDatabase(BenchReport& report, Database& db, const std::string& label);

// Empties IGROUP and lets the engine collect the deleted rows before the
// timed side runs, so neither side pays for the other's garbage.
void ClearIgroup(Database& db);

// Resident memory of the process now, in bytes.
std::size_t ResidentBytes();
// Bytes handed out by malloc, from its arenas and in mapped blocks.
std::size_t HeapInUse();

// The folder of the running benchmark program, where the project's other
// programs are built.
std::string ProgramDir();
// What a child process took: the seconds from its start until it ended, or
// until the file it was watched for appeared, and its peak resident memory.
struct ChildRun {
  double Seconds = 0;
  std::size_t PeakBytes = 0;
};
// Runs argv (argv[0] a path) as a child process with env's NAME=VALUE
// entries added to this environment, timed until it has ended or, when
// `until` names a file, until that file exists (the child is then waited for
// untimed). Raises std::runtime_error when it cannot start, fails, or ends
// without making the file.
ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  const std::string& until = {});

// `PROGRAM --load-tree PATH DONE` loads the stored tree of the embedded
// database at PATH, as the window does, writes DONE and exits: the baseline
// of the window's start, in a process of its own.
inline constexpr const char* kLoadTreeCommand = "--load-tree";
int LoadTreeAlone(const std::string& path, const std::string& doneFile);
// `PROGRAM --nesting-in-engine PATH` rebuilds the nesting table of the
// embedded database at PATH with the engine's recursive query and exits:
// the baseline of orgtree-admin nesting, in a process of its own.
inline constexpr const char* kNestingInEngineCommand = "--nesting-in-engine";
int NestingInEngineAlone(const std::string& path);

// Raises std::runtime_error naming what when holds is false.
void Expect(bool holds, const std::string& what);

using BenchFn = void (*)(BenchReport&);
struct BenchRegistration {
  // Explicit ones run only when named on the command line.
  BenchRegistration(const char* name, BenchFn fn, bool explicitOnly = false);
};

}  // namespace orgtree::bench

// Registers a benchmark function with the program: ORGTREE_BENCH(Name) { ... }
#define ORGTREE_BENCH(name)                                                     \
  static void name(::orgtree::bench::BenchReport&);                             \
  static ::orgtree::bench::BenchRegistration name##_registration(#name, &name); \
  static void name(::orgtree::bench::BenchReport& report)

// The same for a benchmark that runs only when asked for by name.
#define ORGTREE_BENCH_EXPLICIT(name)                                                  \
  static void name(::orgtree::bench::BenchReport&);                                   \
  static ::orgtree::bench::BenchRegistration name##_registration(#name, &name, true); \
  static void name(::orgtree::bench::BenchReport& report)
