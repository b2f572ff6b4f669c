#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "common/temp_dir.h"
#include "data/data_module.h"
#include "data/database.h"
#include "data/db_error.h"
#include "data/query.h"
#include "data/stored_proc.h"

namespace orgtree {
namespace {

using orgtree::testing::TempDir;

// A bare database with one table, independent of the product schema.
class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("access.fdb");
    Database::Create(path_, "SYSDBA", "", false);
    db_.Attach(path_, "SYSDBA", "");
    Exec(
        "create table t (id integer not null primary key, name varchar(40), "
        "flag char(1), amount numeric(15,2), note blob sub_type text)");
    Exec(
        "create procedure twice (a integer, s varchar(20)) returns (b integer, r varchar(40)) "
        "as begin b = a * 2; r = s || s; end");
  }
  // Throws DbError when the statement fails, which ends the calling test unless it expects the
  // error.
  void Exec(const std::string& sql) {
    Query q(db_);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // Inserts ids 1 to n, binding new values to the same query for each row. Ids restart at 1 on
  // each call, so a second call on a filled table hits the primary key; ErrorsCarryFirebirdsCodes
  // uses that on purpose.
  void Fill(int n) {
    Query q(db_);
    q.SetSQL("insert into t (id, name, flag) values (:id, :name, \"T\")");
    for (int i = 1; i <= n; ++i) {
      q.ParamByName("id").SetInteger(i);
      q.ParamByName("name").SetString("n" + std::to_string(i));
      q.ExecSQL();
    }
  }

  TempDir dir_;
  std::string path_;
  Database db_;
};

// Names gets one entry per replaced marker, not per distinct name: a=:v where b=:v yields two
// question marks and v twice. A double colon is no marker, and a create procedure keeps its colons
// because they refer to the procedure's own variables.
TEST(ParseParameters, MarkersOutsideLiteralsAndComments) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"select * from t where a = :a and b=:b_2",
       "select * from t where a = ? and b=?",
       {"a", "b_2"}},
      {"select \":x\" from t where a = :a", "select \":x\" from t where a = ?", {"a"}},
      {"select ':x', 'it''s :y' from t", "select ':x', 'it''s :y' from t", {}},
      {"select 1 -- :c\n from t /* :d */ where x=:x",
       "select 1 -- :c\n from t /* :d */ where x=?",
       {"x"}},
      {"update t set a=:v where b=:v", "update t set a=? where b=?", {"v", "v"}},
      {"select a::b from t", "select a::b from t", {}},
      {"create procedure p (a integer) as begin insert into t values (:a); end",
       "create procedure p (a integer) as begin insert into t values (:a); end",
       {}},
  };
  for (const Case& c : cases) {
    ParsedSql p = ParseParameters(c.sql);
    EXPECT_EQ(p.Text, c.text) << c.sql;
    EXPECT_EQ(p.Names, c.names) << c.sql;
  }
}

TEST_F(AccessTest, NavigationOverCachedRows) {
  Fill(5);
  Query q(db_);
  q.SetSQL("select id, name from t order by id");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 5);
  EXPECT_EQ(q.RecNo(), 1);
  EXPECT_TRUE(q.Bof());
  EXPECT_FALSE(q.Eof());
  int seen = 0;
  // Eof turns true only when Next is called on row 5, not on arrival there, so the loop body sees
  // each of the five rows once.
  for (; !q.Eof(); q.Next()) EXPECT_EQ(q.FieldByName("ID").AsInteger(), ++seen);
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(q.RecNo(), 5);  // Next at the last row stays there
  q.First();
  // MoveBy returns the distance really covered. Two steps from row 1 reach n3, a request for 10
  // from row 3 gets only 2, and -10 from row 5 gets -4. Running into an end also sets Eof or Bof.
  EXPECT_EQ(q.MoveBy(2), 2);
  EXPECT_EQ(q.FieldByName("name").AsString(), "n3");
  EXPECT_EQ(q.MoveBy(10), 2);
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.MoveBy(-10), -4);
  EXPECT_TRUE(q.Bof());
  q.Last();
  EXPECT_EQ(q.RecNo(), 5);
  EXPECT_TRUE(q.Locate("name", Value("n2")));
  EXPECT_EQ(q.RecNo(), 2);
  EXPECT_TRUE(q.Locate("id", Value(4)));
  EXPECT_EQ(q.RecNo(), 4);
  EXPECT_FALSE(q.Locate("id", Value(40)));
  EXPECT_EQ(q.RecNo(), 4);
  EXPECT_THROW(q.FieldByName("missing"), DbError);
}

