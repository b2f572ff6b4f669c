#include "support/text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace orgtree {

namespace {

// ---- Comparison form -------------------------------------------------------

// kDropped marks a byte that the comparison form leaves out; every other entry
// is the byte the comparison form writes.
constexpr int kDropped = -1;

constexpr std::array<int, 256> MakeClearTable() {
  std::array<int, 256> table{};
  for (int b = 0; b < 256; ++b) {
    bool lower = (b >= 0x61 && b <= 0x7A) || b >= 0xE0;
    table[b] = lower ? b - 0x20 : b;
  }
  for (int b : {0x20, 0x21, 0x22, 0x23, 0x27, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3F,
                0x5C, 0x5F}) {
    table[b] = kDropped;
  }
  return table;
}

constexpr std::array<int, 256> kClearTable = MakeClearTable();

// ---- Windows-1251 ----------------------------------------------------------

// Code points of the bytes 0x80..0xBF. 0x98 has no character in Windows-1251;
// it stands for U+0098, as in the WHATWG encoding standard, so that every byte
// string converts to UTF-8 and back unchanged.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

constexpr char32_t CodePointOf(unsigned char b) {
  if (b < 0x80) return b;
  if (b < 0xC0) return kUpperHalf[b - 0x80];
  return 0x0410 + (b - 0xC0);  // А..я in order
}

// The UTF-8 form of every byte, computed once at compile time.
struct Utf8Form {
  std::uint8_t length = 0;
  std::array<char, 3> bytes{};
};

constexpr std::array<Utf8Form, 256> MakeUtf8Table() {
  std::array<Utf8Form, 256> table{};
  for (int b = 0; b < 256; ++b) {
    char32_t cp = CodePointOf(static_cast<unsigned char>(b));
    Utf8Form& f = table[b];
    if (cp < 0x80) {
      f.length = 1;
      f.bytes[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      f.length = 2;
      f.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
      f.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      f.length = 3;
      f.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
      f.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      f.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return table;
}

constexpr std::array<Utf8Form, 256> kUtf8Table = MakeUtf8Table();

// Reverse tables for the two blocks that hold every non-ASCII character of the
// code page (U+0080..U+04FF and U+2000..U+212F); 0 means "not in Windows-1251".
constexpr char32_t kBlock1End = 0x0500;
constexpr char32_t kBlock2Begin = 0x2000;
constexpr char32_t kBlock2End = 0x2130;

struct ReverseTables {
  std::array<std::uint8_t, kBlock1End> low{};
  std::array<std::uint8_t, kBlock2End - kBlock2Begin> punctuation{};
};

constexpr ReverseTables MakeReverseTables() {
  ReverseTables t{};
  for (int b = 0x80; b < 256; ++b) {
    char32_t cp = CodePointOf(static_cast<unsigned char>(b));
    if (cp < kBlock1End) {
      t.low[cp] = static_cast<std::uint8_t>(b);
    } else {
      t.punctuation[cp - kBlock2Begin] = static_cast<std::uint8_t>(b);
    }
  }
  return t;
}

constexpr ReverseTables kReverse = MakeReverseTables();

// The Windows-1251 byte of a non-ASCII code point, 0 when there is none.
std::uint8_t Win1251ByteOf(char32_t cp) {
  if (cp < kBlock1End) return kReverse.low[cp];
  if (cp >= kBlock2Begin && cp < kBlock2End) return kReverse.punctuation[cp - kBlock2Begin];
  return 0;
}

std::string HexByte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

[[noreturn]] void ThrowInvalidUtf8(std::string_view text, std::size_t at) {
  throw EncodingError("invalid UTF-8: byte " + HexByte(static_cast<unsigned char>(text[at])) +
                      " at offset " + std::to_string(at));
}

[[noreturn]] void ThrowUnmappable(char32_t cp, std::size_t at) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  throw EncodingError(std::string("the character ") + buf + " at offset " + std::to_string(at) +
                      " has no Windows-1251 form");
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// What the lead byte of a multi-byte sequence says about the sequence.
struct Lead {
  int extra;         // continuation bytes that follow
  char32_t bits;     // the code point bits the lead byte carries
  char32_t minimum;  // the smallest code point of this length (no overlong forms)
};

bool ReadLead(unsigned char b, Lead& lead) {
  if (b >= 0xC2 && b <= 0xDF) {
    lead = {1, b & 0x1Fu, 0x80};
  } else if (b >= 0xE0 && b <= 0xEF) {
    lead = {2, b & 0x0Fu, 0x800};
  } else if (b >= 0xF0 && b <= 0xF4) {
    lead = {3, b & 0x07u, 0x10000};
  } else {
    return false;
  }
  return true;
}

// Decodes the multi-byte sequence that starts at text[at] (a byte >= 0x80),
// rejecting overlong forms, surrogates and values past U+10FFFF; advances at.
char32_t DecodeSequence(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  Lead lead;
  if (!ReadLead(static_cast<unsigned char>(text[start]), lead)) ThrowInvalidUtf8(text, start);
  char32_t cp = lead.bits;
  for (int i = 1; i <= lead.extra; ++i) {
    if (start + i >= text.size()) ThrowInvalidUtf8(text, start);
    const auto b = static_cast<unsigned char>(text[start + i]);
    if (!IsContinuation(b)) ThrowInvalidUtf8(text, start + i);
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < lead.minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ThrowInvalidUtf8(text, start);
  }
  at = start + 1 + lead.extra;
  return cp;
}

}  // namespace

std::string EscapeQuotes(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '"') result += '"';
    result += c;
  }
  return result;
}

std::string ClearStr(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    const int mapped = kClearTable[static_cast<unsigned char>(c)];
    if (mapped != kDropped) result += static_cast<char>(mapped);
  }
  return result;
}

std::string SqlQuoted(std::string_view text) { return "\"" + EscapeQuotes(text) + "\""; }

// ClearStr drops every double quote, so its form stands between them as it is.
std::string ClearNameEquals(std::string_view column, std::string_view name) {
  return "UDF_AClearStr(" + std::string(column) + ") = \"" + ClearStr(name) + "\"";
}

std::string FillSql(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool marker = pattern[i] == '%' && i + 1 < pattern.size() &&
                        (pattern[i + 1] == 'd' || pattern[i + 1] == 's');
    if (marker && value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

void SplitFirst(std::string_view separator, std::string& line, std::string& head) {
  const std::size_t p = separator.empty() ? std::string::npos : line.find(separator);
  if (p == std::string::npos) {
    head = std::move(line);
    line.clear();
    return;
  }
  std::string rest = line.substr(p + separator.size());
  head = line.substr(0, p);
  line = std::move(rest);
}

std::string Win1251ToUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size() * 2);
  for (char c : text) {
    const Utf8Form& f = kUtf8Table[static_cast<unsigned char>(c)];
    result.append(f.bytes.data(), f.length);
  }
  return result;
}

std::string Utf8ToWin1251(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      result += static_cast<char>(b);
      ++at;
      continue;
    }
    const std::size_t start = at;
    const char32_t cp = DecodeSequence(text, at);
    const std::uint8_t mapped = Win1251ByteOf(cp);
    if (mapped == 0) ThrowUnmappable(cp, start);
    result += static_cast<char>(mapped);
  }
  return result;
}

}  // namespace orgtree
