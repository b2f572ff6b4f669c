// Rows inserted a block at a time against the same rows inserted one at a
// time with a plain statement, on real databases.
#include "data/batch_insert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "data/database.h"
#include "data/db_error.h"
#include "data/query.h"
#include "support/text.h"

namespace orgtree {

// Checks that rows written through BatchInsert end up the same, in value and in storage order, as
// rows written by a plain insert run once per row. The fixture connects two fresh databases; a
// test builds rows in memory, sends them to reference_ through InsertOneByOne and to batched_
// through InsertBatched, then compares what StoredRows reads back from both. Where rows are
// refused, the errors and the rows kept must agree too. The tests that write blocks open and end
// the transaction themselves.
void PrintTo(const Value& v, std::ostream* os) {
  if (v.IsNull()) {
    *os << "null";
  } else {
    *os << "'" << Win1251ToUtf8(v.AsString()) << "'";
  }
}

namespace {

using testing::ExecSql;
using testing::FreshDatabase;

using Row = std::vector<Value>;

// The order matters: the generated rows, and the lambdas that spoil them, address values by
// position in this list, so r[0] is IG_ID and r[6] is IG_DEPTH.
const std::vector<std::string> kIgroupColumns = {"IG_ID",   "IG_KEY",    "IG_RESID", "IG_DESTID",
                                                 "IG_TYPE", "IG_COMENT", "IG_DEPTH"};

// A caption of each kind that could go wrong in a statement: both quote
// characters, the full 150 bytes of Cyrillic, a PSQL marker, a null.
Value Caption(int i) {
  // The five kinds alternate row by row, so a block of five or more rows mixes them all, the null
  // included.
  switch (i % 5) {
    case 0:
      return Value("He said \"yes\", 'ok' :P1 " + std::to_string(i));
    case 1: {
      std::string cyrillic = Utf8ToWin1251("Щастливо ъгълче ");
      // Tops the phrase up to exactly 150 bytes with codes 0xC0 to 0xFF, starting again at 0xC0
      // after 64 of them.
      for (int c = 0; cyrillic.size() < 150; ++c) cyrillic += static_cast<char>(0xC0 + c % 64);
      return Value(cyrillic);
    }
    case 2:
      return Value();
    case 3:
      // If quotes are doubled inside a literal, this caption takes 300 bytes, the worst case for
      // the length of a statement's text.
      return Value(std::string(150, '\''));
    default:
      return Value("n" + std::to_string(i));
  }
}

// Ids run downwards, so that reading back in storage order shows the order
// of insertion rather than that of the key; keys take bytes above 0x7F.
std::vector<Row> IgroupRows(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) {
    // The fourth byte runs from 0x23 to 0xEA and the fifth from 0xFF down to 0xCE. Both repeat
    // with period 200, so rows 0 and 200 share a key; IG_ID is what tells rows apart.
    const std::string key = "###" + std::string(1, static_cast<char>(0x23 + i % 200)) +
                            std::string(1, static_cast<char>(0xFF - i % 50));
    // With n = 250 the ids run from 250 to 1. IG_RESID is never negative and IG_DEPTH stays within
    // 0 to 17, which leaves -5 and 777 free to mark a row for refusal.
    rows.push_back({Value(n - i), Value(key), Value(i % 3 ? i : 0), Value(-i),
                    Value(i % 4 ? "R" : "\""), Caption(i), Value(i % 18)});
  }
  return rows;
}

// Every column of every row in storage order, where the order of insertion
// shows.
std::vector<Row> StoredRows(Database& db, const std::string& table) {
  Query q(db);
  // The star gives the columns in the table's own order, so comparing the result with generated
  // rows relies on kIgroupColumns having that same order.
  q.SetSQL("select * from " + table + " order by rdb$db_key");
  q.Open();
  std::vector<Row> rows;
  for (; !q.Eof(); q.Next()) {
    Row& row = rows.emplace_back();
    for (int f = 0; f < q.FieldCount(); ++f) row.push_back(q.Fields(f).AsValue());
  }
  return rows;
}

// Works on its own copy, so the caller's rows keep their order. The ids must be distinct, since
// std::sort may swap rows with equal ones.
std::vector<Row> ById(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a[0].AsInteger() < b[0].AsInteger(); });
  return rows;
}

