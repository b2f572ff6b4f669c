// The window's hierarchy-file buttons on a fresh real database with real
// files: the saved file checked against the byte layout of its records, the
// text outline byte for byte, failed writes that leave the target alone, and
// reading a file back with its questions and the reload of the tree.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "editor/core/hierarchy_snapshot.h"
#include "editor/ui/treeset.h"
#include "support/messages.h"
#include "support/text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::DialogKind;
using testing::EditorSession;
using testing::Outline;
using testing::ScopedScriptedDialogs;
using testing::ShownDialog;
using testing::TempDir;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// One row of IGROUP, or one record of a hierarchy file; a null column is 0
// or empty.
using Row = IgtRecord;

// The record layout, written from the format's description alone: 200
// bytes; little-endian 32-bit integers at 0 (IG_ID), 28 (IG_RESID), 32
// (IG_DESTID) and 196 (IG_DEPTH); each text a length byte followed by its
// area: IG_KEY at 4 (20 bytes), IG_TYPE at 36 (5), IG_COMENT at 42 (150).
namespace layout {

constexpr std::size_t kRecord = 200;

std::int32_t Int(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<std::int32_t>(v);
}

std::string Text(const std::string& bytes, std::size_t at, std::size_t capacity) {
  const std::size_t length = static_cast<unsigned char>(bytes[at]);
  EXPECT_LE(length, capacity) << "length byte at " << at;
  return bytes.substr(at + 1, std::min(length, capacity));
}

void PutInt(std::string& bytes, std::size_t at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutText(std::string& bytes, std::size_t at, const std::string& text) {
  bytes[at] = static_cast<char>(text.size());
  bytes.replace(at + 1, text.size(), text);
}

// Every whole record of contents.
std::vector<Row> Decode(const std::string& contents) {
  std::vector<Row> rows;
  for (std::size_t at = 0; at + kRecord <= contents.size(); at += kRecord) {
    const std::string r = contents.substr(at, kRecord);
    rows.push_back({Int(r, 0), Text(r, 4, 20), Int(r, 28), Int(r, 32), Text(r, 36, 5),
                    Text(r, 42, 150), Int(r, 196)});
  }
  return rows;
}

// The bytes that carry no meaning are filled with junk, which a reader must
// ignore.
std::string Encode(const std::vector<Row>& rows) {
  std::string contents;
  for (const Row& row : rows) {
    std::string r(kRecord, '\x5A');
    PutInt(r, 0, row.Id);
    PutText(r, 4, row.Key);
    PutInt(r, 28, row.ResId);
    PutInt(r, 32, row.DestId);
    PutText(r, 36, row.Type);
    PutText(r, 42, row.Comment);
    PutInt(r, 196, row.Depth);
    contents += r;
  }
  return contents;
}

}  // namespace layout

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.rfind(head, 0) == 0;
}
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Sets an environment variable for one scope (unsets it for none).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

const char* const kReadQuestion =
    "Текущото дърво на йерархия ще бъде изтрито и ще бъде въведено записаното в файл";
const char* const kNotWritten = "Файлът не е записан.";
const char* const kKeepQuestion =
    "Да се запазят ли въведените записи вместо досегашната йерархия? Иначе досегашната йерархия "
    "остава непроменена.";
const char* const kStoreRefused =
    "Дървото не е записано в базата данни, затова файлът не е записан.";

