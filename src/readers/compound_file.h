#pragma once
// One stream of a compound file (OLE2), the container of an .xls workbook.
#include <optional>
#include <string>
#include <string_view>

namespace orgtree {

// The bytes of the named stream of the root storage (ASCII name), from the
// big sectors or, when shorter than the cutoff, the mini stream; none when
// the file is no compound file, has no such stream, or its sector chains
// are broken.
std::optional<std::string> CompoundFileStream(std::string_view file, std::string_view name);

}  // namespace orgtree
