// The .xlsx reader on any bytes, in its child process: orcus fails
// assertions on damaged archives; see import_sheet_fuzz.h.
#include "import_sheet_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return orgtree::fuzz::ReadSheetInput(".xlsx", orgtree::ReadSpreadsheet, data, size);
}
