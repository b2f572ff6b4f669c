// The import of staff lists on fresh databases: the row rules, departments,
// directorates and sub-divisions found or created, users written and placed,
// the report and the dry run.
#include "editor/import/user_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "editor/core/save_guard.h"
#include "editor/import/import_report.h"
#include "hierarchy/tree_keys.h"
#include "support/file_io.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Column letters from A, as fields from 0.
enum Column { A, B, C, D, E, F, G, H, I, J, K, L };

using testing::EditorSession;
using testing::Outline;
using testing::ScopedScriptedDialogs;

// Literals here are UTF-8 while the session, the tree and the tables hold Windows-1251, so
// Cyrillic input goes through W and read-back text through U before it is compared. A Cyrillic
// letter is two bytes in UTF-8 and one in Windows-1251, which matters wherever bytes are counted.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }
std::string U(const std::string& w1251) { return Win1251ToUtf8(w1251); }

using Fields = std::vector<const char*>;

// Fields go by position: 1 is the name, 3 the region, 4 the directorate, 5 the department, 6 the
// post and 11 the room, counted from 0. Rows may stop early. Lines are numbered from 1 and an
// empty list takes a number too, so the numbers in a report match the position in the test's list.
ImportSource Source(bool fromSheet, std::initializer_list<Fields> lines) {
  ImportSource source;
  source.FromSheet = fromSheet;
  int n = 0;
  for (const Fields& fields : lines) {
    ImportLine line;
    line.LineNumber = ++n;
    for (const char* f : fields) line.Fields.push_back(W(f));
    source.Lines.push_back(std::move(line));
  }
  return source;
}

class UserImportTest : public ::testing::Test {
 protected:
  UserImportTest() {
    s_.AddRoot("Org");
    s_.Lists().Open();
  }

  ImportReport Run(ImportSource source, bool dryRun = false) {
    s_.Lists().Open();  // the active users as they are now
    std::vector<ImportFile> files;
    files.push_back({"", std::move(source)});
    // "Ръководство" is the department for rows that name neither a department nor a directorate.
    return RunImport(s_.Parts(), files, {W("Ръководство"), dryRun});
  }
  // Children stand in parentheses after their parent and are parted by commas, so one string
  // checks nesting, order and the absence of extra nodes.
  std::string Tree() { return U(Outline(s_.H().TV.First())); }
  // The column goes into the SQL as it stands, so it must be a plain column name. Ids come back as
  // text as well, hence comparisons with "5" rather than 5.
  std::string Res(const char* column, int id) {
    return U(s_.Scalar(std::string("select ") + column +
                       " from resolutors_nom where res_id = " + std::to_string(id)));
  }
  // The id is returned as text; an empty string is how the tests recognise that no department of
  // that name is stored.
  std::string DestIdOf(const char* name) {
    return s_.Scalar("select dest_id from destination_nom where dest_txt = '" + W(name) + "'");
  }
  // Matches a whole log entry, not a part of one.
  bool Logged(const char* utf8) {
    const auto& log = s_.Lists().log;
    return std::find(log.begin(), log.end(), W(utf8)) != log.end();
  }

  // Every table an import may write, row by row.
  std::string Dump() {
    const char* tables[] = {"destination_nom", "subdev",       "resolutors_nom",
                            "igroup",          "hnestednodes", "actlog"};
    std::string all;
    for (const char* t : tables) {
      Query q(s_.Db());
      q.SetSQL(std::string("select * from ") + t + " order by 1");
      q.Open();
      for (; !q.Eof(); q.Next())
        for (int i = 0; i < q.FieldCount(); ++i) all += q.Fields(i).AsString() + "|";
      all += "\n";
    }
    return all;
  }

  // Declared before the session so that it is constructed first and destroyed last: the scripted
  // dialogs are in place for the session's whole life.
  ScopedScriptedDialogs dialogs_;
  EditorSession s_;
};

