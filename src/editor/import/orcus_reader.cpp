// .xlsx through orcus, into its document model; cells come from ixion's
// model context, the number format of a cell from orcus's styles.
#include <algorithm>
#include <ixion/cell.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>
#include <map>
#include <memory>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/spreadsheet/styles.hpp>

#include "editor/import/cell_text.h"
#include "editor/import/sheet_readers.h"
#include "editor/import/zip_guard.h"
#include "support/file_io.h"

namespace orgtree {

namespace {

namespace ss = orcus::spreadsheet;

// The largest sheet the format allows.
constexpr ss::range_size_t kSheetSize{1048576, 16384};

// Which cell formats show a date. A cell format names its number format by
// identifier; the workbook's own formats carry their code.
class DateFormats {
 public:
  // Judges each format code once, under the identifier that cell formats refer to. A format
  // without a code is left out, so ShowsDate falls back to IsBuiltInDateFormat for it; if an
  // identifier occurs twice, emplace keeps the first.
  explicit DateFormats(const ss::styles& styles) : styles_(styles) {
    for (std::size_t i = 0; i < styles.get_number_format_count(); ++i) {
      const ss::number_format_t* f = styles.get_number_format(i);
      if (f != nullptr && !f->format_string.empty())
        by_id_.emplace(f->identifier, IsDateFormat(f->format_string));
    }
  }
  bool ShowsDate(std::size_t xf) {
    const auto known = by_xf_.find(xf);
    if (known != by_xf_.end()) return known->second;
    const ss::cell_format_t* cf = styles_.get_cell_format(xf);
    bool date = false;
    if (cf != nullptr) {
      const auto code = by_id_.find(cf->number_format);
      date = code != by_id_.end() ? code->second : IsBuiltInDateFormat(cf->number_format);
    }
    // The answer is kept per cell format because many cells share one; an index without a cell
    // format is remembered as no date.
    return by_xf_[xf] = date;
  }

 private:
  const ss::styles& styles_;
  std::map<std::size_t, bool> by_id_;
  std::map<std::size_t, bool> by_xf_;
};

// Turns a position in the sheet into a CellValue: ixion's context gives the type and value, and
// the orcus sheet gives the format that tells a date from a plain number. It holds references into
// the document, which has to outlive it.
class SheetCells {
 public:
  SheetCells(const ss::document& doc, const ss::sheet& sheet)
      : context_(doc.get_model_context()), sheet_(sheet), dates_(doc.get_styles()) {
    // Excel workbooks count days from one of two epochs, 1900 or 1904, and the same serial lies
    // 1,462 days apart between them, so the origin comes from the document.
    const orcus::date_time_t o = doc.get_origin_date();
    origin_ = DateCell{o.year, o.month, o.day};
  }

  CellValue At(ss::row_t row, ss::col_t column) {
    // Sheet index 0 has to match the sheet given to the constructor, or values and formats would
    // come from different sheets.
    const ixion::abs_address_t a(0, row, column);
    switch (context_.get_celltype(a)) {
      case ixion::celltype_t::string:
        return TextCell{std::string(context_.get_string_value(a))};
      case ixion::celltype_t::numeric:
        return Number(row, column, context_.get_numeric_value(a));
      case ixion::celltype_t::boolean:
        return BoolCell{context_.get_boolean_value(a)};
      case ixion::celltype_t::formula:
        return Formula(row, column, *context_.get_formula_cell(a));
      default:
        return std::monostate{};
    }
  }

 private:
  CellValue Number(ss::row_t row, ss::col_t column, double value) {
    // A date format alone is not enough: when DateFromSerial gives no date, the cell stays a
    // number.
    if (dates_.ShowsDate(sheet_.get_cell_format(row, column))) {
      if (const auto d = DateFromSerial(value, origin_)) return *d;
    }
    return NumberCell{value};
  }

  // The result the file stored; an error result, or none, shows as empty.
  CellValue Formula(ss::row_t row, ss::col_t column, const ixion::formula_cell& cell) {
    // The throw_exception policy raises when no result is available, and the empty catch lets that
    // cell end as empty. A numeric result goes through Number, so a formula in a date format gives
    // a date too.
    try {
      const ixion::formula_result r =
          cell.get_result_cache(ixion::formula_result_wait_policy_t::throw_exception);
      if (r.get_type() == ixion::formula_result::result_type::value)
        return Number(row, column, r.get_value());
      if (r.get_type() == ixion::formula_result::result_type::string)
        return TextCell{r.get_string()};
    } catch (const std::exception&) {
    }
    return std::monostate{};
  }

  const ixion::model_context& context_;
  const ss::sheet& sheet_;
  DateFormats dates_;
  DateCell origin_{1899, 12, 30};
};

ImportSource FirstSheetRows(const ss::document& doc) {
  ImportSource source{true, {}};
  const ss::sheet* sheet = doc.get_sheet_count() > 0 ? doc.get_sheet(0) : nullptr;
  if (sheet == nullptr) return source;
  const ixion::abs_range_t used = sheet->get_data_range();
  // A sheet without data gives a source with no lines, not an error.
  if (!used.valid() || used.last.row < 0) return source;
  SheetCells cells(doc, *sheet);
  // Data up to column C has last.column 2 and so 3 columns to read; anything past kSheetColumns is
  // ignored. Columns beyond the used range are never written in row_cells and stay empty.
  const int columns = std::min<int>(used.last.column + 1, kSheetColumns);
  std::vector<CellValue> row_cells(kSheetColumns);
  // Starts at row 0 even when the data begins lower, so blank rows at the top get their lines and
  // r + 1 is the row number the user sees.
  for (ss::row_t r = 0; r <= used.last.row; ++r) {
    for (int c = 0; c < columns; ++c) row_cells[c] = cells.At(r, c);
    source.Lines.push_back(SheetLine(r + 1, row_cells));
  }
  return source;
}

}  // namespace

ImportSource ReadXlsxSheet(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  // Checked before orcus gets the bytes, because the filter unpacks the entries itself.
  if (!ZipEntriesWithin(bytes, kMaxZipEntrySize)) throw SheetFileError(path, "zip entry too large");
  ss::document doc{kSheetSize};
  ss::import_factory factory{doc};
  orcus::orcus_xlsx filter{&factory};
  try {
    filter.read_stream(bytes);
  } catch (const std::exception& e) {
    throw SheetFileError(path, e.what());
  }
  // Stays outside the try, so an EncodingError raised while rows are converted would keep its type
  // and not turn into a SheetFileError.
  return FirstSheetRows(doc);
}

}  // namespace orgtree
