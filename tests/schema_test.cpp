/*
 * Checks the schema, its procedures and the demo data by running SQL on a newly created database.
 * Script splitting, child key characters and the organisation's limits are tested in memory first.
 * SchemaTest then connects a new database for each test, so ids and rows start from the fixed
 * contents and tests can insert freely. DemoTest adds a text dump for comparing whole databases,
 * and DemoContentTest fills the database in SetUp, after which its tests only read. Structure is
 * read from the rdb$ system tables, contents from the tables themselves.
 */
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "data/query.h"
#include "data/stored_proc.h"
#include "schema/demo_org.h"
#include "schema/script.h"
#include "support/text.h"

namespace orgtree {
namespace {

using orgtree::testing::FreshDatabase;

// ---- Script splitting -------------------------------------------------------

TEST(SplitScript, StatementsTerminatorsQuotesAndComments) {
  // The cases cover where a terminator does not count: inside single or double quotes, inside
  // comments and while SET TERM has another one in force. Terminators are dropped from the result,
  // and so are SET TERM lines, empty statements and comments outside a statement, while comments
  // within one stay. With "!!" set, "a; b!!" gives the single statement "a; b", and after the
  // switch back "c;" gives "c".
  struct Case {
    const char* script;
    std::vector<std::string> statements;
  } cases[] = {
      {"create table a (x integer);\ninsert into a values (1);",
       {"create table a (x integer)", "insert into a values (1)"}},
      {"select 1 from rdb$database", {"select 1 from rdb$database"}},  // last one unterminated
      {"insert into a values ('x;y');insert into a values (\"it\"\";s\")",
       {"insert into a values ('x;y')", "insert into a values (\"it\"\";s\")"}},
      {"/* head; */ -- note;\nselect 1 from t; ;  ;\n-- tail", {"select 1 from t"}},
      {"select 1 /* a;b */ from t -- c;\n where x = 1;",
       {"select 1 /* a;b */ from t -- c;\n where x = 1"}},
      {"SET TERM ^ ;\ncreate procedure p as begin x = 1; y = 2; end^\nset term ; ^\nselect 2 from "
       "t;",
       {"create procedure p as begin x = 1; y = 2; end", "select 2 from t"}},
      {"set term !! ;\na; b!!\nSET TERM ; !!\nc;", {"a; b", "c"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitScript(c.script), c.statements) << c.script;
}

// ---- The created database ---------------------------------------------------

class SchemaTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so a test that inserts rows with fixed ids
  // cannot collide with another test's rows.
  void SetUp() override { fresh_.Connect(db_); }

  void Exec(const std::string& sql) {
    Query q(db_);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // Returns the first field of the first row. A query without rows gives a default Value, so a
  // caller that must tell "no row" from an empty value has to count rows instead.
  Value Scalar(const std::string& sql) {
    Query q(db_);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? Value() : q.Fields(0).AsValue();
  }
  // Returns the first field of the rows in the order the query gives them, so callers that compare
  // with a list need an "order by". The name is bound only when it is not empty; a statement
  // containing :name therefore needs a non-empty one.
  std::vector<std::string> Column(const std::string& sql, const std::string& name = {}) {
    Query q(db_);
    q.SetSQL(sql);
    if (!name.empty()) q.ParamByName("name").SetString(name);
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
    return out;
  }
  // The system tables hold unquoted identifiers in upper case, so the table has to be given in
  // upper case, as in "OK_TABLE" for a table created as ok_table.
  std::set<std::string> Columns(const std::string& table) {
    auto v = Column(
        "select rdb$field_name from rdb$relation_fields where rdb$relation_name = :name", table);
    return {v.begin(), v.end()};
  }

  // Declared before db_ because members are destroyed in reverse order: the connection goes first,
  // then the owner of the database it was connected to.
  FreshDatabase fresh_;
  Database db_;
};

TEST_F(SchemaTest, EveryTableHasItsColumns) {
  const std::map<std::string, std::set<std::string>> tables = {
      {"DESTINATION_NOM", {"DEST_ID", "DEST_TXT", "DEST_STATE", "DEST_TYPE"}},
      {"RESOLUTORS_NOM",
       {"RES_ID", "RES_TXT", "RES_STATE", "RES_GROUP", "RES_CHEF", "RES_SUBD", "RES_POST",
        "RES_EMAIL", "RES_GSM", "RES_ROOM", "RES_TEL"}},
      {"IGROUP", {"IG_ID", "IG_KEY", "IG_RESID", "IG_DESTID", "IG_TYPE", "IG_COMENT", "IG_DEPTH"}},
      {"HNESTEDNODES", {"HNN_PARENTNODEID", "HNN_NODEID", "HNN_DISTANCE", "HNN_LEVEL"}},
      {"SUBDEV", {"SD_ID", "SD_TEXT"}},
      {"DESTINATIONTYPE", {"DSTNT_ID", "DSTNT_TYPE"}},
      {"SYSTEM_STRINGS", {"SYS_ID", "SYS_STR"}},
      {"COMPDESCR", {"CD_ID", "CD_STR"}},
      {"ACTLOG",
       {"AL_ID", "AL_TIME", "AL_USER_ID", "AL_DOC_ID", "AL_RES_ID", "AL_CDESCR_ID", "AL_ACT",
        "AL_FLG", "AL_LOGTXT"}},
  };
  // Whole sets are compared, so an extra column fails as well as a missing one. Column order is
  // free.
  for (const auto& [table, columns] : tables) EXPECT_EQ(Columns(table), columns) << table;
}

// The length belongs to the field definition behind a column, not to the column itself, hence the
// join from rdb$relation_fields to rdb$fields through rdb$field_source.
TEST_F(SchemaTest, CapacitiesOfTheEditorsTexts) {
  struct Case {
    const char* table;
    const char* column;
    int length;
  } cases[] = {{"IGROUP", "IG_KEY", 20},
               {"IGROUP", "IG_COMENT", 150},
               {"DESTINATION_NOM", "DEST_TXT", 150},
               {"RESOLUTORS_NOM", "RES_TXT", 100},
               {"SUBDEV", "SD_TEXT", 150},
               {"RESOLUTORS_NOM", "RES_POST", 60}};
  for (const Case& c : cases) {
    Query q(db_);
    q.SetSQL(
        "select f.rdb$field_length from rdb$relation_fields r join rdb$fields f "
        "on f.rdb$field_name = r.rdb$field_source "
        "where r.rdb$relation_name = :t and r.rdb$field_name = :c");
    q.ParamByName("t").SetString(c.table);
    q.ParamByName("c").SetString(c.column);
    q.Open();
    // Stops at a column that does not exist, before a field is read from an empty result.
    ASSERT_FALSE(q.IsEmpty()) << c.column;
    EXPECT_EQ(q.Fields(0).AsInteger(), c.length) << c.column;
  }
}

// The module fills parameters by name, so a renamed parameter in the schema would break the call
// at run time. The lists are vectors, so the declared order is checked too.
TEST_F(SchemaTest, ProceduresDeclareTheParameterNamesTheModuleSets) {
  struct Case {
    const char* proc;
    std::vector<std::string> inputs, outputs;
  } cases[] = {
      {"ADDCOMPDESCR", {"CDESCR"}, {"CDID"}},
      {"ADDLOG", {"USER_ID", "DOC_ID", "RES_ID", "CDESCR_ID", "ACT", "FLG", "LOGTXT"}, {}},
      {"CHANGE_CHEF", {"R_ID", "R_GROUP", "USERID", "COMPDESC"}, {}},
  };
  for (const Case& c : cases) {
    StoredProc sp(db_, c.proc);
    // Prepare comes first because the parameter list read below is that of the prepared procedure.
    sp.Prepare();
    std::vector<std::string> inputs, outputs;
    for (const Param& p : sp.Parameters()) {
      (p.Direction == ParamDirection::Input ? inputs : outputs).push_back(p.Name);
    }
    EXPECT_EQ(inputs, c.inputs) << c.proc;
    EXPECT_EQ(outputs, c.outputs) << c.proc;
  }
  // The log text has to be a memo, not a string of limited length.
  StoredProc addlog(db_, "ADDLOG");
  addlog.Prepare();
  EXPECT_EQ(addlog.ParamByName("LOGTXT").Type, DataType::ftMemo);
}

// An index on an expression serves a query only when the query uses the same expression. The test
// therefore checks both the definition of the index and the plan for the lookup, since a lookup
// that misses the index would still return the right rows, only by reading the whole table.
TEST_F(SchemaTest, NameColumnsHaveComparisonFormIndexes) {
  struct Case {
    const char* table;
    const char* index;
    const char* lookup;  // as the editor writes it
  } cases[] = {
      {"DESTINATION_NOM", "IX_DEST_CLEARTXT",
       "Select Dest_id,dest_txt from Destination_nom where UDF_ACLearSTR(Dest_txt)=\"ABC\""},
      {"RESOLUTORS_NOM", "IX_RES_CLEARTXT",
       "select res_id from resolutors_nom where UDF_ACLearSTR(res_txt)=\"ABC\""},
      {"SUBDEV", "IX_SUBDEV_CLEARTXT",
       "select sd_id from  subdev where  UDF_ACLearSTR(sd_text)=\"ABC\""},
  };
  for (const Case& c : cases) {
    Query q(db_);
    q.SetSQL("select rdb$expression_source from rdb$indices where rdb$index_name = :name");
    q.ParamByName("name").SetString(c.index);
    q.Open();
    ASSERT_FALSE(q.IsEmpty()) << c.index;
    // Stored expression source is searched for the function name in upper case, with its
    // parenthesis, so an index on the plain column does not pass.
    EXPECT_NE(q.Fields(0).AsString().find("UDF_ACLEARSTR("), std::string::npos) << c.index;

    // Plan is taken from the statement without opening it; the table is empty and no rows are
    // needed. The plan has to name this index, as in "INDEX (IX_SUBDEV_CLEARTXT)".
    Query lookup(db_);
    lookup.SetSQL(c.lookup);
    std::string plan = lookup.Plan();
    EXPECT_NE(plan.find(std::string("INDEX (") + c.index + ")"), std::string::npos)
        << c.lookup << "\n"
        << plan;
  }
}

TEST_F(SchemaTest, FunctionIsDeterministic) {
  EXPECT_EQ(Scalar("select rdb$deterministic_flag from rdb$functions "
                   "where rdb$function_name = \"UDF_ACLEARSTR\"")
                .AsInteger(),
            1);
}

TEST_F(SchemaTest, FixedRows) {
  EXPECT_FALSE(Scalar("select sys_str from system_strings where sys_id = 2").AsString().empty());
  EXPECT_FALSE(Scalar("select sys_str from system_strings where sys_id = 16").AsString().empty());
  std::vector<std::string> types =
      Column("select dstnt_type from destinationtype order by dstnt_id");
  // Guards the two indexed reads below; a shorter list would be read past its end.
  ASSERT_GE(types.size(), 3u);
  // The source is UTF-8 while the stored texts are Windows-1251 bytes, so expected words are
  // converted before they are compared.
  EXPECT_EQ(types[0], Utf8ToWin1251("Дирекция"));
  EXPECT_EQ(types[1], Utf8ToWin1251("Отдел"));
  EXPECT_EQ(Scalar("select count(*) from compdescr").AsInteger(), 0);  // the client adds row 1
  EXPECT_EQ(Scalar("select count(*) from igroup").AsInteger(), 0);
}

// Tree order is key order, so the database must sort keys by their bytes and not by the alphabet
// of a language. The sample mixes ASCII, bytes from 0x80 up and keys that are prefixes of others,
// such as "###", "####" and "#####".
TEST_F(SchemaTest, HierarchyKeysSortByByteValue) {
  const std::vector<std::string> keys = {"###\xFF", "###0", "###\xC0", "####",  "###",
                                         "###\x80", "###z", "###(",    "#####", "###\xE0#"};
  // One statement is run for all rows with new parameter values. The ids follow the unsorted list,
  // so reading the rows back in insertion order would not pass for sorted.
  Query ins(db_);
  ins.SetSQL("insert into igroup (ig_id, ig_key, ig_type) values (:id, :key, \"G\")");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ins.ParamByName("id").SetInteger(static_cast<int>(i) + 1);
    ins.ParamByName("key").SetString(keys[i]);
    ins.ExecSQL();
  }
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());  // std::string compares bytes as unsigned
  EXPECT_EQ(Column("select ig_key from igroup order by ig_key"), sorted);
  EXPECT_EQ(sorted.back(), "###\xFF");
  // Pins the expected order itself: '0' is 0x30 and comes before 0xC0. Compared as signed
  // characters, 0xC0 would be negative and come first.
  EXPECT_LT(std::find(sorted.begin(), sorted.end(), "###0"),
            std::find(sorted.begin(), sorted.end(), "###\xC0"));
}

TEST_F(SchemaTest, EmptyTypeStaysEmpty) {
  Exec("insert into igroup (ig_id, ig_key, ig_type) values (1, \"###\", \"\")");
  EXPECT_EQ(Scalar("select ig_type from igroup").AsString(), "");
}

// The editor inserts without an id and can then find its row with max(id), which works only if a
// new id is above those already stored, including ids that came with imported rows.
TEST_F(SchemaTest, NewDepartmentsAndSubDivisionsGetTheLargestId) {
  struct Case {
    const char* explicitInsert;  // :id, :txt
    const char* insert;          // the editor's statement, :txt formatted in
    const char* max;
    const char* idOf;  // :txt
  } cases[] = {
      {"insert into destination_nom (dest_id, dest_txt, dest_state) values (:id, :txt, \"T\")",
       "Insert into Destination_nom (Dest_Txt,Dest_STate) Values(\"%s\",\"T\")",
       "Select max(Dest_id) from destination_nom",
       "select dest_id from destination_nom where dest_txt = :txt"},
      {"insert into subdev (sd_id, sd_text) values (:id, :txt)",
       "insert into subdev (sd_text) values(\"%s\")", "select max(sd_id) from subdev",
       "select sd_id from subdev where sd_text = :txt"},
  };
  // Steps 0, 2 and 4 leave the id to the database, steps 1 and 3 bring 10 and 5. The first
  // automatic id is 1; after 10 the next is 11; after 5 the largest is still 11, so the last is
  // 12. A plain counter would give 1, 2, 3, and one that followed the latest explicit id would
  // give 6 at the end.
  for (const Case& c : cases) {
    // Automatic ids interleaved with rows that bring ids of their own.
    std::vector<int> automatic;
    int explicitIds[] = {10, 5};
    for (int step = 0; step < 5; ++step) {
      std::string txt = "row " + std::to_string(step);
      Query q(db_);
      // Odd steps take the explicit id at step / 2: step 1 takes 10, step 3 takes 5.
      if (step % 2 == 1) {
        q.SetSQL(c.explicitInsert);
        q.ParamByName("id").SetInteger(explicitIds[step / 2]);
        q.ParamByName("txt").SetString(txt);
      } else {
        std::string sql = c.insert;
        sql.replace(sql.find("%s"), 2, EscapeQuotes(txt));
        q.SetSQL(sql);
      }
      q.ExecSQL();
      if (step % 2 == 1) continue;
      // Looks the row up by its text, so the id is found independently of max, which is then
      // compared with it.
      Query id(db_);
      id.SetSQL(c.idOf);
      id.ParamByName("txt").SetString(txt);
      id.Open();
      automatic.push_back(id.Fields(0).AsInteger());
      EXPECT_EQ(Scalar(c.max).AsInteger(), automatic.back()) << c.insert << " step " << step;
    }
    EXPECT_EQ(automatic, (std::vector<int>{1, 11, 12})) << c.insert;
  }
}

TEST_F(SchemaTest, AddCompDescrStoresTheTextAndReturnsIncreasingIds) {
  Exec("insert into compdescr (cd_id,cd_str) values(1,\"Wepu\")");  // the client's first row
  StoredProc sp(db_, "ADDCOMPDESCR");
  sp.Prepare();
  std::string longText(700, 'x');  // descriptions are stored whole
  std::vector<std::string> texts = {"PC1 :MAC=00-11-22-33-44-55;IP=10.0.0.1", longText,
                                    Utf8ToWin1251("Компютър")};
  // Starts at the id of the row inserted by hand, so the first id from the procedure must already
  // be above 1 and cannot collide with that row.
  int previous = 1;
  for (const std::string& text : texts) {
    sp.ParamByName("CDESCR").SetString(text);
    sp.ExecProc();
    int id = sp.ParamByName("CDID").Val.AsInteger();
    EXPECT_GT(id, previous);
    previous = id;
    Query q(db_);
    q.SetSQL("select cd_str from compdescr where cd_id = :id");
    q.ParamByName("id").SetInteger(id);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), text);
  }
  // Three calls and the row inserted by hand; a call that stored its text twice would show here.
  EXPECT_EQ(Scalar("select count(*) from compdescr").AsInteger(), 4);
}