TEST_F(UserImportTest, EmptyDepartmentTakesTheDirectorateOrTheDefault) {
  struct Case {
    const char* what;
    Fields line;
    const char* tree;
  };
  const Case cases[] = {
      {"default department",
       {"ivanov", "  Иван Петров ", "", "", "", "", ""},
       "Org(Ръководство(Иван Петров))"},
      {"directorate as department",
       {"ivanov", "Иван Петров", "", "", "Финанси", " ", ""},
       "Org(Финанси(Иван Петров))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second case must not meet the department, node or placed user of the first, or its tree
    // would also show "Ръководство". Clearing the tree drops the root too, so it is added again.
    s_.Exec("delete from resolutors_nom");
    s_.Exec("delete from destination_nom");
    s_.H().TV.Clear();
    s_.AddRoot("Org");
    s_.AddUser(1, W("Иван Петров"), 0);
    const ImportReport r = Run(Source(false, {c.line}));
    EXPECT_EQ(Tree(), c.tree);
    const TreeNode* dept = s_.H().TV.First()->Child(0);
    // Ties the two stores together: the department node in the tree and the user's group in the
    // table must carry the same id.
    EXPECT_EQ(s_.H().Info(dept).DestId, s_.UserGroup(1));
    EXPECT_EQ(r.Imported, 1);
    EXPECT_EQ(r.DepartmentsCreated.size(), 1u);
    EXPECT_TRUE(Logged(("Иван Петров се мести в " + U(dept->Text())).c_str()));
  }
}

TEST_F(UserImportTest, DirectorateThenDepartmentBothCreatedAndReusedForTheNextUser) {
  s_.AddUser(1, W("Анна Колева"), 0);
  s_.AddUser(2, W("Борис Донев"), 0);
  // The second row differs in case and has a double space in the name, yet must match the stored
  // user, the directorate and the department. Row 1 creates two nodes and row 2 none.
  const ImportReport r =
      Run(Source(false, {{"a", "Анна Колева", "", "", "Финанси", "Счетоводство"},
                         {"b", "борис  донев", "", "", "ФИНАНСИ", "счетоводство"}}));
  // The second row finds both nodes by their comparison form.
  EXPECT_EQ(Tree(), "Org(Финанси(Счетоводство(Анна Колева,Борис Донев)))");
  EXPECT_EQ(r.DepartmentsCreated.size(), 2u);
  EXPECT_EQ(r.Imported, 2);
  // The list's spelling wins: the second row renames what the first created.
  EXPECT_EQ(s_.Rows("destination_nom"), 2);
  // Only the stored text follows the second row; the node keeps "Счетоводство", the spelling it
  // was created with, as the tree check above shows.
  EXPECT_EQ(U(s_.DestText(s_.UserGroup(2))), "счетоводство");
  EXPECT_EQ(s_.UserGroup(1), s_.UserGroup(2));
  // Once for the whole import: a reload per placed user reads every active
  // user again for every row.
  EXPECT_EQ(s_.Lists().usersReopened, 1);
}

TEST_F(UserImportTest, StoredDepartmentTakesTheListsSpelling) {
  s_.AddDepartment(10, W("Отдел Продажби"));
  s_.Dept(s_.H().TV.First(), 10, W("Отдел Продажби"));
  s_.AddUser(1, W("Иван Петров"), 0);
  // The first field is empty, so the user is found by name alone.
  const ImportReport r = Run(Source(false, {{"", "Иван Петров", "", "", "", "отдел продажби"}}));
  EXPECT_EQ(U(s_.DestText(10)), "отдел продажби");
  EXPECT_TRUE(Logged("Updated Отдел Продажби to отдел продажби"));
  ASSERT_EQ(r.DepartmentsRenamed.size(), 1u);
  EXPECT_EQ(U(r.DepartmentsRenamed[0].From), "Отдел Продажби");
  // The existing node takes the user; no second department node.
  EXPECT_EQ(Tree(), "Org(Отдел Продажби(Иван Петров))");
  EXPECT_EQ(s_.UserGroup(1), 10);
}

// A row not imported writes nothing: the department and the region it names
// are not created for a user who is not there.
TEST_F(UserImportTest, UnknownNameIsReportedAndCreatesNothing) {
  const ImportReport r = Run(Source(false, {{"x", "Няма Такъв", "", "Пловдив", "", "Склад", ""}}));
  EXPECT_TRUE(Logged("Не е намерен Няма Такъв"));
  EXPECT_EQ(s_.Rows("subdev"), 0);
  EXPECT_TRUE(DestIdOf("Склад").empty());
  EXPECT_EQ(Tree(), "Org");
  ASSERT_EQ(r.NotImported.size(), 1u);
  EXPECT_EQ(r.NotImported[0].Line, 1);
  EXPECT_EQ(U(r.NotImported[0].Name), "Няма Такъв");
  EXPECT_EQ(r.NotFound.size(), 1u);
  EXPECT_TRUE(r.DepartmentsCreated.empty());
  EXPECT_EQ(r.Imported, 0);
}

TEST_F(UserImportTest, LineWithoutNameIsSkippedWithoutLogLineAndReported) {
  s_.AddUser(1, W("Иван Петров"), 0);
  const ImportReport r =
      Run(Source(false, {{"only one field"}, {"ivanov", "  ", "", "", "", "X"}, {}}));
  EXPECT_TRUE(s_.Lists().log.empty());
  // The second line names department "X", so this also fixes the order of steps: a missing name
  // ends the row before its department is created.
  EXPECT_EQ(s_.Rows("destination_nom"), 0);
  EXPECT_EQ(Tree(), "Org");
  // The empty third line is no row at all.
  EXPECT_EQ(r.Rows, 2);
  ASSERT_EQ(r.NotImported.size(), 2u);
  EXPECT_EQ(r.NotImported[1].Line, 2);
}

// A sheet's title row is skipped by itself; a text heading only when the
// caller says the first line is one, else it is a row like any other.
TEST_F(UserImportTest, HeaderRowIsSkippedInASheetAndInTextWhenSaidToBeOne) {
  const Fields header = {"Портр. име", "Име", "Парола", "Район", "Дирекция", "Отдел", "Пост"};
  struct Case {
    const char* what;
    bool sheet, skipFirst;
    int rows;
  };
  for (const Case c : {Case{"sheet", true, false, 0}, Case{"text as data", false, false, 1},
                       Case{"text heading", false, true, 0}}) {
    SCOPED_TRACE(c.what);
    s_.Lists().log.clear();
    s_.Lists().Open();
    std::vector<ImportFile> files;
    files.push_back({"", Source(c.sheet, {{}, header}), c.skipFirst});
    const ImportReport r = RunImport(s_.Parts(), files, {W("Ръководство"), false});
    EXPECT_EQ(Logged("Не е намерен Име"), c.rows == 1);
    EXPECT_EQ(r.Rows, c.rows);
    EXPECT_TRUE(DestIdOf("Отдел").empty());
  }
}

TEST(ImportHeadingTest, FirstLineWithAColumnsLabelLooksLikeAHeading) {
  struct Case {
    Fields line;
    bool heading;
  };
  const Case cases[] = {
      {{"", "Име"}, true},
      {{"a", " име ", "", ""}, true},  // the comparison form
      {{"a", "Иван", "", "Район"}, true},
      {{"a", "Иван", "", "", "ДИРЕКЦИЯ"}, true},
      {{"a", "Иван", "", "", "", "Отдел"}, true},
      {{"a", "Иван", "", "", "", "Продажби", "Пост"}, true},
      {{"Име", "Иван"}, false},  // column A is no label the import reads
      {{"a", "Иван", "", "", "", "Отдел Продажби", "Експерт"}, false},
      {{"a", "Иван", "", "", "", "", "", "Пост"}, false},
  };
  for (const Case& c : cases) {
    const ImportSource s = Source(false, {{}, c.line});
    EXPECT_EQ(HeadingCandidate(s) != nullptr, c.heading) << c.line.size() << " " << c.line[1];
  }
  // Only the first line with text counts, and never a sheet's.
  EXPECT_EQ(HeadingCandidate(Source(false, {{"a", "Иван"}, {"", "Име"}})), nullptr);
  EXPECT_EQ(HeadingCandidate(Source(true, {{"", "Име"}})), nullptr);
}

// Guards against a quote swallowing the file: a quote in the department
// "Кадри" и ТРЗ once made every later row one field, and the summary said
// "невъведени: 0". The department keeps its quotes; a quote never closed
// writes nothing of its line, which is reported with the reason.
TEST_F(UserImportTest, QuoteInANameNeverSwallowsTheRowsAfterIt) {
  s_.AddUser(1, W("Иван Петров"), 0);
  s_.AddUser(2, W("Мария Иванова"), 0);
  s_.AddUser(3, W("Петър Колев"), 0);
  const ImportReport r = Run(ParseImportText(W("a;Иван Петров;;;;\"Кадри\" и ТРЗ;Експерт\n"
                                               "b;Мария Иванова;;Варна;;\"Склад;Шеф\n"
                                               "c;Петър Колев;;;;Склад;\n"),
                                             ";"));
  EXPECT_EQ(Tree(), "Org(\"Кадри\" и ТРЗ(Иван Петров),Склад(Петър Колев))");
  EXPECT_EQ(r.Imported, 2);
  ASSERT_EQ(r.NotImported.size(), 1u);
  EXPECT_EQ(r.NotImported[0].Line, 2);
  EXPECT_EQ(U(r.NotImported[0].Name), "Мария Иванова");
  EXPECT_EQ(U(r.NotImported[0].Reason), "кавички, които не са затворени");
  EXPECT_EQ(r.NotImported[0].Fields.at(5), W("\"Склад"));
  // Nothing of line 2: no sub-division Варна, Мария left as she was.
  EXPECT_EQ(s_.Rows("subdev"), 0);
  EXPECT_EQ(s_.UserGroup(2), 0);
  EXPECT_EQ(Res("res_post", 2), "");
  EXPECT_EQ(Res("res_post", 1), "Експерт");
  // The refused line stops nothing of the rest: the tree went in with the
  // rows, in the same transaction.
  EXPECT_EQ(s_.Rows("igroup"), 5);
  EXPECT_EQ(s_.Rows("actlog"), 1);
}

// Guards against a quote in a value ending the SQL text it was put in: every
// statement of an import, the users' updates one by one and in blocks, takes
// double and single quotes in a new department, a renamed one, a region, a
// post, an e-mail and a room, and the rows read back as the list had them.
TEST_F(UserImportTest, QuotesInEveryWrittenValueReadBackAsTheListHasThem) {
  struct Case {
    const char* what;
    bool refusedRowAfter;  // a refused block has the rows written one by one
  };
  for (const Case c : {Case{"in a block", false}, Case{"one by one", true}}) {
    SCOPED_TRACE(c.what);
    for (const char* t : {"resolutors_nom", "destination_nom", "subdev"})
      s_.Exec(std::string("delete from ") + t);
    s_.H().TV.Clear();
    TreeNode* root = s_.AddRoot("Org");
    s_.AddDepartment(10, W("Склад \"Изток\" на О'Нийл"));
    s_.Dept(root, 10, W("Склад \"Изток\" на О'Нийл"));
    s_.AddUser(1, W("Иван Петров"), 0);
    s_.AddUser(2, W("Мария Иванова"), 0);
    s_.AddUser(3, W("Петър Колев"), 0);
    ImportSource source =
        Source(true, {{"", "Иван Петров", "", "Регион \"Север\" и 'Юг'", "",
                       "Отдел \"Кадри\" и 'ТРЗ'", "Експерт \"ИТ\", 'старши'", "", "02 \"9\"",
                       "\"o'neil\"@example.com", "'0888'", "Стая \"12\" 'А'"},
                      {"", "Мария Иванова", "", "", "", "склад \"изток\" на о'нийл",
                       "Шеф \"смяна\"", "", "", "m\"a'r@example.com", "", "'3'\"Б\""}});
    if (c.refusedRowAfter)
      source.Lines.push_back(
          {3, {"", W("Петър Колев"), "", "", "", "Sales", "", "", "", std::string(101, 'e')}});
    const ImportReport r = Run(std::move(source));
    EXPECT_EQ(r.Imported, 2);
    EXPECT_EQ(r.NotImported.size(), c.refusedRowAfter ? 1u : 0u);

    EXPECT_EQ(U(s_.DestText(s_.UserGroup(1))), "Отдел \"Кадри\" и 'ТРЗ'");
    EXPECT_EQ(U(s_.Scalar("select sd_text from subdev where sd_id = " + Res("res_subd", 1))),
              "Регион \"Север\" и 'Юг'");
    EXPECT_EQ(Res("res_post", 1), "Експерт \"ИТ\", 'старши'");
    EXPECT_EQ(Res("res_tel", 1), "02 \"9\"");
    EXPECT_EQ(Res("res_email", 1), "\"o'neil\"@example.com");
    EXPECT_EQ(Res("res_gsm", 1), "'0888'");
    EXPECT_EQ(Res("res_room", 1), "Стая \"12\" 'А'");
    // The stored department took the list's spelling.
    EXPECT_EQ(s_.UserGroup(2), 10);
    EXPECT_EQ(U(s_.DestText(10)), "склад \"изток\" на о'нийл");
    EXPECT_EQ(Res("res_post", 2), "Шеф \"смяна\"");
    EXPECT_EQ(Res("res_email", 2), "m\"a'r@example.com");
    EXPECT_EQ(Res("res_room", 2), "'3'\"Б\"");
    // The tree went in with the rows, its captions quotes and all.
    EXPECT_EQ(Tree(),
              "Org(Склад \"Изток\" на О'Нийл(Мария Иванова),Отдел \"Кадри\" и 'ТРЗ'(Иван Петров))");
    EXPECT_EQ(s_.Rows("igroup"), 5);
    for (const char* caption : {"Отдел \"Кадри\" и 'ТРЗ'", "Склад \"Изток\" на О'Нийл"}) {
      Query q(s_.Db());
      q.SetSQL("select count(*) from igroup where ig_coment = :caption");
      q.ParamByName("caption").SetString(W(caption));
      q.Open();
      EXPECT_EQ(q.Fields(0).AsInteger(), 1) << caption;
    }
  }
}

TEST_F(UserImportTest, PostIsCutTo39BytesAndTheRegionGivesTheSubdivision) {
  s_.Exec("insert into subdev (sd_id, sd_text) values (5, '" + W("София") + "')");
  s_.AddUser(1, W("Иван Петров"), 0);
  s_.AddUser(2, W("Мария Иванова"), 0);
  const std::string post50(50, 'p');
  ImportSource source = Source(false, {{"", "Иван Петров", "", "", "", "Отдел", ""},
                                       {"", "Мария Иванова", "", " софия ", "", "Отдел", "Шеф"}});
  // The row's empty seventh field makes index 6 valid here.
  source.Lines[0].Fields[6] = post50;
  Run(std::move(source));
  EXPECT_EQ(Res("res_post", 1), std::string(39, 'p'));
  EXPECT_EQ(Res("res_subd", 1), "1");  // an empty region
  // " софия " finds the stored "София" with id 5, so spaces around the region and its case do not
  // count.
  EXPECT_EQ(Res("res_subd", 2), "5");
  EXPECT_EQ(Res("res_post", 2), "Шеф");
}

TEST_F(UserImportTest, ContactsComeFromSheetsOnlyAndEmptyCellsClearThem) {
  struct Case {
    const char* what;
    bool sheet;
    const char* tel;  // expected afterwards
    const char* room;
  };
  for (const Case c : {Case{"sheet", true, "", "12"}, Case{"text", false, "111", "old room"}}) {
    SCOPED_TRACE(c.what);
    s_.Exec("delete from resolutors_nom");
    // The user is deleted and added again so that both passes start from the same old contacts.
    // Only the room is filled in the row: a sheet turns 111 into an empty telephone and "old room"
    // into 12, while text leaves all four columns alone.
    s_.AddUser(1, W("Иван Петров"), 0);
    s_.Exec(
        "update resolutors_nom set res_tel='111', res_email='a@b', res_gsm='0888', "
        "res_room='old room' where res_id=1");
    Run(Source(c.sheet, {{"", "Иван Петров", "", "", "", "Отдел", "", "", "", "", "", "12"}}));
    EXPECT_EQ(Res("res_tel", 1), c.tel);
    EXPECT_EQ(Res("res_email", 1), c.sheet ? "" : "a@b");
    EXPECT_EQ(Res("res_gsm", 1), c.sheet ? "" : "0888");
    EXPECT_EQ(Res("res_room", 1), c.room);
  }
}

TEST_F(UserImportTest, InactiveUserIsWrittenButNotPlaced) {
  s_.AddUser(1, W("Петър Стоянов"), 0, "F");
  // The "F" user gets group, post and sub-division, and the department gets its node, but no user
  // node appears below it. The row counts both as imported and as inactive.
  const ImportReport r =
      Run(Source(false, {{"", "Петър Стоянов", "", "Варна", "", "Склад", "Пазач"}}));
  EXPECT_EQ(std::to_string(s_.UserGroup(1)), DestIdOf("Склад"));
  EXPECT_EQ(Res("res_post", 1), "Пазач");
  EXPECT_EQ(Res("res_subd", 1),
            s_.Scalar("select sd_id from subdev where sd_text = '" + W("Варна") + "'"));
  EXPECT_TRUE(Logged("!!! > Петър Стоянов не е намерн в qrres"));
  EXPECT_EQ(Tree(), "Org(Склад)");
  EXPECT_EQ(r.Inactive.size(), 1u);
  EXPECT_EQ(r.Imported, 1);
}

// Guards against the name index keeping a node that PlaceUser removed: the
// directorate search of the next row would return a freed node.
TEST_F(UserImportTest, DirectorateSearchFollowsNodesRemovedByPlacing) {
  // The user "Финанси" starts under Old, ahead of the department of the same name. Row 1 moves
  // that user to "Нов", which removes its old node; row 2 then looks for the directorate "Финанси"
  // and must get the department node.
  TreeNode* root = s_.H().TV.First();
  TreeNode* old = s_.Group(root, "Old");
  s_.User(old, 2, W("Финанси"));  // first in pre-order with that name
  s_.AddDepartment(20, W("Финанси"));
  s_.Dept(root, 20, W("Финанси"));
  s_.AddUser(2, W("Финанси"), 0);
  s_.AddUser(3, W("Борис Донев"), 0);
  Run(Source(false, {{"", "Финанси", "", "", "", "Нов"},
                     {"", "Борис Донев", "", "", "Финанси", "Отдел"}}));
  EXPECT_EQ(Tree(), "Org(Old,Финанси(Отдел(Борис Донев)),Нов(Финанси))");
}

// The key rules refuse the row before anything is written, with the true
// reason, and without a message box per row.
TEST_F(UserImportTest, RowTheKeyRulesRefuseWritesNothingAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> fill;
    Fields line;
    std::string reason;  // a part of it
  };
  TreeNode* root = s_.H().TV.First();
  const Case cases[] = {
      {"user too deep",
       [&] {
         TreeNode* deepest = s_.Chain(root, 10);  // level 10
         s_.AddDepartment(30, "Deep");
         s_.Dept(deepest, 30, "Deep");  // level 11
       },
       {"", "Ivan", "", "", "L9", "Deep"},
       SNoMoreSubnodes + " (\"Deep\")"},
      {"root full",
       [&] {
         for (int i = 0; i < kMaxChildren; ++i) s_.Dept(root, 1000 + i, "D" + std::to_string(i));
       },
       {"", "Ivan", "", "Varna", "", "New"},
       W("отделът не е добавен в дървото:") + " \"Org\" - " + SNoMoreNodes + " (New)"},
      {"department full",
       [&] {
         s_.AddDepartment(40, "Full");
         TreeNode* full = s_.Dept(root, 40, "Full");
         for (int i = 0; i < kMaxChildren; ++i) s_.Group(full, "G" + std::to_string(i));
       },
       {"", "Ivan", "", "", "", "Full", "Boss"},
       SNoMoreNodes + " (\"Full\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_.H().TV.Clear();
    s_.Exec("delete from destination_nom");
    s_.Exec("delete from resolutors_nom");
    root = s_.AddRoot("Org");
    c.fill();
    s_.AddUser(1, "Ivan", 0);
    const std::string tree = Tree();
    const int departments = s_.Rows("destination_nom");
    const ImportReport r = Run(Source(false, {c.line}));
    EXPECT_EQ(s_.H().FindUserNode(1), nullptr);
    EXPECT_EQ(Tree(), tree);
    EXPECT_EQ(s_.Rows("destination_nom"), departments);
    EXPECT_EQ(s_.Rows("subdev"), 0);
    EXPECT_EQ(s_.UserGroup(1), 0);
    ASSERT_EQ(r.NotImported.size(), 1u);
    EXPECT_NE(r.NotImported[0].Reason.find(c.reason), std::string::npos) << r.NotImported[0].Reason;
    EXPECT_TRUE(r.DepartmentsCreated.empty());
  }
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(UserImportTest, DryRunChangesNoTableAndNotTheTreeButTellsWhatWouldChange) {
  s_.AddDepartment(10, W("Отдел Продажби"));
  s_.AddUser(1, W("Иван Петров"), 10);
  s_.AddUser(2, W("Петър Стоянов"), 0, "F");
  s_.Exec("update resolutors_nom set res_post='old' where res_id=1");
  const std::string before = Dump();
  const ImportReport r = Run(
      Source(true, {{"", "Иван Петров", "", "Варна", "Дирекция", "отдел продажби", "Шеф", "", "1"},
                    {"", "Петър Стоянов", "", "", "", "Склад"},
                    {"", "Няма Такъв", "", "", "", "Склад"}}),
      true);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Tree(), "Org");
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_TRUE(r.DryRun);
  EXPECT_EQ(r.DepartmentsCreated.size(), 2u);  // Дирекция, Склад
  EXPECT_EQ(r.SubdivisionsCreated.size(), 1u);
  EXPECT_EQ(r.DepartmentsRenamed.size(), 1u);
  ASSERT_EQ(r.UsersUpdated.size(), 2u);
  EXPECT_EQ(r.UsersPlaced.size(), 1u);
  EXPECT_EQ(r.NotFound.size(), 1u);
  EXPECT_EQ(r.Inactive.size(), 1u);
  // The lists show the database again, not the rolled-back rows.
  EXPECT_EQ(s_.Lists().dest.RecordCount(), 1);
}

// Guards against a row that is reported not imported having part of its
// changes written: a department the database refuses once put the user into
// department 1, a refused sub-division gave the newest unrelated one, a
// refused contact update still listed the user as changed.
TEST_F(UserImportTest, StatementTheDatabaseRefusesRollsItsRowBackWhole) {
  const std::string tooLong(151, 'x');
  struct Case {
    const char* what;
    bool sheet;
    std::vector<std::string> line;
  };
  const Case cases[] = {
      {"department over 150 bytes", false, {"", "Bad", "", "Varna", "New dir", tooLong, "Post"}},
      {"sub-division over 150 bytes", false, {"", "Bad", "", tooLong, "New dir", "New", "Post"}},
      {"contact refused",
       true,
       {"", "Bad", "", "Varna", "New dir", "New", "Post", "", "", std::string(101, 'e')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_.Exec("delete from resolutors_nom");
    s_.Exec("delete from destination_nom");
    s_.Exec("delete from subdev");
    s_.H().TV.Clear();
    s_.AddRoot("Org");
    s_.AddUser(1, "Good", 0);
    s_.AddUser(2, "Bad", 0);
    s_.AddUser(3, "Later", 0);
    s_.Exec("update resolutors_nom set res_post='old', res_email='a@b' where res_id=2");
    ImportSource source = Source(
        c.sheet, {{"", "Good", "", "", "", "Sales"}, {}, {"", "Later", "", "", "", "Sales"}});
    source.Lines[1].Fields = c.line;
    const ImportReport r = Run(std::move(source));
    EXPECT_EQ(Tree(), "Org(Sales(Good,Later))");
    EXPECT_EQ(Res("res_post", 2), "old");
    EXPECT_EQ(Res("res_email", 2), "a@b");
    EXPECT_EQ(s_.UserGroup(2), 0);
    // Neither the directorate nor the region of the refused row was created.
    EXPECT_EQ(s_.Rows("destination_nom"), 1);
    EXPECT_EQ(s_.Rows("subdev"), 0);
    EXPECT_EQ(r.Imported, 2);
    ASSERT_EQ(r.NotImported.size(), 1u);
    EXPECT_EQ(r.NotImported[0].Line, 2);
    EXPECT_NE(r.NotImported[0].Reason.find("string right truncation"), std::string::npos)
        << r.NotImported[0].Reason;
    EXPECT_EQ(r.DepartmentsCreated, std::vector<std::string>{"Sales"});
    EXPECT_TRUE(r.SubdivisionsCreated.empty());
    for (const auto& u : r.UsersUpdated) EXPECT_NE(u.Name, "Bad");
  }
}

// Guards against a LibreOffice .xls formula whose result is not in the file
// clearing the stored post and e-mail, or a name of that kind skipping its
// row without a word.
TEST_F(UserImportTest, CellTheReaderCouldNotReadKeepsItsFieldAndIsNamed) {
  s_.AddUser(1, W("Иван Петров"), 0);
  s_.Exec("insert into subdev (sd_id, sd_text) values (7, 'Old')");
  s_.Exec(
      "update resolutors_nom set res_post='old post', res_email='a@b', res_tel='111', "
      "res_subd=7 where res_id=1");
  ImportSource source = Source(true, {{"", "Иван Петров", "", "", "", "Отдел", "", "", "222", ""},
                                      {"", "", "", "", "", "Отдел"}});
  source.Lines[0].Unread = {D, G, J};  // region, post, e-mail
  source.Lines[1].Unread = {B};
  const ImportReport r = Run(std::move(source));
  EXPECT_EQ(Res("res_post", 1), "old post");
  EXPECT_EQ(Res("res_email", 1), "a@b");
  EXPECT_EQ(Res("res_subd", 1), "7");
  EXPECT_EQ(Res("res_tel", 1), "222");  // read: written
  EXPECT_EQ(Tree(), "Org(Отдел(Иван Петров))");
  EXPECT_EQ(r.Imported, 1);
  ASSERT_EQ(r.NotImported.size(), 1u);
  EXPECT_EQ(r.NotImported[0].Line, 2);
  EXPECT_NE(r.NotImported[0].Reason.find(UnstoredFormulaText()), std::string::npos);
  ASSERT_EQ(r.Unread.size(), 4u);
  const std::vector<std::string> lines = ReportLines(r);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(W("  1, колона G: ") + UnstoredFormulaText()));
  EXPECT_TRUE(has(W("  2, колона B: ") + UnstoredFormulaText()));
}

// The LibreOffice .xls of the readers' tests: row 3's post is a text formula
// whose result the file does not hold.
TEST_F(UserImportTest, LibreOfficeXlsFormulaWithoutResultKeepsTheStoredPost) {
  s_.AddUser(1, W("Петър Иванов"), 0);
  s_.Exec("update resolutors_nom set res_post='old post' where res_id=1");
  s_.Lists().Open();
  std::vector<ImportFile> files;
  files.push_back(
      {"staff.xls", ReadSpreadsheet(ORGTREE_SOURCE_DIR "/tests/data/import/staff.xls")});
  const ImportReport r = RunImport(s_.Parts(), files, {W("Ръководство"), false});
  EXPECT_EQ(Res("res_post", 1), "old post");
  ASSERT_EQ(r.Unread.size(), 1u);
  const std::vector<std::string> lines = ReportLines(r);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), W("  staff.xls:3, колона G: ") + UnstoredFormulaText()),
      lines.end());
}

