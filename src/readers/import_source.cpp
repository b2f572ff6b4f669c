#include "readers/import_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "readers/reader_process.h"
#include "readers/sheet_readers.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Library texts may hold any bytes; the message keeps their ASCII.
std::string AsciiOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) out += c;
  return out;
}

}  // namespace

std::string FileNameText(const std::string& path) {
  try {
    return Utf8ToWin1251(path);
  } catch (const EncodingError&) {
    return AsciiOnly(path);
  }
}

FileError SheetFileError(const std::string& path, const std::string& reason) {
  const std::string detail = AsciiOnly(reason);
  return FileError(FileNameText(path) + ": " + Tr("файлът не може да бъде прочетен като таблица") +
                   (detail.empty() ? "" : " (" + detail + ")"));
}

bool IsSpreadsheetFile(const std::string& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".xls" || ext == ".xlsx" || ext == ".ods";
}

ImportSource ReadSpreadsheet(const std::string& path) {
  const std::string ext = LowerExtension(path);
  ImportSource (*reader)(const std::string&) = ext == ".xls"    ? ReadXlsSheet
                                               : ext == ".xlsx" ? ReadXlsxSheet
                                               : ext == ".ods"  ? ReadOdsSheet
                                                                : nullptr;
  if (reader == nullptr) throw SheetFileError(path, "");
  ImportSource source = ReadInChildProcess([&] { return reader(path); }, path);
  // Its rows not imported go to a text file that any spreadsheet opens.
  source.Format = {TextEncoding::Utf8WithMark, true, ';'};
  return source;
}

}  // namespace orgtree