// A list fetched as needed holds its first page at once and reaches every
// row by walking, locating or asking for more; each row joins once, in
// order, and observers hear of every batch.
TEST_F(AccessTest, RowsFetchedAsNeededReachTheWholeResult) {
  const int total = kFetchPageRows * 3 + 7;
  Fill(total);
  Query q(db_);
  q.SetFetchMode(FetchMode::AsNeeded);
  q.SetSQL("select id, name from t order by id");
  int announced = 0;
  q.BeforeRowsFetched = [&](Query& self, int first, int count) {
    EXPECT_EQ(first, self.RecordCount());
    announced += count;
  };
  q.Open();
  EXPECT_EQ(q.RecordCount(), kFetchPageRows);
  EXPECT_TRUE(q.CanFetchMore());
  // Locate beyond the page fetches up to the row, no further than a page.
  ASSERT_TRUE(q.Locate("ID", Value(kFetchPageRows + 10)));
  EXPECT_EQ(q.RecNo(), kFetchPageRows + 10);
  EXPECT_LE(q.RecordCount(), 3 * kFetchPageRows);
  // A walk from the start meets every row once, in order.
  int seen = 0;
  for (q.First(); !q.Eof(); q.Next()) EXPECT_EQ(q.FieldByName("ID").AsInteger(), ++seen);
  EXPECT_EQ(seen, total);
  EXPECT_FALSE(q.CanFetchMore());
  EXPECT_EQ(announced, total - kFetchPageRows);
  EXPECT_EQ(q.FetchMore(10), 0);
  // Reopened, Last reaches the end and an absent key is searched for whole.
  q.Close();
  q.Open();
  q.Last();
  EXPECT_EQ(q.RecNo(), total);
  q.Close();
  q.Open();
  EXPECT_FALSE(q.Locate("ID", Value(total + 1)));
  EXPECT_EQ(q.RecordCount(), total);
}

// Inside the database's transaction a list fetched as needed takes all its
// rows at once (the commit would close its cursor) and sees that
// transaction's own rows; outside it a read-only transaction of its own
// sees only what is committed, and keeps nothing open once the rows ran out.
TEST_F(AccessTest, RowsFetchedAsNeededFollowTheOpenTransaction) {
  Fill(kFetchPageRows + 1);
  Query q(db_);
  q.SetFetchMode(FetchMode::AsNeeded);
  q.SetSQL("select id from t order by id");
  db_.StartTransaction();
  Exec("insert into t (id, name) values (100000, 'uncommitted')");
  q.Open();
  EXPECT_FALSE(q.CanFetchMore());
  EXPECT_EQ(q.RecordCount(), kFetchPageRows + 2);
  q.Close();
  db_.Rollback();
  q.Open();
  EXPECT_TRUE(q.CanFetchMore());
  q.FetchAllRows();
  EXPECT_EQ(q.RecordCount(), kFetchPageRows + 1);
  // The list's cursor holds no transaction of the database's own.
  EXPECT_FALSE(db_.InTransaction());
  db_.StartTransaction();
  db_.Commit();
}