// Stopped halfway, an import leaves every table and the tree as they were.
TEST_F(UserImportTest, CancelledImportLeavesEveryTableAndTheTreeAsBefore) {
  for (int i = 1; i <= 6; ++i) s_.AddUser(i, "User " + std::to_string(i), 0);
  std::vector<Fields> lines;
  ImportSource source;
  for (int i = 1; i <= 6; ++i)
    source.Lines.push_back({i,
                            {"", "User " + std::to_string(i), "", "R" + std::to_string(i), "",
                             "Dept " + std::to_string(i % 2)}});
  const std::string before = Dump();
  const std::string tree = Tree();
  int steps = 0;
  ImportProgress progress;
  progress.Step = [&](int) { ++steps; };
  progress.Cancelled = [&] { return steps == 4; };
  s_.Lists().Open();
  std::vector<ImportFile> files;
  files.push_back({"", std::move(source)});
  const ImportReport r = RunImport(s_.Parts(), files, {"", false}, progress);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Tree(), tree);
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_EQ(ReportLines(r),
            std::vector<std::string>{W("Въвеждането е прекъснато: нищо не е записано.")});
}

// The rows, the tree, its nesting table and the audit record land together;
// with another workstation holding the writers' lock none of them does.
TEST_F(UserImportTest, ImportWritesTreeNestingAndRecordWithTheRowsOrNothing) {
  s_.AddUser(1, W("Иван Петров"), 0);
  const auto source = [] {
    return Source(false, {{"", "Иван Петров", "", "", "Финанси", "Счетоводство"}});
  };
  {
    Database other;
    other.Params() = s_.Db().Params();
    other.Connect();
    HierarchyWriteLock lock(other);
    const std::string before = Dump();
    std::vector<ImportFile> files;
    files.push_back({"", source()});
    ImportSettings settings{"", false};
    settings.LockTimeoutSeconds = 1;
    const ImportReport r = RunImport(s_.Parts(), files, settings);
    EXPECT_NE(r.Failure.find(OtherWorkstationSavingText()), std::string::npos) << r.Failure;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Tree(), "Org");
  }
  const ImportReport r = Run(source());
  EXPECT_TRUE(r.Failure.empty()) << r.Failure;
  EXPECT_EQ(Tree(), "Org(Финанси(Счетоводство(Иван Петров)))");
  EXPECT_EQ(s_.Rows("igroup"), 4);
  EXPECT_EQ(s_.Rows("actlog"), 1);
  // Счетоводство under Финанси, each of them in itself.
  EXPECT_EQ(s_.Rows("hnestednodes"), 3);
  EXPECT_FALSE(s_.H().FModified);
}

