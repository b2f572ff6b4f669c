// The readers of staff lists: text and CSV through libcsv, .xls through
// FreeXL, .xlsx and .ods unpacked by orcus and parsed by expat, on files
// LibreOffice made (tests/data/import/README says how).
#include "readers/import_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "readers/cell_text.h"
#include "readers/number_format.h"
#include "readers/ole_guard.h"
#include "readers/reader_process.h"
#include "readers/sheet_readers.h"
#include "readers/text_encoding.h"
#include "readers/text_lines.h"
#include "readers/text_reader.h"
#include "readers/xls_results.h"
#include "readers/zip_guard.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

std::string Fixture(const std::string& name) {
  return std::string(ORGTREE_SOURCE_DIR) + "/tests/data/import/" + name;
}

using Fields = std::vector<std::string>;

// ---- the displayed text of a cell ------------------------------------------

TEST(CellTextTest, NumbersShowAsTheSheetShowsThem) {
  struct Case {
    double value;
    const char* shown;
  };
  // The first guards against "%g", which turns a phone number into 8.88123e+08.
  const Case cases[] = {{888123456, "888123456"},
                        {123456789012, "123456789012"},
                        {-42, "-42"},
                        {-0.0, "0"},
                        {1e20, "100000000000000000000"},
                        {1e21, "1e+21"},
                        {3.25, "3.25"},
                        {0.1, "0.1"},
                        {1.0 / 3, "0.3333333333333333"},
                        {1e-7, "1e-07"}};
  for (const Case& c : cases) {
    const std::string shown = NumberText(c.value);
    EXPECT_EQ(shown, c.shown) << c.value;
    EXPECT_EQ(std::stod(shown), c.value) << "does not read back: " << shown;
  }
}

TEST(CellTextTest, DatesFromSerialDayNumbers) {
  const DateCell excel{1899, 12, 30};
  struct Case {
    double serial;
    std::optional<DateCell> day;
  };
  const Case cases[] = {{45356, DateCell{2024, 3, 5}},
                        {45356.99, DateCell{2024, 3, 5}},
                        {1, DateCell{1899, 12, 31}},
                        {-1, DateCell{1899, 12, 29}},
                        {2958465, DateCell{9999, 12, 31}},
                        {2958466, std::nullopt},
                        {NAN, std::nullopt},
                        {1e300, std::nullopt}};
  for (const Case& c : cases) {
    const auto day = DateFromSerial(c.serial, excel);
    ASSERT_EQ(day.has_value(), c.day.has_value()) << c.serial;
    if (day) {
      EXPECT_EQ(CellText(*day), CellText(*c.day)) << c.serial;
    }
  }
  EXPECT_EQ(CellText(DateCell{2024, 3, 5}), "05.03.2024");
  EXPECT_EQ(CellText(DateCell{812, 1, 9}), "09.01.0812");
}

TEST(CellTextTest, DateFormatCodes) {
  struct Case {
    const char* code;
    bool date;
  };
  const Case cases[] = {{"dd\\.mm\\.yyyy", true}, {"[$-402]DD.MM.YYYY", true},
                        {"yyyy-mm-dd;@", true},   {"General", false},
                        {"0.00", false},          {"\"TRUE\";\"TRUE\";\"FALSE\"", false},
                        {"hh:mm", false},         {"\"day \"0", false},
                        {"0\\d", false},          {"0;[Red]-0;\"d\"yy", false},
                        {"[Red]0", false},        {"\"unterminated d", false}};
  for (const Case& c : cases) EXPECT_EQ(IsDateFormat(c.code), c.date) << c.code;
}

TEST(CellTextTest, TextIsTrimmedAndInWindows1251) {
  EXPECT_EQ(CellText(TextCell{"\t  Иван Петров \r\n\x01"}), W("Иван Петров"));
  EXPECT_EQ(CellText(TextCell{"Отдел\t\"Продажби\""}), W("Отдел\t\"Продажби\""));
  EXPECT_EQ(CellText(TextCell{" \x7F "}), "");
  EXPECT_EQ(CellText(std::monostate{}), "");
  EXPECT_EQ(CellText(BoolCell{true}), "TRUE");
  EXPECT_EQ(CellText(BoolCell{false}), "FALSE");
  EXPECT_THROW(CellText(TextCell{"Łukasz"}), EncodingError);
}

// Guards against a sheet cell that Windows-1251 cannot hold being dropped or
// replaced silently: the error must say where it is.
TEST(CellTextTest, SheetRowNamesTheCellThatCannotBeHeld) {
  EXPECT_EQ(SheetLine(3, {TextCell{"a"}}).Fields,
            Fields({"a", "", "", "", "", "", "", "", "", "", "", ""}));
  try {
    SheetLine(5, {TextCell{"lukasz"}, TextCell{"Łukasz Nowak"}});
    FAIL() << "no error";
  } catch (const EncodingError& e) {
    EXPECT_NE(std::string(e.what()).find(W("Ред 5, колона B")), std::string::npos) << e.what();
  }
}

