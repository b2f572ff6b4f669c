// The .xlsx reader on a staff list of 100,000 cells (LibreOffice made it)
// against orcus reading the same file into its document and visiting every
// cell's value: what the reader adds is the displayed texts, Windows-1251,
// the size check and the child process it reads in.
#include <ixion/cell.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <stdexcept>
#include <string>

#include "bench_common.h"
#include "readers/import_source.h"

namespace orgtree::bench {
namespace {

namespace ss = orcus::spreadsheet;

const std::string kFile = std::string(ORGTREE_BENCH_DATA) + "/staff_100k_cells.xlsx";
constexpr std::size_t kCells = 100008;  // 8,334 rows of A..L

// Counts what the cells hold, so that the visit cannot be dropped.
std::size_t RawRead() {
  ss::document doc{{1048576, 16384}};
  ss::import_factory factory{doc};
  orcus::orcus_xlsx filter{&factory};
  filter.read_file(kFile);
  const ixion::model_context& cx = doc.get_model_context();
  const ixion::abs_range_t used = doc.get_sheet(0)->get_data_range();
  std::size_t filled = 0;
  for (ixion::row_t r = 0; r <= used.last.row; ++r) {
    for (ixion::col_t c = 0; c < 12; ++c) {
      const ixion::abs_address_t a(0, r, c);
      switch (cx.get_celltype(a)) {
        case ixion::celltype_t::string:
          filled += !cx.get_string_value(a).empty();
          break;
        case ixion::celltype_t::numeric:
          filled += cx.get_numeric_value(a) == cx.get_numeric_value(a);
          break;
        default:
          break;
      }
    }
  }
  return filled;
}

std::size_t OurRead() {
  std::size_t cells = 0;
  for (const ImportLine& line : ReadSpreadsheet(kFile).Lines) cells += line.Fields.size();
  return cells;
}

}  // namespace

ORGTREE_BENCH(SheetReaders) {
  if (OurRead() != kCells) throw std::runtime_error("xlsx_read_100k_cells: unexpected cell count");
  std::size_t sink = 0;
  Compare(
      report, "xlsx_read_100k_cells", 5, nullptr, [&] { sink += OurRead(); },
      [&] { sink += RawRead(); });
  if (sink == 0) report.Note("no cells read");
}

}  // namespace orgtree::bench