// Guards against the name index answering otherwise than the scans it
// replaces: the first node in pre-order over the whole tree, and the last
// matching child, after nodes were added in the middle of the order and
// branches removed.
TEST_F(UserImportTest, TreeIndexAgreesWithTheScansAfterAddsAndRemovals) {
  Hierarchy& h = s_.H();
  TreeNode* root = h.TV.First();
  TreeNode* a = s_.Dept(root, 1, "A");
  TreeNode* b = s_.Dept(root, 2, "B");
  s_.Dept(b, 3, "x");
  ImportTreeIndex index(h);
  // Indexing only what an import expects must answer the same, also for a
  // name or a user it did not expect.
  ImportTreeIndex expecting(h);
  expecting.Expect({"X"}, {});
  index.FirstByName("X");  // built now; what follows updates it
  expecting.FirstByName("X");
  TreeNode* early = s_.Dept(a, 4, "x.");  // before B's "x" in pre-order
  s_.Dept(b, 5, "X");
  TreeNode* doomed = s_.Dept(a, 6, "-x");
  s_.Dept(doomed, 7, "b");
  h.TV.Delete(doomed);
  const char* names[] = {"X", "B", "A", "ORG"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TreeNode* first = nullptr;
    for (TreeNode* n : h.TV.Items())
      if (!first && ClearStr(n->Text()) == name) first = n;
    EXPECT_EQ(index.FirstByName(name), first);
    EXPECT_EQ(expecting.FirstByName(name), first);
    for (TreeNode* parent : h.TV.Items()) {
      TreeNode* last = nullptr;
      for (int i = 0; i < parent->Count(); ++i)
        if (ClearStr(parent->Child(i)->Text()) == name) last = parent->Child(i);
      EXPECT_EQ(index.LastChildByName(parent, name), last) << parent->Text();
      EXPECT_EQ(expecting.LastChildByName(parent, name), last) << parent->Text();
    }
  }
  EXPECT_EQ(index.FirstByName("X"), early);
  TreeNode* user = s_.User(b, 9, "u");
  EXPECT_EQ(expecting.UserNodes(9), std::vector<TreeNode*>{user});
}

