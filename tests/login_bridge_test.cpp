/*
 * Tests the login bridge at two levels. StoreLoginText and LoginList are called directly, while
 * each login runs in a child process, the probe, so that libVekLogin.so is loaded and unloaded
 * outside the test process. RunProbe passes a list of commands to the probe, selects the library
 * by its directory, and gathers the name=value lines printed and the tab-separated log named by
 * FAKE_LOGIN_LOG. FAKE_LOGIN_ variables steer the fake library, from the start of a run or midway
 * through set and unset commands. The last tests use the library in REFERENCE_LOGIN_DIR, most of
 * them against a loopback server and a fresh database.
 */
#include "module/login_bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "common/temp_dir.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EnvChanges;
using testing::FreshDatabase;
using testing::LoopbackServer;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempDir;

// Turns ReadText's result into a std::string of its own, so a comparison does not depend on the
// field's bytes staying as they are.
std::string FieldText(const unsigned char* field, std::size_t capacity) {
  return std::string(veklogin::ReadText(field, capacity));
}

// ---- In the test process: texts and lists of the record ----

TEST(StoreLoginText, CutsToTheFieldsCapacity) {
  // In Windows-1251 each letter is one byte: 38 bytes of text and 20 of x make 58. Cut to 50, the
  // field keeps the 38 and twelve x. Capacities count bytes, so UTF-8 text would be cut elsewhere.
  const std::string cyrillic =
      Utf8ToWin1251("Иван Петров Иванов, началник на отдел ") + "xxxxxxxxxxxxxxxxxxxx";
  ASSERT_GT(cyrillic.size(), 50u);
  struct Case {
    std::string text;
    std::size_t capacity;
    std::string stored;
  } cases[] = {
      {"", 50, ""},
      {"ADMIN", 50, "ADMIN"},
      {std::string(50, 'a'), 50, std::string(50, 'a')},
      {std::string(51, 'a'), 50, std::string(50, 'a')},
      {cyrillic, 50, cyrillic.substr(0, 50)},
      {std::string(300, 's'), 255, std::string(255, 's')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Room for the length byte, the largest capacity of 255 and one guard byte. The 0x7f fill
    // makes a write behind the text visible: the guard is at index 51 for capacity 50 and at 256,
    // the array's last byte, for 255.
    unsigned char field[257];
    std::memset(field, 0x7f, sizeof field);
    StoreLoginText(field, c.text, c.capacity);
    // Byte 0 holds the length after the cut, not that of the text passed in: 51 letters stored
    // with capacity 50 give 50.
    EXPECT_EQ(field[0], c.stored.size());
    EXPECT_EQ(FieldText(field, c.capacity), c.stored);
    EXPECT_EQ(field[c.capacity + 1], 0x7f) << "written past the field";
  }
}

TEST(StoreLoginText, UserNameStaysOutOfThePassword) {
  TLogInfoRec record{};
  // The password goes in first, so that a user name of 80 letters, stored after it, would damage
  // it if the cut to 50 failed and the bytes ran on into it.
  StoreLoginText(record.Password, "secret", veklogin::kPasswordCapacity);
  StoreLoginText(record.UserName, std::string(80, 'u'), veklogin::kUserNameCapacity);
  EXPECT_EQ(FieldText(record.UserName, veklogin::kUserNameCapacity), std::string(50, 'u'));
  EXPECT_EQ(FieldText(record.Password, veklogin::kPasswordCapacity), "secret");
}

// A copy of the two numbers that stand in front of a list's elements.
struct ListView {
  int32_t refCount, count;
};

// The header is found from the address of the first element, so the list must not be empty. After
// Resize(0) the tests ask First() and Count() instead.
ListView View(const LoginList& list) {
  const veklogin::ListHeader* header = veklogin::HeaderOf(list.First());
  return ListView{header->RefCount, header->Count};
}

// Checks the half-open range of elements from..to, byte by byte. With 108-byte elements, 2 and 3
// select bytes 216 to 323. An empty range gives true.
bool ElementsAre(void* list, std::size_t elementSize, int from, int to, unsigned char byte) {
  auto* bytes = static_cast<unsigned char*>(list);
  for (std::size_t i = from * elementSize; i < to * elementSize; ++i)
    if (bytes[i] != byte) return false;
  return true;
}

TEST(LoginList, KeepsElementsZeroFillsNewOnesAndKeepsTheHeader) {
  const std::size_t size = veklogin::kUsersInfoElementSize;
  LoginList list(size);
  EXPECT_EQ(list.First(), nullptr);
  list.Resize(3);
  ASSERT_NE(list.First(), nullptr);
  EXPECT_EQ(View(list).refCount, 1);
  EXPECT_EQ(View(list).count, 3);
  EXPECT_TRUE(ElementsAre(list.First(), size, 0, 3, 0));

  // A non-zero fill tells kept elements from new ones: after growing from 3 to 5, elements 0 to 2
  // must still be 'a' and 3 and 4 must be zero.
  std::memset(list.First(), 'a', 3 * size);
  list.Resize(5);
  EXPECT_EQ(View(list).count, 5);
  EXPECT_TRUE(ElementsAre(list.First(), size, 0, 3, 'a'));
  EXPECT_TRUE(ElementsAre(list.First(), size, 3, 5, 0));

  // Shrinking keeps the front elements and must update the count in the header too, because the
  // library reads the list through that header.
  list.Resize(2);
  EXPECT_EQ(View(list).count, 2);
  EXPECT_EQ(View(list).refCount, 1);
  EXPECT_TRUE(ElementsAre(list.First(), size, 0, 2, 'a'));

  // Size zero leaves no block at all, hence a null first element and no header to look at.
  list.Resize(0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Count(), 0);
}

// Guards against a copy past the block: the count of elements kept came from
// the header in front of the list, which the login library can write.
TEST(LoginList, GrowingKeepsItsOwnCountWhateverTheHeaderSays) {
  const std::size_t size = veklogin::kUsersInfoElementSize;
  LoginList list(size);
  list.Resize(2);
  std::memset(list.First(), 'b', 2 * size);
  // Both header numbers are now false. Growth to 3 must still copy the 2 elements the list itself
  // counted, zero the third and write a new header of 1 and 3. Trusting 40000000 would read far
  // behind a block of two elements.
  veklogin::HeaderOf(list.First())->Count = 40000000;
  veklogin::HeaderOf(list.First())->RefCount = -7;
  list.Resize(3);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(View(list).count, 3);
  EXPECT_EQ(View(list).refCount, 1);
  EXPECT_TRUE(ElementsAre(list.First(), size, 0, 2, 'b'));
  EXPECT_TRUE(ElementsAre(list.First(), size, 2, 3, 0));
}

// ---- Through the probe: the bridge with a real libVekLogin.so ----

// One line of the fake library's log: the procedure and its arguments.
struct LogEntry {
  std::string procedure;
  std::map<std::string, std::string> args;
};

// Splits a line at tabs: the first part is the procedure, the others are name=value.
// "ExternalLogin", "handle=4242", "mode=0" give that procedure with two arguments. A value may
// itself contain '=', since the cut is at the first one; a part without '=' becomes a name with an
// empty value, and a repeated name keeps its last value.
LogEntry ParseLogLine(const std::string& line) {
  LogEntry entry;
  std::istringstream in(line);
  std::string part;
  std::getline(in, entry.procedure, '\t');
  while (std::getline(in, part, '\t')) {
    std::size_t eq = part.find('=');
    entry.args[part.substr(0, eq)] = eq == std::string::npos ? "" : part.substr(eq + 1);
  }
  return entry;
}

// A newline at the end adds no empty last line, and a last line without one is still kept. Empty
// text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What one probe run printed and what the login library logged.
struct ProbeRun {
  ProcessResult process;
  // A list of pairs and not a map, because each dump prints the same names again and tests compare
  // the first dump with later ones.
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<LogEntry> log;

  // Every value printed under name, in order.
  std::vector<std::string> All(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : values)
      if (n == name) out.push_back(v);
    return out;
  }
  // The last value printed under name.
  std::string Last(const std::string& name) const {
    std::vector<std::string> all = All(name);
    // "<absent>" sets a name that was never printed apart from one printed with an empty value.
    return all.empty() ? "<absent>" : all.back();
  }
  // The log's order of events, with the library's own "load" and "unload" entries among the
  // procedures, so one comparison covers both the calls and the library's lifetime.
  std::vector<std::string> Procedures() const {
    std::vector<std::string> out;
    for (const LogEntry& e : log) out.push_back(e.procedure);
    return out;
  }
  // Returns copies. An element may be used within the same expression, but a reference kept beyond
  // it needs the returned vector stored in a variable first.
  std::vector<LogEntry> Calls(const std::string& procedure) const {
    std::vector<LogEntry> out;
    for (const LogEntry& e : log)
      if (e.procedure == procedure) out.push_back(e);
    return out;
  }
};