// A streamed query holds one row at a time: Next walks every row, First is
// allowed only before the first move, and any other move is refused.
TEST_F(AccessTest, ForwardQueryStreamsItsRows) {
  Fill(5);
  Query q(db_);
  q.SetFetchMode(FetchMode::Forward);
  q.SetSQL("select id, name from t order by id");
  q.Open();
  EXPECT_FALSE(q.IsEmpty());
  q.First();
  std::vector<int> ids;
  for (; !q.Eof(); q.Next()) ids.push_back(q.FieldByName("ID").AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(q.RecordCount(), 5);
  EXPECT_THROW(q.First(), DbError);
  EXPECT_THROW(q.Prior(), DbError);
  EXPECT_THROW(q.Last(), DbError);
  EXPECT_THROW(q.Locate("ID", Value(1)), DbError);
  q.Close();
  q.SetSQL("select id from t where id < 0");
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_TRUE(q.Eof());
}

// Closed and empty are different states: field access on a closed query throws, while an open
// query without rows gives a null field that reads as 0.
TEST_F(AccessTest, ClosedAndEmptyResults) {
  Query q(db_);
  q.SetSQL("select id from t");
  EXPECT_THROW(q.FieldByName("id"), DbError);
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecNo(), 0);
  EXPECT_TRUE(q.FieldByName("id").IsNull());
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 0);
  q.Close();
  EXPECT_THROW(q.Fields(0), DbError);
}

// Regression: a fetch that failed after its first rows left them in the
// closed query, which then did not count as empty.
TEST_F(AccessTest, OpenThatFailsPartWayLeavesAClosedEmptyQuery) {
  Exec("insert into t (id, name) values (1, \"1\")");
  Exec("insert into t (id, name) values (2, \"not a number\")");
  Query q(db_);
  // Row 1 casts to an integer and row 2 cannot; ordering by id puts the good row first, so the
  // error arrives during the fetch.
  q.SetSQL("select cast(name as integer) from t order by id");
  EXPECT_THROW(q.Open(), DbError);
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_EQ(q.RecNo(), 0);
}

TEST_F(AccessTest, AfterScrollFollowsTheCurrentRow) {
  Fill(3);
  Query q(db_);
  std::vector<int> rows;
  q.AfterScroll = [&](Query& self) { rows.push_back(self.RecNo()); };
  q.SetSQL("select id from t order by id");
  q.Open();
  q.Next();
  q.Locate("id", Value(3));
  q.Next();  // already at the end: no row change
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3}));
}

TEST_F(AccessTest, Dialect1QuotesAndWin1251Bytes) {
  std::string all;
  // The counter is an int because a char could not pass 0xFF to end the loop. The result is 223
  // bytes: 224 values less 0x98.
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b != 0x98) all.push_back(static_cast<char>(b));  // 0x98 has no character in WIN1251
  }
  // In dialect 1 double quotes delimit strings, and a doubled quote inside one stands for a single
  // quote character in the stored name.
  Exec("insert into t (id, name, flag) values (1, \"a \"\"quoted\"\" name\", \"T\")");
  Query ins(db_);
  ins.SetSQL("update t set note = :note where id = 1");
  ins.ParamByName("note").SetString(all);
  ins.ExecSQL();
  EXPECT_EQ(ins.RowsAffected(), 1);

  Query q(db_);
  q.SetSQL("select name, flag, note from t where flag = \"T\"");
  q.Open();
  EXPECT_EQ(q.FieldByName("name").AsString(), "a \"quoted\" name");
  EXPECT_EQ(q.FieldByName("flag").AsString(), "T");
  EXPECT_EQ(q.FieldByName("note").AsString(), all);
  EXPECT_EQ(q.FieldByName("note").Type(), DataType::ftMemo);
}

TEST_F(AccessTest, ParametersKeepTheirValuesAndTypes) {
  Query q(db_);
  q.SetSQL("insert into t (id, name, amount) values (:id, :name, :amount)");
  q.ParamByName("id").SetInteger(7);
  q.ParamByName("name").Clear();
  q.ParamByName("amount").SetFloat(12.34);
  q.ExecSQL();
  // Only :id is common to both statements, and its value 7 carries over, so the query can be
  // opened without binding it again.
  q.SetSQL("select name, amount from t where id = :id");
  EXPECT_EQ(q.ParamByName("id").Val.AsInteger(), 7);  // same name keeps its value
  q.Open();
  EXPECT_TRUE(q.FieldByName("name").IsNull());
  EXPECT_DOUBLE_EQ(q.FieldByName("amount").AsFloat(), 12.34);
  EXPECT_THROW(q.ParamByName("nope"), DbError);
}

