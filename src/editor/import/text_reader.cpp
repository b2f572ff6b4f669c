#include "editor/import/text_reader.h"

#include <csv.h>

#include "editor/import/text_encoding.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {

namespace {

// Blanks are data: the system never trimmed the fields of a line.
int NoSpace(unsigned char) { return 0; }
// Only LF ends a record; a CR before it is cut off with the line, a lone CR
// stays in its field as it always did.
int IsLineFeed(unsigned char c) { return c == '\n'; }

// The lines of a text (CR LF or LF); a final line end starts no line.
std::vector<std::string_view> Lines(std::string_view text) {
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

// Collects libcsv's fields and records into import lines; a record's number
// is the line it starts on (a quoted field may hold line ends).
class RecordSink {
 public:
  explicit RecordSink(ImportSource& out) : out_(out) {}
  void Field(const void* data, std::size_t size) {
    fields_.emplace_back(static_cast<const char*>(data), size);
  }
  void Record() {
    out_.Lines.push_back({next_start_, std::move(fields_)});
    fields_.clear();
    next_start_ = line_ + 1;
  }
  void EmptyLine() {
    out_.Lines.push_back({line_, {std::string()}});
    next_start_ = line_ + 1;
  }
  bool BetweenRecords() const { return next_start_ == line_; }
  void StartLine(int line) { line_ = line; }

  static void OnField(void* data, std::size_t size, void* sink) {
    static_cast<RecordSink*>(sink)->Field(data, size);
  }
  static void OnRecord(int, void* sink) { static_cast<RecordSink*>(sink)->Record(); }

 private:
  ImportSource& out_;
  std::vector<std::string> fields_;
  int line_ = 1;
  int next_start_ = 1;
};

class CsvParser {
 public:
  explicit CsvParser(char separator) {
    if (csv_init(&parser_, 0) != 0) throw Error("libcsv: out of memory");
    csv_set_delim(&parser_, static_cast<unsigned char>(separator));
    csv_set_space_func(&parser_, NoSpace);
    csv_set_term_func(&parser_, IsLineFeed);
  }
  ~CsvParser() { csv_free(&parser_); }
  CsvParser(const CsvParser&) = delete;
  CsvParser& operator=(const CsvParser&) = delete;

  void Parse(std::string_view bytes, RecordSink& sink) {
    if (csv_parse(&parser_, bytes.data(), bytes.size(), RecordSink::OnField, RecordSink::OnRecord,
                  &sink) != bytes.size())
      Fail();
  }
  void Finish(RecordSink& sink) {
    if (csv_fini(&parser_, RecordSink::OnField, RecordSink::OnRecord, &sink) != 0) Fail();
  }

 private:
  [[noreturn]] void Fail() {
    throw Error(std::string("libcsv: ") + csv_strerror(csv_error(&parser_)));
  }
  csv_parser parser_;
};

ImportSource ParseQuoted(std::string_view text, char separator) {
  ImportSource source;
  RecordSink sink(source);
  CsvParser parser(separator);
  const std::vector<std::string_view> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    sink.StartLine(static_cast<int>(i) + 1);
    if (lines[i].empty() && sink.BetweenRecords()) {
      sink.EmptyLine();
      continue;
    }
    parser.Parse(lines[i], sink);
    // The last line may lack its line end; an open quoted field then ends
    // with the text, not with a line end the file does not have.
    if (i + 1 < lines.size() || text.ends_with('\n')) parser.Parse("\n", sink);
  }
  parser.Finish(sink);
  return source;
}

ImportSource ParsePlain(std::string_view text, std::string_view separator) {
  ImportSource source;
  int number = 0;
  for (std::string_view line : Lines(text))
    source.Lines.push_back({++number, SplitAll(separator, line)});
  return source;
}

}  // namespace

std::vector<std::string> SplitAll(std::string_view separator, std::string_view line) {
  std::vector<std::string> fields;
  std::string rest(line), head;
  while (true) {
    const bool more = !separator.empty() && rest.find(separator) != std::string::npos;
    SplitFirst(separator, rest, head);
    fields.push_back(std::move(head));
    if (!more) return fields;
  }
}

ImportSource ParseImportText(std::string_view text, std::string_view separator) {
  // libcsv takes one separator byte; a quote or a line end cannot be one.
  if (separator.size() == 1 && separator[0] != '"' && separator[0] != '\n' && separator[0] != '\r')
    return ParseQuoted(text, separator[0]);
  return ParsePlain(text, separator);
}

std::string ReadImportTextFile(const std::string& path) {
  return TextToWin1251(ReadWholeFile(path));
}

}  // namespace orgtree