// Public: the tables of cases below act on the fixture.
class HierarchyFileWindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    s_.AddDepartment(10, W("Продажби"));
    s_.AddDepartment(20, W("Книги"));
    s_.AddUser(1, W("Иван Петров"), 10);
    s_.AddUser(2, W("Мария \"Мими\" Иванова"), 20);
    // Ids out of pre-order, as a restored file leaves them; every column
    // null in the last row.
    for (const Row& row : Stored()) Insert(row);
    s_.Exec("insert into IGROUP (IG_ID, IG_KEY, IG_DEPTH) values (60, '###*', 1)");
    OpenWindow();
  }

  static std::string LongCaption() { return std::string(150, '\xE4'); }  // "д" × 150
  static std::vector<Row> Stored() {
    return {{50, "###", 0, 0, "G", W("Организация"), 0},
            {12, "####", 0, 10, "G", W("Продажби"), 1},
            {31, "#####", 1, 10, "R", W("Иван Петров"), 2},
            {7, "###&", 0, 20, "G", W("Книги"), 1},
            {44, "###&#", 2, 20, "R", W("Мария \"Мими\" Иванова"), 2},
            {3, "###(", 0, 0, "V", LongCaption(), 1}};
  }
  static std::string StoredTree() {
    return W("Организация(Продажби(Иван Петров),Книги(Мария \"Мими\" Иванова),") + LongCaption() +
           ",)";
  }

  void OpenWindow() {
    w_.reset();
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
  }

  void Insert(const Row& r) { testing::InsertIgroupRow(s_.Db(), r); }

  std::vector<Row> Igroup() { return testing::IgroupRows(s_.Db()); }

  Ui::TtreeSet_f& ui() { return w_->ui(); }
  Hierarchy& H() { return w_->H(); }
  std::string Tree() { return H().TV.Count() ? Outline(H().TV.First()) : std::string(); }
  TreeNode* Find(const std::string& caption) { return FindNodeByText(H().TV, caption); }
  // Adds a department node as the last child of parent, unsaved.
  void AddDepartment(const std::string& parent, const std::string& caption, int destId) {
    H().TV.SetSelected(Find(parent));
    H().AddNode(NodeKind::Department, false, caption, caption, 0, destId);
  }

  // Presses "Запис в файл", as text or as a hierarchy file, choosing path;
  // the save may then show this many messages.
  void Save(bool asText, const std::string& path, int messages = 0) {
    ui().chkTextExport->setChecked(asText);
    dialogs_->ExpectSaveFile(path);
    for (int i = 0; i < messages; ++i) dialogs_->ExpectMessage();
    ui().sbSaveTree->click();
  }
  // Presses "Четене от файл", choosing path and answering the question; the
  // read may then show this many messages.
  // The question names how many records replace how many stored rows.
  void Read(const std::string& path, bool yes, int messages = 0) {
    dialogs_->ExpectOpenFile(path);
    dialogs_->ExpectConfirm(yes, ReadQuestion(path));
    for (int i = 0; i < messages; ++i) dialogs_->ExpectMessage();
    ui().sbReadtree->click();
  }
  std::string ReadQuestion(const std::string& path) {
    const std::size_t records = std::filesystem::file_size(path) / 200, stored = Igroup().size();
    std::string question =
        " " + W(kReadQuestion) + " : " + path + "\r\n" + ReplacementCountText(records, stored);
    if (records > 0 && records * 2 < stored)
      question +=
          "\r\n" + W("Внимание: файлът съдържа по-малко от половината от записаните редове.");
    return question;
  }
  const ShownDialog& Last() { return dialogs_->Shown().back(); }

  EditorSession s_;
  TempDir dir_;
  ScopedScriptedDialogs dialogs_;
  std::unique_ptr<TtreeSet_f> w_;
};

Row NullRow() { return {60, "###*", 0, 0, "", "", 1}; }

// ---- saving a hierarchy file ----

TEST_F(HierarchyFileWindowTest, SavedFileHoldsTheRowsOfIgroupInIdOrder) {
  ASSERT_EQ(Tree(), StoredTree());
  const std::vector<Row> before = Igroup();
  ASSERT_EQ(before.size(), 7u);
  const std::string path = dir_.File("tree.igt");
  Save(false, path);
  const std::string contents = ReadFile(path);
  EXPECT_EQ(contents.size(), 200u * before.size());
  EXPECT_EQ(layout::Decode(contents), before);
  EXPECT_EQ(before.front().Id, 3);  // ids ascending, not in the tree's order
  EXPECT_EQ(before.back(), NullRow());
  EXPECT_EQ(Igroup(), before);
  EXPECT_EQ(dialogs_->Shown().size(), 1u);  // no message on success
  EXPECT_FALSE(H().FModified);
}

TEST_F(HierarchyFileWindowTest, EmptyTableGivesAnEmptyFile) {
  s_.Exec("delete from IGROUP");
  OpenWindow();
  const std::string path = dir_.File("empty.igt");
  WriteFile(path, "earlier contents");
  Save(false, path);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(dialogs_->Shown().size(), 1u);
}

// With unsaved changes the tree goes to IGROUP first (renumbered in
// pre-order, captions cut to 150 bytes) and the file holds it; FModified
// stays. A tree of the root alone stores nothing: the file holds the rows
// the table still has.
struct UnsavedCase {
  const char* name;
  std::function<void(HierarchyFileWindowTest&)> change;
  std::vector<int> ids;
  friend void PrintTo(const UnsavedCase& c, std::ostream* os) { *os << c.name; }
};

