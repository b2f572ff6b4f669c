// orgtree-admin chart as an administrator runs it: the files it writes, the
// SVG on standard output, the branch it is asked for and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/chart_fixture.h"
#include "common/child_process.h"
#include "common/temp_dir.h"
#include "hierarchy/tree_keys.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::ProcessResult;
using testing::RunAdmin;

// Each test gets its own database from the base fixture, filled with the chart tree before the
// child process runs. The programs under test see that tree through the file named by fresh_, not
// through memory shared with the test.
class AdminChart : public testing::AdminProgramTest {
 protected:
  void SetUp() override {
    OnDb([](Database& db) { testing::StoreChartFixture(db); });
  }

  // Puts the subcommand and the database in front, so a caller passes just the options and the
  // output name. Chart({}) is therefore a command line without FILE, which the refusal test uses.
  ProcessResult Chart(std::vector<std::string> args) const {
    args.insert(args.begin(), {"chart", "--database", fresh_.PathName()});
    return RunAdmin(args);
  }

  testing::TempDir files_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The angle brackets in the expected strings tie each text to the full content of an SVG element,
// so a caption drawn cut short or with extra text does not match.
TEST_F(AdminChart, TheWholeTreeGoesToStandardOutputAsSvg) {
  const ProcessResult r = Chart({"-"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "<svg")) << r.Out.substr(0, 200);
  for (const char* text : {">Организация<", ">шеф: Иван Петров<", ">Комисия по качеството<",
                           ">Георги Стоев<", ">(неактивен)<"})
    EXPECT_TRUE(Has(r.Out, text)) << text;
  // The fourth level is below the default depth.
  EXPECT_FALSE(Has(r.Out, "Група Прогнози"));
  EXPECT_TRUE(Has(r.Err, "11")) << r.Err;  // the boxes, told on standard error
}

// The caption and the key "####(" must select the same node. Група Прогнози, left out at the
// default depth of the whole tree, comes into reach once the drawing starts at its branch.
TEST_F(AdminChart, ABranchByCaptionOrKeyWithItsDepthAndEveryUser) {
  for (const char* branch : {"Отдел Бюджет", "####("}) {
    const ProcessResult r = Chart({"--branch", branch, "--depth", "2", "-"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Has(r.Out, ">Отдел Бюджет<")) << branch;
    EXPECT_TRUE(Has(r.Out, ">Група Прогнози<")) << branch;
    EXPECT_TRUE(Has(r.Out, ">Вера Димова<")) << branch;
    EXPECT_FALSE(Has(r.Out, "Организация")) << branch;
  }
  // Depth 0 leaves the root box without the departments below it, yet its count covers the whole
  // branch: 6, the number of people named in the staff list test below.
  const ProcessResult counted = Chart({"--depth", "0", "-"});
  ASSERT_EQ(counted.ExitCode, 0) << counted.Err;
  EXPECT_FALSE(Has(counted.Out, "Отдел Бюджет"));
  EXPECT_TRUE(Has(counted.Out, ">в целия клон: 6<"));
}

// The Cyrillic file names also check that a path outside ASCII reaches the child process and the
// disk unchanged.
TEST_F(AdminChart, PdfAndPngFilesHoldTheChart) {
  const std::string pdf = files_.File("схема.pdf"), png = files_.File("схема.png");
  ASSERT_EQ(Chart({pdf}).ExitCode, 0);
  ASSERT_EQ(Chart({"--users", png}).ExitCode, 0);
  // pdftotext finds captions only when the PDF holds them as text rather than as drawn shapes. The
  // final "-" sends the result to standard output.
  const ProcessResult text = testing::RunProcess({"/usr/bin/pdftotext", pdf, "-"});
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  // "R&D <Анализи>" holds characters that are special in markup. They must come out as written,
  // not as entities and not swallowed as a tag.
  for (const char* line : {"Организация", "Иван Петров", "Стар отдел", "R&D <Анализи>"})
    EXPECT_TRUE(Has(text.Out, line)) << line << "\n" << text.Out;
  const std::string bytes = ReadRegularFile(png, 1 << 26);
  // The signature takes bytes 0 to 7, and the width and height are read from bytes 16 to 23. This
  // has to be an ASSERT, because a shorter file would make the reads below run past the end.
  ASSERT_GT(bytes.size(), 24u);
  ASSERT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // PNG stores its sizes with the highest byte first: 00 00 02 58 gives 2 * 256 + 88 = 600. The
  // casts matter where char is signed, as a byte of 0x80 or more would otherwise turn negative and
  // spoil the sum.
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  // Eleven boxes on four ranks: wider than high, and more than one box wide.
  EXPECT_GT(be32(16), 400u);
  EXPECT_GT(be32(20), 150u);
  EXPECT_GT(be32(16), be32(20));
}

// One command line that must fail: the arguments after the database, the exit status, and a piece
// of the message expected on standard error.
struct Refusal {
  std::vector<std::string> Args;
  int Status;
  std::string Says;
};

TEST_F(AdminChart, RefusesWhatItCannotDraw) {
  // The first case is well formed but names a branch the tree lacks, which is status 1. The other
  // three are wrong as command lines, which is status 2.
  const std::vector<Refusal> cases = {
      {{"--branch", "Няма такъв", "-"}, 1, "няма възел"},
      {{"chart.jpeg"}, 2, ".svg, .pdf или .png"},
      {{"--depth", "-1", "-"}, 2, "--depth"},
      {{}, 2, "FILE"},
  };
  for (const Refusal& c : cases) {
    const ProcessResult r = Chart(c.Args);
    EXPECT_EQ(r.ExitCode, c.Status) << c.Says << ": " << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Says)) << r.Err;
    // Standard output may be a pipe waiting for an SVG, so a refusal must put nothing there.
    EXPECT_TRUE(r.Out.empty()) << r.Out;
  }
}