// Run on the connection that is inserting, it also counts rows not yet committed; the checks made
// in the middle of a transaction depend on that.
int CountRows(Database& db, const std::string& table) {
  Query q(db);
  q.SetSQL("select count(*) from " + table);
  q.Open();
  return q.Fields(0).AsInteger();
}

// The reference: a plain statement with named parameters, run once per row
// as the callers did before blocks. A refused row is passed to refused, or,
// without it, ends the inserts with its error.
void InsertOneByOne(Database& db, const std::string& table, const std::vector<std::string>& columns,
                    const std::vector<Row>& rows,
                    const std::function<void(std::size_t, const DbError&)>& refused = {}) {
  std::string names;
  // Builds one parameter per column, named by position: three columns give ":c0, :c1, :c2".
  // Parameters are then set by the same index.
  for (std::size_t c = 0; c < columns.size(); ++c) names += (c ? ", :c" : ":c") + std::to_string(c);
  std::string list;
  for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + c;
  Query q(db);
  q.SetSQL("insert into " + table + " (" + list + ") values (" + names + ")");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c)
      q.Parameters()[static_cast<int>(c)].Val = rows[r][c];
    try {
      q.ExecSQL();
    } catch (const DbError& e) {
      // Without a handler the error leaves the function, the rows after it are not tried, and
      // those already entered stay until the caller rolls back. With one, the loop goes on to the
      // next row.
      if (!refused) throw;
      refused(r, e);
    }
  }
}

void InsertBatched(BatchInsert& insert, const std::vector<Row>& rows) {
  for (const Row& row : rows) insert.Add(row);
  // Finish must follow the last Add, or the rows that do not fill a block would be left unsent.
  insert.Finish();
}

// Two fresh databases: one written one row at a time, one in blocks.
class BatchInsertTest : public ::testing::Test {
 protected:
  BatchInsertTest() {
    referenceDb_.Connect(reference_);
    batchedDb_.Connect(batched_);
  }
  // Changes to the schema go to both databases, so that a difference in the rows can come only
  // from the way they were inserted.
  void OnBoth(const std::string& sql) {
    ExecSql(reference_, sql);
    ExecSql(batched_, sql);
  }

  // Members are destroyed in reverse order, so the connections go before the FreshDatabase objects
  // that set them up.
  FreshDatabase referenceDb_, batchedDb_;
  Database reference_, batched_;
};

struct SizeCase {
  int rows;
  std::size_t blockRows;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.rows << " rows, blocks of " << c.blockRows;
}

class BatchInsertSizes : public BatchInsertTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BatchInsertSizes, GiveTheRowsOfOneRowInsertsInTheirOrder) {
  const std::vector<Row> rows = IgroupRows(GetParam().rows);
  InsertOneByOne(reference_, "IGroup", kIgroupColumns, rows);

  batched_.StartTransaction();
  BatchInsert insert(batched_, "IGroup", kIgroupColumns, GetParam().blockRows);
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  insert.BeforeBlock = [&](std::size_t first, std::size_t count) {
    // Called before a block goes in, so the table must hold exactly the rows of the earlier
    // blocks: first is an index into the whole run, not into the block.
    EXPECT_EQ(CountRows(batched_, "IGroup"), static_cast<int>(first));
    blocks.emplace_back(first, count);
  };
  InsertBatched(insert, rows);
  batched_.Commit();

  const std::vector<Row> stored = StoredRows(batched_, "IGroup");
  // Stops here on a wrong count, before the comparisons print long lists of rows.
  ASSERT_EQ(stored.size(), rows.size());
  EXPECT_EQ(stored, StoredRows(reference_, "IGroup"));
  // And exactly the values given: quotes and all 150 bytes kept.
  EXPECT_EQ(ById(stored), ById(rows));

