// The hierarchy file written from IGROUP and read back into it, on real
// databases.
#include "editor/core/hierarchy_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "data/data_module.h"
#include "data/database.h"
#include "data/db_error.h"
#include "data/db_man.h"
#include "data/fb_api.h"
#include "data/query.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {

namespace {

namespace fs = std::filesystem;

using testing::FreshDatabase;
using testing::TempDir;

// A reader written from the byte layout alone.
IgtRecord FromLayout(const std::string& b, std::size_t at) {
  auto num = [&](std::size_t o) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(b[at + o + i]);
    return static_cast<std::int32_t>(u);
  };
  auto text = [&](std::size_t o) {
    return b.substr(at + o + 1, static_cast<unsigned char>(b[at + o]));
  };
  return IgtRecord{num(0), text(4), num(28), num(32), text(36), text(42), num(196)};
}

// Records with every caption a statement could spoil: both quotes, the full
// 150 bytes of Cyrillic; ids run downwards so that storage order shows the
// order of insertion.
std::vector<IgtRecord> ManyRecords(int n) {
  std::string cyrillic = Utf8ToWin1251("Дирекция \"Север\" 'Изток' ");
  for (int c = 0; cyrillic.size() < 150; ++c) cyrillic += static_cast<char>(0xC0 + c % 64);
  std::vector<IgtRecord> records;
  for (int i = 0; i < n; ++i) {
    const std::string comment = i % 3 == 0   ? cyrillic
                                : i % 3 == 1 ? "It's \"quoted\" " + std::to_string(i)
                                             : std::string();
    records.push_back({n - i, "###" + std::string(1, static_cast<char>(0x30 + i % 200)), i % 5,
                       i % 7, i % 2 ? "R" : "G", comment, i % 17});
  }
  return records;
}

// The restore as it ran before blocks, committed: the old rows deleted, then
// one plain insert per record, a refused one counted and passed over.
RestoreReport RestoreRowByRow(Database& db, const std::vector<IgtRecord>& records) {
  db.StartTransaction();
  testing::ExecSql(db, "delete from igroup");
  RestoreReport report;
  for (std::size_t i = 0; i < records.size(); ++i) {
    try {
      testing::InsertIgroupRow(db, records[i]);
      ++report.Entered;
    } catch (const DbError& e) {
      if (report.Refused++ == 0) {
        report.FirstRefusedRecord = i + 1;
        report.FirstRefusal = e.what();
      }
    }
  }
  db.Commit();
  return report;
}

class HierarchySnapshotTest : public ::testing::Test {
 protected:
  HierarchySnapshotTest() : q_(db_) { fresh_.Connect(db_); }

  void Insert(const IgtRecord& r) { testing::InsertIgroupRow(db_, r); }
  std::vector<IgtRecord> Stored() {
    Query q(db_);
    return ReadIgroupRecords(q);
  }
  void FillSmall() {
    for (const IgtRecord& r : Small()) Insert(r);
  }
  static std::vector<IgtRecord> Small() {
    return {{3, "###", 0, 0, "G", Utf8ToWin1251("Фирма"), 0},
            {7, "####", 0, 10, "G", Utf8ToWin1251("Продажби \"Юг\""), 1},
            {9, "#####", 100, 10, "R", "Ann", 2},
            {12, "###&", 0, 0, "V", std::string(150, 'v'), 1}};
  }

  FreshDatabase fresh_;
  Database db_;
  Query q_;
  TempDir dir_;
};

TEST_F(HierarchySnapshotTest, ExportWritesOneRecordPerRowInIdOrder) {
  FillSmall();
  const std::string path = dir_.File("h.igt");
  EXPECT_EQ(ExportHierarchyFile(q_, path), 4u);
  const std::string bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 4u * 200);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(FromLayout(bytes, i * 200), Small()[i]) << i;
}

