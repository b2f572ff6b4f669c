#pragma once
// Any bytes as a spreadsheet file of one format (the including target names
// its extension and reader): the reader either refuses the file with a
// FileError or an EncodingError, or gives rows 1..N, in order, of exactly the
// columns A..L, each cell text trimmed of blanks and control characters.
// A reader run in this process lets coverage guide the fuzzer through it and
// the sanitizers watch it; ReadSpreadsheet's child process hides both.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "readers/import_source.h"
#include "readers/sheet_readers.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree::fuzz {

inline bool Trimmed(const std::string& text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
  return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

inline void CheckSheet(const ImportSource& source) {
  Require(source.FromSheet);
  for (std::size_t i = 0; i < source.Lines.size(); ++i) {
    const ImportLine& line = source.Lines[i];
    Require(line.LineNumber == static_cast<int>(i) + 1);
    Require(line.Fields.size() == 12);
    for (const std::string& field : line.Fields) Require(Trimmed(field));
  }
}

using SheetReader = ImportSource (*)(const std::string& path);

inline int ReadSheetInput(const char* extension, SheetReader read, const std::uint8_t* data,
                          std::size_t size) {
  static const ScratchDir dir;
  static const std::string path = dir.File(std::string("input") + extension);
  WriteScratchFile(path, {reinterpret_cast<const char*>(data), size});
  Require(IsSpreadsheetFile(path));
  try {
    CheckSheet(read(path));
  } catch (const FileError&) {
  } catch (const EncodingError&) {
  }
  return 0;
}

}  // namespace orgtree::fuzz