  // Full blocks of the size asked for, as far as the limits allow, then the
  // remainder.
  const std::size_t block = insert.BlockRows();
  EXPECT_LE(block, std::min<std::size_t>(GetParam().blockRows, 250));
  EXPECT_LE(BatchInsertBlockSql("IGroup", kIgroupColumns, block).size(), 65535u);
  ASSERT_FALSE(blocks.empty());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].first, i * block);
    // For 23 rows and a block of 7 the pairs are (0,7), (7,7), (14,7) and (21,2).
    EXPECT_EQ(blocks[i].second, std::min(block, rows.size() - i * block));
  }
  // The loop checks just the blocks that were reported; this one catches a missing tail.
  EXPECT_EQ(blocks.back().first + blocks.back().second, rows.size());
}

// The sizes cover a single row, counts just below, at and above 100, a long run, and a small block
// with a remainder.
INSTANTIATE_TEST_SUITE_P(Rows, BatchInsertSizes,
                         ::testing::Values(SizeCase{1, kDefaultBlockRows},
                                           SizeCase{99, kDefaultBlockRows},
                                           SizeCase{100, kDefaultBlockRows},
                                           SizeCase{101, kDefaultBlockRows},
                                           SizeCase{1000, kDefaultBlockRows}, SizeCase{23, 7},
                                           // Asked beyond the limits: capped.
                                           SizeCase{700, 1000}));

TEST_F(BatchInsertTest, BlocksStayBelowTheStatementContextsOfARequest) {
  OnBoth("create table narrow (n integer)");
  batched_.StartTransaction();
  BatchInsert insert(batched_, "narrow", {"n"}, 1000);
  // One integer column keeps the statement's text short, so it is the cap on rows that applies:
  // 600 rows go as 250, 250 and 100.
  EXPECT_EQ(insert.BlockRows(), 250u);
  std::vector<Row> rows;
  for (int i = 0; i < 600; ++i) rows.push_back({Value(i)});
  InsertBatched(insert, rows);
  batched_.Commit();
  InsertOneByOne(reference_, "narrow", {"n"}, rows);
  EXPECT_EQ(StoredRows(batched_, "narrow"), StoredRows(reference_, "narrow"));
}

// With a matching key each row replaces the row of its key or joins the
// table, as one UPDATE OR INSERT per row would; blocks of many take the
// contexts an UPDATE OR INSERT needs without passing a request's limit.
TEST_F(BatchInsertTest, RowsOfAMatchingKeyReplaceTheirRowsOrAreInserted) {
  OnBoth("create table keyed (k integer not null primary key, v varchar(10))");
  std::vector<Row> old, replacing;
  for (int k = 0; k < 300; ++k) old.push_back({Value(k), Value("old")});
  for (int k = 150; k < 450; ++k) replacing.push_back({Value(k), Value(k % 7 ? "new" : "")});
  InsertOneByOne(batched_, "keyed", {"k", "v"}, old);
  InsertOneByOne(reference_, "keyed", {"k", "v"}, old);
  batched_.StartTransaction();
  BatchInsert insert(batched_, "keyed", {"k", "v"}, 1000, "k");
  InsertBatched(insert, replacing);
  batched_.Commit();
  Query one(reference_);
  one.SetSQL("update or insert into keyed (k, v) values (:k, :v) matching (k)");
  for (const Row& row : replacing) {
    one.ParamByName("k").Val = row[0];
    one.ParamByName("v").Val = row[1];
    one.ExecSQL();
  }
  EXPECT_EQ(CountRows(batched_, "keyed"), 450);
  EXPECT_EQ(ById(StoredRows(batched_, "keyed")), ById(StoredRows(reference_, "keyed")));
}

