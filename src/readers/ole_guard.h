#pragma once
// A look at an .xls file's compound-file directory before FreeXL opens it:
// FreeXL converts each directory entry's name with the length the entry
// declares, up to 65,535 bytes, from a 64-byte field in a stack buffer.
#include <string_view>

namespace orgtree {

// False when an entry of the first directory sector, the one FreeXL reads,
// declares a name longer than the 64 bytes its field holds; true otherwise,
// also for a file FreeXL refuses before reaching the directory.
bool OleDirectoryNamesWithin(std::string_view file);

}  // namespace orgtree
