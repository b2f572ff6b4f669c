/*
 * Turns the bytes of a text, from a file in pieces or from memory, into Windows-1251 lines.
 * TextStream takes the byte-order mark off the first piece and decodes UTF-16 to UTF-8;
 * LineCollector then splits the lines and applies the limits while pieces arrive. Without a mark
 * the encoding is settled only in Finish, because the first line that is not ASCII may come late.
 * Pieces must be put in order and Finish called once, last, as it moves the lines out.
 */
#include "readers/text_lines.h"

#include <cstdio>
#include <optional>

#include "readers/sheet_readers.h"
#include "readers/text_encoding.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

constexpr std::size_t kChunk = 1 << 16;
// A refusal names this many lines, then says how many more there are.
constexpr std::size_t kLinesNamed = 10;

// Besides printable characters, text holds TAB, LF and CR; a Ctrl-Z may end
// a file written by an old DOS program.
bool IsControl(unsigned char b) {
  return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x1A) || b == 0x7F;
}
constexpr unsigned char kEndOfFile = 0x1A;

std::string Hex(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// Twelve numbers give the first ten, then the words for "and more" and 2.
std::string NumberList(const std::vector<int>& numbers) {
  std::string list;
  for (std::size_t i = 0; i < numbers.size() && i < kLinesNamed; ++i)
    list += (i ? ", " : "") + std::to_string(numbers[i]);
  if (numbers.size() > kLinesNamed)
    list += " " + Tr("и още") + " " + std::to_string(numbers.size() - kLinesNamed);
  return list;
}

// Splits decoded bytes (UTF-8 or 8-bit) into lines and checks them as they
// come; decides the encoding of a file without a mark at the end.
class LineCollector {
 public:
  LineCollector(std::string name, std::optional<TextEncoding> mark)
      : name_(std::move(name)), mark_(mark) {}

  void Put(std::string_view bytes) {
    // Counts bytes after decoding, so UTF-16 text is measured by its length in UTF-8.
    total_ += bytes.size();
    if (total_ > kMaxTextBytes)
      Refuse(Tr("текстът е по-голям от") + " " + std::to_string(kMaxTextBytes) + " " + Tr("байта"));
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, end);
      CheckBytes(piece);
      // One more byte for the CR of a CR LF.
      if (current_.size() + piece.size() > kMaxLineBytes + 1) RefuseLong();
      current_.append(piece);
      // No line end in this piece: the start of the line stays in current_ for the next one.
      if (end == std::string_view::npos) return;
      EndLine(true);
      bytes.remove_prefix(end + 1);
    }
  }

  // The line now being collected; it also gives the UTF-16 decoder its starting number for each
  // piece.
  int LineNumber() const { return static_cast<int>(raw_.size()) + 1; }

  TextLines Finish() {
    // The mark is the last byte of current_: CheckBytes refuses a byte after it and EndLine a line
    // end.
    if (end_mark_) current_.pop_back();
    end_mark_ = false;
    // Only a last line without a line end is left here, so "a\nb\n" gives two lines and not three.
    if (!current_.empty()) EndLine(false);
    TextLines out;
    out.Format.CrLf = seen_line_end_ ? crlf_ : true;
    out.Format.Encoding =
        mark_.value_or(utf8_lines_ ? TextEncoding::Utf8 : TextEncoding::Windows1251);
    // Lines that are not UTF-8 matter only beside lines that are; alone they make the file
    // Windows-1251.
    if (!mark_ && utf8_lines_ && !not_utf8_.empty())
      Refuse(Tr("файлът е в UTF-8 освен редове") + " " + NumberList(not_utf8_));
    out.Lines = std::move(raw_);
    // For every other encoding, UTF-16 included, the collected lines are to be UTF-8, so one
    // conversion serves them all.
    if (out.Format.Encoding == TextEncoding::Windows1251) return out;
    for (std::size_t i = 0; i < out.Lines.size(); ++i)
      out.Lines[i] = Utf8LineToWin1251(out.Lines[i], static_cast<int>(i) + 1);
    return out;
  }

 private:
  void CheckBytes(std::string_view piece) {
    for (char c : piece) {
      const auto b = static_cast<unsigned char>(c);
      // Tests the flag before the byte, so whatever follows a Ctrl-Z is refused, a second Ctrl-Z
      // included.
      if (end_mark_ || IsControl(b)) RefuseBinary(end_mark_ ? kEndOfFile : b);
      end_mark_ = b == kEndOfFile;
    }
  }

  void EndLine(bool withEnd) {
    // CheckBytes never sees the LF, so a Ctrl-Z just before one is caught here.
    if (end_mark_) RefuseBinary(kEndOfFile);
    if (withEnd && !seen_line_end_) {
      seen_line_end_ = true;
      // The first line end decides CrLf for the whole text; later ones that differ do not change
      // it.
      crlf_ = current_.ends_with('\r');
    }
    if (withEnd && current_.ends_with('\r')) current_.pop_back();
    // Put lets one byte more through for a CR; a line that used it for something else is refused
    // here.
    if (current_.size() > kMaxLineBytes) RefuseLong();
    if (raw_.size() >= static_cast<std::size_t>(kMaxImportRows))
      Refuse(Tr("повече от") + " " + std::to_string(kMaxImportRows) + " " + Tr("реда"));
    // Lines of pure ASCII say nothing about the encoding and are not counted for either side.
    if (!mark_ && HasNonAscii(current_)) {
      if (IsValidUtf8(current_))
        utf8_lines_ = true;
      else
        not_utf8_.push_back(LineNumber());
    }
    raw_.push_back(std::move(current_));
    // A moved-from string has no certain content, so it is emptied before the next line.
    current_.clear();
  }

  [[noreturn]] void Refuse(const std::string& reason) const {
    throw FileError(name_.empty() ? reason : name_ + ": " + reason);
  }
  [[noreturn]] void RefuseBinary(unsigned char b) const {
    Refuse(Tr("не е текстов файл: ред") + " " + std::to_string(LineNumber()) + " " +
           Tr("съдържа байт") + " " + Hex(b));
  }
  [[noreturn]] void RefuseLong() const {
    Refuse(Tr("ред") + " " + std::to_string(LineNumber()) + " " + Tr("е по-дълъг от") + " " +
           std::to_string(kMaxLineBytes) + " " + Tr("байта"));
  }

  std::string name_;
  std::optional<TextEncoding> mark_;  // none: decided by the lines
  std::vector<std::string> raw_;
  std::string current_;
  std::size_t total_ = 0;
  bool seen_line_end_ = false, crlf_ = true, end_mark_ = false, utf8_lines_ = false;
  std::vector<int> not_utf8_;
};