// Columns of other types keep what the one-row insert gives them.
TEST_F(BatchInsertTest, OtherTypesAsTheyGoAlone) {
  OnBoth(
      "create table kinds (a char(3), b numeric(15,2), c date, d smallint, "
      "e varchar(10) character set octets, f blob sub_type text, g double precision)");
  const std::vector<std::string> columns = {"a", "b", "c", "d", "e", "f", "g"};
  std::vector<Row> rows;
  // Row i carries a blob of 6 + 100 * i bytes, up to 10006, and ten equal octets from 0x80 to
  // 0xE4; every third row has a null in g.
  for (int i = 0; i < 101; ++i) {
    rows.push_back({Value(i % 2 ? "x" : "\"'"), Value(i + 0.25), Value("24.12.2026"), Value(i - 50),
                    Value(std::string(10, static_cast<char>(0x80 + i))),
                    Value(Utf8ToWin1251("Текст ") + std::string(i * 100, 'b')),
                    i % 3 ? Value(i / 7.0) : Value()});
  }
  InsertOneByOne(reference_, "kinds", columns, rows);
  batched_.StartTransaction();
  BatchInsert insert(batched_, "kinds", columns);
  InsertBatched(insert, rows);
  batched_.Commit();
  // Compared with the reference rather than with the values given, since storing may change them:
  // char(3) pads "x" with blanks.
  EXPECT_EQ(StoredRows(batched_, "kinds"), StoredRows(reference_, "kinds"));
}

// What refuses row 150 of 250, in the middle of the second block.
struct Refusal {
  const char* name;
  // Statements run on both databases before any row goes in; empty when the table's own rules
  // refuse the row.
  std::vector<std::string> ddl;
  // A plain function pointer, so the lambdas given for it cannot capture anything.
  void (*spoil)(Row&);
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class BatchInsertRefusals : public BatchInsertTest, public ::testing::WithParamInterface<Refusal> {
 protected:
  std::vector<Row> Rows() const {
    std::vector<Row> rows = IgroupRows(250);
    // Row 150 counts from zero, so 150 good rows come before it.
    GetParam().spoil(rows[150]);
    return rows;
  }
};

TEST_P(BatchInsertRefusals, RaiseWhatTheRowRaisesAloneAndKeepTheRowsBeforeIt) {
  for (const std::string& sql : GetParam().ddl) OnBoth(sql);
  const std::vector<Row> old = {
      {Value(1000), Value("###"), Value(0), Value(0), Value("G"), Value("old"), Value(0)}};
  // Entered before the transactions start, so the rollbacks must leave this row alone. Its id 1000
  // lies outside the 1 to 250 of the new rows.
  InsertOneByOne(reference_, "IGroup", kIgroupColumns, old);
  InsertOneByOne(batched_, "IGroup", kIgroupColumns, old);
  const std::vector<Row> rows = Rows();

  std::optional<DbError> alone;
  int enteredAlone = 0;
  reference_.StartTransaction();
  try {
    InsertOneByOne(reference_, "IGroup", kIgroupColumns, rows);
  } catch (const DbError& e) {
    alone = e;
    // Counted before the rollback, while the rows entered ahead of the refused one are still
    // there.
    enteredAlone = CountRows(reference_, "IGroup");
  }
  reference_.Rollback();
  // Must come before the block run, which reads alone without checking it again.
  ASSERT_TRUE(alone) << "the case refuses nothing";

  batched_.StartTransaction();
  try {
    // Declared inside the try, so the insert is already destroyed when the handler counts the
    // rows: nothing can be added after the error.
    BatchInsert insert(batched_, "IGroup", kIgroupColumns);
    InsertBatched(insert, rows);
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()), alone->what());
    EXPECT_EQ(e.SqlCode, alone->SqlCode);
    EXPECT_EQ(e.GdsCode, alone->GdsCode);
    // The good rows that share a block with the refused one must be in the table as well, not just
    // the blocks before it.
    EXPECT_EQ(CountRows(batched_, "IGroup"), enteredAlone);
    EXPECT_EQ(enteredAlone, 151);  // the old row and the 150 before the refused one
  }
  batched_.Rollback();
  EXPECT_EQ(StoredRows(batched_, "IGroup"), StoredRows(reference_, "IGroup"));
  EXPECT_EQ(StoredRows(batched_, "IGroup").size(), 1u);
}

