// The .xls reader on any bytes; see import_sheet_fuzz.h. The directory
// check and the scan of formula results run in this process, FreeXL in the
// reader's child process as in the program: FreeXL leaks on some damaged
// files, which only the child's end makes harmless.
#include "import_sheet_fuzz.h"
#include "readers/ole_guard.h"
#include "readers/xls_results.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orgtree::OleDirectoryNamesWithin(bytes);
  for (const auto& [cell, value] : orgtree::XlsResultCells(bytes)) {
    orgtree::fuzz::Require(cell.second < 12);
    try {
      orgtree::fuzz::Require(orgtree::fuzz::Trimmed(orgtree::CellText(value)));
    } catch (const orgtree::EncodingError&) {
    }
  }
  return orgtree::fuzz::ReadSheetInput(".xls", orgtree::ReadSpreadsheet, data, size);
}