TEST_F(SchemaTest, AddLogStoresOneRecord) {
  StoredProc sp(db_, "ADDLOG");
  sp.Prepare();
  const std::string text = Utf8ToWin1251("Промяна на йерархия ");
  // The names are written here in mixed case while the procedure declares them in upper case, so
  // the lookup by name must ignore case. The user and document ids are 0, and the procedure has to
  // accept them.
  for (auto [name, value] : std::vector<std::pair<const char*, int>>{
           {"User_ID", 0}, {"Doc_ID", 0}, {"Res_ID", 2}, {"CDESCR_ID", 7}, {"Act", 16}}) {
    sp.ParamByName(name).SetInteger(value);
  }
  sp.ParamByName("Flg").SetString("");
  sp.ParamByName("LogTxt").SetString(text);
  sp.ExecProc();
  Query q(db_);
  q.SetSQL(
      "select al_user_id, al_doc_id, al_res_id, al_cdescr_id, al_act, al_flg, al_logtxt, "
      "al_time from actlog");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.Fields(2).AsInteger(), 2);
  EXPECT_EQ(q.Fields(3).AsInteger(), 7);
  EXPECT_EQ(q.Fields(4).AsInteger(), 16);
  EXPECT_EQ(q.Fields(5).AsString(), "");
  EXPECT_EQ(q.Fields(6).AsString(), text);
  // No time is passed in, so the database has to supply it.
  EXPECT_FALSE(q.Fields(7).IsNull());
}