// Each code as LibreOffice and Excel show the number, in the code's own
// notation; the first case guards against a phone stored as 888123456.
TEST(NumberFormatTest, NumbersAsTheirFormatShowsThem) {
  struct Case {
    double value;
    const char* code;
    const char* shown;
  };
  const Case cases[] = {
      {888123456, "0000000000", "0888123456"},
      {888123456, "0000\\ 000\\ 000", "0888 123 456"},
      {888123456, "(###) ###-####", "(88) 812-3456"},
      {1.5, "0.00", "1.50"},
      {2.675, "0.00", "2.68"},  // rounded as the sheet rounds, not the double
      {-1.005, "0.00", "-1.01"},
      {1.5, "0.0#", "1.5"},
      {1.25, "0.0#", "1.25"},
      {0.5, "#.##", ".5"},
      {0, "#", ""},
      {3.1, "?.??", "3.1 "},
      {0.25, "0%", "25%"},
      {0.25, "0\\ %", "25 %"},
      {0.125, "0.0%", "12.5%"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {999.5, "#,##0", "1,000"},
      {12, "#,##0", "12"},
      {1234567, "#,##0,", "1,235"},
      {1234567, "0.0,,\"M\"", "1.2M"},
      {-1234, "#,##0;\\(#,##0\\)", "(1,234)"},
      {1234, "#,##0;\\(#,##0\\)", "1,234"},
      {0, "0;-0;\"нула\"", "нула"},
      {-5, "0;-0;\"нула\"", "-5"},
      {-5, "[Red]0", "-5"},
      {5, "[$€-407]0.00", "€5.00"},
      {5, "[$-402]0", "5"},
      {12345, "0.00E+00", "1.23E+04"},
      {0.00012, "0.0E+0", "1.2E-4"},
      {12, "\"стая \"0", "стая 12"},
      {7, "0_);(0)", "7 "},
      {42, "General", "42"},
      {-42, "General", "-42"},
      {42, "@", "42"},
      {42, "0 \"бр.\"", "42 бр."},
      // dates and times (days counted from 1899-12-30)
      {45356, "yyyy\\-mm\\-dd", "2024-03-05"},
      {45356, "dd\\.mm\\.yyyy", "05.03.2024"},
      {45356, "d\\ mmmm\\ yyyy", "5 March 2024"},
      {45356, "d-mmm-yy", "5-Mar-24"},
      {45356, "dddd, d.m.yy", "Tuesday, 5.3.24"},
      {45356, "mmmmm", "M"},
      {45356.6041666667, "dd\\.mm\\.yyyy\\ hh:mm", "05.03.2024 14:30"},
      {0.5208333333, "hh:mm", "12:30"},
      {0.75005787, "hh:mm:ss", "18:00:05"},
      {0.5208333333, "h:mm AM/PM", "12:30 PM"},
      {0.0208333333, "h:mm a/p", "12:30 a"},
      {1.5, "[h]:mm", "36:00"},
      {0.0010416667, "[mm]:ss", "01:30"},
      {0.0000121528, "mm:ss.0", "00:01.1"},
      {0.99999999, "hh:mm", "00:00"},  // rounds up to the next day's midnight
      {45356, "dd.mm.yyyy;@", "05.03.2024"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.code, kExcelOrigin), c.shown) << c.code << " " << c.value;
  EXPECT_EQ(BuiltInFormatCode(14), "dd.mm.yyyy");
  EXPECT_EQ(BuiltInFormatCode(10), "0.00%");
  EXPECT_EQ(BuiltInFormatCode(0), "General");
  EXPECT_EQ(CellText(NumberCell{888123456, "0000000000"}), "0888123456");
}

// The same cells made by LibreOffice in each format (formats.fods, see the
// README): every number shows in column B as its format shows it.
TEST(NumberFormatTest, SheetsFromLibreOfficeShowNumbersAsFormatted) {
  const std::vector<std::string> shown = {
      "0888123456", "1.50",       "25 %",         "12.5%",   "1,234,567.89",    "12:30",
      "2024-03-05", "05.03.2024", "5 March 2024", "(1,234)", "0888 123 456",    "18:00:05",
      "1.23E+04",   "стая 12",    "36:00",        "42",      "05.03.2024 14:30"};
  for (const char* file : {"formats.xlsx", "formats.xls", "formats.ods"}) {
    const ImportSource source = ReadSpreadsheet(Fixture(file));
    ASSERT_EQ(source.Lines.size(), shown.size()) << file;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(source.Lines[i].Fields[1], W(shown[i].c_str()))
          << file << " row " << i + 1 << " (" << source.Lines[i].Fields[0] << ")";
  }
}

// ---- spreadsheets ------------------------------------------------------------

// Every format shows the same row 3 but where a comment says why not.
struct SheetCase {
  const char* file;
  std::size_t rows;  // rows 1 to the last used row
  Fields row3;       // A..L, in UTF-8
};

std::vector<SheetCase> SheetCases() {
  const Fields row3 = {"petrov", "Петър Иванов",         "3.25", "05.03.2024", "TRUE",
                       "FALSE",  "Отдел Продажби",       "-42",  "1776246912", "0.333333333333333",
                       "0.1",    "100000000000000000000"};
  Fields xls = row3;
  // LibreOffice writes no text results of formulas into an .xls (G), and
  // the full double of 1/3 where the other formats keep 15 digits (J).
  xls[6] = "";
  xls[9] = "0.3333333333333333";
  // An .ods keeps what LibreOffice shows in the cell, 1E+20 in its narrow
  // column included; the other formats show General numbers in full.
  Fields ods = row3;
  ods[11] = "1E+020";
  return {{"staff.xls", 7, xls}, {"staff.xlsx", 7, row3}, {"staff.ods", 7, ods}};
}

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.file; }

class SheetReaderTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetReaderTest, GivesTheDisplayedTextsOfTheFirstSheet) {
  const SheetCase& c = GetParam();
  const ImportSource source = ReadSpreadsheet(Fixture(c.file));
  EXPECT_TRUE(source.FromSheet);
  ASSERT_EQ(source.Lines.size(), c.rows);
  for (std::size_t i = 0; i < source.Lines.size(); ++i) {
    EXPECT_EQ(source.Lines[i].LineNumber, static_cast<int>(i) + 1);
    // Column M holds a text that must never be read.
    EXPECT_EQ(source.Lines[i].Fields.size(), 12u) << "row " << i + 1;
  }
  EXPECT_EQ(
      source.Lines[0].Fields,
      Fields({W("Портр. име"), W("Име"), W("Парола"), W("Район"), W("Дирекция"), W("Отдел"),
              W("Пост"), W("Клас"), W("Телефон"), W("ел. Поща"), W("Моб.телефон"), W("Кабинет")}));
  // The name had blanks around it; the phone is a number; room 12 too.
  EXPECT_EQ(source.Lines[1].Fields,
            Fields({"ivanov", W("Иван Петров"), "", W("София"), W("Финанси"), W("Счетоводство"),
                    W("Главен експерт по финансово-счетоводните въпроси и контрола"), "",
                    "888123456", "ivanov@example.bg", "0888 123 456", "12"}));
  for (std::size_t col = 0; col < 12; ++col)
    EXPECT_EQ(source.Lines[2].Fields[col], W(c.row3[col].c_str())) << "column " << col;
  // The .xls holds no result of G's text formula: that cell is marked, not
  // given as an empty text the import would write.
  const bool xls = std::string(c.file).ends_with(".xls");
  EXPECT_EQ(source.Lines[2].Unread, xls ? std::vector<int>{6} : std::vector<int>{});
  for (std::size_t i = 0; i < source.Lines.size(); ++i) {
    if (i != 2) {
      EXPECT_TRUE(source.Lines[i].Unread.empty()) << "row " << i + 1;
    }
  }
  EXPECT_EQ(source.Lines[3].Fields, Fields(12));
  EXPECT_EQ(source.Lines[4].Fields,
            Fields({"", "", W("само C"), "", "", "", "", "", "", "", "", ""}));
  // A cell ending in an empty paragraph (a line end) shows without it; the
  // last row holds blanks only.
  EXPECT_EQ(source.Lines[5].Fields[1], W("Мария Колева"));
  EXPECT_EQ(source.Lines[6].Fields, Fields(12));
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetReaderTest, ::testing::ValuesIn(SheetCases()),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(n.find('.') + 1);
                         });

// The sheet's rows numbered from 1, each the expected fields padded to A..L.
void ExpectSheetRows(const ImportSource& source, const std::vector<Fields>& expected) {
  ASSERT_EQ(source.Lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Fields row = expected[i];
    row.resize(12);
    EXPECT_EQ(source.Lines[i].LineNumber, static_cast<int>(i) + 1);
    EXPECT_EQ(source.Lines[i].Fields, row) << "row " << i + 1;
  }
}

// What an .ods cell holds beyond plain values, as LibreOffice wrote it: a cell
// of two paragraphs, blanks written as text:s, a comment that is not the
// cell's text, a date with a time (shown with it), cells and rows repeated, a merged cell,
// and a million styled empty rows at the end that must not become lines.
TEST(OdsReaderTest, CellsAsLibreOfficeWritesThem) {
  const ImportSource source = ReadSpreadsheet(Fixture("cells.ods"));
  const std::vector<Fields> expected = {
      {W("Първи ред\nвтори ред"), W("аб  в г"), W("горедолу"), W("видим"), "05.03.2024 14:30"},
      {"7", "7", "7", W("Отдел Кадри"), "5", "FALSE"},
      {W("повторен")},
      {W("повторен")},
      {W("слети"), "", W("след")},
      {},
      {},
      {},
      {W("последен")}};
  ExpectSheetRows(source, expected);
}

// A workbook stream of 4096 bytes or more lies in the compound file's big
// sectors (staff.xls's lies in the mini stream): the formula result and the
// boolean of the last row are found there.
TEST(XlsReaderTest, ResultsFromAWorkbookInBigSectors) {
  const ImportSource source = ReadSpreadsheet(Fixture("many.xls"));
  ASSERT_EQ(source.Lines.size(), 121u);
  EXPECT_EQ(source.Lines[119].Fields[1], W("Служител номер 120"));
  EXPECT_EQ(source.Lines[120].Fields[0], "2");
  EXPECT_EQ(source.Lines[120].Fields[1], "TRUE");
  const XlsCellMap cells = XlsResultCells(ReadWholeFile(Fixture("many.xls")));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(CellText(cells.at({120, 0})), "2");
  EXPECT_EQ(CellText(cells.at({120, 1})), "TRUE");
  EXPECT_TRUE(XlsResultCells("not a compound file").empty());
}

// Guards against following a compound file's own numbers blindly: a DIFAT
// count of 4 billion sectors once made the scan run for minutes and take a
// gigabyte. Each damage leaves the scan with nothing rather than a guess.
TEST(XlsReaderTest, DamagedCompoundFileGivesNoResults) {
  const std::string xls = ReadWholeFile(Fixture("staff.xls"));
  ASSERT_FALSE(XlsResultCells(xls).empty());
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
  };
  const Case cases[] = {{"DIFAT sector count", 72, std::string(4, '\xFF')},
                        {"directory sector", 48, std::string("\x00\x10\x00\x00", 4)},
                        {"mini-FAT sector", 60, std::string("\x00\x10\x00\x00", 4)},
                        {"sector size", 30, std::string("\x0A\x00", 2)}};
  for (const Case& c : cases) {
    std::string damaged = xls;
    damaged.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_TRUE(XlsResultCells(damaged).empty()) << c.what;
  }
  EXPECT_TRUE(XlsResultCells(xls.substr(0, xls.size() / 2)).empty());
}

