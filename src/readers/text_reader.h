#pragma once
// Staff lists as text: lines cut into fields at a separator.
//
// A field that begins with a double quote is quoted only when its closing
// quote (one not doubled) is followed by the separator or the end of a line;
// it then holds what lies between, the separator, doubled quotes (as one)
// and line ends included. Any other field is taken literally, exactly as
// SplitFirst cuts it, so that a quote inside a name ("Кадри" и ТРЗ) never
// swallows what follows. A quoted field that is never closed (by the end of
// the text, or within kMaxLineBytes) leaves its line refused; reading goes
// on with the next line. Quotes need a separator of one byte other than a
// quote; with a longer one (or none) every line is split by SplitFirst.
#include <string>
#include <string_view>
#include <vector>

#include "readers/import_source.h"

namespace orgtree {

// Lines (Windows-1251, without line ends) into records, each numbered by
// its first line.
ImportSource ParseImportLines(const std::vector<std::string>& lines, std::string_view separator);

// Text cut at LF, a CR before it going with the line end; a final line end
// starts no line. Raises FileError for a line longer than kMaxLineBytes.
std::vector<std::string> SplitTextLines(std::string_view text);

// Cuts one line with SplitFirst at every separator: no quoting.
std::vector<std::string> SplitAll(std::string_view separator, std::string_view line);

// The separator an edit field or option names (Windows-1251): its first
// character, or a tab, which a one-line field cannot take from the keyboard,
// written as "\t", "tab" or "табулация".
std::string SeparatorFromField(std::string_view text);

}  // namespace orgtree
