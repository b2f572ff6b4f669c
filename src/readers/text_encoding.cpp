/*
 * Checks UTF-8, converts between it and Windows-1251, and decodes UTF-16 that arrives in pieces.
 * Validation, error messages and UTF-16 output all step through text with SequenceLength, so they
 * agree on where a character ends. A line is searched for the character to name only after its
 * conversion has failed. The UTF-16 decoder keeps an odd byte and a high surrogate between calls,
 * so one decoder serves one text, fed in order, and Pending is asked at its end.
 */
#include "readers/text_encoding.h"

#include <algorithm>
#include <cstdio>

#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence at the start of s, 0 when it is not UTF-8.
std::size_t SequenceLength(std::string_view s) {
  // s must not be empty.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 could begin only overlong forms, and F5 and above only values past U+10FFFF; they
  // fall through to 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) low = 0xA0;   // overlong
    if (b0 == 0xED) high = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) low = 0x90;   // overlong
    if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short is refused, and the reads of s[1] and on stay inside s.
  if (s.size() < n) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < low || b1 > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (!IsContinuation(static_cast<unsigned char>(s[i]))) return 0;
  return n;
}

// n must be what SequenceLength gave for s, or 1 to take the byte as it is.
std::uint32_t CodePoint(std::string_view s, std::size_t n) {
  if (n == 1) return static_cast<unsigned char>(s[0]);
  // The mask keeps the value bits of the first byte: 1F, 0F or 07 for n of 2, 3 or 4. D0 96 gives
  // 10, then 10 << 6 | 16, which is U+0416.
  std::uint32_t cp = static_cast<unsigned char>(s[0]) & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

// Why a line of UTF-8 has no Windows-1251 form: the first character it
// cannot hold, or the first bytes that are not UTF-8.
std::string WhyNot1251(std::string_view line) {
  while (!line.empty()) {
    const std::size_t n = SequenceLength(line);
    if (n == 0) return Tr("текстът не е в UTF-8");
    try {
      Utf8ToWin1251(line.substr(0, n));
    } catch (const EncodingError&) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(CodePoint(line, n)));
      return Tr("знак извън Windows-1251:") + " " + code;
    }
    line.remove_prefix(n);
  }
  return {};
}

// unit must fit 16 bits; 0x0416 goes out as 16 04, or as 04 16 when big.
void PutUnit(std::string& out, std::uint32_t unit, bool big) {
  const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
  out += big ? hi : lo;
  out += big ? lo : hi;
}

// Windows-1251 holds only characters of the basic plane.
std::string Utf16Of(std::string_view utf8, bool big) {
  std::string out;
  out.reserve(utf8.size() * 2 + 2);
  PutUnit(out, 0xFEFF, big);
  while (!utf8.empty()) {
    // At least one byte is taken each round, so the loop ends even on bytes that are not UTF-8.
    const std::size_t n = std::max<std::size_t>(SequenceLength(utf8), 1);
    PutUnit(out, CodePoint(utf8, n), big);
    utf8.remove_prefix(n);
  }
  return out;
}

}  // namespace

// Does not check c itself; Unit joins or refuses surrogates before calling. U+20AC takes the third
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = SequenceLength(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

bool HasNonAscii(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string LinePrefix(int lineNumber) {
  return Tr("Ред") + " " + std::to_string(lineNumber) + ": ";
}

std::string Utf8LineToWin1251(std::string_view line, int lineNumber) {
  // ASCII bytes are the same in both encodings, so such a line needs no conversion.
  if (!HasNonAscii(line)) return std::string(line);
  try {
    return Utf8ToWin1251(line);
  } catch (const EncodingError&) {
    throw EncodingError(LinePrefix(lineNumber) + WhyNot1251(line));
  }
}

void Utf16Decoder::Decode(std::string_view bytes, std::string& out, int line) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The first byte of a unit waits here, if need be until the next call brings the second.
    if (!has_byte_) {
      byte_ = b;
      has_byte_ = true;
      continue;
    }
    has_byte_ = false;
    const std::uint32_t unit =
        big_ ? (std::uint32_t{byte_} << 8) | b : (std::uint32_t{b} << 8) | byte_;
    Unit(unit, out, line);
    // Counted after Unit, so an error is named with the line its unit stands on.
    if (unit == '\n') ++line;
  }
}

void Utf16Decoder::Unit(std::uint32_t unit, std::string& out, int line) {
  const bool low = unit >= 0xDC00 && unit < 0xE000;
  if (high_ != 0) {
    // After a high surrogate only a low one may follow; a second high one is refused too.
    if (!low) throw EncodingError(LinePrefix(line) + Tr("текстът не е в UTF-16"));
    // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200, which is U+1F600.
    AppendUtf8(out, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
    high_ = 0;
    return;
  }
  if (unit >= 0xD800 && unit < 0xDC00) {
    high_ = unit;
    return;
  }
  if (low) throw EncodingError(LinePrefix(line) + Tr("текстът не е в UTF-16"));
  AppendUtf8(out, unit);
}

std::string Win1251ToEncoding(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Windows1251:
      return std::string(text);
    case TextEncoding::Utf8:
      return Win1251ToUtf8(text);
    case TextEncoding::Utf8WithMark:
      return "\xEF\xBB\xBF" + Win1251ToUtf8(text);
    case TextEncoding::Utf16Le:
      // Goes by way of UTF-8, from which Utf16Of takes the code points.
      return Utf16Of(Win1251ToUtf8(text), false);
    case TextEncoding::Utf16Be:
      return Utf16Of(Win1251ToUtf8(text), true);
  }
  return std::string(text);
}

}  // namespace orgtree