class UnsavedChangesTest : public HierarchyFileWindowTest,
                           public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(UnsavedChangesTest, TheFileHoldsWhatIgroupHoldsAfterTheStore) {
  GetParam().change(*this);
  ASSERT_TRUE(H().FModified);
  const std::string path = dir_.File("changed.igt");
  Save(false, path);
  const std::vector<Row> stored = Igroup();
  std::vector<int> ids;
  for (const Row& r : stored) ids.push_back(r.Id);
  EXPECT_EQ(ids, GetParam().ids);
  EXPECT_EQ(layout::Decode(ReadFile(path)), stored);
  EXPECT_EQ(fs::file_size(path), 200u * stored.size());
  EXPECT_TRUE(H().FModified);
  EXPECT_EQ(dialogs_->Shown().size(), 1u);
}

const std::string kLongName = std::string(170, '\xC0');  // "А" × 170

INSTANTIATE_TEST_SUITE_P(Store, UnsavedChangesTest,
                         ::testing::Values(UnsavedCase{"NewDepartment",
                                                       [](HierarchyFileWindowTest& t) {
                                                         t.AddDepartment(W("Книги"), kLongName, 30);
                                                       },
                                                       {1, 2, 3, 4, 5, 6, 7, 8}},
                                           UnsavedCase{"RootAlone",
                                                       [](HierarchyFileWindowTest& t) {
                                                         Tree& tv = t.H().TV;
                                                         while (tv.First()->HasChildren())
                                                           tv.Delete(tv.First()->Child(0));
                                                         t.H().FModified = true;
                                                       },
                                                       {3, 7, 12, 31, 44, 50, 60}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HierarchyFileWindowTest, StoredCaptionIsCutTo150BytesInTheFile) {
  AddDepartment(W("Книги"), kLongName, 30);
  const std::string path = dir_.File("long.igt");
  Save(false, path);
  const std::vector<Row> rows = layout::Decode(ReadFile(path));
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[5].Comment, kLongName.substr(0, 150));  // pre-order: the last child of Книги
  EXPECT_EQ(rows[5].Type, "G");
  EXPECT_EQ(rows[5].Depth, 2);
  EXPECT_EQ(rows[4].Comment, W("Мария \"Мими\" Иванова"));
}

// A store that SaveTree refuses or that the database fails writes no file:
// the old rows would pass for the window's tree.
struct RefusedStoreCase {
  const char* name;
  std::function<void(HierarchyFileWindowTest&)> change;
  bool databaseError;
  friend void PrintTo(const RefusedStoreCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedStoreTest : public HierarchyFileWindowTest,
                         public ::testing::WithParamInterface<RefusedStoreCase> {};

TEST_P(RefusedStoreTest, WritesNoFileAndSaysWhy) {
  GetParam().change(*this);
  const std::vector<Row> before = Igroup();
  const std::string path = dir_.File("kept.igt");
  WriteFile(path, "earlier snapshot");
  Save(false, path, 2);
  ASSERT_EQ(dialogs_->Shown().size(), 3u);
  EXPECT_EQ(Last().text, W(kStoreRefused));
  // The database's text follows the Bulgarian explanation.
  EXPECT_EQ(dialogs_->Shown()[1].text.find("\r" + SError + " : ") != std::string::npos,
            GetParam().databaseError)
      << Win1251ToUtf8(dialogs_->Shown()[1].text);
  EXPECT_EQ(ReadFile(path), "earlier snapshot");
  EXPECT_EQ(EntriesIn(dir_.Path()), 1u);
  EXPECT_EQ(Igroup(), before);
  EXPECT_TRUE(H().FModified);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, RefusedStoreTest,
    ::testing::Values(
        RefusedStoreCase{"DatabaseError",
                         [](HierarchyFileWindowTest& t) {
                           t.s_.Exec(
                               "alter table IGROUP add constraint IGROUP_REFUSE check (IG_COMENT "
                               "<> 'REFUSED')");
                           t.AddDepartment(W("Книги"), "REFUSED", 30);
                         },
                         true},
        RefusedStoreCase{"BeyondKeyLimits",
                         [](HierarchyFileWindowTest& t) {
                           t.H().TV.SetSelected(t.Find(W("Продажби")));
                           for (int i = 0; i < 214; ++i)
                             t.H().AddNode(NodeKind::VirtualGroup, false, "g", "g", 0, 0);
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the text outline ----

TEST_F(HierarchyFileWindowTest, TextOutlineIsTheTreeInTheWindowByteForByte) {
  AddDepartment(W("Книги"), W("Архив"), 30);  // unsaved: the outline has it all the same
  const std::vector<Row> before = Igroup();
  const std::string path = dir_.File("tree.txt");
  Save(true, path);
  const std::string expected = W("Организация\r\n"
                                 "\tПродажби\r\n"
                                 "\t\tИван Петров\r\n"
                                 "\tКниги\r\n"
                                 "\t\tМария \"Мими\" Иванова\r\n"
                                 "\t\tАрхив\r\n"
                                 "\t") +
                               LongCaption() + "\r\n\t\r\n";
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_EQ(Igroup(), before);  // neither read nor written
  EXPECT_TRUE(H().FModified);
  EXPECT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(ui().pb->value(), ui().pb->minimum());  // no store ran
}

TEST_F(HierarchyFileWindowTest, TextOutlineOfAnEmptyTreeIsAnEmptyFile) {
  s_.Exec("delete from IGROUP");
  OpenWindow();
  const std::string path = dir_.File("empty.txt");
  Save(true, path);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

// ---- failed writes ----

// Where the file cannot be written; the test runs as root as well, so it is
// the path that stops the write, not a permission.
struct Blocked {
  const char* name;
  std::function<std::string(const TempDir&)> prepare;  // gives the target
  int error;                                           // errno of the reason shown
};

const Blocked kBlocked[] = {
    {"MissingFolder", [](const TempDir& d) { return d.File("no/such/folder/tree.igt"); }, ENOENT},
    {"DirectoryInItsPlace",
     [](const TempDir& d) {
       fs::create_directory(d.File("tree.igt"));
       return d.File("tree.igt");
     },
     EISDIR},
    // A file stands where the path needs a folder.
    {"FileInPlaceOfAFolder",
     [](const TempDir& d) {
       WriteFile(d.File("plain"), "earlier snapshot");
       return d.File("plain/tree.igt");
     },
     ENOTDIR},
};

struct FailedWriteCase {
  bool asText;
  Blocked blocked;
  friend void PrintTo(const FailedWriteCase& c, std::ostream* os) {
    *os << (c.asText ? "text " : "igt ") << c.blocked.name;
  }
};

class FailedWriteTest : public HierarchyFileWindowTest,
                        public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWriteTest, LeavesTheTargetAsItWasAndSaysWhy) {
  const std::string path = GetParam().blocked.prepare(dir_);
  const bool wasFile = fs::is_regular_file(path);
  const bool wasDirectory = fs::is_directory(path);
  const std::size_t entries = EntriesIn(dir_.Path());
  Save(GetParam().asText, path, 1);
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  const std::string& message = Last().text;
  EXPECT_TRUE(StartsWith(message, SError + " : ")) << Win1251ToUtf8(message);
  EXPECT_NE(message.find(std::strerror(GetParam().blocked.error)), std::string::npos)
      << Win1251ToUtf8(message);
  EXPECT_TRUE(EndsWith(message, "\r\n" + W(kNotWritten))) << Win1251ToUtf8(message);
  if (wasFile) {
    EXPECT_EQ(ReadFile(path), "earlier snapshot");
  }
  EXPECT_EQ(fs::is_directory(path), wasDirectory);
  EXPECT_EQ(fs::exists(path), wasFile || wasDirectory);
  EXPECT_EQ(EntriesIn(dir_.Path()), entries);  // no temporary file left behind
}

std::vector<FailedWriteCase> FailedWriteCases() {
  std::vector<FailedWriteCase> cases;
  for (bool asText : {false, true})
    for (const Blocked& b : kBlocked) cases.push_back({asText, b});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocked, FailedWriteTest, ::testing::ValuesIn(FailedWriteCases()),
                         [](const auto& info) {
                           return std::string(info.param.asText ? "Text" : "Igt") +
                                  info.param.blocked.name;
                         });

// IGROUP that cannot be read: nothing is presented as its copy.
TEST_F(HierarchyFileWindowTest, UnreadableTableLeavesTheEarlierFile) {
  s_.Exec("alter table IGROUP drop constraint PK_IGROUP");
  s_.Exec("alter table IGROUP alter IG_ID to IG_NR");  // the statement names IG_ID
  const std::string path = dir_.File("kept.igt");
  WriteFile(path, "earlier snapshot");
  Save(false, path, 1);
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_TRUE(StartsWith(Last().text, SError + " : ")) << Win1251ToUtf8(Last().text);
  EXPECT_NE(Last().text.find("IG_ID"), std::string::npos) << Win1251ToUtf8(Last().text);
  EXPECT_TRUE(EndsWith(Last().text, "\r\n" + W(kNotWritten)));
  EXPECT_EQ(ReadFile(path), "earlier snapshot");
  EXPECT_EQ(EntriesIn(dir_.Path()), 1u);
}

// ---- the dialogs ----

// The name both saves propose: the documents folder when there is one, else
// the home folder (the name used to lose its leading "/" in a folder that
// did not exist), "IGTree", the local date and time as yyyymmdd-hhnn, the
// extension. Cancelling writes nothing, not even the unsaved tree.
class ProposedFolderTest : public HierarchyFileWindowTest,
                           public ::testing::WithParamInterface<bool> {};

TEST_P(ProposedFolderTest, SaveDialogProposesATimedNameAndAsksBeforeOverwriting) {
  const bool withDocuments = GetParam();
  const TempDir home;
  const ScopedEnv homeEnv("HOME", home.Path().string());
  const ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
  if (withDocuments) fs::create_directory(home.File("Documents"));
  const std::string documents = withDocuments ? home.File("Documents") : home.Path().string();
  AddDepartment(W("Книги"), W("Архив"), 30);
  const std::vector<Row> before = Igroup();
  for (const bool asText : {false, true}) {
    const QString early = QDateTime::currentDateTime().toString("yyyyMMdd-HHmm");
    Save(asText, "");
    const QString late = QDateTime::currentDateTime().toString("yyyyMMdd-HHmm");
    const ShownDialog& shown = Last();
    EXPECT_EQ(shown.kind, DialogKind::SaveFile);
    EXPECT_EQ(shown.caption, "");  // the platform's own title
    EXPECT_EQ(shown.text, W("Инф. за йерархия|*.IGT"));
    EXPECT_EQ(shown.defaultExtension, "IGT");
    EXPECT_TRUE(shown.askBeforeOverwrite);
    const std::string extension = asText ? ".txt" : ".igt";
    const auto proposed = [&](const QString& stamp) {
      return documents + "/IGTree" + stamp.toStdString() + extension;
    };
    EXPECT_TRUE(shown.initial == proposed(early) || shown.initial == proposed(late))
        << shown.initial;
  }
  EXPECT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_EQ(EntriesIn(documents), 0u);
  EXPECT_EQ(Igroup(), before);
  EXPECT_TRUE(H().FModified);
}

INSTANTIATE_TEST_SUITE_P(DocumentsFolder, ProposedFolderTest, ::testing::Bool());

// A file chosen in a folder that does not exist is refused before the tree
// is stored for it: the save used to store the tree and fail afterwards.
TEST_F(HierarchyFileWindowTest, SaveIntoAMissingFolderStoresNothing) {
  AddDepartment(W("Книги"), W("Архив"), 30);
  const std::vector<Row> before = Igroup();
  Save(false, dir_.File("missing/tree.igt"), 1);
  EXPECT_EQ(Last().kind, DialogKind::Message);
  EXPECT_EQ(Last().severity, Severity::Error);
  EXPECT_EQ(Igroup(), before);
  EXPECT_TRUE(H().FModified);
  EXPECT_FALSE(fs::exists(dir_.File("missing")));
}

// The open dialog starts in the folder of the last hierarchy file chosen.
TEST_F(HierarchyFileWindowTest, DialogsStartInTheLastFolderUsed) {
  fs::create_directory(dir_.File("kept"));
  const std::string path = dir_.File("kept/tree.igt");
  Save(false, path);
  ASSERT_TRUE(fs::exists(path));
  dialogs_->ExpectOpenFile("");
  ui().sbReadtree->click();
  EXPECT_EQ(Last().folder, dir_.File("kept"));
  Save(false, "");
  EXPECT_EQ(fs::path(Last().initial).parent_path(), dir_.File("kept"));
}

TEST_F(HierarchyFileWindowTest, OpenDialogOffersHierarchyFiles) {
  dialogs_->ExpectOpenFile("");
  ui().sbReadtree->click();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  const ShownDialog& shown = Last();
  EXPECT_EQ(shown.kind, DialogKind::OpenFile);
  EXPECT_EQ(shown.caption, "");
  EXPECT_EQ(shown.text, W("Инф. за йерархия|*.IGT"));
  EXPECT_EQ(shown.defaultExtension, "IGT");
}

// ---- reading a file ----

// Files written by the test from the layout: the rows entered and the tree
// they give.
std::vector<Row> FileRows() {
  return {{9, "###", 0, 0, "G", W("Фирма"), 0},
          {2, "####", 0, 20, "G", W("Книги"), 1},
          {5, "#####", 2, 20, "R", W("Мария \"Мими\" Иванова"), 2},
          {4, "###&", 0, 0, "V", W("Съвет"), 1}};
}
std::string FileTree() { return W("Фирма(Книги(Мария \"Мими\" Иванова),Съвет)"); }

TEST_F(HierarchyFileWindowTest, NoLeavesEverythingAsItWas) {
  AddDepartment(W("Книги"), W("Архив"), 30);
  const std::string tree = Tree();
  const std::vector<Row> before = Igroup();
  const std::string path = dir_.File("other.igt");
  WriteFile(path, layout::Encode(FileRows()));
  Read(path, false);
  EXPECT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_EQ(Igroup(), before);
  EXPECT_EQ(Tree(), tree);  // not even reloaded
  EXPECT_TRUE(H().FModified);
}

// A cancelled dialog, or a name of no existing file, ends the command
// before the question.
TEST_F(HierarchyFileWindowTest, NoFileNoQuestion) {
  AddDepartment(W("Книги"), W("Архив"), 30);
  const std::string tree = Tree();
  for (const std::string& path : {std::string(), dir_.File("missing.igt")}) {
    dialogs_->ExpectOpenFile(path);
    ui().sbReadtree->click();
  }
  EXPECT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_EQ(Tree(), tree);
  EXPECT_EQ(Igroup().size(), 7u);
}

// Whole records are entered exactly as the file holds them; bytes after the
// last whole record are ignored; an empty file empties the table after a
// second question. The tree
// is reloaded from the table and FModified is left alone.
struct ReadCase {
  const char* name;
  std::vector<Row> rows;
  std::string tail;  // after the whole records
  std::string tree;
  bool modified;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadFileTest : public HierarchyFileWindowTest,
                     public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFileTest, YesEntersTheRecordsAndReloadsTheTree) {
  const ReadCase& c = GetParam();
  if (c.modified) AddDepartment(W("Книги"), W("Архив"), 30);
  const std::string path = dir_.File("snapshot.igt");
  WriteFile(path, layout::Encode(c.rows) + c.tail);
  ASSERT_EQ(fs::file_size(path), 200 * c.rows.size() + c.tail.size());
  const std::size_t stored = Igroup().size();
  dialogs_->ExpectOpenFile(path);
  dialogs_->ExpectConfirm(true, ReadQuestion(path));
  // Emptying the hierarchy is asked a second time, in so many words.
  if (c.rows.empty()) dialogs_->ExpectConfirm(true, EmptyingQuestion(stored));
  dialogs_->ExpectMessage();
  ui().sbReadtree->click();
  ASSERT_EQ(dialogs_->Shown().size(), c.rows.empty() ? 4u : 3u);
  EXPECT_EQ(Last().text, W("Файлът") + " " + path + " " + W("беше въведен успешно"));
  std::vector<Row> expected = c.rows;
  std::sort(expected.begin(), expected.end(),
            [](const Row& a, const Row& b) { return a.Id < b.Id; });
  EXPECT_EQ(Igroup(), expected);
  EXPECT_EQ(Tree(), c.tree);
  EXPECT_EQ(s_.Data().WQ.SQL(), std::string(kReloadTreeSql));
  EXPECT_EQ(H().FModified, c.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFileTest,
    ::testing::Values(ReadCase{"WholeRecords", FileRows(), "", FileTree(), false},
                      ReadCase{"WholeRecordsWithChanges", FileRows(), "", FileTree(), true},
                      ReadCase{"SeventySevenBytesMore", FileRows(), std::string(77, '\x7F'),
                               FileTree(), false},
                      ReadCase{"Empty", {}, "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of under half the stored rows says so in the question.
TEST_F(HierarchyFileWindowTest, HalfAFileIsNamedInTheQuestion) {
  const std::vector<Row> before = Igroup();
  const std::string path = dir_.File("cut.igt");
  WriteFile(path, layout::Encode({FileRows()[0], FileRows()[1]}));
  Read(path, false);
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_NE(dialogs_->Shown()[1].text.find(W("по-малко от половината")), std::string::npos);
  EXPECT_EQ(Igroup(), before);
}

// No to the second question of an empty file keeps everything.
TEST_F(HierarchyFileWindowTest, EmptyFileAndNoToTheSecondQuestionKeepsTheHierarchy) {
  const std::vector<Row> before = Igroup();
  const std::string path = dir_.File("empty.igt");
  WriteFile(path, "");
  dialogs_->ExpectOpenFile(path);
  dialogs_->ExpectConfirm(true, ReadQuestion(path));
  dialogs_->ExpectConfirm(false, EmptyingQuestion(before.size()));
  ui().sbReadtree->click();
  EXPECT_EQ(Igroup(), before);
  EXPECT_EQ(Tree(), StoredTree());
}

// A file whose records form no tree (junk, a text outline saved as .igt, a
// cut or hand-made file) or that is no regular file is refused before the
// question, saying what is wrong and where: it once emptied the hierarchy
// and said it was entered.
struct RefusedFileCase {
  const char* name;
  std::function<std::string(const std::string& dir)> make;  // gives the path
  const char* says;                                         // a part of the message (UTF-8)
  friend void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedFileTest : public HierarchyFileWindowTest,
                        public ::testing::WithParamInterface<RefusedFileCase> {};

TEST_P(RefusedFileTest, IsRefusedBeforeTheQuestionWithIgroupUntouched) {
  AddDepartment(W("Книги"), W("Архив"), 30);
  const std::vector<Row> before = Igroup();
  const std::string path = GetParam().make(dir_.Path());
  dialogs_->ExpectOpenFile(path);
  dialogs_->ExpectMessage();
  ui().sbReadtree->click();
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  const std::string& message = Last().text;
  EXPECT_TRUE(StartsWith(message, SError + " : ")) << Win1251ToUtf8(message);
  EXPECT_NE(message.find(W(GetParam().says)), std::string::npos) << Win1251ToUtf8(message);
  EXPECT_TRUE(EndsWith(message, " " + W("файлът не е въведен") + " ")) << Win1251ToUtf8(message);
  EXPECT_EQ(Igroup(), before);
  EXPECT_TRUE(H().FModified);  // the window's changes stay
}

std::string Made(const std::string& dir, const std::string& bytes) {
  const std::string path = dir + "/refused.igt";
  WriteFile(path, bytes);
  return path;
}

std::string WithRecord(const std::string& dir, std::size_t at, const Row& row) {
  std::vector<Row> rows = FileRows();
  rows[at] = row;
  return Made(dir, layout::Encode(rows));
}

std::vector<RefusedFileCase> RefusedFileCases() {
  const std::string outline = "\xD4\xE8\xF0\xEC\xE0\r\n\t\xCA\xED\xE8\xE3\xE8\r\n";
  std::string longOutline;
  while (longOutline.size() < 1000) longOutline += outline;
  return {
      {"SevenBytes", [](const std::string& d) { return Made(d, "junk!!\n"); },
       "по-къс от един запис"},
      {"LessThanARecord", [](const std::string& d) { return Made(d, std::string(199, '\x01')); },
       "по-къс от един запис"},
      {"OutlineSavedAsIgt", [=](const std::string& d) { return Made(d, longOutline); },
       "Запис № 1: ключът"},
      {"NoRoot",
       [](const std::string& d) {
         return Made(d, layout::Encode({{2, "####", 0, 20, "G", "a", 1}}));
       },
       "няма запис на корена"},
      {"SecondRoot",
       [](const std::string& d) {
         return WithRecord(d, 3, {4, "#$#", 0, 0, "V", "b", 0});
       },
       "Запис № 4: ключът"},
      {"OrphanKey",
       [](const std::string& d) {
         return WithRecord(d, 3, {4, "###)#", 0, 0, "V", "b", 2});
       },
       "Запис № 4: няма запис с ключа на родителя"},
      {"KeyWithASkippedCharacter",
       [](const std::string& d) {
         return WithRecord(d, 3, {4, "###,", 0, 0, "V", "b", 1});
       },
       "Запис № 4: ключът съдържа знак"},
      {"SameKeyTwice",
       [](const std::string& d) {
         return WithRecord(d, 3, {4, "####", 0, 0, "V", "b", 1});
       },
       "Запис № 4: ключът \"####\" е и на запис № 2"},
      {"TwoLetterType",
       [](const std::string& d) {
         return WithRecord(d, 3, {4, "###&", 0, 0, "GG", "b", 1});
       },
       "Запис № 4: видът \"GG\""},
      {"NotARegularFile", [](const std::string&) { return std::string("/dev/zero"); },
       "не е обикновен файл"},
      {"Folder",
       [](const std::string& d) {
         fs::create_directory(d + "/folder.igt");
         return d + "/folder.igt";
       },
       "не е обикновен файл"},
      {"UnreadableFile", [](const std::string&) { return std::string("/proc/self/mem"); },
       "/proc/self/mem"},
  };
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusedFileTest, ::testing::ValuesIn(RefusedFileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What was saved comes back unchanged: quotes, a 150-byte caption, nulls.
TEST_F(HierarchyFileWindowTest, SavedFileReadBackGivesTheSameTable) {
  const std::vector<Row> before = Igroup();
  const std::string path = dir_.File("round.igt");
  Save(false, path);
  s_.Exec("delete from IGROUP");
  Insert({1, "###", 0, 0, "G", "other", 0});
  Read(path, true, 1);
  EXPECT_EQ(Igroup(), before);
  EXPECT_EQ(Tree(), StoredTree());
}

// A record the table refuses (an IG_ID twice) does not stop the others; the user then keeps what
// was entered or the old hierarchy, and the tree shows the outcome either way.
struct RefusedRecordCase {
  const char* name;
  Row refused;  // second of three records
  bool keep;
  friend void PrintTo(const RefusedRecordCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedRecordTest : public HierarchyFileWindowTest,
                          public ::testing::WithParamInterface<RefusedRecordCase> {};

TEST_P(RefusedRecordTest, AsksWhetherToKeepTheEnteredRecords) {
  const RefusedRecordCase& c = GetParam();
  AddDepartment(W("Книги"), W("Архив"), 30);
  const std::vector<Row> before = Igroup();
  const std::vector<Row> entered = {{1, "###", 0, 0, "G", W("Фирма"), 0},
                                    {2, "####", 0, 0, "V", W("Съвет"), 1}};
  const std::string path = dir_.File("refused.igt");
  WriteFile(path, layout::Encode({entered[0], c.refused, entered[1]}));
  dialogs_->ExpectOpenFile(path);
  dialogs_->ExpectConfirm(true);
  dialogs_->ExpectConfirm(c.keep);
  ui().sbReadtree->click();
  ASSERT_EQ(dialogs_->Shown().size(), 3u);
  const std::string& question = Last().text;
  EXPECT_TRUE(StartsWith(question, W("Въведени записи: 2; отказани: 1. Първият отказан е запис № "
                                     "2 : ")))
      << Win1251ToUtf8(question);
  EXPECT_TRUE(EndsWith(question, "\r\n" + W(kKeepQuestion))) << Win1251ToUtf8(question);
  // Enter keeps the hierarchy there was, both times.
  EXPECT_EQ(dialogs_->Shown()[1].defaultAnswer, DefaultAnswer::No);
  EXPECT_EQ(Last().defaultAnswer, DefaultAnswer::No);
  EXPECT_EQ(Igroup(), c.keep ? entered : before);
  EXPECT_EQ(Tree(), c.keep ? W("Фирма(Съвет)") : StoredTree());
  EXPECT_TRUE(H().FModified);
}

std::vector<RefusedRecordCase> RefusedRecordCases() {
  const Row twice{1, "###(", 0, 0, "V", "twice", 1};
  return {{"SameIdKept", twice, true}, {"SameIdDropped", twice, false}};
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusedRecordTest, ::testing::ValuesIn(RefusedRecordCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A database error on the way (a deletion the database refuses) is shown
// with what it means first, everything is rolled back, and the tree is
// reloaded from the unchanged table.
TEST_F(HierarchyFileWindowTest, DatabaseErrorKeepsIgroupAndReloads) {
  AddDepartment(W("Книги"), W("Архив"), 30);
  const std::vector<Row> before = Igroup();
  s_.Exec("create exception IGROUP_KEPT 'IGROUP is kept'");
  s_.Exec(
      "create trigger IGROUP_NO_DELETE for IGROUP before delete as begin exception "
      "IGROUP_KEPT; end");
  const std::string path = dir_.File("any.igt");
  WriteFile(path, layout::Encode(FileRows()));
  Read(path, true, 1);
  ASSERT_EQ(dialogs_->Shown().size(), 3u);
  const std::string& message = Last().text;
  EXPECT_TRUE(StartsWith(message, W("Файлът не е въведен.") + "\r" + SError + " : "))
      << Win1251ToUtf8(message);
  EXPECT_NE(message.find("IGROUP_KEPT"), std::string::npos) << Win1251ToUtf8(message);
  EXPECT_EQ(Igroup(), before);
  EXPECT_EQ(Tree(), StoredTree());  // the unsaved department is gone: reloaded
  EXPECT_TRUE(H().FModified);
  EXPECT_FALSE(s_.Db().InTransaction());
}

}  // namespace
}  // namespace orgtree
