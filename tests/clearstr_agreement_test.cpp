// The database's UDF_AClearStr must give the bytes ClearStr gives, or a stored
// name is not found by the editor's lookups and is taken for a new one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "data/query.h"
#include "support/text.h"

namespace orgtree {
namespace {

using orgtree::testing::FreshDatabase;

class ClearStrAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_.Connect(db_);
    query_.SetSQL("select UDF_AClearStr(:s) from rdb$database");
  }
  std::string ServerForm(const std::string& text) {
    query_.Close();  // the statement stays prepared
    query_.ParamByName("s").SetString(text);
    query_.Open();
    return query_.Fields(0).AsString();
  }

  FreshDatabase fresh_;
  Database db_;
  Query query_{db_};
};

TEST_F(ClearStrAgreement, EveryByteAloneAndAmongLetters) {
  for (int b = 0; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    for (const std::string& text : {byte, "a" + byte + "\xFF", "\xC0" + byte + byte + "z"}) {
      ASSERT_EQ(ServerForm(text), ClearStr(text)) << "byte 0x" << std::hex << b;
    }
  }
  std::string all;
  for (int b = 0; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(ServerForm(all), ClearStr(all));
  EXPECT_EQ(ServerForm(""), "");
}

TEST_F(ClearStrAgreement, ExampleTexts) {
  struct Case {
    const char* text;
    const char* form;
  } cases[] = {
      {"Отдел Бюджет - 2", "ОТДЕЛБЮДЖЕТ2"},
      {"ivan.petrov_2", "IVANPETROV2"},
      {"Иван Петров", "ИВАНПЕТРОВ"},
      {"Ёлка ёж", "ЁЛКАёЖ"},
      {"- , .", ""},
      {"(a)", "(A)"},
      {"a\tb", "A\tB"},
      {"Дирекция „Човешки ресурси“", "ДИРЕКЦИЯ„ЧОВЕШКИРЕСУРСИ“"},
      {"ѓ ќ ў і ї є ђ љ њ ћ џ ґ ј ѕ", "ѓќўіїєђљњћџґјѕ"},
  };
  for (const Case& c : cases) {
    std::string text = Utf8ToWin1251(c.text);
    EXPECT_EQ(ServerForm(text), Utf8ToWin1251(c.form)) << c.text;
    EXPECT_EQ(ServerForm(text), ClearStr(text)) << c.text;
    EXPECT_EQ(ServerForm(ServerForm(text)), ServerForm(text)) << c.text;  // idempotent
  }
}

// The editor looks names up with the comparison form as a double-quoted
// literal; each stored name must be found through the expression index.
TEST_F(ClearStrAgreement, StoredNamesAreFoundByTheirClearStrForm) {
  Query ins(db_);
  ins.SetSQL(
      "insert into destination_nom (dest_id, dest_txt, dest_state) values (:id, :txt, \"T\")");
  std::vector<std::string> names;
  for (int b = 1; b <= 0xFF; ++b) {  // 0x00 cannot stand in statement text
    if (b == 0x98) continue;         // no character in Windows-1251
    names.push_back(Utf8ToWin1251("Отдел ") + static_cast<char>(b) + "x");
  }
  for (const char* utf8 : {"Отдел Продажби", "отдел продажби 2", "Сектор „Бюджет“"}) {
    names.push_back(Utf8ToWin1251(utf8));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    ins.ParamByName("id").SetInteger(static_cast<int>(i) + 1);
    ins.ParamByName("txt").SetString(names[i]);
    ins.ExecSQL();
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    Query q(db_);
    q.SetSQL("Select Dest_id from Destination_nom where UDF_ACLearSTR(Dest_txt)=\"" +
             ClearStr(names[i]) + "\"");
    q.Open();
    bool found = false;
    for (; !q.Eof(); q.Next()) found = found || q.Fields(0).AsInteger() == static_cast<int>(i) + 1;
    EXPECT_TRUE(found) << "name " << i << ": " << Win1251ToUtf8(names[i]);
  }
}

// The literal builders: a name with double quotes, apostrophes and markers
// written through SqlQuoted reads back byte for byte, and ClearNameEquals
// finds it, as the editor's rename, insert and look-up by name build them.
TEST_F(ClearStrAgreement, LiteralsWriteAndFindNamesWithQuotes) {
  const std::vector<std::string> names = {Utf8ToWin1251("Отдел \"Юг\""), "\"", "it's \"%s\" %d",
                                          Utf8ToWin1251("„Бюджет“ \"\"")};
  for (std::size_t i = 0; i < names.size(); ++i) {
    Query ins(db_);
    ins.SetSQL(
        FillSql("insert into destination_nom (dest_id,dest_txt,dest_state) values (%d,%s,\"T\")",
                {std::to_string(900 + i), SqlQuoted(names[i])}));
    ins.ExecSQL();
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    Query q(db_);
    q.SetSQL("select dest_id, dest_txt from destination_nom where " +
             ClearNameEquals("dest_txt", names[i]) + " and dest_id >= 900");
    q.Open();
    ASSERT_FALSE(q.Eof()) << "name " << i << ": " << Win1251ToUtf8(names[i]);
    bool found = false;
    for (; !q.Eof(); q.Next()) {
      if (q.Fields(0).AsInteger() != static_cast<int>(900 + i)) continue;
      found = true;
      EXPECT_EQ(q.Fields(1).AsString(), names[i]) << "name " << i;
    }
    EXPECT_TRUE(found) << "name " << i << ": " << Win1251ToUtf8(names[i]);
  }
}

}  // namespace
}  // namespace orgtree
