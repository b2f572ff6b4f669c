// The .xls reader on any bytes; see import_sheet_fuzz.h.
#include "import_sheet_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return orgtree::fuzz::ReadSheetInput(".xls", data, size);
}
