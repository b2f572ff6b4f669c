#pragma once
// The encodings a staff list in text may come in, one line at a time:
// UTF-8 recognised by its bytes, UTF-16 decoded, each line to Windows-1251
// with an error that names the line, and back for what is written for it.
#include <cstdint>
#include <string>
#include <string_view>

#include "readers/import_source.h"

namespace orgtree {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);
bool HasNonAscii(std::string_view bytes);
// Appends the UTF-8 bytes of the code point c.
void AppendUtf8(std::string& out, std::uint32_t c);

// One line of UTF-8 in Windows-1251; EncodingError "Ред N: ..." for a
// character Windows-1251 cannot hold or bytes that are not UTF-8.
std::string Utf8LineToWin1251(std::string_view line, int lineNumber);

// "Ред N: " (Windows-1251), as every message about one line begins.
std::string LinePrefix(int lineNumber);

// UTF-16 code units of either byte order as UTF-8, fed in pieces of any
// size; a lone surrogate raises EncodingError naming the line it is on.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : big_(bigEndian) {}
  // Appends the UTF-8 of the whole units in bytes to out; line counts the
  // line ends decoded so far (for the message).
  void Decode(std::string_view bytes, std::string& out, int line);
  // Whether a unit or a surrogate pair was left unfinished.
  bool Pending() const { return has_byte_ || high_ != 0; }

 private:
  void Unit(std::uint32_t unit, std::string& out, int line);

  bool big_;
  bool has_byte_ = false;
  unsigned char byte_ = 0;
  std::uint32_t high_ = 0;  // a high surrogate waiting for its pair
};

// A Windows-1251 text in the encoding named, with its byte-order mark where
// the encoding has one.
std::string Win1251ToEncoding(std::string_view text, TextEncoding encoding);

}  // namespace orgtree
