// Every Bulgarian text the programs show has an English entry in the
// build's English catalogue: the texts of the window's .ui files and every
// Cyrillic string literal of the sources, read afresh from the source tree on
// each run, so that a text added without its entry fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/english_catalogue.h"
#include "support/i18n.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = ORGTREE_SOURCE_DIR;

// A text found in a source file, where it stands.
struct FoundText {
  std::string Text;  // UTF-8, escapes resolved
  std::string Where;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HasCyrillic(const std::string& utf8) {
  // U+0400..U+04FF are D0..D3 followed by a continuation byte.
  for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if (lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

// The character an escape sequence stands for; at points at the letter after
// the backslash and is moved past the sequence.
std::string Escape(const std::string& s, std::size_t& at) {
  const char c = s[at++];
  switch (c) {
    case 'n':
      return "\n";
    case 't':
      return "\t";
    case 'r':
      return "\r";
    case '0':
      return std::string(1, '\0');
    case 'x': {
      std::size_t end = at;
      while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
      const char byte = static_cast<char>(std::stoi(s.substr(at, end - at), nullptr, 16));
      at = end;
      return std::string(1, byte);
    }
    default:
      return std::string(1, c);  // \" \\ \' \?
  }
}

// The C++ lexer's view of a source, as far as strings go: the contents of
// its string literals, adjacent literals joined as the compiler joins them,
// comments and character literals skipped.
class LiteralReader {
 public:
  explicit LiteralReader(std::string source) : s_(std::move(source)) {}

  std::vector<std::pair<std::string, int>> Literals() {
    std::vector<std::pair<std::string, int>> out;
    while (at_ < s_.size()) {
      if (Skipped()) continue;
      if (s_[at_] != '"') {
        ++at_;
        continue;
      }
      const int line = Line();
      std::string text = Literal();
      while (NextIsLiteral()) text += Literal();
      out.emplace_back(std::move(text), line);
    }
    return out;
  }

 private:
  // Skips a comment or a character literal at the reading point.
  bool Skipped() {
    if (s_.compare(at_, 2, "//") == 0) {
      at_ = std::min(s_.find('\n', at_), s_.size());
      return true;
    }
    if (s_.compare(at_, 2, "/*") == 0) {
      at_ = std::min(s_.find("*/", at_ + 2), s_.size() - 2) + 2;
      return true;
    }
    if (s_[at_] == '\'') {
      for (++at_; at_ < s_.size() && s_[at_] != '\''; ++at_) {
        if (s_[at_] == '\\') ++at_;
      }
      ++at_;
      return true;
    }
    return false;
  }
  // Reads the literal whose opening quote is at the reading point.
  std::string Literal() {
    std::string text;
    for (++at_; at_ < s_.size() && s_[at_] != '"';) {
      if (s_[at_] == '\\') {
        ++at_;
        text += Escape(s_, at_);
      } else {
        text += s_[at_++];
      }
    }
    ++at_;
    return text;
  }
  // Whether only blanks and comments stand between here and another literal.
  bool NextIsLiteral() {
    for (;;) {
      while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
      if (s_.compare(at_, 2, "//") == 0 || s_.compare(at_, 2, "/*") == 0) {
        Skipped();
        continue;
      }
      return at_ < s_.size() && s_[at_] == '"';
    }
  }
  int Line() const { return 1 + static_cast<int>(std::count(s_.begin(), s_.begin() + at_, '\n')); }

  std::string s_;
  std::size_t at_ = 0;
};

std::string XmlText(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}, {"&apos;", "'"},
      {"&#xd;", "\r"}, {"&#13;", "\r"}, {"&#10;", "\n"},  {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1))
      text.replace(at, std::string(entity).size(), character);
  }
  return text;
}

// The translatable texts of a Qt Designer file: its <string> elements.
std::vector<FoundText> UiTexts(const fs::path& file) {
  const std::string xml = ReadFile(file);
  static const std::regex element("<string(\\s[^>]*)?>([^<]*)</string>");
  std::vector<FoundText> out;
  for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) {
    if ((*it)[1].str().find("notr=\"true\"") != std::string::npos) continue;
    out.push_back({XmlText((*it)[2].str()), file.filename().string()});
  }
  return out;
}

std::vector<FoundText> SourceTexts(const fs::path& file) {
  std::vector<FoundText> out;
  for (auto& [text, line] : LiteralReader(ReadFile(file)).Literals()) {
    out.push_back(
        {std::move(text), fs::relative(file, kSource).string() + ":" + std::to_string(line)});
  }
  return out;
}