TEST(SpreadsheetFileTest, ExtensionsReadAsSheets) {
  struct Case {
    const char* path;
    bool sheet;
  };
  const Case cases[] = {{"a.xls", true},      {"/x/B.XLSX", true}, {"c.Ods", true},
                        {"d.csv", false},     {"e.txt", false},    {"xls", false},
                        {"f.xls.txt", false}, {"g.fods", false}};
  for (const Case& c : cases) EXPECT_EQ(IsSpreadsheetFile(c.path), c.sheet) << c.path;
}

// A missing file, a text file under a sheet's name and a cut-off sheet are
// all FileErrors, never a crash or an empty list taken as read.
TEST(SpreadsheetFileTest, UnreadableFilesAreFileErrors) {
  testing::TempDir dir;
  const std::string csv = ReadWholeFile(Fixture("text_utf8.csv"));
  const std::string xlsx = ReadWholeFile(Fixture("staff.xlsx"));
  const std::string ods = ReadWholeFile(Fixture("staff.ods"));
  const std::string xls = ReadWholeFile(Fixture("staff.xls"));
  WriteWholeFile(dir.File("text.xls"), csv);
  WriteWholeFile(dir.File("text.xlsx"), csv);
  WriteWholeFile(dir.File("text.ods"), csv);
  WriteWholeFile(dir.File("cut.xlsx"), xlsx.substr(0, xlsx.size() / 2));
  WriteWholeFile(dir.File("cut.ods"), ods.substr(0, ods.size() / 2));
  WriteWholeFile(dir.File("cut.xls"), xls.substr(0, xls.size() / 2));
  for (const char* name : {"missing.xls", "missing.xlsx", "missing.ods", "text.xls", "text.xlsx",
                           "text.ods", "cut.xlsx", "cut.ods", "cut.xls"}) {
    EXPECT_THROW(ReadSpreadsheet(dir.File(name)), FileError) << name;
  }
  EXPECT_THROW(ReadImportTextFile(dir.File("missing.csv"), ";"), FileError);
}

// Guards against orcus allocating whatever size a zip entry declares: a few
// changed bytes of a real .xlsx asked it for 2.6 GB (unpacked size) and for
// 4.3 GB (packed size).
TEST(SpreadsheetFileTest, ZipEntryDeclaringHugeSizeIsRefused) {
  const std::string xlsx = ReadWholeFile(Fixture("staff.xlsx"));
  EXPECT_TRUE(ZipEntriesWithin(xlsx, kMaxZipEntrySize));
  EXPECT_FALSE(ZipEntriesWithin(xlsx, 1000));  // its sheet unpacks to more
  const std::size_t entry = xlsx.find("PK\x01\x02");
  ASSERT_NE(entry, std::string::npos);
  testing::TempDir dir;
  for (std::size_t field : {20, 24}) {  // packed size, unpacked size
    std::string hostile = xlsx;
    hostile.replace(entry + field, 4, std::string("\x3B\x00\x00\xA0", 4));
    EXPECT_FALSE(ZipEntriesWithin(hostile, kMaxZipEntrySize)) << field;
    WriteWholeFile(dir.File("hostile.xlsx"), hostile);
    EXPECT_THROW(ReadSpreadsheet(dir.File("hostile.xlsx")), FileError) << field;
  }
}

// Guards against FreeXL reading past its stack buffer: it converts each
// compound-file directory name with the length the entry declares (here
// 65,280 bytes, as fuzzing found) from a 64-byte field. The reader runs in
// this process, so a sanitizer build sees any over-read.
TEST(SpreadsheetFileTest, XlsDirectoryNameLongerThanItsFieldIsRefused) {
  const std::string xls = ReadWholeFile(Fixture("staff.xls"));
  EXPECT_TRUE(OleDirectoryNamesWithin(xls));
  // The directory's first sector: (header's sector number + 1) * 512.
  const std::size_t directory = (static_cast<unsigned char>(xls[48]) + 1) * 512;
  ASSERT_EQ(xls.substr(directory, 10), std::string("R\0o\0o\0t\0 \0", 10));
  testing::TempDir dir;
  // The root entry, which FreeXL over-reads from, and an entry past the
  // workbook's that it never reaches: no valid file has either.
  for (std::size_t entry : {0, 3}) {
    std::string damaged = xls;
    damaged.replace(directory + entry * 128 + 64, 2, std::string("\x00\xFF", 2));
    EXPECT_FALSE(OleDirectoryNamesWithin(damaged)) << entry;
    WriteWholeFile(dir.File("damaged.xls"), damaged);
    EXPECT_THROW(ReadXlsSheet(dir.File("damaged.xls")), FileError) << entry;
  }
  // A directory sector number of 0xFFFFFFFF makes FreeXL read the header
  // as the directory (its place wraps round in 32 bits); the bytes at 64 are
  // the mini-FAT's sector count there, and over-read just the same.
  std::string wrapped = xls;
  wrapped.replace(48, 4, std::string(4, '\xFF'));
  wrapped.replace(64, 2, std::string("\x00\xFF", 2));
  EXPECT_FALSE(OleDirectoryNamesWithin(wrapped));
  WriteWholeFile(dir.File("wrapped.xls"), wrapped);
  EXPECT_THROW(ReadXlsSheet(dir.File("wrapped.xls")), FileError);
  // Not a compound file, or one cut before its directory: FreeXL refuses it.
  EXPECT_TRUE(OleDirectoryNamesWithin("not a spreadsheet"));
  EXPECT_TRUE(OleDirectoryNamesWithin(xls.substr(0, directory + 100)));
}