TEST_F(AccessTest, TooLongTextIsRefusedByTheServerRules) {
  Query q(db_);
  q.SetSQL("insert into t (id, name) values (1, :name)");
  q.ParamByName("name").SetString(std::string(41, 'x'));
  try {
    q.ExecSQL();
    FAIL() << "a 41-byte value went into a 40-byte column";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("truncation"), std::string::npos) << e.what();
  }
}

TEST_F(AccessTest, StatementStaysPreparedWhileItsTextIsUnchanged) {
  Query q(db_);
  q.SetSQL("insert into t (id) values (:id)");
  q.ParamByName("id").SetInteger(1);
  q.ExecSQL();
  ASSERT_TRUE(q.Prepared());
  // Setting identical text is no change, so the prepared statement survives and only needs a new
  // value.
  q.SetSQL("insert into t (id) values (:id)");
  EXPECT_TRUE(q.Prepared());
  q.ParamByName("id").SetInteger(2);
  q.ExecSQL();
  q.SetSQL("select count(*) from t");
  EXPECT_FALSE(q.Prepared());
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 2);
}

TEST_F(AccessTest, TransactionsCommitAndRollBack) {
  db_.StartTransaction();
  EXPECT_THROW(db_.StartTransaction(), DbError);
  Fill(2);
  db_.Rollback();
  // Id 1 was also used inside the transaction, so this insert would hit the primary key if the
  // rollback had left the rows in place.
  Fill(1);  // outside a transaction: commits on its own
  Query q(db_);
  q.SetSQL("select count(*) from t");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

// Regression: a statement whose own commit failed left that transaction
// open, and every later statement ran in it without being committed.
TEST_F(AccessTest, StatementWhoseCommitFailsIsRolledBack) {
  Exec("create exception e_refused 'commit refused'");
  // The trigger fires at commit, not at insert, so the statement itself succeeds and only its
  // commit is refused while row 666 exists.
  Exec(
      "create trigger refuse_666 on transaction commit as begin "
      "if (exists(select 1 from t where id = 666)) then exception e_refused; end");
  Query ins(db_);
  ins.SetSQL("insert into t (id) values (:id)");
  ins.ParamByName("id").SetInteger(666);
  try {
    ins.ExecSQL();
    FAIL() << "the commit went through";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("commit refused"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(db_.InTransaction());
  // If the refused transaction were still open, this insert would join it and the second
  // connection below would not see row 1.
  ins.ParamByName("id").SetInteger(1);
  ins.ExecSQL();

  Database other;  // sees committed rows only
  other.Attach(path_, "SYSDBA", "");
  Query q(other);
  q.SetSQL("select list(id) from t");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "1");
}

TEST_F(AccessTest, RunStatementReportsFailureAndClosesTheQuery) {
  Fill(1);
  Query q(db_);
  // The last argument selects how the statement runs: false opens a result, true executes without
  // one. Errors come back as a false result.
  ASSERT_TRUE(RunStatement(q, "select id from t", false));
  EXPECT_TRUE(q.Active());
  // The query is open at this point; the failing statement must also close it, or the old rows
  // would pass for the new result.
  EXPECT_FALSE(RunStatement(q, "selec id frm t", false));
  EXPECT_FALSE(q.Active());
  EXPECT_THROW(q.FieldByName("id"), DbError);
  EXPECT_FALSE(RunStatement(q, "insert into t (id) values (1)", true));  // duplicate key
  EXPECT_TRUE(RunStatement(q, "insert into t (id) values (2)", true));
}

// The commands tell the user why the database refused: the error comes back
// with Firebird's text and codes, and a later success clears it.
TEST_F(AccessTest, RunStatementHandsBackTheError) {
  Fill(1);
  Query q(db_);
  std::optional<DbError> error;
  EXPECT_FALSE(RunStatement(q, "insert into t (id) values (1)", true, &error));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->GdsCode, gds::UniqueKey);
  EXPECT_NE(std::string(error->what()).find("PRIMARY"), std::string::npos) << error->what();
  EXPECT_FALSE(RunStatement(q, "selec id frm t", false, &error));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->SqlCode, -104);
  EXPECT_TRUE(RunStatement(q, "select id from t", false, &error));
  EXPECT_FALSE(error.has_value());
}

