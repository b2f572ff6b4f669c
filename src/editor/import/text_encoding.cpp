/*
 * Tells UTF-8 from Windows-1251 by the bytes and gives the text in Windows-1251. TextToWin1251
 * makes the choice with the strict check in IsValidUtf8, and text taken for UTF-8 is converted
 * line by line.
 */
#include "editor/import/text_encoding.h"

#include <algorithm>

#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence at the start of s, 0 when it is not UTF-8.
std::size_t SequenceLength(std::string_view s) {
  // s must not be empty; IsValidUtf8 calls this only while bytes are left.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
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
  // A sequence cut off by the end of the text is not valid either, and the reads below stay inside
  // s.
  if (s.size() < n) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < low || b1 > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (!IsContinuation(static_cast<unsigned char>(s[i]))) return 0;
  return n;
}

bool HasNonAscii(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Converts line by line, so that an error can say where it is.
std::string Utf8LinesToWin1251(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  int line_number = 1;
  while (true) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    try {
      result += Utf8ToWin1251(line);
    } catch (const EncodingError& e) {
      throw EncodingError(Tr("Ред") + " " + std::to_string(line_number) + ": " + e.what());
    }
    // The last piece has no LF after it, so none is added; a CR stays in its line and is converted
    // with it.
    if (end == std::string_view::npos) return result;
    result += '\n';
    text.remove_prefix(end + 1);
    ++line_number;
  }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = SequenceLength(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string TextToWin1251(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark))
    return Utf8LinesToWin1251(bytes.substr(kByteOrderMark.size()));
  // Pure ASCII is the same in both encodings and is returned as it is. The Windows-1251 bytes C8
  // EC E5 fail the check, since C8 needs a second byte in 80..BF, so they stay unconverted.
  if (HasNonAscii(bytes) && IsValidUtf8(bytes)) return Utf8LinesToWin1251(bytes);
  return std::string(bytes);
}

}  // namespace orgtree