// The byte-order mark at the start of a text, taken off it.
std::optional<TextEncoding> TakeMark(std::string_view& bytes) {
  struct Mark {
    std::string_view bytes;
    TextEncoding encoding;
  };
  for (const Mark& m :
       {Mark{"\xEF\xBB\xBF", TextEncoding::Utf8WithMark}, Mark{"\xFF\xFE", TextEncoding::Utf16Le},
        Mark{"\xFE\xFF", TextEncoding::Utf16Be}}) {
    if (bytes.starts_with(m.bytes)) {
      bytes.remove_prefix(m.bytes.size());
      return m.encoding;
    }
  }
  return std::nullopt;
}

// The text's bytes in pieces: the first piece holds its mark, if any.
class TextStream {
 public:
  explicit TextStream(const std::string& name) : name_(name) {}

  void Put(std::string_view bytes) {
    // An empty collector_ means that no piece has come yet; only the first is searched for a mark.
    if (!collector_) Start(bytes);
    if (!utf16_) return collector_->Put(bytes);
    decoded_.clear();
    // The line number is read before the decoded text is put, while it still names the line this
    // piece begins on.
    utf16_->Decode(bytes, decoded_, collector_->LineNumber());
    collector_->Put(decoded_);
  }

  TextLines Finish() {
    std::string_view none;
    // A text without bytes still needs a collector, which then gives no lines.
    if (!collector_) Start(none);
    // Half a unit or a high surrogate left at the end means the text was cut short.
    if (utf16_ && utf16_->Pending())
      throw EncodingError(LinePrefix(collector_->LineNumber()) + Tr("текстът не е в UTF-16"));
    return collector_->Finish();
  }

 private:
  void Start(std::string_view& bytes) {
    const std::optional<TextEncoding> mark = TakeMark(bytes);
    collector_.emplace(name_, mark);
    if (mark == TextEncoding::Utf16Le || mark == TextEncoding::Utf16Be)
      utf16_.emplace(mark == TextEncoding::Utf16Be);
  }

  std::string name_;
  std::optional<LineCollector> collector_;
  std::optional<Utf16Decoder> utf16_;
  std::string decoded_;
};

}  // namespace

TextLines ReadTextLines(const std::string& path) {
  FileReader file(path);
  TextStream stream(FileNameText(path));
  std::string buffer(kChunk, '\0');
  // The first piece holds at least the longest mark unless the file is shorter.
  std::size_t filled = 0;
  // One read may give fewer bytes than asked for, and a mark split between two pieces would not be
  // recognised.
  while (filled < 3) {
    const std::size_t n = file.Read(buffer.data() + filled, buffer.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  if (filled > 0) stream.Put(std::string_view(buffer.data(), filled));
  // filled now holds the size of the last read; 0 is the end, and an empty file skips the loop.
  while (filled > 0) {
    filled = file.Read(buffer.data(), buffer.size());
    if (filled > 0) stream.Put(std::string_view(buffer.data(), filled));
  }
  return stream.Finish();
}

TextLines TextLinesOf(std::string_view bytes, const std::string& name) {
  TextStream stream(name);
  if (!bytes.empty()) stream.Put(bytes);
  return stream.Finish();
}

}  // namespace orgtree