// Runs the probe with the commands, finding libVekLogin.so in libraryDir only.
ProbeRun RunProbe(const std::string& libraryDir, const std::vector<std::string>& commands,
                  EnvChanges env = {}) {
  TempDir dir;
  const std::string logPath = dir.File("login.log");
  // Assigned after the caller's changes, so these two values win over any that env already holds.
  env["LD_LIBRARY_PATH"] = libraryDir;
  env["FAKE_LOGIN_LOG"] = logPath;
  // Commands come in pairs of a name and an argument. Those with nothing to say, such as dump and
  // release, are given "-"; for login the empty string is a meaningful argument.
  std::vector<std::string> argv{LOGIN_PROBE};
  argv.insert(argv.end(), commands.begin(), commands.end());

  ProbeRun run;
  run.process = RunProcess(argv, env);
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
  // function returns one. A failed run is therefore still parsed; tests that depend on the exit
  // code assert it again.
  EXPECT_EQ(run.process.ExitCode, 0) << run.process.Err;
  for (const std::string& line : Lines(run.process.Out)) {
    // The cut is at the first '=' so that a value may contain more of them. "users.header=1,3"
    // becomes the name users.header and the value "1,3".
    std::size_t eq = line.find('=');
    run.values.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
  }
  // If the library was never loaded there may be no log file. The stream then fails to open, the
  // loop does not run and the log stays empty, which the missing-library test expects.
  std::ifstream log(logPath, std::ios::binary);
  for (std::string line; std::getline(log, line);) run.log.push_back(ParseLogLine(line));
  return run;
}

