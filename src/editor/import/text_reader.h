#pragma once
// Staff lists as text: ParseImportText (import_source.h) cuts them with
// libcsv; this is the plain split it keeps to for lines without quotes.
#include <string>
#include <string_view>
#include <vector>

#include "editor/import/import_source.h"

namespace orgtree {

// Cuts one line with SplitFirst at every separator, the way the system has
// always read its text files: no quoting.
std::vector<std::string> SplitAll(std::string_view separator, std::string_view line);

}  // namespace orgtree
