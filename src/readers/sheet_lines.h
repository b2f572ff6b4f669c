#pragma once
// The lines a sheet reader gives, numbered 1.. from the sheet's first row:
// empty rows count only when a row with a value follows them, and a hostile
// file cannot grow the list past what a workstation can hold.
#include <cstdint>
#include <vector>

#include "readers/cell_text.h"
#include "readers/import_source.h"
#include "support/error.h"

namespace orgtree {

// The largest sheet LibreOffice and Excel hold.
inline constexpr std::int64_t kMaxSheetRows = 1048576;
// Far beyond any staff list; a few repeated rows of long cells must not grow
// past what a workstation can hold.
inline constexpr std::size_t kMaxCellText = 1u << 20;
inline constexpr std::size_t kMaxSheetText = 64u << 20;

// A sheet of more rows than an import takes (kMaxImportRows); what() is
// the reason in Windows-1251, without the file.
class TooManyRows : public Error {
 public:
  TooManyRows();
};

class SheetLines {
 public:
  // count rows without a value; lines only if a row with one follows.
  void SkipEmpty(std::int64_t count);
  // count copies of a row of cells (columns A.. on), after the empty rows
  // skipped before it. Raises TooManyRows when the rows, repeats and the
  // empty rows before them counted, pass kMaxImportRows, std::length_error
  // past kMaxSheetText.
  void Add(const std::vector<CellValue>& cells, std::int64_t count);
  // The number the next row would have.
  std::int64_t NextRow() const;
  ImportSource Finish();

 private:
  void Append(const ImportLine& line, std::int64_t count);

  std::vector<ImportLine> lines_;
  std::int64_t empty_rows_ = 0;
  std::size_t text_size_ = 0;
};

}  // namespace orgtree