TEST_F(HierarchySnapshotTest, ExportOfAnEmptyTableIsAnEmptyFile) {
  const std::string path = dir_.File("h.igt");
  EXPECT_EQ(ExportHierarchyFile(q_, path), 0u);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(HierarchySnapshotTest, NullColumnsAreWrittenAsZeroAndEmpty) {
  testing::ExecSql(db_, "insert into igroup (ig_id) values (5)");
  const std::string path = dir_.File("h.igt");
  ExportHierarchyFile(q_, path);
  EXPECT_EQ(FromLayout(ReadWholeFile(path), 0), (IgtRecord{5, "", 0, 0, "", "", 0}));
}

TEST_F(HierarchySnapshotTest, AnUnreadableTableLeavesTheEarlierFileAlone) {
  const std::string path = dir_.File("h.igt");
  WriteWholeFile(path, "earlier snapshot");
  testing::ExecSql(db_, "drop table igroup");
  EXPECT_THROW(ExportHierarchyFile(q_, path), DbError);
  EXPECT_EQ(ReadWholeFile(path), "earlier snapshot");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), {}), 1);
}

TEST_F(HierarchySnapshotTest, RestoreReplacesTheRowsExactlyAsTheFileHoldsThem) {
  Insert({1, "###", 0, 0, "G", "old root", 0});
  Insert({2, "####", 0, 0, "V", "old group", 1});
  const std::string path = dir_.File("h.igt");
  WriteWholeFile(path, EncodeIgtFile(Small()) + std::string(77, '\x7F'));
  RestoreReport report;
  const bool committed = RestoreHierarchy(
      db_, q_, ReadHierarchyFile(path), [](const RestoreReport&) { return true; }, &report);
  EXPECT_TRUE(committed);
  EXPECT_EQ(report.Entered, 4u);
  EXPECT_EQ(report.Refused, 0u);
  EXPECT_EQ(Stored(), Small());
}

TEST_F(HierarchySnapshotTest, AnEmptyFileEmptiesTheTable) {
  FillSmall();
  const bool committed =
      RestoreHierarchy(db_, q_, {}, [](const RestoreReport& r) { return r.Refused == 0; });
  EXPECT_TRUE(committed);
  EXPECT_TRUE(Stored().empty());
}

// Before, a refused record was skipped in silence and the file still counted
// as entered.
TEST_F(HierarchySnapshotTest, RefusedRecordsAreReportedAndTheDecisionHolds) {
  std::vector<IgtRecord> file = Small();
  file.insert(file.begin() + 2, IgtRecord{7, "####!", 0, 0, "G", "same id", 2});
  file.push_back({20, "###(", 0, 0, "GG", "two letters", 1});
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    testing::ExecSql(db_, "delete from igroup");
    Insert({1, "###", 0, 0, "G", "old root", 0});
    RestoreReport seen;
    const bool committed = RestoreHierarchy(db_, q_, file, [&](const RestoreReport& r) {
      seen = r;
      return keep;
    });
    EXPECT_EQ(committed, keep);
    EXPECT_EQ(seen.Entered, 4u);
    EXPECT_EQ(seen.Refused, 2u);
    EXPECT_EQ(seen.FirstRefusedRecord, 3u);
    EXPECT_NE(seen.FirstRefusal.find("PK_IGROUP"), std::string::npos) << seen.FirstRefusal;
    const std::string text = Win1251ToUtf8(RefusedRecordsText(seen));
    EXPECT_NE(text.find("4"), std::string::npos) << text;
    EXPECT_NE(text.find("№ 3"), std::string::npos) << text;
    if (keep)
      EXPECT_EQ(Stored(), Small());
    else
      EXPECT_EQ(Stored(), (std::vector<IgtRecord>{{1, "###", 0, 0, "G", "old root", 0}}));
    EXPECT_FALSE(db_.InTransaction());
  }
}

