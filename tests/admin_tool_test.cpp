// orgtree-admin end to end: the built program run as a child process on
// fresh databases (embedded engine, and once through a loopback server).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "common/terminal_process.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/hierarchy_snapshot.h"
#include "hierarchy/hierarchy_file.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::FreshDatabase;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempDir;

const std::string& kAdmin = testing::kAdminProgram;
// The program that makes a new database, used by the demo test only; the other tests start from a
// FreshDatabase or the fixture's own.
const std::string kCreateDb = ORGTREE_BINARY_DIR "/bin/orgtree-create-db";

// Stored captions, hierarchy files and outlines are in Windows-1251, while the program's messages
// are compared as UTF-8, so expected messages do not go through this.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// The environment changes come on top of what RunAdmin sets; a variable paired with nullopt is
// removed.
ProcessResult Admin(std::vector<std::string> args, EnvChanges env = {}) {
  return testing::RunAdmin(std::move(args), std::move(env));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// (parent, node, distance, level)
using NestingRow = std::tuple<int, int, int, int>;

// The hierarchy rows the fixture stores: three levels, Cyrillic captions, a
// caption with double quotes, users of both kinds.
const std::vector<IgtRecord>& FixtureRecords() {
  // The fields are id, key, user id, department id, kind, caption and depth. A key extends its
  // parent's by one character: "####&" is the second child of "####", after "#####". The depth is
  // the key length less 3. The list is built on the first call, not at program start.
  static const std::vector<IgtRecord> records = {
      {1, "###", 0, 0, "G", W("Фирма"), 0},
      {2, "####", 0, 10, "G", W("Управление"), 1},
      {3, "#####", 100, 10, "R", W("Иван Петров"), 2},
      {4, "####&", 0, 20, "G", W("Счетоводство"), 2},
      {5, "###&", 0, 0, "V", W("Комисия \"Бюджет\""), 1},
      {6, "###&#", 102, 20, "X", W("Петър Стоянов"), 2},
  };
  return records;
}
// What a rebuild writes for that tree.
const std::vector<NestingRow> kFixtureNesting = {{10, 10, 0, 1}, {10, 20, 1, 1}, {20, 20, 0, 2}};

// A fresh database per test; the program runs while the test holds no
// attachment, since the embedded engine opens a file for one process only.
class AdminToolTest : public testing::AdminProgramTest {
 protected:
  void SetUp() override {
    // Only departments and users are stored here. IGROUP stays empty until a test calls
    // StoreFixture or StoreRecords, and the ids 10, 20 and 100 to 102 are the ones that both test
    // trees refer to.
    OnDb([](Database& db) {
      testing::InsertDepartment(db, 10, W("Управление"));
      testing::InsertDepartment(db, 20, W("Счетоводство"));
      testing::InsertUser(db, {100, W("Иван Петров"), 10});
      testing::InsertUser(db, {101, W("Мария Иванова"), 20});
      testing::InsertUser(db, {102, W("Петър Стоянов"), 20, "F"});
    });
  }

  // Each call opens its own connection and is done with it on return, so the program can be
  // started right after.
  void Exec(const std::string& sql) const {
    OnDb([&](Database& db) { testing::ExecSql(db, sql); });
  }
  // This replaces the whole table, so looping tests call it to undo what the previous case left.
  void StoreRecords(const std::vector<IgtRecord>& records) const {
    OnDb([&](Database& db) {
      Query q(db);
      ReplaceIgroupRows(q, records);
    });
  }
  void StoreFixture() const { StoreRecords(FixtureRecords()); }

  std::vector<IgtRecord> Igroup() const {
    std::vector<IgtRecord> rows;
    OnDb([&](Database& db) {
      Query q(db);
      rows = ReadIgroupRecords(q);
    });
    return rows;
  }
  // The rows are sorted as tuples, by parent, then node, so the expected lists have to be written
  // in that order.
  std::vector<NestingRow> Nesting() const {
    std::vector<NestingRow> rows;
    OnDb([&](Database& db) {
      Query q(db);
      q.SetSQL("select hnn_parentnodeid, hnn_nodeid, hnn_distance, hnn_level from hnestednodes");
      q.Open();
      for (; !q.Eof(); q.Next())
        rows.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                          q.Fields(3).AsInteger());
    });
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::string Db() const { return fresh_.PathName(); }
  std::string File(const std::string& name) const { return files_.File(name); }
  // Returns the full path, ready to be passed as the program's file argument.
  std::string WriteIgt(const std::string& name, const std::vector<IgtRecord>& records) const {
    WriteWholeFile(File(name), EncodeIgtFile(records));
    return File(name);
  }

  TempDir files_;
};

TEST_F(AdminToolTest, ExportWritesOneRecordPerRowOfIgroup) {
  struct Case {
    const char* what;
    std::vector<IgtRecord> stored;
  } cases[] = {{"no rows", {}}, {"the fixture", FixtureRecords()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty table is a case of its own: the export must succeed and leave a file of zero bytes,
    // not fail or write no file.
    StoreRecords(c.stored);
    const std::string file = File("export.igt");
    ProcessResult r = Admin({"export", "--database", Db(), file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Records have a fixed size, so the file size alone shows that there is no header, trailer or
    // separator.
    EXPECT_EQ(fs::file_size(file), kIgtRecordSize * c.stored.size());
    // The file is compared with the table as it is now and, next, with what the test stored; the
    // second would also catch a table changed by the export.
    EXPECT_EQ(DecodeIgtFile(ReadWholeFile(file)), Igroup());
    EXPECT_EQ(DecodeIgtFile(ReadWholeFile(file)), c.stored);
    EXPECT_TRUE(Contains(r.Out, "записи: " + std::to_string(c.stored.size()))) << r.Out;
  }
}

TEST_F(AdminToolTest, OutlineIsTheStoredTreeByteForByte) {
  StoreFixture();
  const std::string file = File("outline.txt");
  ProcessResult r = Admin({"outline", "--database", Db(), file});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // One tab for each level, CRLF after every line including the last, and quotes inside a caption
  // left as they are. Счетоводство has depth 2 and so two tabs.
  EXPECT_EQ(ReadWholeFile(file), W("Фирма\r\n"
                                   "\tУправление\r\n"
                                   "\t\tИван Петров\r\n"
                                   "\t\tСчетоводство\r\n"
                                   "\tКомисия \"Бюджет\"\r\n"
                                   "\t\tПетър Стоянов\r\n"));
}

// The file a restore reads: the fixture's first branch only, with new ids.
std::vector<IgtRecord> SmallerTree() {
  // Department 20 now stands above 10, the reverse of the fixture, so nesting rows left from the
  // old tree cannot pass for new ones. Four records for six stored rows are accepted without
  // --allow-shrink, while two for six are refused in a later test; keep that in mind when changing
  // the number of records.
  return {{11, "###", 0, 0, "G", W("Фирма"), 0},
          {12, "####", 0, 20, "G", W("Счетоводство"), 1},
          {13, "#####", 0, 10, "G", W("Управление"), 2},
          {14, "######", 101, 10, "R", W("Мария Иванова"), 3}};
}
// The level belongs to the parent column. Department 20 is at level 1 and 10 at level 2, so the
// pair (20, 10) has distance 1 and level 1, and each department is also paired with itself at
// distance 0.
const std::vector<NestingRow> kSmallerTreeNesting = {
    {10, 10, 0, 2}, {20, 10, 1, 1}, {20, 20, 0, 1}};

TEST_F(AdminToolTest, RestoreReplacesIgroupRebuildsNestingAndWritesTheAuditRecord) {
  StoreFixture();
  // A row of a department in neither tree: a restore that only added rows would leave it behind.
  Exec("insert into hnestednodes values (99, 99, 0, 0)");
  const std::string file = WriteIgt("restore.igt", SmallerTree());

  ProcessResult r = Admin({"restore", "--database", Db(), file, "--yes"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Igroup(), SmallerTree());
  EXPECT_EQ(Nesting(), kSmallerTreeNesting);
  EXPECT_TRUE(Contains(r.Out, "беше въведен успешно")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "Въведени записи: 4")) << r.Out;

  // An ASSERT inside this lambda leaves the lambda, not the test. Each one guards the field reads
  // after it from an empty result.
  OnDb([](Database& db) {
    Query log(db);
    log.SetSQL("select al_act, al_res_id, al_logtxt, al_cdescr_id from actlog");
    log.Open();
    ASSERT_EQ(log.RecordCount(), 1);
    EXPECT_EQ(log.Fields(0).AsInteger(), 16);
    EXPECT_EQ(log.Fields(1).AsInteger(), 0);
    EXPECT_EQ(log.Fields(2).AsString(), W("Промяна на йерархия "));
    // The record carries the id this run registered its workstation under.
    Query station(db);
    // The id comes from the audit record just read, so this follows the link from the record to
    // the workstation.
    station.SetSQL("select cd_str from compdescr where cd_id = " +
                   std::to_string(log.Fields(3).AsInteger()));
    station.Open();
    ASSERT_EQ(station.RecordCount(), 1);
    EXPECT_TRUE(Contains(station.Fields(0).AsString(), ":MAC=")) << station.Fields(0).AsString();
  });
}

// Before, the restore committed IGROUP and rebuilt the nesting table after, in
// a transaction of its own: a restore killed (or refused) in between left the
// old departments' nesting beside the new tree.
TEST_F(AdminToolTest, RestoreAndItsNestingTableAreOneTransaction) {
  StoreFixture();
  // The exception must exist before the trigger that raises it. With the trigger in place, a
  // restore fails at its first insert into the nesting table.
  Exec("create exception no_nesting 'no nesting'; ");
  Exec(
      "create trigger refuse_nesting for hnestednodes before insert as begin "
      "exception no_nesting; end");
  const std::string file = WriteIgt("restore.igt", SmallerTree());

  ProcessResult r = Admin({"restore", "--database", Db(), file, "--yes"});
  EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
  // The new tree was refused together with its nesting, so the six old rows must still be there.
  EXPECT_EQ(Igroup(), FixtureRecords());
  EXPECT_EQ(Count("actlog"), 0);  // nor is the restore recorded
}

TEST_F(AdminToolTest, RefusedRecordRollsBackUnlessThePartialRestoreIsKept) {
  // The last record is the one refused, so that the records entered still
  // form a tree.
  std::vector<IgtRecord> duplicateId = SmallerTree();
  // Record 4 takes id 12 from record 2, so the first three go in and the fourth is refused.
  duplicateId[3].Id = duplicateId[1].Id;
  const std::vector<IgtRecord> file = SmallerTree();
  // The refused record is a user, not a department. That is why the partial tree is expected to
  // have the same nesting rows as the full one.
  const std::vector<IgtRecord> entered(file.begin(), file.begin() + 3);

  struct Case {
    const char* what;
    std::vector<IgtRecord> file;
    bool keepPartial;
    std::vector<IgtRecord> igroupAfter;
    std::vector<NestingRow> nestingAfter;
    int auditRows;
  } cases[] = {
      {"duplicate IG_ID", duplicateId, false, FixtureRecords(), {}, 0},
      {"duplicate IG_ID, partial kept", duplicateId, true, entered, kSmallerTreeNesting, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a partial tree, nesting rows or an audit record, so all
    // three tables are set back before each run.
    StoreFixture();
    Exec("delete from hnestednodes");
    Exec("delete from actlog");
    const std::string file = WriteIgt("refused.igt", c.file);
    std::vector<std::string> args{"restore", "--database", Db(), file, "--yes"};
    if (c.keepPartial) args.push_back("--keep-partial");

    ProcessResult r = Admin(args);
    // Keeping the partial restore still gives status 1, as a record was refused; a script cannot
    // take it for a full restore.
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Въведени записи: 3; отказани: 1")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Първият отказан е запис № 4")) << r.Err;
    // The sentence that the file was not entered must appear when the restore is rolled back and
    // be absent when the part is kept.
    EXPECT_EQ(Contains(r.Err, "файлът не е въведен"), !c.keepPartial) << r.Err;
    EXPECT_EQ(Igroup(), c.igroupAfter);
    EXPECT_EQ(Nesting(), c.nestingAfter);
    EXPECT_EQ(Count("actlog"), c.auditRows);
  }
}

// A restore checks its file as a whole and says how many records replace how
// many rows: a junk, empty, cut or outline file once emptied IGROUP or
// restored half a hierarchy with exit 0 (--yes, --keep-partial).
TEST_F(AdminToolTest, RestoreRefusesWhatWouldWipeOrHalveTheHierarchy) {
  const std::vector<IgtRecord> smaller = SmallerTree();
  // Two records against the six stored rows, a drop that needs --allow-shrink.
  const std::vector<IgtRecord> half(smaller.begin(), smaller.begin() + 2);
  const std::string outline = File("outline.txt");
  // The cases go from bytes that are no whole record, through an orphan, to well-formed files that
  // are empty or too small. The orphan file has the keys "###" and "#####" without "####" between
  // them, so its second record has no parent.
  struct Case {
    const char* what;
    std::string bytes;  // the file
    std::vector<std::string> flags;
    int exitCode;
    std::vector<IgtRecord> igroupAfter;
    const char* says;  // on standard error, or standard output when it succeeds
  } cases[] = {
      {"seven bytes of junk", "junk!!\n", {}, 1, FixtureRecords(), "по-къс от един запис"},
      {"150 bytes of junk", std::string(150, 'x'), {}, 1, FixtureRecords(), "по-къс от един запис"},
      {"an orphan key",
       EncodeIgtFile({smaller[0], smaller[2]}),
       {},
       1,
       FixtureRecords(),
       "Запис № 2: няма запис с ключа на родителя"},
      {"empty", "", {}, 1, FixtureRecords(), "--allow-empty"},
      {"empty, allowed", "", {"--allow-empty"}, 0, {}, "беше въведен успешно"},
      {"half", EncodeIgtFile(half), {}, 1, FixtureRecords(), "--allow-shrink"},
      {"half, allowed", EncodeIgtFile(half), {"--allow-shrink"}, 0, half, "беше въведен успешно"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two of the cases succeed and replace the tree, so the six rows are stored anew each time.
    StoreFixture();
    Exec("delete from actlog");
    const std::string file = File("check.igt");
    // Written as raw bytes, since some cases are not made of records and could not come from
    // WriteIgt.
    WriteWholeFile(file, c.bytes);
    std::vector<std::string> args{"restore", "--database", Db(), file, "--yes"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ProcessResult r = Admin(args);
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Out << r.Err;
    EXPECT_TRUE(Contains(c.exitCode == 0 ? r.Out : r.Err, c.says)) << r.Out << r.Err;
    EXPECT_EQ(Igroup(), c.igroupAfter);
    EXPECT_EQ(Count("actlog"), c.exitCode == 0 ? 1 : 0);
    // Only the empty file without a flag gets past this line; the counts of 0 and 6 in the text
    // below are for that case.
    if (c.exitCode == 0 || !c.bytes.empty() || !c.flags.empty()) continue;
    // The counts come before anything is decided.
    EXPECT_TRUE(Contains(r.Out,
                         "Записи във файла: 0; те ще заменят редовете на записаната "
                         "йерархия: 6."))
        << r.Out;
  }
  // The stored tree's own outline under the hierarchy file's extension.
  StoreFixture();
  // Asserted because a missing outline would also make the restore fail, but for another reason
  // than its content.
  ASSERT_EQ(Admin({"outline", "--database", Db(), outline}).ExitCode, 0);
  ProcessResult r = Admin({"restore", "--database", Db(), outline, "--yes"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "файлът не е въведен")) << r.Err;
  EXPECT_EQ(Igroup(), FixtureRecords());
}

// Every record refused with --keep-partial would empty IGROUP too.
TEST_F(AdminToolTest, KeepPartialWithEveryRecordRefusedKeepsTheHierarchyUnlessEmptyIsAllowed) {
  Exec("create exception no_rows 'no rows'");
  Exec("create trigger refuse_rows for igroup before insert as begin exception no_rows; end");
  // Without the flag the old tree must survive; with it the table ends up empty. The status is 1
  // both times, because all four records were refused.
  for (const bool allowEmpty : {false, true}) {
    SCOPED_TRACE(allowEmpty ? "--allow-empty" : "without --allow-empty");
    // StoreFixture inserts into IGROUP itself, so the trigger has to be off while the rows are
    // stored and on again before the program runs.
    Exec("alter trigger refuse_rows inactive");
    StoreFixture();
    Exec("alter trigger refuse_rows active");
    std::vector<std::string> args{"restore", "--database",
                                  Db(),      WriteIgt("all.igt", SmallerTree()),
                                  "--yes",   "--keep-partial"};
    if (allowEmpty) args.push_back("--allow-empty");
    ProcessResult r = Admin(args);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Въведени записи: 0; отказани: 4")) << r.Err;
    EXPECT_EQ(Igroup(), allowEmpty ? std::vector<IgtRecord>{} : FixtureRecords());
  }
}

// A path that is no regular file is refused before anything is read: a
// restore of /dev/zero once read until memory ran out.
TEST_F(AdminToolTest, RestoreRefusesWhatIsNoRegularFileAtOnce) {
  StoreFixture();
  ProcessResult r = Admin({"restore", "--database", Db(), "/dev/zero", "--yes"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "не е обикновен файл")) << r.Err;
  EXPECT_EQ(Igroup(), FixtureRecords());
}

TEST_F(AdminToolTest, RefusalIsToldInTheUsersLanguage) {
  StoreFixture();
  std::vector<IgtRecord> records = SmallerTree();
  // Record 4 takes id 11 from the first record, so one of the four is refused and there is a
  // message with counts to translate.
  records[3].Id = records[0].Id;
  const std::string file = WriteIgt("refused.igt", records);
  // LANGUAGE is what selects English here; the other tests in this group get the same message in
  // Bulgarian.
  ProcessResult r =
      Admin({"restore", "--database", Db(), file, "--yes"}, {{"LANGUAGE", std::string("en")}});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "Records entered: 3; refused: 1")) << r.Err;
  EXPECT_EQ(Igroup(), FixtureRecords());
}

TEST_F(AdminToolTest, RestoreWithoutYesAndWithoutATerminalChangesNothing) {
  StoreFixture();
  const std::string file = WriteIgt("restore.igt", SmallerTree());
  // The program is started without a terminal, so it cannot ask for confirmation. It must refuse
  // and name the option that would replace the answer.
  ProcessResult r = Admin({"restore", "--database", Db(), file});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "--yes")) << r.Err;
  EXPECT_EQ(Igroup(), FixtureRecords());
  EXPECT_EQ(Count("actlog"), 0);
  EXPECT_EQ(Count("compdescr"), 0);  // nothing registered either
}

TEST_F(AdminToolTest, RestoreAsksTheWindowsQuestionOnTheTerminal) {
  // A Cyrillic or Latin yes is accepted in either case shown. An empty answer counts as no, so
  // pressing Enter alone does not delete the tree.
  struct Case {
    const char* answer;
    int exitCode;
    std::vector<IgtRecord> igroupAfter;
  } cases[] = {
      {"д", 0, SmallerTree()},     {"ДА", 0, SmallerTree()},  {"yes", 0, SmallerTree()},
      {"не", 1, FixtureRecords()}, {"", 1, FixtureRecords()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // An accepted answer has replaced the tree, so the next case needs the fixture back to show
    // that a refusal keeps it.
    StoreFixture();
    const std::string file = WriteIgt("restore.igt", SmallerTree());
    // This runner takes the full command line, program first, and types the answer once the text
    // "(да/не)" appears. LANGUAGE is unset so that the question comes in Bulgarian.
    ProcessResult r = testing::RunOnTerminal({kAdmin, "restore", "--database", Db(), file},
                                             {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}},
                                             {{"(да/не)", c.answer}});
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Out;
    EXPECT_TRUE(Contains(r.Out,
                         " Текущото дърво на йерархия ще бъде изтрито и ще бъде въведено "
                         "записаното в файл : " +
                             file))
        << r.Out;
    EXPECT_EQ(Igroup(), c.igroupAfter);
  }
}

TEST_F(AdminToolTest, BadUsageIsStatusTwo) {
  // Never created by the test itself: all cases share the path, and finding it afterwards would
  // mean that a refused command line had still written something.
  const std::string file = File("x.igt");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* errPart;
  } cases[] = {
      {"no command", {}, "--help"},
      {"unknown command", {"frobnicate", "--database", Db()}, "--help"},
      {"no file", {"export", "--database", Db()}, "FILE"},
      {"no database", {"export", file}, "--database"},
      {"unknown option", {"check", "--database", Db(), "--bogus"}, "--bogus"},
      {"password with a value",
       {"export", "--database", Db(), file, "--password", "S3cret"},
       "ORGTREE_PASSWORD"},
      {"password alone", {"check", "--password", "--database", Db()}, "ORGTREE_PASSWORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = Admin(c.args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.errPart)) << r.Err;
    // The error has to point to ORGTREE_PASSWORD without repeating the password typed on the
    // command line, on either stream.
    EXPECT_FALSE(Contains(r.Err + r.Out, "S3cret"));
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(AdminToolTest, HelpNamesEveryCommand) {
  ProcessResult r = Admin({"--help"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* command : {"export", "outline", "restore", "nesting", "check"})
    EXPECT_TRUE(Contains(r.Out, command)) << command;
}

// Regression: a command's help showed its --help-all under CLI11's own
// heading "Options:", in English beside the Bulgarian "Опции:".
TEST_F(AdminToolTest, ACommandsHelpHeadsEveryOptionInBulgarian) {
  for (const char* command : {"import", "nesting", "export"}) {
    ProcessResult r = Admin({command, "--help"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // This shows that the option is listed at all; otherwise the missing English heading would
    // prove nothing.
    EXPECT_TRUE(Contains(r.Out, "--help-all")) << command;
    EXPECT_FALSE(Contains(r.Out, "Options:")) << command << "\n" << r.Out;
  }
}

TEST_F(AdminToolTest, FailuresAreStatusOneWithTheReason) {
  TempDir other;
  const std::string missingDb = other.File("none.fdb");
  const std::string missingFile = other.File("none.igt");
  // The parent folders do not exist, so creating the file fails whatever rights the user has.
  const std::string unwritable = other.File("no/such/folder/x.igt");
  const std::string password = other.File("password");
  // The stream is a temporary, closed at the end of this statement, so the password is in the file
  // before its permissions are narrowed to the owner.
  std::ofstream(password) << "S3cret\n";
  fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
  // In the server case the connection goes to port 1 of localhost, where no server is expected,
  // and the password comes from the file so that nothing is asked.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> errParts;
  } cases[] = {
      {"unknown database",
       {"check", "--database", missingDb},
       {"Няма връзка с базата данни", missingDb}},
      {"unknown server",
       {"check", "--database", "localhost/1:" + Db(), "--password-file", password},
       {"Няма връзка"}},
      {"file to restore missing",
       {"restore", "--database", Db(), missingFile, "--yes"},
       {missingFile}},
      {"file to export unwritable", {"export", "--database", Db(), unwritable}, {unwritable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = Admin(c.args);
    // These command lines are well formed, so the status is 1, not the 2 of bad usage.
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    for (const std::string& part : c.errParts) EXPECT_TRUE(Contains(r.Err, part)) << r.Err;
  }
  // Checking a database that does not exist must not create one.
  EXPECT_FALSE(fs::exists(missingDb));
}

TEST_F(AdminToolTest, NestingRebuildsTheTableFromTheStoredTree) {
  StoreFixture();
  Exec("insert into hnestednodes values (99, 99, 0, 0)");
  // The first run has a stale row to remove. The second starts from a correct table and must leave
  // it the same, without doubling rows.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ProcessResult r = Admin({"nesting", "--database", Db()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Three rows come from two departments: 10 with itself, 10 with 20 below it, and 20 with
    // itself. The commission has department id 0 and gives no row.
    EXPECT_EQ(Nesting(), kFixtureNesting);
    EXPECT_TRUE(Contains(r.Out, "редове: 3")) << r.Out;
  }
  EXPECT_EQ(Igroup(), FixtureRecords());
}

TEST_F(AdminToolTest, CheckExitStatusFollowsTheFindings) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;  // after the fixture and its nesting table
    bool strict;
    int exitCode;
    const char* outPart;
  } cases[] = {
      {"sound", {}, false, 0, ""},
      {"sound, strict", {}, true, 0, ""},
      {"stale nesting table", {"delete from hnestednodes"}, false, 1, "Грешка: "},
      {"user missing", {"update igroup set ig_resid = 555 where ig_id = 3"}, false, 1, "Грешка: "},
      {"user in another department",
       {"update resolutors_nom set res_group = 20 where res_id = 100"},
       false,
       0,
       "Предупреждение: "},
      {"user in another department, strict",
       {"update resolutors_nom set res_group = 20 where res_id = 100"},
       true,
       1,
       "Предупреждение: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts sound: the tree is stored, user 100 goes back to department 10 after the
    // cases that moved him, and the nesting is rebuilt. The damage of the case comes last, because
    // the rebuild would repair a deleted nesting table.
    StoreFixture();
    Exec("update resolutors_nom set res_group = 10 where res_id = 100");
    ASSERT_EQ(Admin({"nesting", "--database", Db()}).ExitCode, 0);
    for (const std::string& sql : c.setup) Exec(sql);
    std::vector<std::string> args{"check", "--database", Db()};
    if (c.strict) args.push_back("--strict");

    ProcessResult r = Admin(args);
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Out << r.Err;
    // An empty outPart means that nothing may be printed at all, not that any output will do.
    if (*c.outPart) {
      EXPECT_TRUE(Contains(r.Out, c.outPart)) << r.Out;
    } else {
      EXPECT_EQ(r.Out, "");
    }
  }
}

TEST(AdminToolDemo, FreshDemoDatabaseIsClean) {
  TempDir dir;
  const std::string db = dir.File("demo.fdb");
  ProcessResult made = RunProcess({kCreateDb, db, "--demo", "300"});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  // With --strict a warning fails the test as well, so the generated data must have neither errors
  // nor warnings.
  ProcessResult r = Admin({"check", "--database", db, "--strict"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Out, "");
}

// A fresh database holding the fixture's rows, for the tests through a server.
void StoreFixtureIn(const FreshDatabase& fresh) {
  // Only IGROUP is filled, without the departments and users it refers to; the server tests
  // restore and export, which read or replace that table. The connection is local and does not
  // outlive the function.
  Database db;
  fresh.Connect(db);
  Query q(db);
  ReplaceIgroupRows(q, FixtureRecords());
}

// Whether pid is blocked writing to its standard output.
bool BlockedWritingOut(pid_t pid) {
  // The kernel gives the call number first, then the arguments in hexadecimal. For a process that
  // is not blocked the line is a single word, so the second read fails and the answer is false.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fd;
  return in >> number >> fd && number == "1" && fd == "0x1";  // write(1, ...) on x86-64
}

// Regression: a restore that had committed counted the nesting table
// afterwards; with the server lost in between it said "Error writing data to
// the connection." and exited 1, though the restore was done. The tool's
// output goes into a pipe with room for its first line only, so that it
// stops at the line saying the file was entered, after the commit, while the
// server is stopped.
TEST(AdminToolServer, CommittedRestoreExitsZeroWhenTheServerIsLostRightAfter) {
  testing::LoopbackServer server;
  FreshDatabase fresh;
  StoreFixtureIn(fresh);
  TempDir dir;
  const std::string file = dir.File("restore.igt");
  WriteWholeFile(file, EncodeIgtFile(SmallerTree()));
  int out[2];
  // Close-on-exec keeps the two original descriptors out of the child; the copy made as its
  // standard output is not affected.
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // The kernel may round the size up, so the returned value is used from here on, not the 4096
  // asked for.
  const int room = fcntl(out[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(room, 0);
  // The first line the tool prints: 4 records in the file replace 6 stored rows. Its exact length
  // matters for the filler.
  const std::string first = Win1251ToUtf8(ReplacementCountText(4, 6)) + "\n";
  // Filler and first line together leave one byte free. With a 4096 byte pipe and a first line of
  // 150 bytes, the filler is 3945 and the pipe then holds 4095. The next line does not fit in one
  // byte, and a write this short goes in whole or waits, so the tool blocks with none of it
  // written.
  const std::string fill(static_cast<std::size_t>(room) - first.size() - 1, '.');
  ASSERT_EQ(write(out[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string connection = server.ConnectionString(fresh.PathName());
  const std::string password = "ORGTREE_PASSWORD=" + server.SysdbaPassword();
  std::vector<std::string> args{kAdmin, "restore", "--database", connection, "--yes", file};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the process is
  // started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The test's environment (the sanitizers' options among it), with the
  // tool's language and password set as RunAdmin sets them.
  std::vector<std::string> env{"LC_ALL=C.UTF-8", password};
  // The three variables set above are skipped here, so the child does not get a second,
  // conflicting value.
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("LC_ALL=") && !entry.starts_with("LANGUAGE=") &&
        !entry.starts_with("ORGTREE_PASSWORD="))
      env.emplace_back(entry);
  }
  // Filled only after env is complete, since adding to env could move its strings and leave these
  // pointers dangling.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy. With this one left open, the read loop below would never see the
  // end of the output.
  close(out[1]);

  // Both conditions are needed: the queued bytes show that the first line has gone in, and the
  // blocked write shows that the tool has reached the next one, after the commit.
  ASSERT_TRUE(testing::RunningProcess::Within(60, [&] {
    int queued = 0;
    ioctl(out[0], FIONREAD, &queued);
    return queued == room - 1 && BlockedWritingOut(pid);
  }));
  // The tool is still held at its write, so the server goes away before the tool can use the
  // connection again.
  server.Stop();
  std::string said;
  char buffer[4096];
  // Emptying the pipe lets the tool run on without its server. The loop ends when the tool exits
  // and its end of the pipe closes.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_TRUE(Contains(said, "беше въведен успешно")) << said;
  // The 3 rows are those of kSmallerTreeNesting, and the number has to be printed although the
  // server can no longer be asked.
  EXPECT_TRUE(Contains(said, "Вложените отдели са построени наново, редове: 3")) << said;

  // The database can be read again only after the restart; it must hold the new tree, which proves
  // that the reported success was a real commit.
  server.Restart();
  Database db;
  db.Attach(connection, "SYSDBA", server.SysdbaPassword());
  Query q(db);
  EXPECT_EQ(ReadIgroupRecords(q), SmallerTree());
}

TEST(AdminToolServer, ExportThroughALoopbackServerWithThePasswordFromTheEnvironment) {
  testing::LoopbackServer server;
  FreshDatabase fresh;
  StoreFixtureIn(fresh);
  TempDir dir;
  const std::string file = dir.File("server.igt");
  const std::string connection = server.ConnectionString(fresh.PathName());
  struct Case {
    const char* what;
    std::string password;
    int exitCode;
  } cases[] = {{"right password", server.SysdbaPassword(), 0}, {"wrong password", "wrong", 1}};
  // The right password comes first and writes the file. The wrong one uses the same path, so the
  // comparison after the loop also shows that a failed export leaves an existing file alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = Admin({"export", "--database", connection, "--user", "SYSDBA", file},
                            {{"ORGTREE_PASSWORD", c.password}});
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Err;
    // Neither password may turn up in the output, the wrong one included, although its error
    // message is about logging in.
    EXPECT_FALSE(Contains(r.Err + r.Out, c.password));
  }
  EXPECT_EQ(DecodeIgtFile(ReadWholeFile(file)), FixtureRecords());

  // Without the variable the password is asked for, and not echoed.
  fs::remove(file);
  // With the variable removed from the environment the program has to ask, and the password is
  // typed when the prompt appears.
  ProcessResult asked = testing::RunOnTerminal(
      {kAdmin, "export", "--database", connection, file},
      {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}, {"ORGTREE_PASSWORD", std::nullopt}},
      {{"Парола: ", server.SysdbaPassword()}});
  EXPECT_EQ(asked.ExitCode, 0) << asked.Out;
  // Out holds what the terminal showed, so an echoed password would be found in it.
  EXPECT_FALSE(Contains(asked.Out, server.SysdbaPassword())) << asked.Out;
  // The earlier file was removed before this run, so these records come from the export with the
  // typed password.
  EXPECT_EQ(DecodeIgtFile(ReadWholeFile(file)), FixtureRecords());
}

}  // namespace
}  // namespace orgtree