TEST_F(SchemaTest, ChangeChefMakesOneChiefInTheDepartment) {
  // Users 1, 2 and 3 are in department 1 with user 1 as chief; user 4 is chief of department 2.
  // Read in id order, the flags start as "TFFT".
  Exec(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_chef) values (1, \"a\", 1, "
      "\"T\")");
  Exec(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_chef) values (2, \"b\", 1, "
      "\"F\")");
  Exec(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_chef) values (3, \"c\", 1, "
      "\"F\")");
  Exec(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_chef) values (4, \"d\", 2, "
      "\"T\")");
  StoredProc sp(db_, "CHANGE_CHEF");
  sp.Prepare();
  auto run = [&](int user, int group) {
    sp.ParamByName("R_Id").SetInteger(user);
    sp.ParamByName("R_Group").SetInteger(group);
    sp.ParamByName("UserID").SetInteger(0);
    sp.ParamByName("CompDesc").SetInteger(1);
    sp.ExecProc();
    std::string flags;
    for (const std::string& f : Column("select res_chef from resolutors_nom order by res_id"))
      flags += f;
    return flags;
  };
  // The second character is user 2, who becomes chief while user 1 loses the flag. The fourth
  // stays "T" throughout, since department 2 must not be touched by a change in department 1.
  EXPECT_EQ(run(2, 1), "FTFT");
  EXPECT_EQ(run(3, 1), "FFTT");
  // Naming the present chief again must leave the flag set, not clear it along with the others.
  EXPECT_EQ(run(3, 1), "FFTT");
  EXPECT_EQ(run(4, 2), "FFTT");
  // User 99 does not exist. The refusal has to come with the old chief still in place; clearing
  // the flags first and then failing would leave department 1 without one.
  EXPECT_THROW(run(99, 1), DbError);
  EXPECT_EQ(Column("select res_chef from resolutors_nom where res_id = 3"),
            std::vector<std::string>{"T"});  // a refused change changes nothing
}

