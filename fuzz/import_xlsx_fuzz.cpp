// The .xlsx reader on any bytes, in this process; see import_sheet_fuzz.h.
#include "import_sheet_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return orgtree::fuzz::ReadSheetInput(".xlsx", orgtree::ReadXlsxSheet, data, size);
}
