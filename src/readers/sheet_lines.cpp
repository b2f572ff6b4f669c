/*
 * Collects a sheet's rows as numbered lines, holding back empty rows as a mere count until a row
 * with a value follows. Row and text limits are checked as rows come in, so a huge repeat count
 * ends in an exception.
 */
#include "readers/sheet_lines.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/i18n.h"

namespace orgtree {

TooManyRows::TooManyRows()
    : Error(Tr("повече от") + " " + std::to_string(kMaxImportRows) + " " + Tr("реда")) {}

void SheetLines::SkipEmpty(std::int64_t count) {
  empty_rows_ = std::min(empty_rows_ + count, kMaxSheetRows);
}

void SheetLines::Add(const std::vector<CellValue>& cells, std::int64_t count) {
  // Counts all the rows before adding one, so a refusal here leaves the list unchanged.
  if (empty_rows_ + count > kMaxImportRows - static_cast<std::int64_t>(lines_.size()))
    throw TooManyRows();
  Append(ImportLine{0, std::vector<std::string>(kSheetColumns)}, empty_rows_);
  empty_rows_ = 0;
  // Built after the empty rows are in: 3 lines and 2 empty rows make this row 6.
  Append(SheetLine(static_cast<int>(lines_.size()) + 1, cells), count);
}

std::int64_t SheetLines::NextRow() const {
  return static_cast<std::int64_t>(lines_.size()) + empty_rows_ + 1;
}

ImportSource SheetLines::Finish() {
  ImportSource source{true, {}};
  source.Lines = std::move(lines_);
  return source;
}

void SheetLines::Append(const ImportLine& line, std::int64_t count) {
  std::size_t size = 0;
  for (const std::string& field : line.Fields) size += field.size();
  for (std::int64_t i = 0; i < count; ++i) {
    text_size_ += size;
    if (text_size_ > kMaxSheetText) throw std::length_error("sheet too large");
    lines_.push_back(line);
    lines_.back().LineNumber = static_cast<int>(lines_.size());
  }
}

}  // namespace orgtree