TEST_F(SchemaTest, LookupByComparisonFormFindsTheStoredName) {
  Exec("Insert into Destination_nom (Dest_Txt,Dest_STate) Values(\"" +
       Utf8ToWin1251("Отдел Продажби") + "\",\"T\")");
  Query q(db_);
  // The stored side is reduced by the database function and the searched side by ClearStr in the
  // program. They have to give the same form, here for names that differ in letter case and in a
  // space against a hyphen.
  q.SetSQL("Select Dest_id,dest_txt from Destination_nom where UDF_ACLearSTR(Dest_txt)=\"" +
           ClearStr(Utf8ToWin1251("отдел-продажби")) + "\"");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.Fields(1).AsString(), Utf8ToWin1251("Отдел Продажби"));
}

TEST_F(SchemaTest, RunScriptReportsTheFailingStatement) {
  try {
    RunScript(db_, "create table ok_table (x integer);\ncreate tabel broken (x integer);");
    // Reached only if no exception came; without it a RunScript that swallowed the error would
    // pass.
    FAIL() << "a broken statement ran";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("create tabel broken"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Columns("OK_TABLE"), std::set<std::string>{"X"});  // statements before it stay
}

// ---- Demo organisation ------------------------------------------------------

TEST(DemoKeys, ChildCharactersFollowTheKeyScheme) {
  // Successive characters from the one below the first child, skipping the
  // nine characters the scheme leaves out.
  const std::string skipped = "',+-_\"^%$";
  unsigned char c = '"';
  std::set<char> seen;
  for (int i = 0; i < demo::kMaxChildren; ++i) {
    // Steps at least once, then on past the skipped characters. From '"' the first stop is '#';
    // the next passes '$' and '%' and stops at '&'.
    do ++c;
    while (skipped.find(static_cast<char>(c)) != std::string::npos);
    EXPECT_EQ(demo::ChildKeyChar(i), static_cast<char>(c)) << i;
    seen.insert(demo::ChildKeyChar(i));
  }
  // Ending on 0xFF means the scheme uses up the byte range. From 0x23 to 0xFF there are 221
  // values; eight of the skipped characters lie among them, '"' being just below, which leaves
  // 213.
  EXPECT_EQ(c, 0xFF);
  EXPECT_EQ(seen.size(), 213u);
  EXPECT_EQ(demo::ChildKeyChar(0), '#');
  EXPECT_EQ(demo::ChildKeyChar(1), '&');
  EXPECT_EQ(demo::ChildKeyChar(2), '(');
  EXPECT_EQ(demo::ChildKeyChar(7), '0');
}

TEST(DemoOrganisation, LargeOrganisationsStayWithinTheKeyLimits) {
  // No users at all, a few, and many more than the other tests use, to press on key length and on
  // the number of children under one node.
  for (int users : {0, 1, 7, 100000}) {
    demo::Organisation org = demo::BuildOrganisation({users, 3}, "root");
    EXPECT_EQ(static_cast<int>(org.Users.size()), users);
    std::map<std::string, int> children;
    for (const demo::Node& n : org.Nodes) {
      // 20 is the capacity of IG_KEY. The root's key takes three characters and a level adds one,
      // so the deepest level is 17.
      ASSERT_LE(n.Key.size(), 20u);
      ASSERT_LE(n.Depth, 17);
      // Dropping the last character of a key gives its parent's key, so this counts children per
      // parent. The root has no parent and is left out.
      if (n.Key.size() > 3) ++children[n.Key.substr(0, n.Key.size() - 1)];
    }
    for (const auto& [key, count] : children) ASSERT_LE(count, demo::kMaxChildren) << users;
  }
  EXPECT_THROW(demo::BuildOrganisation({-1, 1}, "root"), std::invalid_argument);
}

class DemoTest : public SchemaTest {
 protected:
  // Every row the demo writes, one line per row, in id order.
  static std::string Dump(Database& db) {
    const char* statements[] = {
        "select * from subdev order by sd_id",
        "select * from destination_nom order by dest_id",
        "select * from resolutors_nom order by res_id",
        "select * from igroup order by ig_id",
    };
    std::string dump;
    for (const char* sql : statements) {
      Query q(db);
      q.SetSQL(sql);
      q.Open();
      for (; !q.Eof(); q.Next()) {
        // The separator keeps neighbouring fields apart: "1" and "23" must not give the same line
        // as "12" and "3".
        for (int f = 0; f < q.FieldCount(); ++f) dump += q.Fields(f).AsString() + '|';
        dump += '\n';
      }
    }
    return dump;
  }
};

TEST_F(DemoTest, SameSeedSameOrganisation) {
  FillDemo(db_, {600, 42});
  FreshDatabase other;
  Database db2;
  other.Connect(db2);
  FillDemo(db2, {600, 42});
  FreshDatabase third;
  Database db3;
  third.Connect(db3);
  // Only the seed differs from the first database. Its dump must differ too, which shows that the
  // seed is used and that Dump can tell two organisations apart.
  FillDemo(db3, {600, 43});

  std::string dump = Dump(db_);
  EXPECT_EQ(Scalar("select count(*) from resolutors_nom").AsInteger(), 600);
  EXPECT_EQ(dump, Dump(db2));
  EXPECT_NE(dump, Dump(db3));
}

TEST_F(DemoTest, RefusesADatabaseThatHoldsData) {
  Exec("insert into destination_nom (dest_id, dest_txt, dest_state) values (1, \"x\", \"T\")");
  // One department is enough for a refusal, and the counts below show that it comes before
  // anything is written.
  EXPECT_THROW(FillDemo(db_, {100, 1}), DbError);
  EXPECT_EQ(Scalar("select count(*) from destination_nom").AsInteger(), 1);
  EXPECT_EQ(Scalar("select count(*) from resolutors_nom").AsInteger(), 0);
}

class DemoContentTest : public DemoTest {
 protected:
  void SetUp() override {
    // The base SetUp connects db_, so it has to run before the fill.
    DemoTest::SetUp();
    FillDemo(db_, {2000, 7});
  }
};

TEST_F(DemoContentTest, OneChiefPerDepartmentWithUsers) {
  // The inner join leaves out departments without users, which need no chief. Field 2 counts the
  // chiefs and field 3 those who are active themselves, so an active department may not be led by
  // an inactive user.
  Query q(db_);
  q.SetSQL(
      "select d.dest_id, d.dest_state, sum(iif(r.res_chef = \"T\", 1, 0)), "
      "sum(iif(r.res_chef = \"T\" and r.res_state = \"T\", 1, 0)) "
      "from resolutors_nom r join destination_nom d on d.dest_id = r.res_group "
      "group by d.dest_id, d.dest_state");
  q.Open();
  // Without enough departments the loop below would check little or nothing and still pass.
  ASSERT_GT(q.RecordCount(), 50);
  for (; !q.Eof(); q.Next()) {
    int dept = q.Fields(0).AsInteger();
    EXPECT_EQ(q.Fields(2).AsInteger(), 1) << "department " << dept;
    if (q.Fields(1).AsString() == "T") {
      EXPECT_EQ(q.Fields(3).AsInteger(), 1) << "active department " << dept;
    }
  }
  // Every user belongs to a department of the table.
  EXPECT_EQ(Scalar("select count(*) from resolutors_nom r left join destination_nom d "
                   "on d.dest_id = r.res_group where d.dest_id is null")
                .AsInteger(),
            0);
}

TEST_F(DemoContentTest, KeysGiveTheTreeInPreOrder) {
  Query q(db_);
  q.SetSQL("select ig_id, ig_key, ig_depth, ig_type, ig_coment from igroup order by ig_key");
  q.Open();
  ASSERT_GT(q.RecordCount(), 2000);
  EXPECT_EQ(q.Fields(1).AsString(), "###");
  EXPECT_EQ(q.Fields(3).AsString(), "G");
  EXPECT_EQ(q.Fields(4).AsString(),
            Scalar("select sys_str from system_strings where sys_id = 2").AsString());

  std::set<std::string> keys;
  std::map<std::string, int> childCount;
  // Rows come in key order, where a key precedes its extensions: "###(" comes before "###(#", and
  // that before "###)". That order is the tree's pre-order, and the ids must count through it from
  // 1 without a gap.
  int expectedId = 0;
  for (; !q.Eof(); q.Next()) {
    std::string key = q.Fields(1).AsString();
    ASSERT_EQ(q.Fields(0).AsInteger(), ++expectedId) << "key order is not the pre-order";
    ASSERT_EQ(q.Fields(2).AsInteger(), static_cast<int>(key.size()) - 3) << key;
    if (key != "###") {
      std::string parent = key.substr(0, key.size() - 1);
      // A parent's key is a prefix of its children's and has been read before them, so one pass is
      // enough.
      ASSERT_TRUE(keys.count(parent)) << "no parent for " << key;
      // Siblings take the child characters in order, from the first on.
      ASSERT_EQ(key.back(), demo::ChildKeyChar(childCount[parent]++)) << key;
    }
    keys.insert(key);
  }
}

TEST_F(DemoContentTest, NodesReferToActiveRowsWithTheirIds) {
  // User nodes carry the user's department; department nodes an active one.
  EXPECT_EQ(
      Scalar("select count(*) from igroup g join resolutors_nom r on r.res_id = g.ig_resid "
             "where g.ig_type = \"R\" and (r.res_state <> \"T\" or g.ig_destid <> r.res_group "
             "or g.ig_coment <> r.res_txt)")
          .AsInteger(),
      0);
  // The join above drops nodes whose user does not exist, so those are looked for separately.
  EXPECT_EQ(Scalar("select count(*) from igroup g where g.ig_type = \"R\" and not exists "
                   "(select 1 from resolutors_nom r where r.res_id = g.ig_resid)")
                .AsInteger(),
            0);
  // With the left join a missing department gives a null state. "is distinct from" counts null as
  // different, whereas "<>" would yield null and let the node through. The root, at depth 0, is
  // excluded.
  EXPECT_EQ(Scalar("select count(*) from igroup g left join destination_nom d "
                   "on d.dest_id = g.ig_destid where g.ig_type = \"G\" and g.ig_depth > 0 "
                   "and (d.dest_state is distinct from \"T\" or g.ig_coment <> d.dest_txt)")
                .AsInteger(),
            0);
  // Every active department is in the tree; no inactive one is.
  EXPECT_EQ(Scalar("select count(*) from destination_nom d where (d.dest_state = \"T\") <> "
                   "exists (select 1 from igroup g where g.ig_type = \"G\" and g.ig_destid = "
                   "d.dest_id)")
                .AsInteger(),
            0);
  // Make sure the data holds inactive departments, inactive users and nodes of type "V"; without
  // inactive rows the checks above would have nothing to catch.
  EXPECT_GT(Scalar("select count(*) from destination_nom where dest_state = \"F\"").AsInteger(), 0);
  EXPECT_GT(Scalar("select count(*) from resolutors_nom where res_state = \"F\"").AsInteger(), 0);
  EXPECT_GT(Scalar("select count(*) from igroup where ig_type = \"V\"").AsInteger(), 0);
}

TEST_F(DemoContentTest, UsersLookLikeStaff) {
  Query q(db_);
  q.SetSQL("select res_txt, res_email, res_post, res_subd from resolutors_nom");
  q.Open();
  std::set<std::string> emails;
  std::set<int> subdivisions;
  for (; !q.Eof(); q.Next()) {
    std::string name = Win1251ToUtf8(q.Fields(0).AsString());
    // Two spaces mean a name of three parts. A space is one byte in UTF-8, so counting bytes is
    // right for Cyrillic names too.
    EXPECT_EQ(std::count(name.begin(), name.end(), ' '), 2) << name;
    std::string email = q.Fields(1).AsString();
    // insert reports false for an address already in the set, which makes this the check for
    // duplicates.
    EXPECT_TRUE(emails.insert(email).second) << email;
    EXPECT_NE(email.find('@'), std::string::npos) << email;
    for (char c : email) ASSERT_TRUE(c > 0x20 && c < 0x7F) << email;
    EXPECT_FALSE(q.Fields(2).AsString().empty());
    EXPECT_LE(q.Fields(2).AsString().size(), 39u);  // the import's post capacity
    subdivisions.insert(q.Fields(3).AsInteger());
  }
  EXPECT_EQ(Scalar("select count(*) from subdev where sd_id = 1").AsInteger(), 1);
  // Checked after the loop over the distinct ids, so a subdivision is queried once however many
  // users share it.
  for (int sd : subdivisions) {
    EXPECT_EQ(Scalar("select count(*) from subdev where sd_id = " + std::to_string(sd)).AsInteger(),
              1);
  }
}

TEST_F(DemoContentTest, TheEditorsLoadStatementReadsEveryNode) {
  Query q(db_);
  q.SetSQL(
      "Select IG_Key,IG_Depth,IG_ResId,IG_DestID,Ig_Coment,IG_Type,  Res_Chef,Dest_TXT, Res_Group "
      "from IGRoup  Left Join Resolutors_Nom  on IG_ResId = Res_ID  Left Join Destination_nom on "
      "Dest_Id = Res_Group  Order by IG_Key ");
  q.Open();
  // The left joins keep nodes without a user or department. Equal counts show that no node is lost
  // and that none is doubled by a join matching twice.
  EXPECT_EQ(q.RecordCount(), Scalar("select count(*) from igroup").AsInteger());
  int chiefs = 0;
  for (; !q.Eof(); q.Next()) chiefs += q.FieldByName("Res_Chef").AsString() == "T";
  EXPECT_GT(chiefs, 50);
}

}  // namespace
}  // namespace orgtree