TEST(ImportReportTest, RejectedRowsCsvQuotesWhatNeedsIt) {
  ImportReport r;
  r.NotImported.push_back({"", 3, "a;b", "why \"so\"", {"x", "a;b", "plain"}});
  // The three fields are padded to twelve and the reason follows as the thirteenth, hence ten
  // separators after "plain". Fields holding a separator or a quote are quoted, with inner quotes
  // doubled. The line number and the separate name are not written.
  EXPECT_EQ(RejectedRowsCsv(r), "x;\"a;b\";plain;;;;;;;;;;\"why \"\"so\"\"\"\r\n");
}

// A moved user names the department it left; a newly placed one only where
// it went.
TEST(ImportReportTest, PlacedUsersNameTheirOldDepartmentWhenMoved) {
  ImportReport r;
  r.UsersPlaced = {{W("Иван Петров"), W("Продажби"), W("Склад")}, {W("Мария"), W("Продажби"), ""}};
  const std::vector<std::string> lines = ReportLines(r);
  // Compares whole lines, indent included, so the line for "Мария" passes only if nothing about an
  // old department follows it.
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(W("  Иван Петров -> Продажби (преди: Склад)")));
  EXPECT_TRUE(has(W("  Мария -> Продажби")));
}

// The file of rows not imported is made to be fixed and imported again: the
// reader must give back every field and the reason as written.
TEST(ImportReportTest, RejectedRowsCsvReadsBackAsTheRowsWere) {
  ImportReport r;
  r.NotImported.push_back({"", 3, "", "why", {"x", W("Иван; \"Ваньо\" Петров"), "", "line\nend"}});
  const ImportSource back = ParseImportText(RejectedRowsCsv(r), ";");
  // The line break inside the last field must stay within its quotes; a reader splitting at every
  // break would return two lines.
  ASSERT_EQ(back.Lines.size(), 1u);
  std::vector<std::string> expected = r.NotImported[0].Fields;
  // The writer pads to twelve fields, so the reason lands at index 12, behind the room at index
  // 11, and cannot be taken for a contact.
  expected.resize(12);
  expected.push_back("why");
  EXPECT_EQ(back.Lines[0].Fields, expected);
}