ProbeRun RunFake(const std::vector<std::string>& commands, EnvChanges env = {}) {
  return RunProbe(FAKE_LOGIN_DIR, commands, std::move(env));
}

using Sequence = std::vector<std::string>;

TEST(LoginBridge, MissingLibraryRaisesMissingLibVekLogin) {
  TempDir empty;
  // An empty directory as the library path makes the load fail. The dump that follows shows the
  // record as the failed login left it.
  ProbeRun run = RunProbe(empty.Path().string(), {"login", "server:/db.fdb", "dump", "-"});
  EXPECT_EQ(run.Last("login.error"), "missing:Missing libVekLogin.so.");
  EXPECT_EQ(run.Last("login.result"), "<absent>");
  EXPECT_EQ(run.Last("record.zero"), "1") << "the record was touched";
  EXPECT_TRUE(run.log.empty());
}

TEST(LoginBridge, CallsSetClientNamesWithTwoNullsBeforeExternalLogin) {
  ProbeRun run = RunFake({"handle", "4242", "user", "ADMIN", "password", "pw", "login", ""});
  EXPECT_EQ(run.Procedures(), (Sequence{"load", "SetClientNames", "ExternalLogin", "unload"}));
  // Stops the test here if entries are missing, since the lines below index the log directly.
  ASSERT_EQ(run.log.size(), 4u);
  EXPECT_EQ(run.log[1].args.at("name1"), "<null>");
  EXPECT_EQ(run.log[1].args.at("name2"), "<null>");
  // This reference is into run.log itself, which lives as long as run, unlike the copies that
  // Calls() returns.
  const auto& login = run.log[2].args;
  EXPECT_EQ(login.at("handle"), "4242");
  EXPECT_EQ(login.at("app"), "Quarvelin");
  EXPECT_EQ(login.at("mode"), "0");
  EXPECT_EQ(login.at("flag"), "0");
  EXPECT_EQ(login.at("user"), "ADMIN");
  EXPECT_EQ(login.at("password"), "pw");
  // The log says that an unload happened; this value says the library was already gone while the
  // probe was still running.
  EXPECT_EQ(run.Last("loaded"), "0");
}

