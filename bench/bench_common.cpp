/*
 * Collects benchmark functions while statics are initialised and runs the chosen ones from main,
 * beside the timing, printing, database and process helpers they call. Two special argument forms
 * skip the registry and do a single job in this process. A ScratchDatabase is made and filled by
 * the embedded engine, then takes on its options; with OnServer set, Connect reaches the same file
 * through SharedServer. That server is a function static destroyed at normal program end, so a
 * benchmark's failure has to travel to main as an exception for the server to be stopped.
 */
#include "bench_common.h"

#include <firebird/Interface.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/query.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "schema/schema.h"

namespace orgtree::bench {

namespace {

// The name is kept as a pointer, not copied, so it must live as long as the program; the
// registration macros pass a string literal.
struct Registered {
  const char* name;
  BenchFn fn;
  bool explicitOnly;
};

// A static inside a function is built at its first use, so registrations made by static objects in
// other source files find the vector ready, whatever order those files are initialised in.
std::vector<Registered>& Registry() {
  static std::vector<Registered> items;
  return items;
}

// mkdtemp replaces the six X's inside pattern itself, so the returned string is the name of the
// folder just made. The caller has to remove it.
std::string MakeTempDir(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A file that is missing or empty gives an empty string, not an error; for the port, std::stoi
// then throws on it.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Attaches once with the embedded engine to switch forced writes on: the
// attach itself sets the database's write mode, as gfix -write sync does.
void SwitchForcedWritesOn(const std::string& path) {
  using namespace Firebird;
  IMaster* master = fb_get_master_interface();
  IStatus* raw = master->getStatus();
  // The wrapper turns an error status into FbException, so the calls below need no checks of their
  // own.
  ThrowStatusWrapper st(raw);
  IXpbBuilder* dpb = nullptr;
  IProvider* provider = master->getDispatcher();
  try {
    dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertInt(&st, isc_dpb_force_write, 1);
    IAttachment* att =
        provider->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    // A successful detach also releases the attachment interface, so no release follows.
    att->detach(&st);
  } catch (const FbException& e) {
    char text[512];
    master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    // dpb is still null when making the builder was the call that failed.
    if (dpb) dpb->dispose();
    provider->release();
    raw->dispose();
    throw std::runtime_error(std::string("forced writes: ") + text);
  }
  dpb->dispose();
  provider->release();
  raw->dispose();
}

// Whether a benchmark's name matches a word of the command line: without
// regard to case or "_", so "first_load" finds FirstLoadAfterSave.
std::string Folded(const std::string& text) {
  std::string out;
  // tolower is undefined for negative values, which a plain char gives for bytes above 127, hence
  // the cast.
  for (char c : text)
    if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Runs before main for the macros' static objects. The order of registration is the order of the
// run: as declared within one source file, unspecified between files.
BenchRegistration::BenchRegistration(const char* name, BenchFn fn, bool explicitOnly) {
  Registry().push_back({name, fn, explicitOnly});
}

// Below 1 means ours was faster: 0.5 s against 2 s prints 0.250.
void BenchReport::Ratio(const std::string& name, double ours, double baseline) {
  std::printf("%s: ratio %.3f (ours %.3f s, baseline %.3f s)\n", name.c_str(), ours / baseline,
              ours, baseline);
  // Flushed at once, so the line is kept even if a later benchmark ends the process abruptly.
  std::fflush(stdout);
}

// 1572864 bytes print as 1.5 MiB.
void BenchReport::Memory(const std::string& name, std::size_t bytes) {
  std::printf("%s: %.1f MiB (%zu bytes)\n", name.c_str(), bytes / 1048576.0, bytes);
  std::fflush(stdout);
}

void BenchReport::Note(const std::string& line) {
  std::printf("  %s\n", line.c_str());
  std::fflush(stdout);
}

// The steady clock is not moved by changes of the system time. An exception from fn passes through
// and no time is returned.
double Seconds(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(BenchReport& report, const std::string& name, int rounds,
             const std::function<void()>& prepare, const std::function<void()>& ours,
             const std::function<void()>& baseline) {
  // Starting from the largest double lets the first measurement replace it; rounds must be at
  // least 1, or these starting values would be reported.
  double bestOurs = std::numeric_limits<double>::max();
  double bestBase = bestOurs;
  // The order alternates too, so neither side always runs after the other.
  for (int r = 0; r < rounds; ++r) {
    bool oursFirst = r % 2 == 1;
    for (int side = 0; side < 2; ++side) {
      // Round 0 has oursFirst false, so side 0 runs the baseline and side 1 ours; round 1 turns
      // that around.
      bool runOurs = (side == 0) == oursFirst;
      if (prepare) prepare();
      double t = Seconds(runOurs ? ours : baseline);
      (runOurs ? bestOurs : bestBase) = std::min(runOurs ? bestOurs : bestBase, t);
    }
  }
  report.Ratio(name, bestOurs, bestBase);
}

// ---- BenchServer ----

BenchServer::BenchServer() : dir_(MakeTempDir("orgtree-bench-server")) {
  // A constructor that throws gets no destructor call, so the handler stops the server and removes
  // the folder itself.
  try {
    Run("start");
    port_ = std::stoi(FirstLine(dir_ + "/port"));
    password_ = FirstLine(dir_ + "/sysdba.password");
  } catch (...) {
    try {
      Run("stop");
    } catch (const std::exception&) {
      // Nothing more to stop.
    }
    // The error_code form does not throw, so a failed removal cannot take the place of the error
    // rethrown below.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    throw;
  }
}

// If stopping fails the folder is kept, since a server may still be working in it, and the message
// gives the command to stop it by hand. The exception is caught here because one leaving a
// destructor would terminate the program.
BenchServer::~BenchServer() {
  try {
    Run("stop");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s; stop it with scripts/fb-server stop %s\n", e.what(), dir_.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Port 4000 and /tmp/a/bench.fdb give localhost/4000:/tmp/a/bench.fdb.
std::string BenchServer::ConnectionString(const std::string& path) const {
  return "localhost/" + std::to_string(port_) + ":" + path;
}

// The folder comes from mkdtemp under the temporary folder, so it needs no
// quoting beyond the single quotes.
void BenchServer::Run(const char* command) const {
  const std::string line = "'" ORGTREE_SOURCE_DIR "/scripts/fb-server' " + std::string(command) +
                           " '" + dir_ + "' >/dev/null";
  // Non-zero covers both a script that failed and a shell that could not be started. Only standard
  // output is discarded, so the script's error messages still show.
  if (std::system(line.c_str()) != 0)
    throw std::runtime_error(std::string("fb-server ") + command + " failed");
}

void BenchServer::ConfigureDatabase(const std::string& path) {
  const std::string file = dir_ + "/root/databases.conf";
  {
    // Appending keeps the entries of databases configured earlier. The inner block closes the file
    // before its time is set below, as a later write would change that time again.
    std::ofstream conf(file, std::ios::app);
    conf << path << " = " << path
         << "\n{\n  GCPolicy = cooperative\n  DefaultDbCachePages = 8192\n}\n";
    if (!conf.flush()) throw std::runtime_error("cannot write the server's databases.conf");
  }
  // An entry written within the second the server started went unseen, so
  // each change moves the file's time a whole second on.
  using namespace std::chrono_literals;
  // Takes the later of the two candidates: with the last stamp at 12 s and the file written at
  // 10.5 s, the new time is 13 s, not 11.5 s.
  configTime_ = std::max(configTime_ + 1s, std::filesystem::last_write_time(file) + 1s);
  std::filesystem::last_write_time(file, configTime_);
}

// If the constructor throws, the static stays unbuilt and the next call tries to start a server
// again.
BenchServer& SharedServer() {
  static BenchServer server;
  return server;
}

// ---- ScratchDatabase ----

ScratchDatabase::ScratchDatabase(ScratchOptions options, const std::function<void(Database&)>& fill)
    : options_(options), dir_(MakeTempDir("orgtree-bench")), path_(dir_ + "/bench.fdb") {
  // The steps depend on their order: the filling connection goes out of scope before the write
  // mode is switched, and the server's entry is written before Connect can open the file there.
  try {
    CreateOrgDatabase(path_);
    if (fill) {
      Database db;
      db.Attach(path_, "SYSDBA", "");
      fill(db);
    }
    if (options_.ForcedWrites) SwitchForcedWritesOn(path_);
    if (options_.OnServer) SharedServer().ConfigureDatabase(path_);
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    throw;
  }
}

ScratchDatabase::~ScratchDatabase() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ScratchDatabase::Connect(Database& db) const {
  if (!options_.OnServer) {
    db.Attach(path_, "SYSDBA", "");
    return;
  }
  // The constructor has already started the server for this option, so connecting does not include
  // its start.
  BenchServer& server = SharedServer();
  db.Attach(server.ConnectionString(path_), "SYSDBA", server.SysdbaPassword());
}

// The default options give "embedded, forced writes", without brackets.
std::string ScratchDatabase::Describe() const {
  return std::string(options_.OnServer ? "loopback server" : "embedded") +
         (options_.ForcedWrites ? ", forced writes" : ", no forced writes");
}

void NoteDatabase(BenchReport& report, Database& db, const std::string& label) {
  Query q(db);
  q.SetSQL(
      "select MON$FORCED_WRITES, MON$PAGE_BUFFERS, MON$PAGE_SIZE, (select count(*) from "
      "MON$ATTACHMENTS where MON$SYSTEM_FLAG = 1 and MON$USER = 'Garbage Collector') "
      "from MON$DATABASE");
  q.Open();
  report.Note(label + ": forced writes " + q.Fields(0).AsString() + ", page buffers " +
              q.Fields(1).AsString() + " of " + q.Fields(2).AsString() + " bytes, " +
              (q.Fields(3).AsInteger() ? "collector thread" : "no collector thread"));
}

// The first two fields of statm are the total and the resident size in pages: 2560 resident pages
// of 4096 bytes give 10485760. If the file cannot be read the result is 0.
std::size_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Large blocks are mapped outside the arenas and counted only in hblkhd, so both fields are
// needed.
std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The link names the running binary itself, so neither the current folder nor the way the program
// was called matters.
std::string ProgramDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& until) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The list is completed before envp takes pointers into it, because a growing vector moves its
  // strings and would leave those pointers dangling.
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) entries.emplace_back(*e);
  entries.insert(entries.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // A file left from an earlier run would otherwise count as the child's signal at once.
  if (!until.empty()) std::filesystem::remove(until);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  pid_t pid = 0;
  // The clock is already running, so creating the process is part of the time. posix_spawn does
  // not search PATH and returns an error number, not -1.
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + argv[0]);
  ChildRun run;
  bool seen = until.empty();
  int status = 0;
  struct rusage usage {};
  for (;;) {
    if (!seen && std::filesystem::exists(until)) {
      run.Seconds = elapsed();
      seen = true;
    }
    // Until the file is seen, WNOHANG returns at once and the loop polls about every millisecond;
    // afterwards, or with no file to watch, the wait blocks until the child ends.
    if (wait4(pid, &status, seen ? 0 : WNOHANG, &usage) == pid) break;
    usleep(1000);
  }
  if (until.empty()) run.Seconds = elapsed();
  // Linux gives ru_maxrss in KiB: 51200 becomes 52428800 bytes.
  run.PeakBytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  // An ended child that was never seen to make its file counts as failed even with exit code 0.
  // The message shows the raw wait status, where exit code 1 reads 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !seen)
    throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + ")");
  return run;
}

void Expect(bool holds, const std::string& what) {
  if (!holds) throw std::runtime_error("bench: " + what);
}

void ClearIgroup(Database& db) {
  Query q(db);
  q.SetSQL("delete from IGROUP");
  q.ExecSQL();
  // Counting visits every record of the table, and under cooperative collection it is such a visit
  // that clears deleted versions.
  q.SetSQL("select count(*) from IGROUP");
  q.Open();
}

int LoadTreeAlone(const std::string& path, const std::string& doneFile) {
  try {
    Database db;
    db.Attach(path, "SYSDBA", "");
    auto h = std::make_unique<Hierarchy>();
    Query q(db);
    LoadStoredTree(*h, q);
    // The unnamed stream is closed at the end of this statement, so the count is written out
    // before _exit, which runs no destructors and flushes no stdio buffers.
    std::ofstream(doneFile) << h->TV.Count() << "\n";
    std::fflush(nullptr);
    _exit(0);  // the tree is not freed: the window's time ends when it is shown
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orgtree-bench: %s\n", e.what());
    return 1;
  }
}

}  // namespace orgtree::bench

// Runs every benchmark, or those whose names contain a word of the command
// line; the explicit ones only when named.
int main(int argc, char** argv) {
  using namespace orgtree::bench;
  if (argc == 4 && std::string(argv[1]) == kLoadTreeCommand) return LoadTreeAlone(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == kNestingInEngineCommand)
    return NestingInEngineAlone(argv[2]);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(Folded(argv[i]));
  BenchReport report;
  // The handler stands outside the loop, so the first benchmark to fail ends the run and the later
  // ones are skipped.
  try {
    for (const Registered& bench : Registry()) {
      const std::string name = Folded(bench.name);
      const bool named = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        return name.find(w) != std::string::npos;
      });
      // Without words only the explicit ones are skipped; with words the flag no longer counts,
      // just the match. The word "load" finds "firstloadaftersave". Words that match nothing run
      // nothing, and the program still returns 0.
      if (words.empty() ? bench.explicitOnly : !named) continue;
      bench.fn(report);
    }
  } catch (const std::exception& e) {
    // Returning (rather than terminating) stops the shared server.
    std::fprintf(stderr, "orgtree-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
