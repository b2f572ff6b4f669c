#pragma once
// Runs a sheet reader in a child process. FreeXL aborts (failed assertions)
// or reads out of bounds on some damaged files, and any library's unknown
// fault may do the same; in the child that ends the child, and the host
// program only sees the file refused.
#include <functional>
#include <string>

#include "readers/import_source.h"

namespace orgtree {

// What read gives, or the FileError / EncodingError it raised; a FileError
// naming path when the child dies, hangs past the limit or sends nothing.
ImportSource ReadInChildProcess(const std::function<ImportSource()>& read, const std::string& path);

// The lines as bytes and back: what the child sends the parent.
std::string EncodeImportSource(const ImportSource& source);
bool DecodeImportSource(std::string_view bytes, ImportSource& source);

}  // namespace orgtree