// Guards against a damaged file ending the host program: orcus's XML parser
// failed an assertion (and aborted) on this .xlsx, whose sheet is cut inside
// a comment; every sheet read still runs in a child, for FreeXL's sake.
TEST(SpreadsheetFileTest, ReaderThatAbortsLeavesTheCallerStanding) {
  EXPECT_THROW(ReadSpreadsheet(Fixture("damaged_assert.xlsx")), FileError);
  EXPECT_EQ(ReadSpreadsheet(Fixture("staff.xlsx")).Lines.size(), 7u);  // and reads on
}

// The .ods reader runs in this process too (the fuzz target does so): a
// content.xml cut inside a comment (orcus's XML parser aborts on it) and
// one whose DTD defines entities to expand are refused, not read.
TEST(OdsReaderTest, DamagedOrHostileContentIsRefusedInProcess) {
  struct Case {
    const char* file;
    const char* reason;
  };
  for (const Case& c : {Case{"damaged_comment.ods", "(unclosed token)"},
                        Case{"dtd_entities.ods", "(content.xml has a DTD)"}}) {
    try {
      ReadOdsSheet(Fixture(c.file));
      ADD_FAILURE() << c.file << " read";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadOdsSheet(Fixture("cells.ods")).Lines.size(), 9u);
}

// What an .xlsx cell holds beyond plain values, as LibreOffice wrote it: a
// date by its cell format (also a formula's), a boolean, formulas with a
// text and a number result, a shared string of rich-text runs, a phone as a
// number, an error result (empty), an empty row, and values in column M that
// make their rows used but are never read. The second sheet is not read.
TEST(XlsxReaderTest, CellsAsLibreOfficeWritesThem) {
  const ImportSource source = ReadXlsxSheet(Fixture("xlsx_cells.xlsx"));
  const std::vector<Fields> expected = {
      {"05.03.2024", "TRUE", W("Отдел Кадри"), "5", W("Главен експерт по кадрите"), "888123456", "",
       "31.12.1999"},
      {},
      {W("с празни")},
      {}};
  ExpectSheetRows(source, expected);
}

// A workbook counting days from 1904 (LibreOffice's null date 1904-01-01)
// stores 5 March 2024 as 43894; a plain number stays a number.
TEST(XlsxReaderTest, DatesOfA1904Workbook) {
  const ImportSource source = ReadXlsxSheet(Fixture("xlsx_1904.xlsx"));
  ASSERT_EQ(source.Lines.size(), 1u);
  EXPECT_EQ(source.Lines[0].Fields[0], "05.03.2024");
  EXPECT_EQ(source.Lines[0].Fields[1], "45356");
}

// What other writers put in a workbook (the file is xlsx_cells.xlsx with
// parts rewritten): the first sheet in workbook order is sheet2.xml; cells
// and a row without references, inline strings of runs, a shared string
// with a phonetic run, an ISO date, an error and prefixed element names.
TEST(XlsxReaderTest, FirstSheetInWorkbookOrderAndCellsByPosition) {
  const ImportSource source = ReadXlsxSheet(Fixture("xlsx_parts.xlsx"));
  const std::vector<Fields> expected = {
      {W("вътрешен"), W("фонетика"), "05.03.2024", "FALSE", "", "0.1"},
      {},
      {"", "", W("трети"), "7"}};
  ASSERT_EQ(source.Lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Fields row = expected[i];
    row.resize(12);
    EXPECT_EQ(source.Lines[i].Fields, row) << "row " << i + 1;
  }
}

// Damaged or hostile workbooks are refused in this process (the fuzz target
// reads so), each with the reason: orcus's XML parser aborted on the
// comment, a DTD could expand entities, a cut part and a part the workbook
// names but the archive lacks.
TEST(XlsxReaderTest, DamagedOrHostileWorkbookIsRefusedInProcess) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {{"damaged_assert.xlsx", "(unclosed token)"},
                        {"xlsx_doctype.xlsx", "(xl/worksheets/sheet1.xml has a DTD)"},
                        {"xlsx_cut.xlsx", "(unclosed token)"},
                        {"xlsx_missing_sheet.xlsx", "(no xl/worksheets/sheet9.xml)"}};
  for (const Case& c : cases) {
    try {
      ReadXlsxSheet(Fixture(c.file));
      ADD_FAILURE() << c.file << " read";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// Guards against a 12 KB .ods that repeats one row 2,000,000,000 times
// (once 1,048,576 rows imported in 219 s) and a row far down an .xlsx: the
// repeats and the empty rows before a used one count, and past the limit
// the file is refused, in Bulgarian, before any row is used.
TEST(SpreadsheetFileTest, RowsPastTheLimitAreRefused) {
  for (const char* file : {"repeated_rows.ods", "far_row.xlsx"}) {
    try {
      ReadSpreadsheet(Fixture(file));
      ADD_FAILURE() << file << " read";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), Fixture(file) + W(": повече от 200000 реда")) << file;
    }
  }
}

// The reader's own errors cross from the child as they were raised.
TEST(SpreadsheetFileTest, CellOutsideWindows1251NamesItsRowAndColumn) {
  try {
    ReadSpreadsheet(Fixture("outside.xlsx"));
    FAIL() << "no error";
  } catch (const EncodingError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(W("Ред 2, колона B: "), 0), 0u) << e.what();
  }
}