TEST(ImportReportTest, ProgressTellsRowsDoneAndTheTimeLeftAtThePaceSoFar) {
  using std::chrono::seconds;
  struct Case {
    int done, total;
    seconds elapsed;
    const char* text;
  };
  const Case cases[] = {
      {0, 100, seconds(0), "0 от 100 реда"},
      {10, 100, seconds(0), "10 от 100 реда"},  // no pace yet
      {25, 100, seconds(5), "25 от 100 реда, остават около 15 с"},
      {1000, 10000, seconds(7), "1000 от 10000 реда, остават около 1 мин 03 с"},
      {100, 100, seconds(9), "100 от 100 реда"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U(ProgressText(c.done, c.total, c.elapsed)), c.text) << c.done;
}

// The file of rows not imported in each text format an import reads: read
// back, it gives every field (the reason after column L) and the same format.
TEST(ImportReportTest, RejectedRowsFileReadsBackInItsFormat) {
  testing::TempDir dir;
  ImportReport r;
  r.NotImported.push_back(
      {"", 3, "", W("защо"), {"x", W("Иван, \"Ваньо\"; Петров"), "", "a\tb", "", W("Склад")}});
  r.NotImported.push_back({"", 4, "", "why", {"y", W("Мария"), "\"q\"", "line\nend"}});
  using E = TextEncoding;
  const TextFormat formats[] = {{E::Windows1251, true, ';'},
                                {E::Utf8, false, ','},
                                {E::Utf8WithMark, true, ';'},
                                {E::Utf16Le, true, '\t'},
                                {E::Utf16Be, false, ','}};
  for (const TextFormat& format : formats) {
    SCOPED_TRACE(std::string(1, format.Separator) + " " +
                 std::to_string(static_cast<int>(format.Encoding)));
    const std::string path = dir.File("rejected.csv");
    WriteWholeFile(path, RejectedRowsFile(r, format));
    const ImportSource back = ReadImportTextFile(path, std::string(1, format.Separator));
    EXPECT_EQ(back.Format.Encoding, format.Encoding);
    EXPECT_EQ(back.Format.CrLf, format.CrLf);
    ASSERT_EQ(back.Lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      std::vector<std::string> expected = r.NotImported[i].Fields;
      expected.resize(12);
      expected.push_back(r.NotImported[i].Reason);
      EXPECT_EQ(back.Lines[i].Fields, expected) << i;
      EXPECT_TRUE(back.Lines[i].Refused.empty());
    }
  }
  // A sheet's rows go to UTF-8 with a mark, which spreadsheets open as such.
  EXPECT_EQ(RejectedRowsFile(r, {E::Utf8WithMark, true, ';'}).rfind("\xEF\xBB\xBFx;", 0), 0u);
}

TEST(ImportSeparatorTest, EmptySeparatorIsRefusedWithAMessage) {
  ScopedScriptedDialogs dialogs;
  // One message is scripted, for the empty separator; the call with ";" has none to show.
  dialogs->ExpectMessage(W("Не е зададен сепаратор; въвеждането е отказано."));
  EXPECT_FALSE(CheckSeparator(""));
  EXPECT_TRUE(CheckSeparator(";"));
}

}  // namespace
}  // namespace orgtree