TEST_F(AccessTest, StoredProcedureLearnsItsParameters) {
  StoredProc p(db_, "twice");
  p.Prepare();
  // Inputs come first, then outputs, each in declared order: A, S, B, R. Firebird stores unquoted
  // names in upper case, while ParamByName ignores case.
  ASSERT_EQ(p.Parameters().Count(), 4);
  EXPECT_EQ(p.Parameters()[0].Name, "A");
  EXPECT_EQ(p.Parameters()[0].Direction, ParamDirection::Input);
  EXPECT_EQ(p.Parameters()[0].Type, DataType::ftInteger);
  EXPECT_EQ(p.Parameters()[3].Name, "R");
  EXPECT_EQ(p.Parameters()[3].Direction, ParamDirection::Output);
  p.ParamByName("a").SetInteger(21);
  p.ParamByName("S").SetString("ab");
  p.ExecProc();
  EXPECT_EQ(p.ParamByName("b").Val.AsInteger(), 42);
  EXPECT_EQ(p.ParamByName("r").Val.AsString(), "abab");

  StoredProc missing(db_, "no_such_proc");
  EXPECT_THROW(missing.Prepare(), DbError);
}

TEST(Connection, ANameWithoutDatabaseRaisesFirebirdsText) {
  TempDir dir;
  Database db;
  db.Params().Set("SERVER NAME", dir.File("missing/none.fdb"));
  db.Params().Set("USER NAME", "SYSDBA");
  try {
    db.Connect();
    FAIL() << "connected to a file that does not exist";
  } catch (const DbError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("none.fdb"), std::string::npos) << text;
    EXPECT_FALSE(db.Connected());
  }
}

TEST(ConnectionParamsTest, NamesIgnoreCaseAndEmptyRemoves) {
  ConnectionParams p;
  p.Set("USER NAME", "a");
  // Names match in any case, so this replaces the first value. An empty value deletes the entry,
  // which makes empty and unset the same.
  p.Set("user name", "b");
  EXPECT_EQ(p.Items().size(), 1u);
  EXPECT_EQ(p.Get("User Name"), "b");
  p.Set("USER NAME", "");
  EXPECT_FALSE(p.Has("USER NAME"));
  EXPECT_TRUE(p.Items().empty());
}

}  // namespace
}  // namespace orgtree

namespace orgtree {
namespace {

// Returns a copy of the DbError that fn throws; other exceptions pass through. When nothing is
// thrown the test is marked as failed but continues, since FAIL cannot be used in a function that
// returns a value.
DbError Raised(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const DbError& e) {
    return e;
  }
  ADD_FAILURE() << "no DbError";
  return DbError("");
}

// Callers tell failures apart by Firebird's codes, not by its texts.
TEST_F(AccessTest, ErrorsCarryFirebirdsCodes) {
  Fill(1);
  Query q(db_);
  // The cases run in order on the same table and query. Zero codes mean the error came from this
  // layer, here from First on a closed query.
  struct Case {
    const char* what;
    std::function<void()> run;
    int sqlCode;
    std::intptr_t gdsCode;
  } cases[] = {
      {"duplicate key", [&] { Fill(1); }, -803, gds::UniqueKey},
      {"server-side truncation", [&] { Exec("update t set flag = \"TOO LONG\""); }, -802,
       gds::ArithExcept},
      {"client-side truncation",
       [&] {
         q.SetSQL("update t set name = :n");
         q.ParamByName("n").SetString(std::string(41, 'x'));
         q.ExecSQL();
       },
       -802, gds::ArithExcept},
      {"the layer's own message", [&] { q.Close(), q.First(); }, 0, 0},
  };
  for (const Case& c : cases) {
    const DbError e = Raised(c.run);
    EXPECT_EQ(e.SqlCode, c.sqlCode) << c.what << ": " << e.what();
    EXPECT_EQ(e.GdsCode, c.gdsCode) << c.what << ": " << e.what();
  }
}

}  // namespace
}  // namespace orgtree
