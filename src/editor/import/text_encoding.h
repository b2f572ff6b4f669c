#pragma once
// Which encoding a text file is in, decided by its bytes, and its text in
// Windows-1251.
#include <string>
#include <string_view>

namespace orgtree {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// UTF-8 when the bytes begin with a byte-order mark or hold non-ASCII bytes
// that are valid UTF-8; Windows-1251 otherwise. The result is Windows-1251
// without the mark; a character Windows-1251 cannot hold (or broken UTF-8
// after a mark) raises EncodingError naming its line, from 1.
std::string TextToWin1251(std::string_view bytes);

}  // namespace orgtree