// Each lambda spoils one value of row 150. DuplicateKey gives it id 240, which row 10 already has;
// TextTooLong goes one byte over the 150 that the longest captions use.
INSTANTIATE_TEST_SUITE_P(
    Rows, BatchInsertRefusals,
    ::testing::Values(
        Refusal{"Check",
                {"alter table igroup add constraint refuse_depth check (ig_depth <> 777)"},
                [](Row& r) { r[6] = Value(777); }},
        Refusal{"Trigger",
                {"create exception e_refused 'refused by the trigger'",
                 "create trigger refuse for igroup before insert as begin "
                 "if (new.ig_resid = -5) then exception e_refused; end"},
                [](Row& r) { r[2] = Value(-5); }},
        Refusal{"DuplicateKey", {}, [](Row& r) { r[0] = Value(250 - 10); }},
        Refusal{"TextTooLong", {}, [](Row& r) { r[5] = Value(std::string(151, 'x')); }},
        Refusal{"NotANumber", {}, [](Row& r) { r[3] = Value("ten"); }}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// With a handler, the refused rows are told in order and the others entered,
// as a restore needs them.
TEST_F(BatchInsertTest, AHandlerHearsEveryRefusedRowAndTheOthersGoIn) {
  OnBoth("alter table igroup add constraint refuse_depth check (ig_depth <> 777)");
  std::vector<Row> rows = IgroupRows(250);
  // Takes in the first and the last row and two refused rows next to each other, 99 and 100.
  const std::vector<std::size_t> spoilt = {0, 99, 100, 150, 249};
  for (std::size_t i : spoilt) rows[i][6] = Value(777);

  std::vector<std::pair<std::size_t, std::string>> refusedAlone;
  InsertOneByOne(reference_, "IGroup", kIgroupColumns, rows,
                 [&](std::size_t r, const DbError& e) { refusedAlone.emplace_back(r, e.what()); });

  std::vector<std::pair<std::size_t, std::string>> refused;
  batched_.StartTransaction();
  BatchInsert insert(batched_, "IGroup", kIgroupColumns);
  insert.OnRefused = [&](std::size_t r, std::span<const Value> values, const DbError& e) {
    // The index counts from the start of the run, and the values must be those of that very row.
    EXPECT_EQ(Row(values.begin(), values.end()), rows[r]);
    refused.emplace_back(r, e.what());
  };
  InsertBatched(insert, rows);
  batched_.Commit();

  // Compares positions and messages together, so a refusal that is missing, repeated or out of
  // order fails here.
  EXPECT_EQ(refused, refusedAlone);
  ASSERT_EQ(refused.size(), spoilt.size());
  for (std::size_t i = 0; i < spoilt.size(); ++i) EXPECT_EQ(refused[i].first, spoilt[i]);
  EXPECT_EQ(StoredRows(batched_, "IGroup"), StoredRows(reference_, "IGroup"));
  // 250 rows less the 5 refused.
  EXPECT_EQ(CountRows(batched_, "IGroup"), 245);
}

TEST_F(BatchInsertTest, AWrongRowOrColumnIsRefusedAtOnce) {
  // The constructor itself must throw, for an unknown column as for an empty list, before a row is
  // added.
  EXPECT_THROW(BatchInsert(batched_, "IGroup", {"IG_ID", "NO_SUCH_COLUMN"}), DbError);
  EXPECT_THROW(BatchInsert(batched_, "IGroup", {}), DbError);
  BatchInsert insert(batched_, "IGroup", kIgroupColumns);
  const Value shortRow[] = {Value(1), Value("###")};
  // Two values for seven columns. The refused row must not stay queued, so the Finish after it has
  // nothing to write.
  EXPECT_THROW(insert.Add(shortRow), DbError);
  insert.Finish();
  EXPECT_EQ(CountRows(batched_, "IGroup"), 0);
}

}  // namespace
}  // namespace orgtree