TEST(LoginBridge, EmptyLoginArgArrivesAsNullPointer) {
  struct Case {
    // Only the empty string becomes a null pointer. A single blank is passed on as it is, so the
    // argument must not be trimmed before the test for emptiness.
    std::string arg, received;
  } cases[] = {{"", "<null>"}, {" ", " "}, {"localhost:/data/org.fdb", "localhost:/data/org.fdb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.arg + "]");
    ProbeRun run = RunFake({"login", c.arg});
    ASSERT_EQ(run.Calls("ExternalLogin").size(), 1u);
    EXPECT_EQ(run.Calls("ExternalLogin")[0].args.at("arg"), c.received);
  }
}

TEST(LoginBridge, ResultIsExternalLoginsVerdictAndTheRecordKeepsWhatItWrote) {
  struct Case {
    const char* verdict;
    // The result is brought to 0 or 1: a verdict of 7 counts as accepted and is reported as 1. The
    // record's new server, user and password are expected for the refusal as well.
    const char* result;
  } cases[] = {{"1", "1"}, {"0", "0"}, {"7", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    ProbeRun run = RunFake({"user", "ADMIN", "password", "pw", "login", "", "dump", "-"},
                           {{"FAKE_LOGIN_RESULT", c.verdict},
                            {"FAKE_LOGIN_SERVER", "dbhost:/srv/org.fdb"},
                            {"FAKE_LOGIN_USER", "REPLACED"},
                            {"FAKE_LOGIN_PASSWORD", "other"}});
    EXPECT_EQ(run.Last("login.result"), c.result);
    EXPECT_EQ(run.Last("server"), "dbhost:/srv/org.fdb");
    EXPECT_EQ(run.Last("user"), "REPLACED");
    EXPECT_EQ(run.Last("password"), "other");
  }
}

TEST(LoginBridge, RefusedLoginWithRightsCountStillFetchesTheRights) {
  ProbeRun run = RunFake({"login", "", "dump", "-"},
                         {{"FAKE_LOGIN_RESULT", "0"}, {"FAKE_LOGIN_RIGHTS_COUNT", "2"}});
  // The count alone decides whether the rights are fetched, not the verdict.
  EXPECT_EQ(run.Last("login.result"), "0");
  EXPECT_EQ(run.Procedures(),
            (Sequence{"load", "SetClientNames", "ExternalLogin", "GetUserRights", "unload"}));
  // Calls() returns a copy: binding a reference into it left the test
  // reading a destroyed vector.
  const std::vector<LogEntry> calls = run.Calls("GetUserRights");
  ASSERT_EQ(calls.size(), 1u);
  const auto& rights = calls[0].args;
  EXPECT_EQ(rights.at("field"), "record");
  EXPECT_EQ(rights.at("refcount"), "1");
  EXPECT_EQ(rights.at("count"), "2");
  // Both elements were zero when the library received them, so the list is allocated and cleared
  // before the call.
  EXPECT_EQ(rights.at("zeroed"), "2");
  EXPECT_EQ(run.Last("rights.header"), "1,2");
  EXPECT_EQ(run.Last("users.list"), "<null>");
}

TEST(LoginBridge, UsersCountThreeGivesThreeZeroFilledElements) {
  // The fill letter is what the library writes into the elements, and the dump shows one character
  // for each, so three filled elements read "uuu".
  ProbeRun run = RunFake({"login", "", "dump", "-"},
                         {{"FAKE_LOGIN_USERS_COUNT", "3"}, {"FAKE_LOGIN_FILL", "u"}});
  const std::vector<LogEntry> calls = run.Calls("GetAppUsersList");
  ASSERT_EQ(calls.size(), 1u);
  const auto& users = calls[0].args;
  EXPECT_EQ(users.at("field"), "record");
  EXPECT_EQ(users.at("count"), "3");
  EXPECT_EQ(users.at("zeroed"), "3");
  EXPECT_EQ(users.at("refcount"), "1");
  EXPECT_TRUE(run.Calls("GetUserRights").empty());
  // The library filled 3 * 108 bytes in place, each element uniformly.
  EXPECT_EQ(run.Last("users.count"), "3");
  EXPECT_EQ(run.Last("users.header"), "1,3");
  EXPECT_EQ(run.Last("users.elements"), "uuu");
}

TEST(LoginBridge, CountOfZeroOrLessKeepsTheListOfAnEarlierLogin) {
  for (const char* count : {"0", "-1"}) {
    SCOPED_TRACE(count);
    // The second login changes the fill to 'v'. Had the list been requested again, the dump would
    // show v; "uuu" and the unchanged address prove that the earlier block was left alone. The
    // count field still shows what the library wrote, 0 or -1, and so may differ from the list's
    // header.
    ProbeRun run =
        RunFake({"login", "", "dump", "-", "set", std::string("FAKE_LOGIN_USERS_COUNT=") + count,
                 "set", "FAKE_LOGIN_FILL=v", "login", "", "dump", "-"},
                {{"FAKE_LOGIN_USERS_COUNT", "3"}, {"FAKE_LOGIN_FILL", "u"}});
    EXPECT_EQ(run.Calls("GetAppUsersList").size(), 1u);
    std::vector<std::string> lists = run.All("users.list");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_NE(lists[0], "<null>");
    EXPECT_EQ(lists[1], lists[0]);
    EXPECT_EQ(run.Last("users.header"), "1,3");
    EXPECT_EQ(run.Last("users.elements"), "uuu");
    EXPECT_EQ(run.Last("users.count"), count);
  }
}

TEST(LoginBridge, GrowingListKeepsEarlierElementsAndZeroFillsTheNewOne) {
  // The fill is unset before the second login, so the library leaves the elements as they arrive.
  // Two still hold u and one is zero, hence zeroed=1 and the dump "uu0".
  ProbeRun run = RunFake({"login", "", "set", "FAKE_LOGIN_USERS_COUNT=3", "unset",
                          "FAKE_LOGIN_FILL", "login", "", "dump", "-"},
                         {{"FAKE_LOGIN_USERS_COUNT", "2"}, {"FAKE_LOGIN_FILL", "u"}});
  std::vector<LogEntry> calls = run.Calls("GetAppUsersList");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].args.at("count"), "3");
  EXPECT_EQ(calls[1].args.at("zeroed"), "1");
  EXPECT_EQ(run.Last("users.elements"), "uu0");
}