// The fault it guards against: a file the chart cannot be written to must
// fail, not report the boxes as done.
TEST_F(AdminChart, AFolderThatDoesNotExistFails) {
  const ProcessResult r = Chart({files_.File("няма/схема.svg")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_FALSE(Has(r.Err, "Кутии"));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller still gets whatever text was printed.
std::string PdfText(const std::string& pdf) {
  const ProcessResult r = testing::RunProcess({"/usr/bin/pdftotext", "-layout", pdf, "-"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return r.Out;
}

// The lines of text, without their indentation, that are not empty.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a line feed ends at the end of the text; at then passes text.size() and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // pdftotext ends a page with a form feed, which would otherwise stick to the first line of the
    // next page. For a blank line the search gives npos and erase empties it, so the form feed
    // after the last page leaves no line and lines.back() is the footer.
    line.erase(0, line.find_first_not_of(" \f"));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Matches the start of a line, not the whole of it, and gives the first match. lines.size() means
// not found, which the tests use both to demand a line and to demand its absence.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& start) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return i;
  return lines.size();
}

TEST_F(AdminChart, TheStaffListPdfListsTheUsersInOrder) {
  const std::string pdf = files_.File("служители.pdf");
  const ProcessResult r = RunAdmin({"staff-list", "--database", fresh_.PathName(), pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<std::string> lines = Lines(PdfText(pdf));
  const std::vector<std::string> order = {"Списък на служителите",
                                          "Организация",
                                          "Дирекция Финанси",
                                          "Иван Петров — шеф",
                                          "Анна Иванова",
                                          "Отдел Бюджет",
                                          "Борис Колев",
                                          "R&D <Анализи>",
                                          "Група Прогнози",
                                          "Вера Димова",
                                          "Комисия по качеството (виртуална група)",
                                          "Георги Стоев",
                                          "Стар отдел (неактивен)",
                                          "Димитър Старев (неактивен)"};
  // Each expected line must stand no higher than the one before it, which checks the order of the
  // tree without fixing the lines in between.
  std::size_t previous = 0;
  for (const std::string& line : order) {
    const std::size_t at = IndexOf(lines, line);
    ASSERT_LT(at, lines.size()) << line << " missing from:\n" << ::testing::PrintToString(lines);
    EXPECT_GE(at, previous) << line;
    previous = at;
  }
  // The footer: the database's name, the date and the page.
  const std::string footer = lines.back();
  EXPECT_NE(footer.find(fresh_.PathName()), std::string::npos) << footer;
  EXPECT_NE(footer.find("Страница 1 от 1"), std::string::npos) << footer;
  // Two digits each for day and month and a year from 2000 to 2099: 05.03.2031 matches, 5.3.2031
  // does not.
  EXPECT_TRUE(std::regex_search(footer, std::regex("\\b\\d\\d\\.\\d\\d\\.20\\d\\d\\b"))) << footer;
}

// The footer's database path once came out of pdftotext as "ligﬁ": the
// font's ligatures joined "fi", "ff" and "ffl" in the path.
TEST_F(AdminChart, TheFooterGivesADatabasePathLetterForLetter) {
  const std::string database = files_.File("office-fi-ffl.fdb");
  std::filesystem::copy_file(fresh_.PathName(), database);
  const std::string pdf = files_.File("list.pdf");
  const ProcessResult r = RunAdmin({"staff-list", "--database", database, pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string footer = Lines(PdfText(pdf)).back();
  EXPECT_NE(footer.find(database), std::string::npos) << footer;
}

TEST_F(AdminChart, AStaffListOfManyUsersNumbersEveryPage) {
  OnDb([](Database& db) {
    std::string key = "####(&";  // after the department's own two children
    for (int i = 0; i < 150; ++i) {
      // The key advances before its first use, so the first new user follows the existing second
      // child instead of sharing its key.
      key = NextKey(key);
      // Counting from 1000 keeps the numbers at four digits, up to 1149. With shorter numbers
      // "Служител 1" would also be the start of "Служител 10", and IndexOf could find the wrong
      // line.
      const std::string name = "Служител " + std::to_string(1000 + i);
      testing::InsertUser(db, {100 + i, Utf8ToWin1251(name), 3});
      testing::InsertIgroupRow(db, {100 + i, key, 100 + i, 0, "R", Utf8ToWin1251(name), 3});
    }
  });
  const std::string pdf = files_.File("many.pdf");
  const ProcessResult r =
      RunAdmin({"staff-list", "--database", fresh_.PathName(), "--branch", "Отдел Бюджет", pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string text = PdfText(pdf);
  const std::vector<std::string> lines = Lines(text);
  // The list starts at the branch, so the root's caption must be absent.
  EXPECT_EQ(IndexOf(lines, "Организация"), lines.size());
  EXPECT_NE(text.find("Страница 1 от 3"), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("Страница 3 от 3"), std::string::npos);
  EXPECT_LT(IndexOf(lines, "Служител 1000"), IndexOf(lines, "Служител 1149"));
}

TEST_F(AdminChart, AStaffListRefusesAnotherFormatAndAFolderThatDoesNotExist) {
  const ProcessResult svg = RunAdmin({"staff-list", "--database", fresh_.PathName(), "x.svg"});
  EXPECT_EQ(svg.ExitCode, 2);
  EXPECT_NE(svg.Err.find(".pdf"), std::string::npos) << svg.Err;
  const ProcessResult lost =
      RunAdmin({"staff-list", "--database", fresh_.PathName(), files_.File("няма/x.pdf")});
  EXPECT_EQ(lost.ExitCode, 1);
  // The PDF is written by a separate program, and the message has to name it so that an
  // administrator knows which step failed.
  EXPECT_NE(lost.Err.find("orgtree-staff-pdf"), std::string::npos) << lost.Err;
  EXPECT_TRUE(lost.Out.empty()) << lost.Out;
}

TEST_F(AdminChart, TheStaffListsWriterIsFoundWhereAnInstallationKeepsItAndMissedClearly) {
  // bin/orgtree-admin and lib/orgtree/orgtree-staff-pdf, copied as a package
  // installs them; nothing beside orgtree-admin itself.
  namespace fs = std::filesystem;
  const fs::path root = files_.File("usr");
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib/orgtree");
  // The copy is run from this tree, and the search for the writer must start from where the copy
  // lies. The error below is expected to name the folder under this root, not the build folder.
  const std::string admin = (root / "bin/orgtree-admin").string();
  fs::copy_file(testing::kAdminProgram, admin);
  const std::string pdf = files_.File("missing.pdf");
  const ProcessResult missing =
      RunAdmin({"staff-list", "--database", fresh_.PathName(), pdf}, {}, admin);
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Err.find("orgtree-staff-pdf"), std::string::npos) << missing.Err;
  EXPECT_NE(missing.Err.find((root / "lib/orgtree").string()), std::string::npos) << missing.Err;
  EXPECT_FALSE(fs::exists(pdf));

  // The same command is repeated with the writer now in place, so its presence is the one
  // difference between failure and success.
  fs::copy_file(ORGTREE_BINARY_DIR "/bin/orgtree-staff-pdf",
                root / "lib/orgtree/orgtree-staff-pdf");
  const ProcessResult found =
      RunAdmin({"staff-list", "--database", fresh_.PathName(), pdf}, {}, admin);
  ASSERT_EQ(found.ExitCode, 0) << found.Err;
  EXPECT_NE(PdfText(pdf).find("Борис Колев"), std::string::npos);
}

}  // namespace
}  // namespace orgtree
