// Any bytes as a text or CSV staff list, the first byte choosing the
// separator: the file reads as Windows-1251 (or is refused with an
// EncodingError only when it is UTF-8), its records keep their line numbers
// in order, and a text without double quotes splits exactly as SplitFirst
// splits each of its lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/import/import_source.h"
#include "editor/import/text_encoding.h"
#include "editor/import/text_reader.h"
#include "fuzz_support.h"
#include "support/text.h"

namespace orgtree::fuzz {
namespace {

constexpr std::string_view kSeparators[] = {";", ",", "\t", " ", "::", "\"", "|", ""};

std::vector<std::string_view> PlainLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void CheckLines(const ImportSource& source, std::string_view text, std::string_view separator) {
  Require(!source.FromSheet);
  const std::vector<std::string_view> lines = PlainLines(text);
  int last = 0;
  for (const ImportLine& line : source.Lines) {
    Require(line.LineNumber > last && line.LineNumber <= static_cast<int>(lines.size()));
    last = line.LineNumber;
  }
  if (text.find('"') != std::string_view::npos) return;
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
  std::string text;
  try {
    text = ReadImportTextFile(FilePath());
  } catch (const EncodingError&) {
    Require(bytes.starts_with("\xEF\xBB\xBF") || IsValidUtf8(bytes));
    return 0;
  }
  if (!bytes.starts_with("\xEF\xBB\xBF") && !IsValidUtf8(bytes)) Require(text == bytes);
  CheckLines(ParseImportText(text, separator), text, separator);
  return 0;
}