TEST(LoginBridge, LibraryWithoutExternalLoginGivesFalseAndIsUnloaded) {
  // A rights count is set although it must have no effect: without ExternalLogin no procedure is
  // called, the record stays zero and the login gives false, not an error.
  ProbeRun run = RunProbe(FAKE_LOGIN_NOEXPORT_DIR, {"login", "x", "dump", "-"},
                          {{"FAKE_LOGIN_RIGHTS_COUNT", "2"}});
  EXPECT_EQ(run.Last("login.result"), "0");
  EXPECT_EQ(run.Last("loaded"), "0");
  EXPECT_EQ(run.Procedures(), (Sequence{"load", "unload"}));
  EXPECT_EQ(run.Last("record.zero"), "1");
}

// Guards against a crash of the host: an exception whose type the library
// alone defines was let out of the bridge, and the library was unloaded
// before the caller caught it, so matching and destroying it ran unmapped
// code. The bridge now hands on its text in the module's own error.
TEST(LoginBridge, ErrorInsideTheLibraryReachesTheCallerAfterTheUnload) {
  struct Case {
    const char* type;
    const char* error;  // what the caller catches, "%s" for the procedure
  } cases[] = {{"runtime_error", "bridge:fake failure in %s"},
               {"own", "bridge:fake failure in %s"},
               {"unrelated", "bridge:Unknown error in libVekLogin.so."}};
  for (const Case& c : cases) {
    // Every exception type is thrown from every procedure, twelve runs in all, since the library
    // must be unloaded on each of these ways out.
    for (const std::string procedure :
         {"SetClientNames", "ExternalLogin", "GetUserRights", "GetAppUsersList"}) {
      SCOPED_TRACE(std::string(c.type) + " " + procedure);
      // Both counts are 1 because the two list procedures are called only for a positive count;
      // otherwise an exception set for them would never be thrown.
      ProbeRun run = RunFake({"login", ""}, {{"FAKE_LOGIN_THROW", procedure},
                                             {"FAKE_LOGIN_THROW_TYPE", c.type},
                                             {"FAKE_LOGIN_RIGHTS_COUNT", "1"},
                                             {"FAKE_LOGIN_USERS_COUNT", "1"}});
      std::string expected = c.error;
      // The text for "unrelated" has no placeholder and is expected unchanged for all four
      // procedures.
      if (std::size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, procedure);
      EXPECT_EQ(run.Last("login.error"), expected);
      EXPECT_EQ(run.Last("loaded"), "0");
      ASSERT_FALSE(run.log.empty());
      EXPECT_EQ(run.log.back().procedure, "unload");
    }
  }
}