TEST(SpreadsheetFileTest, LinesCrossTheProcessBoundaryUnchanged) {
  ImportLine unread{1, {"a", "", std::string("\0\xFF", 2)}};
  unread.Unread = {1};
  const ImportSource source{true, {unread, {7, {}}}};
  ImportSource back;
  const std::string bytes = EncodeImportSource(source);
  ASSERT_TRUE(DecodeImportSource(bytes, back));
  EXPECT_TRUE(back.FromSheet);
  ASSERT_EQ(back.Lines.size(), 2u);
  EXPECT_EQ(back.Lines[0].Fields, source.Lines[0].Fields);
  EXPECT_EQ(back.Lines[0].Unread, std::vector<int>{1});
  EXPECT_EQ(back.Lines[1].LineNumber, 7);
  // A message cut short (a child that died while writing) is never taken as read.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(DecodeImportSource(bytes.substr(0, cut), back)) << cut;
}

// ---- text and CSV files ------------------------------------------------------

// The file's lines as TextLinesOf gives them, or the error's text.
std::string WhatOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const Error& e) {
    return e.what();
  }
  return "(read)";
}

TEST(TextFileTest, CsvFromLibreOfficeInEitherEncoding) {
  const std::vector<Fields> expected = {
      {"ivanov", W("Иван Петров"), "", W("София; център"), W("Финанси"), W("Отдел \"Продажби\""),
       W("Експерт")},
      {"petrov", W("Петър Иванов"), "", "", "", W("Счетоводство"), ""}};
  struct Case {
    const char* file;
    TextEncoding encoding;
    bool crlf;
  };
  const Case cases[] = {{"text_utf8.csv", TextEncoding::Utf8, false},
                        {"text_utf8_bom.csv", TextEncoding::Utf8WithMark, false},
                        {"text_1251_crlf.csv", TextEncoding::Windows1251, true}};
  for (const Case& c : cases) {
    const ImportSource source = ReadImportTextFile(Fixture(c.file), ";");
    EXPECT_FALSE(source.FromSheet);
    EXPECT_EQ(source.Format.Encoding, c.encoding) << c.file;
    EXPECT_EQ(source.Format.CrLf, c.crlf) << c.file;
    EXPECT_EQ(source.Format.Separator, ';') << c.file;
    ASSERT_EQ(source.Lines.size(), expected.size()) << c.file;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(source.Lines[i].LineNumber, static_cast<int>(i) + 1) << c.file;
      EXPECT_EQ(source.Lines[i].Fields, expected[i]) << c.file << " line " << i + 1;
    }
  }
}

// Excel's "Unicode text" (UTF-16 little-endian with a byte-order mark,
// tab-separated, CR LF) and the big-endian form, from LibreOffice's UTF-16
// export (tests/data/import/README).
TEST(TextFileTest, Utf16TextFromLibreOffice) {
  for (const char* file : {"text_utf16le.txt", "text_utf16be.txt"}) {
    const bool little = std::string(file).find("le") != std::string::npos;
    const ImportSource source = ReadImportTextFile(Fixture(file), "\t");
    EXPECT_EQ(source.Format.Encoding, little ? TextEncoding::Utf16Le : TextEncoding::Utf16Be)
        << file;
    EXPECT_EQ(source.Format.CrLf, little) << file;
    ASSERT_EQ(source.Lines.size(), 2u) << file;
    EXPECT_EQ(source.Lines[0].Fields, Fields({"ivanov", W("Иван Петров"), "", W("София; център"),
                                              W("Финанси"), W("Отдел \"Продажби\""), W("Експерт")}))
        << file;
    EXPECT_EQ(source.Lines[1].Fields[1], W("Петър Иванов")) << file;
  }
}

// Guards against a silent substitution ('?') of a character Windows-1251
// cannot hold; the message must name the line, in Bulgarian.
TEST(TextFileTest, CharacterOutsideWindows1251NamesItsLine) {
  try {
    ReadImportTextFile(Fixture("outside_utf8.csv"), ";");
    FAIL() << "no error";
  } catch (const EncodingError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what, W("Ред 2: знак извън Windows-1251: U+0141")) << what;
  }
}

std::string Joined(const TextLines& text) {
  std::string out;
  for (const std::string& line : text.Lines) out += line + "|";
  return out;
}

TEST(TextFileTest, EncodingDecidedByTheContent) {
  struct Case {
    std::string bytes;
    std::string lines;  // Windows-1251, each followed by |
    TextEncoding encoding;
  };
  using E = TextEncoding;
  const Case cases[] = {
      {"plain;ascii\r\n", "plain;ascii|", E::Windows1251},
      {"\xEF\xBB\xBFplain", "plain|", E::Utf8WithMark},       // a mark alone says UTF-8
      {"Иван;Петров", W("Иван;Петров|"), E::Utf8},            // valid UTF-8
      {W("Иван;Петров"), W("Иван;Петров|"), E::Windows1251},  // not UTF-8: Windows-1251
      {W("РЎ"), W("С|"), E::Utf8},  // Windows-1251 that is also valid UTF-8 reads as UTF-8
      {"\xC3\xA9t\xE9", "\xC3\xA9t\xE9|", E::Windows1251},  // invalid UTF-8 after a valid pair
      {"\xED\xA0\x80", "\xED\xA0\x80|", E::Windows1251},    // a surrogate is not UTF-8
      {"\xC0\xAF", "\xC0\xAF|", E::Windows1251},            // an overlong form is not UTF-8
      {"a\n\nb\n", "a||b|", E::Windows1251},                // empty lines stay, the last end not
      {"a\r\nb\x1A", "a|b|", E::Windows1251},               // a DOS end-of-file mark ends it
      {std::string("\xFF\xFE"
                   "a\0;\0\x18\x04\n\0",
                   10),
       W("a;И|"), E::Utf16Le},
      {std::string("\xFE\xFF\0a\0;\x04\x18", 8), W("a;И|"), E::Utf16Be},
      {"", "", E::Windows1251},
  };
  for (const Case& c : cases) {
    const TextLines text = TextLinesOf(c.bytes, "");
    EXPECT_EQ(Joined(text), c.lines) << c.bytes;
    EXPECT_EQ(text.Format.Encoding, c.encoding) << c.bytes;
  }
}

