#pragma once
// Reads what the dynamic linker sees in a 64-bit ELF file, from the file
// itself.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orgtree::testing {

// Whether the file starts with the ELF magic.
bool IsElfFile(const std::filesystem::path& path);

// Names of the defined, non-local symbols of the dynamic symbol table.
// Raises std::runtime_error for a file that is not a 64-bit ELF file.
std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& path);

// The elements of the file's DT_RUNPATH and DT_RPATH entries, split at ':'
// with empty elements kept; none when it has neither.
std::vector<std::string> LibrarySearchPath(const std::filesystem::path& path);

}  // namespace orgtree::testing