// Guards against a crash of the host: after ExternalLogin the bridge read the
// list references back from the record and resized (freed) the blocks they
// named. A library laid out with 4-byte references writes its RightsCount
// into the high half of the 64-bit UsersList reference; another wrote a
// garbage address there, or into the field its list procedure received.
TEST(LoginBridge, ChangedListReferenceIsRefusedAndNothingIsFreedThroughIt) {
  struct Case {
    const char* what;
    EnvChanges env;
    const char* named;  // the reference and the procedure the error names
  } cases[] = {
      {"32-bit layout",
       {{"FAKE_LOGIN_LAYOUT", "spec32"},
        {"FAKE_LOGIN_USERS_COUNT", "2"},
        {"FAKE_LOGIN_RIGHTS_COUNT", "5"}},
       "UsersList, ExternalLogin (libVekLogin.so)"},
      {"garbage from ExternalLogin",
       {{"FAKE_LOGIN_BAD_REFERENCE", "ExternalLogin"}},
       "UsersList, ExternalLogin (libVekLogin.so)"},
      {"garbage from GetUserRights",
       {{"FAKE_LOGIN_BAD_REFERENCE", "GetUserRights"}, {"FAKE_LOGIN_RIGHTS_COUNT", "2"}},
       "RightsList, GetUserRights (libVekLogin.so)"},
      {"garbage from GetAppUsersList",
       {{"FAKE_LOGIN_BAD_REFERENCE", "GetAppUsersList"}, {"FAKE_LOGIN_USERS_COUNT", "3"}},
       "UsersList, GetAppUsersList (libVekLogin.so)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A first, sound login leaves a users list; the second one breaks the
    // contract; the record is released and dumped after it.
    Sequence commands{"login", "", "dump", "-"};
    // The changes are sent as set commands between the two logins, so the first one runs under the
    // sound environment given to RunFake. Each value here is present; an empty optional could not
    // be dereferenced.
    for (const auto& [name, value] : c.env) {
      commands.push_back("set");
      commands.push_back(name + "=" + *value);
    }
    commands.insert(commands.end(), {"login", "", "dump", "-", "release", "-", "dump", "-"});
    ProbeRun run = RunFake(commands, {{"FAKE_LOGIN_USERS_COUNT", "3"}, {"FAKE_LOGIN_FILL", "u"}});
    ASSERT_EQ(run.process.ExitCode, 0) << run.process.Err;
    const std::string error = run.Last("login.error");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(error.rfind("bridge:", 0), 0u) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(run.Last("loaded"), "0");
    // The record names the module's own lists again, the earlier one intact.
    const std::vector<std::string> lists = run.All("users.list");
    // Three dumps: after the sound login, after the refused one and after the release. The first
    // two must show the same address and contents, the last no list. A clean exit shows that the
    // release coped with the restored references.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[1], lists[0]);
    EXPECT_EQ(run.All("users.elements"), (Sequence{"uuu", "uuu", ""}));
    EXPECT_EQ(lists[2], "<null>");
  }
}

// Guards against a count that made the bridge zero-fill gigabytes (40
// million users: 4.3 GB) before the library was even asked to fill them.
TEST(LoginBridge, CountBeyondTheLimitIsRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* variable;
    std::string count;
    std::string error;  // empty: accepted
  } cases[] = {
      {"FAKE_LOGIN_USERS_COUNT", "40000000", "UsersCount=40000000 > 1000000"},
      {"FAKE_LOGIN_RIGHTS_COUNT", "100001", "RightsCount=100001 > 100000"},
      {"FAKE_LOGIN_RIGHTS_COUNT", "100000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ProbeRun run = RunFake({"login", "", "dump", "-"}, {{c.variable, c.count}});
    ASSERT_EQ(run.process.ExitCode, 0) << run.process.Err;
    // The accepted case has no error to look for; its list must exist with the full count in the
    // header.
    if (c.error.empty()) {
      EXPECT_EQ(run.Last("login.result"), "1");
      EXPECT_EQ(run.Last("rights.header"), "1," + c.count);
      continue;
    }
    EXPECT_NE(run.Last("login.error").find(c.error), std::string::npos) << run.Last("login.error");
    EXPECT_TRUE(run.Calls("GetAppUsersList").empty());
    EXPECT_TRUE(run.Calls("GetUserRights").empty());
    EXPECT_EQ(run.Last("users.list"), "<null>");
    EXPECT_EQ(run.Last("rights.list"), "<null>");
  }
}

TEST(LoginBridge, LongUserNameAndPasswordArriveCutToFifty) {
  // 28 bytes of Windows-1251 text and 40 u make 68, so the stored name keeps the 28 and 22 u. The
  // cut is checked both in what the library received and in the record afterwards.
  const std::string user = Utf8ToWin1251("Администратор_на_йерархията_") + std::string(40, 'u');
  const std::string password(55, 'p');
  ASSERT_GT(user.size(), 50u);
  ProbeRun run = RunFake({"user", user, "password", password, "login", "", "dump", "-"});
  ASSERT_EQ(run.Calls("ExternalLogin").size(), 1u);
  EXPECT_EQ(run.Calls("ExternalLogin")[0].args.at("user"), user.substr(0, 50));
  EXPECT_EQ(run.Calls("ExternalLogin")[0].args.at("password"), password.substr(0, 50));
  EXPECT_EQ(run.Last("user"), user.substr(0, 50));
}

TEST(LoginBridge, RecordIsZeroAtLoadAndReleaseDropsItsLists) {
  ProbeRun run =
      RunFake({"dump", "-", "login", "", "dump", "-", "release", "-", "release", "-", "dump", "-"},
              {{"FAKE_LOGIN_USERS_COUNT", "2"}, {"FAKE_LOGIN_RIGHTS_COUNT", "1"}});
  // The last value is 0 because release drops the lists but does not clear the whole record.
  EXPECT_EQ(run.All("record.zero"), (Sequence{"1", "0", "0"}));
  EXPECT_EQ(run.All("users.header"), (Sequence{"-", "1,2", "-"}));
  EXPECT_EQ(run.All("rights.header"), (Sequence{"-", "1,1", "-"}));
  EXPECT_EQ(run.Last("users.list"), "<null>");
  EXPECT_EQ(run.Last("rights.list"), "<null>");
}

// ---- The reference library against a real server ----

class ReferenceLogin : public ::testing::Test {
 protected:
  ProbeRun Login(const std::string& loginArg, const std::string& user, const std::string& password,
                 EnvChanges env = {}) {
    // emplace leaves an existing entry alone, so a value given by the test wins over these
    // defaults. The empty optional takes ORGTREE_DATABASE out of the probe's environment, so a
    // setting on the developer's machine cannot decide the result.
    env.emplace("ORGTREE_DATABASE", std::nullopt);
    env.emplace("XDG_CONFIG_HOME", config_.Path().string());
    return RunProbe(REFERENCE_LOGIN_DIR,
                    {"user", user, "password", password, "login", loginArg, "dump", "-"}, env);
  }

  LoopbackServer server_;
  FreshDatabase fresh_;
  TempDir config_;
};

TEST_F(ReferenceLogin, AcceptsTheRightPassword) {
  const std::string db = server_.ConnectionString(fresh_.PathName());
  ProbeRun run = Login(db, LoopbackServer::kTestUser, LoopbackServer::kTestPassword);
  EXPECT_EQ(run.Last("login.result"), "1") << run.process.Err;
  EXPECT_EQ(run.Last("server"), db);
  EXPECT_EQ(run.Last("user"), LoopbackServer::kTestUser);
  EXPECT_EQ(run.Last("users.count"), "0");
  EXPECT_EQ(run.Last("rights.count"), "0");
  EXPECT_EQ(run.Last("users.list"), "<null>");
  EXPECT_EQ(run.Last("rights.list"), "<null>");
}

TEST_F(ReferenceLogin, RefusesAWrongPasswordAndSaysWhyWithoutIt) {
  const std::string wrong = "Wrong-pass-77";
  ProbeRun run =
      Login(server_.ConnectionString(fresh_.PathName()), LoopbackServer::kTestUser, wrong);
  EXPECT_EQ(run.Last("login.result"), "0");
  // The reason must reach the error stream, and the password that was tried must not appear there.
  EXPECT_NE(run.process.Err.find("Your user name and password are not defined"), std::string::npos)
      << run.process.Err;
  EXPECT_EQ(run.process.Err.find(wrong), std::string::npos) << run.process.Err;
}

TEST_F(ReferenceLogin, WithoutLoginArgUsesTheConfiguredDatabase) {
  const std::string db = server_.ConnectionString(fresh_.PathName());
  // Opening an output file does not create its directory, so this must come before the loop.
  std::filesystem::create_directories(config_.Path() / "orgtree");
  struct Case {
    std::string configLine;
    EnvChanges env;
  } cases[] = {{"server=" + db + "\n", {}}, {"", {{"ORGTREE_DATABASE", db}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configLine);
    // The temporary stream is closed at the end of this statement, so the line is on disk before
    // the probe starts.
    std::ofstream(config_.File("orgtree/login.conf")) << c.configLine;
    ProbeRun run = Login("", LoopbackServer::kTestUser, LoopbackServer::kTestPassword, c.env);
    EXPECT_EQ(run.Last("login.result"), "1") << run.process.Err;
    EXPECT_EQ(run.Last("server"), db);
  }
}

TEST(ReferenceLoginAlone, RefusesWhenNoDatabaseIsConfigured) {
  // With XDG_CONFIG_HOME removed and HOME set to a temporary directory, the user's own
  // configuration cannot supply a database.
  TempDir home;
  ProbeRun run = RunProbe(REFERENCE_LOGIN_DIR, {"user", "SYSDBA", "login", ""},
                          {{"ORGTREE_DATABASE", std::nullopt},
                           {"XDG_CONFIG_HOME", std::nullopt},
                           {"HOME", home.Path().string()}});
  EXPECT_EQ(run.Last("login.result"), "0");
  EXPECT_NE(run.process.Err.find("libVekLogin:"), std::string::npos);
}

}  // namespace
}  // namespace orgtree