// What decodes as no encoding, or has no Windows-1251 form, is refused
// naming its line.
TEST(TextFileTest, TextThatDoesNotDecodeIsRefusedNamingItsLine) {
  struct Case {
    std::string bytes;
    std::string what;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFok\n\xFF", W("Ред 2: текстът не е в UTF-8")},  // broken after a mark
      {std::string("\xFF\xFE"
                   "a\0\n\0\x00\xD8x\0",
                   10),
       W("Ред 2: текстът не е в UTF-16")},
      {std::string("\xFF\xFE"
                   "a\0\n\0\x00\xDC",
                   8),
       W("Ред 2: текстът не е в UTF-16")},
      {std::string("\xFF\xFE"
                   "a\0b",
                   5),
       W("Ред 1: текстът не е в UTF-16")},  // half a unit
      {"ok\n\xE4\xB8\xAD", W("Ред 2: знак извън Windows-1251: U+4E2D")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WhatOf([&] { TextLinesOf(c.bytes, ""); }), c.what) << c.bytes;
}

// Guards against reading a file that is not a staff list as one: a random
// 100 KB file once created 16 departments, and a UTF-8 file with one line in
// Windows-1251 was read whole as Windows-1251, into mojibake names.
TEST(TextFileTest, BinaryAndMixedFilesAreRefused) {
  std::string random(100 * 1024, '\0');
  std::uint32_t x = 12345;
  for (char& c : random) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  std::string mixed = "a;Иван Петров\n" + W("b;Мария Иванова") + "\nc;Петър\n" + W("d;Георги") +
                      "\r\n" + "e;Стоян\n";
  struct Case {
    std::string bytes;
    std::string what;
  };
  const Case cases[] = {
      {std::string("a;b\nc;\0d\n", 9), W("f: не е текстов файл: ред 2 съдържа байт 0x00")},
      {"a;b\x01\n", W("f: не е текстов файл: ред 1 съдържа байт 0x01")},
      {"a\x1A;b\n", W("f: не е текстов файл: ред 1 съдържа байт 0x1A")},
      {"a\n\x1A\n", W("f: не е текстов файл: ред 2 съдържа байт 0x1A")},
      {mixed, W("f: файлът е в UTF-8 освен редове 2, 4")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WhatOf([&] { TextLinesOf(c.bytes, "f"); }), c.what) << c.bytes;
  EXPECT_NE(WhatOf([&] { TextLinesOf(random, "f"); }).find(W("f: не е текстов файл: ред ")),
            std::string::npos);
}

// A file is read as a stream and refused at the first line past the limit,
// naming it, as is a file of more lines than an import takes.
TEST(TextFileTest, LongLinesAndTooManyLinesAreRefused) {
  testing::TempDir dir;
  const std::string longest(kMaxLineBytes, 'x');
  WriteWholeFile(dir.File("longest.csv"), "a;b\r\n" + longest + "\r\n");
  EXPECT_EQ(ReadTextLines(dir.File("longest.csv")).Lines.at(1), longest);
  WriteWholeFile(dir.File("long.csv"), "a;b\n" + longest + "x\n");
  EXPECT_EQ(WhatOf([&] { ReadTextLines(dir.File("long.csv")); }),
            dir.File("long.csv") + W(": ред 2 е по-дълъг от 65536 байта"));
  std::string lines;
  for (int i = 0; i < kMaxImportRows; ++i) lines += "a;b\n";
  WriteWholeFile(dir.File("most.csv"), lines);
  EXPECT_EQ(ReadTextLines(dir.File("most.csv")).Lines.size(),
            static_cast<std::size_t>(kMaxImportRows));
  WriteWholeFile(dir.File("more.csv"), lines + "c;d\n");
  EXPECT_EQ(WhatOf([&] { ReadTextLines(dir.File("more.csv")); }),
            dir.File("more.csv") + W(": повече от 200000 реда"));
  // The memo's text is cut with the same limit.
  EXPECT_EQ(WhatOf([&] { ParseImportText("a\n" + longest + "y", ";"); }),
            W("ред 2 е по-дълъг от 65536 байта"));
}

// Every line without quotes must split exactly as SplitFirst splits it, the
// way the system has always read its files: same fields, in order, with the
// empty ones and a field missing at the end read as empty.
TEST(TextParseTest, LinesWithoutQuotesSplitAsSplitFirst) {
  const std::vector<std::string> lines = {
      "",
      "ivanov",
      "ivanov;" + W("Иван Петров"),
      "ivanov;" + W("Иван Петров") + ";;;;;",
      ";;;",
      ";a",
      "a;b;",
      "a;b;c;d;e;f;g;h;i;j",
      " a ; b ;  ",
      "tab\tin;field",
      "lone\rcr;x",
      "it's;o'clock",
      "a,b;c,d",
      "a::b:::c::",
      "x  y  z",
  };
  for (const std::string separator : {";", ",", "\t", " ", ":", "::", "\""}) {
    for (const std::string& line : lines) {
      const ImportSource source = ParseImportText(line + "\r\n", separator);
      ASSERT_EQ(source.Lines.size(), 1u) << line;
      const Fields& got = source.Lines[0].Fields;
      std::string rest = line, head;
      for (std::size_t i = 0; i < 12; ++i) {
        SplitFirst(separator, rest, head);
        EXPECT_EQ(i < got.size() ? got[i] : std::string(), head)
            << "separator '" << separator << "' line '" << line << "' field " << i;
      }
      EXPECT_EQ(got, SplitAll(separator, line)) << line;
    }
  }
}

// Quotes read strictly: a field is quoted only when its closing quote comes
// right before the separator or the line end; any other field is what
// SplitFirst cuts. The first case guards against the fault this rule
// mends: one quote in a department's name made the rest of the file one
// field, and every later row was lost without a word.
TEST(TextParseTest, QuotesAtStartMiddleEndDoubledUnclosedAndOverLines) {
  struct Line {
    int number;
    Fields fields;
    bool refused = false;
  };
  struct Case {
    std::string text;  // UTF-8
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"a;Иван Петров;;;;\"Кадри\" и ТРЗ;Експерт\nb;Мария;;;;Склад;\n",
       {{1, {"a", "Иван Петров", "", "", "", "\"Кадри\" и ТРЗ", "Експерт"}},
        {2, {"b", "Мария", "", "", "", "Склад", ""}}}},
      // at the start
      {"\"a\";b", {{1, {"a", "b"}}}},
      {"\"a;b\";c", {{1, {"a;b", "c"}}}},
      {"\"a\"b;c", {{1, {"\"a\"b", "c"}}}},
      {"\"a;b\" c;d", {{1, {"\"a", "b\" c", "d"}}}},
      {" \"a\";b", {{1, {" \"a\"", "b"}}}},  // after a blank the quote is a character
      // in the middle and at the end
      {"a\"b;c", {{1, {"a\"b", "c"}}}},
      {"ab\";c\"", {{1, {"ab\"", "c\""}}}},
      // doubled
      {"\"say \"\"hi\"\"\";x", {{1, {"say \"hi\"", "x"}}}},
      {"\"\";\"\"", {{1, {"", ""}}}},
      {"a\"\"b;\"\"c\"", {{1, {"a\"\"b", "\"\"c\""}}}},
      {"\"\"\"\";x", {{1, {"\"", "x"}}}},
      // never closed: the line is refused with its fields as split, the
      // next line is read on its own
      {"a;\"open", {{1, {"a", "\"open"}, true}}},
      {"a;\"open\nb;c\n", {{1, {"a", "\"open"}, true}, {2, {"b", "c"}}}},
      {"a;\"open\"\"\nb;c", {{1, {"a", "\"open\"\""}, true}, {2, {"b", "c"}}}},
      {"a;\"", {{1, {"a", "\""}, true}}},
      // a lone quote on a later line that ends no field: the first line is
      // literal after all
      {"x;\"Иван;y\nb;\"Петър\";z", {{1, {"x", "\"Иван", "y"}}, {2, {"b", "Петър", "z"}}}},
      // over line ends: the record keeps its first line's number
      {"a;\"two\r\nlines\";b\nc;d", {{1, {"a", "two\nlines", "b"}}, {3, {"c", "d"}}}},
      {"\"x\n\ny\"\nz", {{1, {"x\n\ny"}}, {4, {"z"}}}},
      {"a;b\r\nc;d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"a;b\n\n\nc\n", {{1, {"a", "b"}}, {2, {""}}, {3, {""}}, {4, {"c"}}}},
  };
  for (const Case& c : cases) {
    const ImportSource source = ParseImportText(W(c.text.c_str()), ";");
    ASSERT_EQ(source.Lines.size(), c.lines.size()) << c.text;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const ImportLine& got = source.Lines[i];
      Fields expected;
      for (const std::string& f : c.lines[i].fields) expected.push_back(W(f.c_str()));
      EXPECT_EQ(got.LineNumber, c.lines[i].number) << c.text;
      EXPECT_EQ(got.Fields, expected) << c.text;
      EXPECT_EQ(got.Refused.empty(), !c.lines[i].refused) << c.text;
      if (c.lines[i].refused) {
        EXPECT_EQ(got.Refused, W("кавички, които не са затворени"));
      }
    }
  }
  // A tab separates as any other byte, quotes included.
  EXPECT_EQ(ParseImportText("a\t\"b\tc\"\td", "\t").Lines.at(0).Fields, Fields({"a", "b\tc", "d"}));
}

// A quote never closed spans at most kMaxLineBytes of the lines after it.
TEST(TextParseTest, UnclosedQuoteStopsAtTheLineLimit) {
  std::string text = "a;\"open\n";
  const std::string line(1000, 'x');
  for (int i = 0; i < 100; ++i) text += line + "\n";
  text += "z\";y\n";
  const ImportSource source = ParseImportText(text, ";");
  ASSERT_EQ(source.Lines.size(), 102u);
  EXPECT_FALSE(source.Lines[0].Refused.empty());
  EXPECT_EQ(source.Lines[1].Fields, Fields({line}));
  EXPECT_EQ(source.Lines[101].Fields, Fields({"z\"", "y"}));
}

TEST(TextParseTest, SeparatorFieldTakesATab) {
  struct Case {
    const char* field;  // UTF-8
    const char* separator;
  };
  const Case cases[] = {{";", ";"},    {",", ","},    {"\t", "\t"},        {"\\t", "\t"},
                        {"tab", "\t"}, {"TAB", "\t"}, {"табулация", "\t"}, {"", ""},
                        {";,", ";"},   {"\\", "\\"}};
  for (const Case& c : cases) EXPECT_EQ(SeparatorFromField(W(c.field)), c.separator) << c.field;
}

}  // namespace
}  // namespace orgtree
