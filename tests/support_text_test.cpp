/*
 * Tests the text helpers, which work on Windows-1251 bytes: quote doubling, the cleaned form in
 * which names are compared, pieces of SQL, field splitting and the conversion to and from UTF-8.
 * Readable examples are written in UTF-8 and pass through W, so many of these tests lean on the
 * converter too. Rules that hold for single bytes are also run over all 256 values, and the
 * converter is compared with iconv.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "support/text.h"

namespace orgtree {
namespace {

// Example texts are written in UTF-8 and handed to the helpers in Windows-1251.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// The byte at index b is b itself, NUL included, so a helper that stopped at a NUL would be
// noticed. The counter is an int because a char could not reach 256.
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

struct TextCase {
  const char* input;  // UTF-8
  const char* expected;
};

TEST(EscapeQuotes, DoublesEveryDoubleQuoteOnly) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"Отдел Бюджет", "Отдел Бюджет"},
      {"\"", "\"\""},
      {"a\"\"b", "a\"\"\"\"b"},
      {"\"x\"", "\"\"x\"\""},
      {"it's \\n", "it's \\n"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(EscapeQuotes(W(c.input)), W(c.expected)) << c.input;
  }
}

TEST(EscapeQuotes, CopiesEveryOtherByte) {
  std::string withoutQuote = AllBytes();
  // 0x22 is the double quote, and its index equals its value.
  withoutQuote.erase(0x22, 1);
  EXPECT_EQ(EscapeQuotes(withoutQuote), withoutQuote);
  // 256 bytes and one more for the single quote that is doubled.
  EXPECT_EQ(EscapeQuotes(AllBytes()).size(), 257u);
}

TEST(ClearStr, Examples) {
  // The form is not a plain upper case: ё stays small, as do ѓ, ќ and the other letters outside
  // 0xE0..0xFF, so "Ёлка ёж" gives "ЁЛКАёЖ". Tabs, line breaks, typographic quotes and the long
  // dash stay, while the space and the ASCII hyphen go.
  const std::vector<TextCase> cases = {
      {"", ""},
      {"Отдел Бюджет - 2", "ОТДЕЛБЮДЖЕТ2"},
      {"ivan.petrov_2", "IVANPETROV2"},
      {"Иван Петров", "ИВАНПЕТРОВ"},
      {"Ёлка ёж", "ЁЛКАёЖ"},
      {"- , .", ""},
      {"(a)", "(A)"},
      {"a\tb", "A\tB"},
      {" \r\nx\n", "\r\nX\n"},
      {"\"O'Neil\" \\ co", "ONEILCO"},
      {"ѓќўіїє ЃЌЎІЇЄ", "ѓќўіїєЃЌЎІЇЄ"},
      {"„Юг“ — 50%", "„ЮГ“—50%"},
      {"$%&()<=>@[]^`{|}~", "$%&()<=>@[]^`{|}~"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ClearStr(W(c.input)), W(c.expected)) << c.input;
  }
}

// The rule restated byte by byte: exactly 16 bytes dropped, a..z and
// 0xE0..0xFF shifted down by 0x20, every other byte copied.
TEST(ClearStr, RuleForEveryByte) {
  const std::string dropped = " !\"#'*+,-./:;?\\_";
  ASSERT_EQ(dropped.size(), 16u);
  int droppedCount = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string result = ClearStr(one);
    // The search covers just the 16 characters, not the terminating NUL, so byte 0 counts as
    // copied.
    if (dropped.find(static_cast<char>(b)) != std::string::npos) {
      EXPECT_EQ(result, "") << "byte " << b;
      ++droppedCount;
    } else if ((b >= 'a' && b <= 'z') || b >= 0xE0) {
      // One distance serves both alphabets: 'a' 0x61 becomes 'A' 0x41, and 'я' 0xFF becomes 'Я'
      // 0xDF.
      EXPECT_EQ(result, std::string(1, static_cast<char>(b - 0x20))) << "byte " << b;
    } else {
      EXPECT_EQ(result, one) << "byte " << b;
    }
  }
  EXPECT_EQ(droppedCount, 16);
}

TEST(ClearStr, ResultHoldsNoQuoteOrBackslash) {
  const std::string form = ClearStr(AllBytes());
  // This lets ClearNameEquals put the form between double quotes without escaping it.
  EXPECT_EQ(form.find_first_of("\"'\\"), std::string::npos);
  // 256 bytes less the 16 dropped.
  EXPECT_EQ(form.size(), 240u);
}

TEST(ClearStr, IsIdempotent) {
  const std::vector<std::string> inputs = {AllBytes(), W("Отдел Бюджет - 2"), W("Ёлка ёж"),
                                           W("ivan.petrov_2"), W("„Юг“ — 50%")};
  for (const std::string& s : inputs) {
    // A second pass finds nothing to do, because the shifted letters land in A..Z and 0xC0..0xDF,
    // which are copied as they are.
    const std::string once = ClearStr(s);
    EXPECT_EQ(ClearStr(once), once) << Win1251ToUtf8(s);
  }
}

// The line is what goes in, head the field cut off, and rest what the line holds after the call.
struct SplitCase {
  const char* separator;
  const char* line;
  const char* head;
  const char* rest;
};

TEST(SqlQuoted, StandsBetweenDoubleQuotesWithItsOwnDoubled) {
  EXPECT_EQ(SqlQuoted(""), "\"\"");
  EXPECT_EQ(SqlQuoted("Отдел \"Юг\""), "\"Отдел \"\"Юг\"\"\"");
  // Single quotes and percent signs pass unchanged; only the double quote is special here.
  EXPECT_EQ(SqlQuoted("'%s'"), "\"'%s'\"");
}

TEST(ClearNameEquals, ComparesTheColumnsFormWithTheNamesForm) {
  // The column is cleaned by the database function and the name by ClearStr beforehand: a "b".c
  // loses its space, quotes and dot and becomes ABC.
  EXPECT_EQ(ClearNameEquals("dest_txt", "a \"b\".c"), "UDF_AClearStr(dest_txt) = \"ABC\"");
}

TEST(FillSql, ValuesAreNotReadAsMarkers) {
  // If an inserted value were scanned again, the %d inside the first one would take the 7 meant
  // for b.
  EXPECT_EQ(FillSql("a=%s b=%d c", {"%d%s", "7"}), "a=%d%s b=7 c");
  // A percent sign that starts no marker stays and uses up no value.
  EXPECT_EQ(FillSql("100% and %s", {"x"}), "100% and x");
}

TEST(SplitFirst, CutsTheFirstField) {
  const std::vector<SplitCase> cases = {
      {";", "a;b;c", "a", "b;c"},
      {";", ";x", "", "x"},
      {";", "abc", "abc", ""},
      {";", "", "", ""},
      {";", "x;", "x", ""},
      {", ", "a, b, c", "a", "b, c"},
      {", ", "a,b, c", "a,b", "c"},
      {"", "abc", "abc", ""},
      {"Ц", "Отдел ЦЕНТЪР", "Отдел ", "ЕНТЪР"},
      {"ц", "Отдел ЦЕНТЪР", "Отдел ЦЕНТЪР", ""},  // case-sensitive
  };
  for (const SplitCase& c : cases) {
    std::string line = W(c.line);
    // Starts filled to show that head is overwritten even when the field is empty. With a
    // separator that is absent or empty, the whole line moves to head and the line is left empty.
    std::string head = "old";
    SplitFirst(W(c.separator), line, head);
    EXPECT_EQ(head, W(c.head)) << c.separator << " on " << c.line;
    EXPECT_EQ(line, W(c.rest)) << c.separator << " on " << c.line;
  }
}

TEST(SplitFirst, RepeatedCallsHandOutTheFields) {
  std::string line = "a;;b";
  std::vector<std::string> heads;
  for (int i = 0; i < 5; ++i) {
    std::string head;
    SplitFirst(";", line, head);
    heads.push_back(head);
  }
  // The second field is truly empty, the last two come from calls after the end: an empty head
  // alone does not tell the caller that the line is used up.
  EXPECT_EQ(heads, (std::vector<std::string>{"a", "", "b", "", ""}));
  EXPECT_EQ(line, "");
}

// ---- Windows-1251 <-> UTF-8 -------------------------------------------------

std::string Range(int first, int last) {
  // The last byte is included, and an int counter lets the range end at 0xFF.
  std::string s;
  for (int b = first; b <= last; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Win1251, UpperHalfCharacters) {
  // 0x98 falls between this range and the next and has its own test below.
  EXPECT_EQ(Win1251ToUtf8(Range(0x80, 0x97)), "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—");
  EXPECT_EQ(Win1251ToUtf8(Range(0x99, 0x9F)), "™љ›њќћџ");
  EXPECT_EQ(Win1251ToUtf8(Range(0xA0, 0xBF)), "\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї");
  EXPECT_EQ(Win1251ToUtf8(Range(0xC0, 0xFF)),
            "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
  EXPECT_EQ(Win1251ToUtf8(Range(0x00, 0x7F)), Range(0x00, 0x7F));
}

// 0x98 has no character in Windows-1251; it stands for U+0098 both ways.
TEST(Win1251, UndefinedByteIsU0098) {
  // U+0098 takes two bytes in UTF-8, C2 98. Giving the byte a character of its own is what lets
  // any byte string survive the way there and back.
  EXPECT_EQ(Win1251ToUtf8("\x98"), "\xC2\x98");
  EXPECT_EQ(Utf8ToWin1251("\xC2\x98"), "\x98");
}

// Every byte but 0x98 agrees with the C library's own CP1251 converter.
TEST(Win1251, AgreesWithIconv) {
  // iconv_open names the target first, then the source.
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    // iconv moves both pointers and lowers both counts, so they are set anew for each byte.
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << b;
    // outp now stands just past the last byte written, so the range from out to outp is the whole
    // character, whether one, two or three bytes long.
    EXPECT_EQ(Win1251ToUtf8(std::string(1, in[0])), std::string(out, outp)) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Win1251, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToWin1251(Win1251ToUtf8(one)), one) << "byte " << b;
  }
  EXPECT_EQ(Utf8ToWin1251(Win1251ToUtf8(AllBytes())), AllBytes());
  EXPECT_EQ(Win1251ToUtf8(""), "");
  EXPECT_EQ(Utf8ToWin1251(""), "");
}

TEST(Win1251, MixedText) {
  const char* text = "Иван Petrov №5 — „Юг“, 100 € ™";
  EXPECT_EQ(Win1251ToUtf8(Utf8ToWin1251(text)), text);
  EXPECT_EQ(Utf8ToWin1251("Ab Вя"), "Ab \xC2\xFF");
}

struct BadText {
  const char* utf8;
  const char* inMessage;
};

TEST(Win1251, CharacterOutsideTheCodePageIsAnError) {
  // No similar character is put in: U+2015 fails although the code page has the long dash U+2014.
  // U+00C4 fails too, though its number fits in a byte, because 0xC4 is Д there.
  const std::vector<BadText> cases = {
      {"中", "U+4E2D"},     {"Иван ő", "U+0151"}, {"\xF0\x9F\x98\x80", "U+1F600"},
      {"\u00C4", "U+00C4"}, {"\u2015", "U+2015"},
  };
  for (const BadText& c : cases) {
    try {
      Utf8ToWin1251(c.utf8);
      // Reached only if the call returns; an exception of another type would leave the test and
      // fail it as well.
      ADD_FAILURE() << "no error for " << c.utf8;
    } catch (const EncodingError& e) {
      EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
    }
  }
}

TEST(Win1251, InvalidUtf8IsAnError) {
  const std::vector<std::string> cases = {
      "\xFF",              // never a UTF-8 byte
      "\x80",              // continuation without a lead
      "a\xC3",             // cut short
      "\xC3(",             // lead without a continuation
      "\xC0\x80",          // overlong NUL
      "\xE0\x80\x80",      // overlong three-byte form
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xE2\x82",          // three-byte form cut short
  };
  for (const std::string& bytes : cases) {
    try {
      Utf8ToWin1251(bytes);
      // PrintToString escapes the bytes, which are not valid text to print as they are.
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(bytes);
    } catch (const EncodingError& e) {
      EXPECT_NE(std::string(e.what()).find("invalid UTF-8"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orgtree