// The command-line restore's rule: a refused record needs KeepPartial, a
// hierarchy left empty AllowEmpty (every record refused empties it too);
// whatever commits brings its nesting table along, and whatever does not
// leaves the old rows and the old nesting table.
TEST(RestoreWithStoredNesting, CommitsWhatTheAllowanceAllows) {
  const std::vector<IgtRecord> clean = {{3, "###", 0, 0, "G", Utf8ToWin1251("Фирма"), 0},
                                        {7, "####", 0, 10, "G", "Dept", 1},
                                        {9, "#####", 0, 11, "G", "Sub", 2}};
  std::vector<IgtRecord> refused = clean;
  refused.push_back({7, "####!", 0, 0, "G", "same id", 2});
  const std::vector<IgtRecord> allRefused = {{1, "###", 0, 0, "GG", "two letters", 0}};
  const IgtRecord old{1, "###", 0, 0, "G", "old root", 0};
  struct Case {
    const char* name;
    const std::vector<IgtRecord>* file;
    RestoreAllowance allowance;
    bool committed;
  } cases[] = {
      {"clean", &clean, {}, true},
      {"refused", &refused, {}, false},
      {"refused, kept", &refused, {.KeepPartial = true}, true},
      {"empty", nullptr, {}, false},
      {"empty, allowed", nullptr, {.AllowEmpty = true}, true},
      {"all refused, kept", &allRefused, {.KeepPartial = true}, false},
      {"all refused, kept, empty allowed", &allRefused, {true, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDatabase fresh;
    TDM dm;
    fresh.Connect(dm.db_data);
    dm.DBMan = std::make_unique<tBDEMan>(dm.db_data);
    testing::InsertIgroupRow(dm.db_data, old);
    const std::vector<IgtRecord> file = c.file ? *c.file : std::vector<IgtRecord>{};
    const RestoreOutcome out = RestoreWithStoredNesting(dm, file, c.allowance);
    EXPECT_EQ(out.Committed, c.committed);
    EXPECT_EQ(out.Records.Entered + out.Records.Refused, file.size());
    EXPECT_FALSE(dm.db_data.InTransaction());
    Query q(dm.db_data);
    const std::vector<IgtRecord> stored = ReadIgroupRecords(q);
    q.SetSQL("select count(*) from HNESTEDNODES");
    q.Open();
    const std::size_t nesting = q.Fields(0).AsInteger();
    if (c.committed) {
      EXPECT_EQ(stored.size(), out.Records.Entered);
      EXPECT_EQ(nesting, out.NestingRows);
      if (c.file == &clean) {
        EXPECT_GT(out.NestingRows, 0u);
      }
    } else {
      EXPECT_EQ(stored, std::vector<IgtRecord>{old});
      EXPECT_EQ(out.NestingRows, 0u);
    }
  }
}

class BatchedRestoreSizes : public HierarchySnapshotTest,
                            public ::testing::WithParamInterface<int> {};

// Around the block size and well past it: the rows, their order and their
// bytes are those of one insert per record.
TEST_P(BatchedRestoreSizes, EntersTheRowsOfTheRowByRowForm) {
  FillSmall();
  const std::vector<IgtRecord> records = ManyRecords(GetParam());
  RestoreReport report;
  ASSERT_TRUE(RestoreHierarchy(
      db_, q_, records, [](const RestoreReport&) { return true; }, &report));
  EXPECT_EQ(report.Entered, records.size());
  EXPECT_EQ(report.Refused, 0u);

  FreshDatabase referenceFile;
  Database reference;
  referenceFile.Connect(reference);
  for (const IgtRecord& r : Small()) testing::InsertIgroupRow(reference, r);
  RestoreRowByRow(reference, records);
  EXPECT_EQ(testing::IgroupRows(db_, "rdb$db_key").size(), records.size());
  EXPECT_EQ(testing::IgroupRows(db_, "rdb$db_key"), testing::IgroupRows(reference, "rdb$db_key"));
  std::vector<IgtRecord> byId(records.rbegin(), records.rend());
  EXPECT_EQ(Stored(), byId);  // the values exactly as the file holds them
}

INSTANTIATE_TEST_SUITE_P(Records, BatchedRestoreSizes, ::testing::Values(1, 99, 100, 101, 1000));

// Refused records in the middle of blocks, at a block's first and last row
// and at the very end: the report and the rows entered are those of one
// insert per record.
TEST_F(HierarchySnapshotTest, RefusalsInsideBlocksAreReportedAsWhenAlone) {
  testing::ExecSql(db_, "alter table igroup add constraint refuse_depth check (ig_depth <> 99)");
  std::vector<IgtRecord> records = ManyRecords(250);
  records[50].Id = records[10].Id;    // a second row of one key
  records[99].Type = "GG";            // longer than the column
  records[100].Depth = 99;            // refused by the check
  records[150].Id = records[149].Id;  // within the same block
  records[249].Depth = 99;
  FreshDatabase referenceFile;
  Database reference;
  referenceFile.Connect(reference);
  testing::ExecSql(reference,
                   "alter table igroup add constraint refuse_depth check (ig_depth <> 99)");
  for (const IgtRecord& r : Small()) testing::InsertIgroupRow(reference, r);
  const RestoreReport alone = RestoreRowByRow(reference, records);
  ASSERT_EQ(alone.Refused, 5u);

  FillSmall();
  // Kept first, while this table has been written as the reference's was.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    RestoreReport seen;
    const bool committed = RestoreHierarchy(db_, q_, records, [&](const RestoreReport& r) {
      seen = r;
      return keep;
    });
    EXPECT_EQ(committed, keep);
    EXPECT_EQ(seen.Entered, alone.Entered);
    EXPECT_EQ(seen.Refused, alone.Refused);
    EXPECT_EQ(seen.FirstRefusedRecord, alone.FirstRefusedRecord);
    EXPECT_EQ(seen.FirstRefusedRecord, 51u);
    EXPECT_EQ(seen.FirstRefusal, alone.FirstRefusal);
    if (keep) {
      EXPECT_EQ(testing::IgroupRows(db_, "rdb$db_key"),
                testing::IgroupRows(reference, "rdb$db_key"));
      testing::ExecSql(db_, "delete from igroup");
      FillSmall();
    } else {
      EXPECT_EQ(Stored(), Small());
    }
  }
}

TEST_F(HierarchySnapshotTest, ExportThenRestoreGivesTheSameRows) {
  FillSmall();
  const std::string path = dir_.File("h.igt");
  ExportHierarchyFile(q_, path);
  testing::ExecSql(db_, "delete from igroup");
  RestoreHierarchy(db_, q_, ReadHierarchyFile(path), [](const RestoreReport&) { return true; });
  EXPECT_EQ(Stored(), Small());
}

// Shuts the victim's attachment down once its session has set CUT (the
// trigger does, then loops until it is stopped), as the engine does to an
// attachment that an administrator cuts off; gives up when the restore ended
// without getting there.
void CutOffWhenReached(const FreshDatabase& fresh, Database& victim,
                       const std::atomic<bool>& restoreEnded) try {
  Database watcher;
  fresh.Connect(watcher);
  Query reached(watcher);
  reached.SetSQL("select count(*) from mon$context_variables where mon$variable_name = 'CUT'");
  for (;;) {
    if (restoreEnded) return;
    // Each opening runs in a transaction of its own: a new monitoring snapshot.
    reached.Open();
    if (reached.Fields(0).AsInteger() > 0) break;
    reached.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fb::StatusHolder st;
  victim.Attachment()->cancelOperation(st.get(), fb_cancel_abort);
} catch (const std::exception& e) {
  ADD_FAILURE() << "no cut: " << e.what();
}

// Before, a connection lost part-way counted every later record as refused
// and the user was asked whether to keep a restore that could never commit.
// The third insert has the attachment shut down from another thread. The test
// once deleted the attachment's row of MON$ATTACHMENTS instead: the embedded
// engine then purges it on a thread of its own that nothing waits for, which
// was still closing the database when this program returned from main; the
// client library's exit unloaded the engine under that thread, and a few runs
// in a hundred under load ended in SIGSEGV after the test had passed.
TEST_F(HierarchySnapshotTest, ALostConnectionIsNoRefusal) {
  testing::ExecSql(db_,
                   "create trigger cut for igroup before insert as declare r integer; begin "
                   "if (new.ig_id = 9) then begin r = rdb$set_context('USER_SESSION', 'CUT', 1); "
                   "r = 0; while (r = 0) do r = 0; end end");
  std::atomic<bool> restoreEnded = false;
  std::thread cutter(CutOffWhenReached, std::cref(fresh_), std::ref(db_), std::cref(restoreEnded));
  bool asked = false;
  try {
    RestoreHierarchy(db_, q_, Small(), [&](const RestoreReport&) { return asked = true; });
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    EXPECT_EQ(e.SqlCode, -902) << e.what();
  }
  restoreEnded = true;
  cutter.join();
  EXPECT_FALSE(asked);
}

TEST_F(HierarchySnapshotTest, ADecisionThatFailsRollsBack) {
  FillSmall();
  EXPECT_THROW(
      RestoreHierarchy(db_, q_, {}, [](const RestoreReport&) -> bool { throw FileError("gone"); }),
      FileError);
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(Stored(), Small());
}

}  // namespace
}  // namespace orgtree
