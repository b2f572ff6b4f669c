#pragma once
// One reader per spreadsheet format, each giving the first sheet's rows 1 to
// the last used row as SheetLine rows. Each raises FileError when the file
// cannot be read and EncodingError for a cell Windows-1251 cannot hold.
#include <string>

#include "readers/import_source.h"
#include "support/file_io.h"

namespace orgtree {

ImportSource ReadXlsSheet(const std::string& path);   // FreeXL
ImportSource ReadXlsxSheet(const std::string& path);  // orcus's unzip, expat
ImportSource ReadOdsSheet(const std::string& path);   // orcus's unzip, expat

// A path as far as Windows-1251 holds it, for messages.
std::string FileNameText(const std::string& path);

// "<path>: <reason>" for a file the readers refuse.
FileError SheetFileError(const std::string& path, const std::string& reason);

}  // namespace orgtree
