/*
 * Makes records of fields from lines of text in one of two ways: with a one-byte separator a field
 * may be quoted and run over several lines, while other separators give a plain split of each
 * line. Text from a file and text in memory both end in ParseImportLines. A record carries the
 * number of its first line, so numbers skip where a quoted field used up more lines.
 */
#include "readers/text_reader.h"

#include <algorithm>
#include <cctype>

#include "readers/text_lines.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

// Reads the records of lines with a one-byte separator.
class RecordReader {
 public:
  // Keeps a reference to lines, which must outlive the reader.
  RecordReader(const std::vector<std::string>& lines, char separator)
      : lines_(lines), separator_(separator) {}

  // The record that begins on line i; next is the line after it.
  ImportLine Read(std::size_t i, std::size_t& next) const {
    ImportLine out{static_cast<int>(i) + 1, {}, {}};
    std::size_t line = i, pos = 0;
    while (true) {
      const std::string_view text = lines_[line];
      // A quote opens a quoted field only as the field's first character; further in it is plain
      // text.
      if (pos < text.size() && text[pos] == '"') {
        // ReadQuoted moves these copies, so line and pos still stand at the quote when it was not
        // a quoted field after all.
        std::size_t end_line = line, end = pos;
        std::string field;
        const Quote quote = ReadQuoted(end_line, end, field);
        if (quote == Quote::kUnclosed) {
          // Gives up the fields read so far, splits the first line plainly and goes on with the
          // next line, so one stray quote does not swallow the rest of the text.
          out.Fields = SplitAll(std::string(1, separator_), lines_[i]);
          out.Refused = Tr("кавички, които не са затворени");
          next = i + 1;
          return out;
        }
        if (quote == Quote::kClosed) {
          out.Fields.push_back(std::move(field));
          line = end_line;
          if (end == lines_[line].size()) break;
          // With "a"; this puts pos at the line's end, and the next round adds the empty last
          // field.
          pos = end + 1;  // past the separator
          continue;
        }
      }
      // A quoted start that proved literal is read here too: "a"b;c gives the fields "a"b and c,
      // quotes kept.
      const std::size_t end = text.find(separator_, pos);
      out.Fields.emplace_back(text.substr(pos, end - pos));
      if (end == std::string_view::npos) break;
      pos = end + 1;
    }
    next = line + 1;
    return out;
  }

 private:
  enum class Quote { kClosed, kLiteral, kUnclosed };

  // The field whose opening quote is at (line, pos); on kClosed, (line, pos)
  // is what follows the closing quote.
  Quote ReadQuoted(std::size_t& line, std::size_t& pos, std::string& field) const {
    ++pos;
    while (true) {
      const std::string_view text = lines_[line];
      while (pos < text.size()) {
        const std::size_t q = text.find('"', pos);
        if (q == std::string_view::npos) {
          field.append(text.substr(pos));
          break;
        }
        field.append(text.substr(pos, q - pos));
        // A doubled quote stands for one: "a""b" gives a"b.
        if (q + 1 < text.size() && text[q + 1] == '"') {
          field += '"';
          pos = q + 2;
          continue;
        }
        // A closing quote must be followed by the separator or the line's end; otherwise the field
        // is literal.
        if (q + 1 < text.size() && text[q + 1] != separator_) return Quote::kLiteral;
        pos = q + 1;
        return Quote::kClosed;
      }
      // The size is tested at each line end, so a quote never closed stops collecting soon after
      // kMaxLineBytes.
      if (line + 1 >= lines_.size() || field.size() > kMaxLineBytes) return Quote::kUnclosed;
      // A line end inside quotes becomes a single LF in the field.
      field += '\n';
      ++line;
      pos = 0;
    }
  }

  const std::vector<std::string>& lines_;
  char separator_;
};

ImportSource ParseQuoted(const std::vector<std::string>& lines, char separator) {
  ImportSource source;
  const RecordReader reader(lines, separator);
  // The first i is passed by value and the second receives the next start, which is at least one
  // line on, so the loop ends.
  for (std::size_t i = 0; i < lines.size();) source.Lines.push_back(reader.Read(i, i));
  return source;
}

ImportSource ParsePlain(const std::vector<std::string>& lines, std::string_view separator) {
  ImportSource source;
  int number = 0;
  for (const std::string& line : lines)
    source.Lines.push_back({++number, SplitAll(separator, line), {}});
  return source;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

ImportSource ParseImportLines(const std::vector<std::string>& lines, std::string_view separator) {
  // A quote, LF or CR as separator would clash with the quoting rules, so these take the plain
  // way.
  ImportSource source =
      separator.size() == 1 && separator[0] != '"' && separator[0] != '\n' && separator[0] != '\r'
          ? ParseQuoted(lines, separator[0])
          : ParsePlain(lines, separator);
  // Format holds one character; a longer or empty separator leaves its default.
  if (separator.size() == 1) source.Format.Separator = separator[0];
  return source;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  // Text that ends in a LF is used up here, so no empty line is added after it.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > kMaxLineBytes)
      throw FileError(Tr("ред") + " " + std::to_string(lines.size() + 1) + " " +
                      Tr("е по-дълъг от") + " " + std::to_string(kMaxLineBytes) + " " +
                      Tr("байта"));
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> SplitAll(std::string_view separator, std::string_view line) {
  std::vector<std::string> fields;
  std::string rest(line), head;
  while (true) {
    // Asked before SplitFirst changes rest, so that "a;" still yields its empty last field. An
    // empty separator ends the loop after one field.
    const bool more = !separator.empty() && rest.find(separator) != std::string::npos;
    SplitFirst(separator, rest, head);
    fields.push_back(std::move(head));
    if (!more) return fields;
  }
}

std::string SeparatorFromField(std::string_view text) {
  const std::string lower = AsciiLower(text);
  // The first comparison is with a backslash and a t as typed, not with a TAB character.
  if (lower == "\\t" || lower == "tab" || text == Utf8ToWin1251("табулация") ||
      text == Utf8ToWin1251("Табулация"))
    return "\t";
  // Only the first byte is taken, so ";;" gives ";" and an empty text gives an empty separator.
  return std::string(text.substr(0, 1));
}

ImportSource ParseImportText(std::string_view text, std::string_view separator) {
  return ParseImportLines(SplitTextLines(text), separator);
}

ImportSource ReadImportTextFile(const std::string& path, std::string_view separator) {
  TextLines text = ReadTextLines(path);
  ImportSource source = ParseImportLines(text.Lines, separator);
  // Copied one by one, because assigning the whole Format would overwrite the Separator that
  // ParseImportLines set.
  source.Format.Encoding = text.Format.Encoding;
  source.Format.CrLf = text.Format.CrLf;
  return source;
}

}  // namespace orgtree
