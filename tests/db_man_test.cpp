/*
 * Checks the manager that keeps named queries on one database and runs statements, procedures and
 * transactions through it. Failures are read from the return value and from LastError; with
 * RaiseErrors set, the same failure throws. SetUp builds the table and procedure through the
 * manager itself, and tests reuse the name wq for writing while reads go under other names. Trace
 * settings live outside the fixture and are put back after each test. CopyParams is tested without
 * a database.
 */
#include "data/db_man.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/temp_dir.h"
#include "data/trace.h"

namespace orgtree {
namespace {

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = dir_.File("man.fdb");
    Database::Create(path, "SYSDBA", "", false);
    db_.Attach(path, "SYSDBA", "");
    man_ = std::make_unique<tBDEMan>(db_);
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // table.
    ASSERT_TRUE(man_->ExecSql(
        "wq", "create table t (id integer, txt varchar(20), memo blob sub_type text)"));
    ASSERT_TRUE(
        man_->ExecSql("wq",
                      "create procedure addone (cdescr varchar(100)) returns (cdid integer) "
                      "as begin insert into t (id, txt) values (1, :cdescr); cdid = 41 + 1; end"));
  }
  // The trace test's Output writes to a vector local to that test. Resetting here, before man_ and
  // db_ are destroyed, keeps later trace lines away from it.
  void TearDown() override { Trace() = TraceSettings(); }
  // Uses a query name of its own so that counting does not replace wq, and reads the table again
  // on each call.
  int Count() {
    Query* q = man_->GetDS("count", "select count(*) from t", true, false);
    return q->Fields(0).AsInteger();
  }

  // man_ is declared last and so destroyed first, while the database it works on still exists.
  testing::TempDir dir_;
  Database db_;
  std::unique_ptr<tBDEMan> man_;
};

TEST_F(ManagerTest, CreationSettings) {
  EXPECT_EQ(man_->ParamPrefix, ":");
  EXPECT_EQ(man_->NowLiteral, "\"now\"");
  EXPECT_EQ(man_->DBServerName, dir_.File("man.fdb"));
  EXPECT_FALSE(man_->RaiseErrors);
  EXPECT_TRUE(man_->CommitOnDestroy);
  EXPECT_FALSE(man_->OwnsDatabase);
}

TEST_F(ManagerTest, NamedQueriesIgnoreCase) {
  ASSERT_TRUE(man_->ExecSql("wq", "insert into t (id) values (1)"));
  Query* lower = man_->FindDS("wq");
  ASSERT_TRUE(man_->ExecSql("WQ", "insert into t (id) values (2)"));
  EXPECT_EQ(man_->FindDS("Wq"), lower);
  EXPECT_EQ(man_->GetDSSql("WQ"), "insert into t (id) values (2)");
  EXPECT_EQ(Count(), 2);
  man_->FreeDS("wQ");
  EXPECT_EQ(man_->FindDS("wq"), nullptr);
  EXPECT_EQ(man_->GetDSSql("wq"), "");
}

TEST_F(ManagerTest, FailuresReturnFalseAndKeepTheMessage) {
  EXPECT_FALSE(man_->ExecSql("wq", "insert into nowhere values (1)"));
  // The server reports the name in upper case, so this match cannot come from the statement text,
  // which LastError also contains in lower case.
  EXPECT_NE(man_->LastError.find("NOWHERE"), std::string::npos) << man_->LastError;
  EXPECT_NE(man_->LastError.find(" : insert into nowhere values (1)"), std::string::npos);
  // The statement text follows the message even when it is empty.
  EXPECT_FALSE(man_->ExecSql("wq", ""));
  EXPECT_TRUE(man_->LastError.ends_with(" : ")) << man_->LastError;

  // GetDS returns the query even when opening fails, so callers must look at Active and not at the
  // pointer.
  Query* q = man_->GetDS("bad", "select nothing from t", true, false);
  ASSERT_NE(q, nullptr);
  EXPECT_FALSE(q->Active());
  EXPECT_NE(man_->LastError.find("NOTHING"), std::string::npos) << man_->LastError;

  EXPECT_EQ(man_->GetParamList("no_such_proc"), nullptr);
  EXPECT_NE(man_->LastError.find("no_such_proc"), std::string::npos);
  Params none;
  EXPECT_FALSE(man_->ExecProc("no_such_proc", none));
  EXPECT_FALSE(man_->ExecDS("unknown"));
  EXPECT_FALSE(man_->OpenDS("unknown"));

  man_->RaiseErrors = true;
  EXPECT_THROW(man_->ExecSql("wq", "insert into nowhere values (1)"), DbError);
}

TEST_F(ManagerTest, ProcedureParametersAndOutputsCopiedBack) {
  std::unique_ptr<Params> params = man_->GetParamList("ADDONE");
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->Count(), 2);
  params->ByName("CDescr").SetString("desc");
  ASSERT_TRUE(man_->ExecProc("addone", *params)) << man_->LastError;
  EXPECT_EQ(params->ByName("cdid").Val.AsInteger(), 42);
  EXPECT_EQ(Count(), 1);
}

TEST_F(ManagerTest, ParametersOfStatements) {
  std::unique_ptr<Params> params =
      man_->GetQueryParams("insert into t (id, txt) values (:id, :txt)");
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->Count(), 2);
  params->ByName("id").SetInteger(5);
  params->ByName("txt").SetString("five");
  ASSERT_TRUE(man_->ExecSqlWithParams("wq", "insert into t (id, txt) values (:id, :txt)", *params));
  // The list still holds txt, which this statement does not use; the surplus entry is ignored and
  // only id is bound.
  Query* q = man_->GetDSWithParams("sel", "select txt from t where id = :id", *params, true, true);
  ASSERT_TRUE(q->Active());
  EXPECT_EQ(q->FieldByName("txt").AsString(), "five");
  EXPECT_EQ(man_->GetQueryParams("select from"), nullptr);
}