// Every text of the .ui files and the programs' sources that holds Cyrillic.
std::vector<FoundText> ShownTexts() {
  std::vector<FoundText> all;
  for (const auto& entry : fs::directory_iterator(kSource / "resources")) {
    if (entry.path().extension() == ".ui") {
      for (FoundText& t : UiTexts(entry.path())) all.push_back(std::move(t));
    }
  }
  for (const char* dir : {"src", "host", "tools", "login", "schema"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSource / dir)) {
      const fs::path ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      for (FoundText& t : SourceTexts(entry.path())) all.push_back(std::move(t));
    }
  }
  all.erase(std::remove_if(all.begin(), all.end(),
                           [](const FoundText& t) { return !HasCyrillic(t.Text); }),
            all.end());
  return all;
}

// Texts that are not shown as the programs' own words, by the file they
// stand in (every text of it without a text): what they are is said beside
// each.
struct NotShown {
  const char* file;
  const char* text;
};

const NotShown kNotShown[] = {
    // The names of the generated demonstration organisation: data.
    {"schema/demo_names.cpp", nullptr},
    {"schema/demo_org.cpp", nullptr},
    // Answers a user types at a yes/no question.
    {"src/support/terminal.cpp", "Д"},
    {"src/support/terminal.cpp", "д"},
    {"src/support/terminal.cpp", "А"},
    {"src/support/terminal.cpp", "а"},
    {"src/support/terminal.cpp", "да"},
    // The separator's name as a user types it.
    {"src/readers/text_reader.cpp", "табулация"},
    {"src/readers/text_reader.cpp", "Табулация"},
    // The column headings of an import file, and the default department: data.
    {"src/editor/import/user_import.cpp", "Име"},
    {"src/editor/import/user_import.cpp", "Район"},
    {"src/editor/import/user_import.cpp", "Дирекция"},
    {"src/editor/import/user_import.cpp", "Отдел"},
    {"src/editor/import/user_import.cpp", "Пост"},
    {"src/editor/import/user_import.h", "Ръководство"},
    {"treeset.ui", "Ръководство"},
    // The record the database's log keeps for the rest of the system.
    {"src/editor/core/hierarchy_audit.cpp", "Промяна на йерархия "},
    // The language names of the login dialog, each in its own language.
    {"host/login_dialog.cpp", "Български"},
};

bool IsNotShown(const FoundText& t) {
  return std::any_of(std::begin(kNotShown), std::end(kNotShown), [&t](const NotShown& n) {
    const std::string file = n.file;
    return (n.text == nullptr || t.Text == n.text) && t.Where.compare(0, file.size(), file) == 0 &&
           (t.Where.size() == file.size() || t.Where[file.size()] == ':');
  });
}

class CatalogueCoverage : public ::testing::Test {
 protected:
  void SetUp() override { testing::ChooseEnglishCatalogue(); }
  void TearDown() override { testing::ChooseNoCatalogue(); }
};

// The reader finds what the compiler would: joined literals, escapes, and
// nothing from comments or character literals.
TEST(LiteralReaderTest, ReadsLiteralsAsTheCompilerJoinsThem) {
  const std::string source =
      "// \"коментар\"\n"
      "f('\"', \"Първи \" /* \"не\" */ \"ред\\n\", \"\\\"кавички\\\"\");\n"
      "/* \"и това не\" */ g(\"втори\"\n"
      "  \"\\tред\");\n";
  const auto found = LiteralReader(source).Literals();
  const std::vector<std::pair<std::string, int>> expected = {
      {"Първи ред\n", 2}, {"\"кавички\"", 2}, {"втори\tред", 3}};
  EXPECT_EQ(found, expected);
}

TEST_F(CatalogueCoverage, FindsTheTextsOfTheWindowAndThePrograms) {
  const std::vector<FoundText> texts = ShownTexts();
  auto has = [&texts](const std::string& text, const std::string& file) {
    return std::any_of(texts.begin(), texts.end(), [&](const FoundText& t) {
      return t.Text == text && t.Where.find(file) == 0;
    });
  };
  EXPECT_GT(texts.size(), 300u);
  EXPECT_TRUE(has("Изход", "treeset.ui"));
  EXPECT_TRUE(has("Име на групата", "src/support/messages.h"));
  EXPECT_TRUE(has("неочакван аргумент: %1", "src/support/cli_texts.h"));
}

// Fault: the input boxes' prompts, the message table and the delete
// question stayed Bulgarian under the English catalogue: they had no entry.
TEST_F(CatalogueCoverage, EveryShownTextHasAnEnglishEntry) {
  std::set<std::string> missing;
  for (const FoundText& t : ShownTexts()) {
    if (IsNotShown(t)) continue;
    const std::string english = TrUtf8(t.Text.c_str());
    if (english == t.Text || english.empty() || HasCyrillic(english))
      missing.insert(t.Where + ": \"" + t.Text + "\"");
  }
  std::ostringstream list;
  for (const std::string& m : missing) list << "\n  " << m;
  EXPECT_TRUE(missing.empty()) << missing.size() << " texts without an English entry in "
                               << "resources/po/en.po:" << list.str();
}

}  // namespace
}  // namespace orgtree
