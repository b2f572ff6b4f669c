// Any bytes as a text or CSV staff list, the first byte choosing the
// separator: the file reads (or is refused with a FileError or an
// EncodingError), its records keep their line numbers in order, a record
// refused keeps the fields SplitFirst gives its line, and a text without
// double quotes splits exactly as SplitFirst splits each of its lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "readers/import_source.h"
#include "readers/text_lines.h"
#include "readers/text_reader.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree::fuzz {
namespace {

constexpr std::string_view kSeparators[] = {";", ",", "\t", " ", "::", "\"", "|", ""};

void CheckLines(const ImportSource& source, const std::vector<std::string>& lines,
                std::string_view separator) {
  Require(!source.FromSheet);
  int last = 0;
  bool quotes = false;
  for (const std::string& line : lines) quotes = quotes || line.find('"') != std::string::npos;
  for (const ImportLine& line : source.Lines) {
    Require(line.LineNumber > last && line.LineNumber <= static_cast<int>(lines.size()));
    last = line.LineNumber;
    if (!line.Refused.empty())
      Require(line.Fields == SplitAll(separator, lines[line.LineNumber - 1]));
  }
  if (quotes) return;
  Require(source.Lines.size() == lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    Require(source.Lines[i].Fields == SplitAll(separator, lines[i]));
}

const std::string& FilePath() {
  static const ScratchDir dir;
  static const std::string path = dir.File("input.csv");
  return path;
}

}  // namespace
}  // namespace orgtree::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgtree;
  using namespace orgtree::fuzz;
  if (size == 0) return 0;
  const std::string_view separator = kSeparators[data[0] % std::size(kSeparators)];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WriteScratchFile(FilePath(), bytes);
  TextLines text;
  try {
    text = ReadTextLines(FilePath());
  } catch (const EncodingError&) {
    return 0;
  } catch (const FileError&) {
    return 0;
  }
  CheckLines(ReadImportTextFile(FilePath(), separator), text.Lines, separator);
  return 0;
}