TEST_F(ManagerTest, RefreshKeepsTheRecordNumber) {
  for (int i = 1; i <= 4; ++i)
    man_->ExecSql("wq", "insert into t (id) values (" + std::to_string(i) + ")");
  Query* q = man_->GetDS("rows", "select id from t order by id", true, true);
  // Row 3 is current now. After the refresh the ids are 0 to 4, and three steps from row 1 end on
  // row 4.
  q->MoveBy(2);
  ASSERT_TRUE(man_->ExecSql("wq", "insert into t (id) values (0)"));
  EXPECT_EQ(man_->RefreshDS("rows"), q);
  EXPECT_EQ(q->RecordCount(), 5);
  EXPECT_EQ(q->RecNo(), 4);  // first row, then forward by the old record number
  EXPECT_EQ(man_->RefreshDS("nothing"), nullptr);
  EXPECT_EQ(man_->LastError, "nothing query not found");
}

TEST_F(ManagerTest, TransactionsAndSmallOperations) {
  EXPECT_TRUE(man_->StartTransaction());
  // The manager turns the refusal into a false result; the first transaction stays open until
  // Rollback.
  EXPECT_FALSE(man_->StartTransaction());
  man_->ExecSql("wq", "insert into t (id) values (1)");
  man_->Rollback();
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(man_->StartTransaction());
  man_->ExecSql("wq", "insert into t (id) values (1)");
  man_->Commit();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(man_->BetweenClause("D", "1", "2"), " D between 1 and 2 ");
  EXPECT_EQ(&man_->GetDatabase(), &db_);
}

TEST_F(ManagerTest, MasterSourceFeedsParameters) {
  man_->ExecSql("wq", "insert into t (id, txt) values (1, \"one\")");
  man_->ExecSql("wq", "insert into t (id, txt) values (2, \"two\")");
  Query* master = man_->GetDS("master", "select id from t order by id", true, false);
  Query* detail = man_->GetDS("detail", "select txt from t where id = :id", false, false);
  // The detail's :id takes its value from the master field of the same name when the detail opens,
  // so moving to row 2 first yields two.
  man_->SetDSDataSource("detail", master);
  master->Next();
  ASSERT_TRUE(man_->OpenDS("detail"));
  EXPECT_EQ(detail->FieldByName("txt").AsString(), "two");
}

TEST(CopyParamsTest, CopiesByNameAndSkipsStrangers) {
  Params source, target;
  source.Add("A", DataType::ftInteger).SetInteger(1);
  source.Add("memo", DataType::ftMemo).SetString("long text");
  source.Add("extra").SetString("x");
  target.Add("a");
  target.Add("MEMO");
  // Names match in any case. A match takes over value and type, so the untyped a becomes an
  // integer; extra has no counterpart and is not added.
  CopyParams(source, target);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(target.ByName("a").Val.AsInteger(), 1);
  EXPECT_EQ(target.ByName("a").Type, DataType::ftInteger);
  EXPECT_EQ(target.ByName("memo").Val.AsString(), "long text");
  EXPECT_EQ(target.ByName("memo").Type, DataType::ftMemo);
}

TEST_F(ManagerTest, TraceIsSilentUntilSwitchedOnThenFormatsLines) {
  std::vector<std::string> lines;
  Trace().Output = [&](const std::string& line) { lines.push_back(line); };
  man_->ExecSql("wq", "insert into t (id) values (1)");
  EXPECT_TRUE(lines.empty());

  Trace().Enabled = true;
  Trace().Id1 = "ws";
  Trace().Id2 = "user";
  const std::string stamp = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{1,3} ws user- : )";
  man_->ExecSql("wq", "insert into t (id) values (2)");
  man_->ExecSql("wq", "bad statement");
  man_->StartTransaction();
  man_->Commit();
  Params p;
  p.Add("ID", DataType::ftInteger).SetInteger(7);
  p.Add("MEMO", DataType::ftMemo).SetString("x");
  TraceSQL("select 1", &p);
  TraceAction("act", 99);

  // Stops the test before the fixed indexes below, up to 6, could run past the end.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(stamp + "ExecSql : wq : insert into t \\(id\\) values \\(2\\)")))
      << lines[0];
  // The class [\s\S] is used because the server's message may span several lines, which a dot
  // would not match.
  EXPECT_TRUE(std::regex_match(
      lines[2], std::regex(stamp + "Exception in : ExecSql : [\\s\\S]* : bad statement")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(stamp + "DBMan StartTransaction  :  Enter In")))
      << lines[3];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(stamp + "DBMan StartTransaction :  Exit")))
      << lines[4];
  EXPECT_TRUE(std::regex_match(lines[6], std::regex(stamp + "DBMan Commit done!"))) << lines[6];
  // TraceSQL output carries no stamp, and a memo is shown by a placeholder instead of its text.
  EXPECT_EQ(lines[lines.size() - 2],
            "SQL > select 1\nPrms :\n[ftInteger:Input] : ID = 7\n[ftMemo:Input] : MEMO = <blob>");
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(stamp + "act :  Unknown Action")))
      << lines.back();
}

}  // namespace
}  // namespace orgtree
