#pragma once
// The lines of a text staff list, read as a stream: what is not text, or
// not one encoding, or beyond the limits of import_source.h is refused
// before a line is used.
#include <string>
#include <string_view>
#include <vector>

#include "readers/import_source.h"

namespace orgtree {

struct TextLines {
  TextFormat Format;               // Separator left as its default
  std::vector<std::string> Lines;  // Windows-1251, without their line ends
};

// The encoding is UTF-16 or UTF-8 by a byte-order mark; without one, UTF-8
// when a line holds non-ASCII UTF-8, else Windows-1251. Refused with
// FileError ("<name>: reason"): a NUL or another control byte (not text),
// a line longer than kMaxLineBytes, more lines than kMaxImportRows or bytes
// than kMaxTextBytes, a file in UTF-8 but for some lines (named). Refused
// with EncodingError ("Ред N: reason"): bytes after a mark that do not
// decode, a character Windows-1251 cannot hold. A final line end starts no
// line; a CR before a LF belongs to the line end.
TextLines ReadTextLines(const std::string& path);

// The same for text in memory; name begins the FileErrors (none when empty).
TextLines TextLinesOf(std::string_view bytes, const std::string& name);

}  // namespace orgtree
