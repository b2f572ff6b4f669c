#include "readers/xls_results.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readers/compound_file.h"
#include "readers/little_endian.h"
#include "readers/number_format.h"
#include "readers/text_encoding.h"

namespace orgtree {

namespace {

enum Record : std::uint32_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kNumber = 0x0203,
  kRk = 0x027E,
  kXf = 0x00E0,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kFormat = 0x041E,
  kBof = 0x0809,
};
constexpr std::uint32_t kBiff8 = 0x0600;

struct BiffRecord {
  std::uint32_t Type = 0;
  std::string_view Data;
  std::vector<std::string_view> Continued;  // the CONTINUE records after it
};

// The records of the workbook stream from a position on, each with its
// CONTINUE records; none past a record that runs over the end.
class Records {
 public:
  Records(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}

  std::optional<BiffRecord> Next() {
    BiffRecord r;
    if (!Raw(r.Type, r.Data)) return std::nullopt;
    std::uint32_t type = 0;
    std::string_view data;
    while (NextType() == kContinue && Raw(type, data)) r.Continued.push_back(data);
    return r;
  }

 private:
  std::optional<std::uint32_t> NextType() const {
    if (at_ > stream_.size() || stream_.size() - at_ < 4) return std::nullopt;
    return LittleEndian(stream_, at_, 2);
  }
  bool Raw(std::uint32_t& type, std::string_view& data) {
    if (at_ > stream_.size() || stream_.size() - at_ < 4) return false;
    type = LittleEndian(stream_, at_, 2);
    const std::size_t size = LittleEndian(stream_, at_ + 2, 2);
    if (stream_.size() - at_ - 4 < size) return false;
    data = stream_.substr(at_ + 4, size);
    at_ += 4 + size;
    return true;
  }

  std::string_view stream_;
  std::size_t at_;
};

// UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<std::uint32_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// An XLUnicodeString (a count, a flag byte, the characters) starting at at
// of the record; where it runs on into CONTINUE records, each of them begins
// with a new flag byte. None when it is cut short.
std::optional<std::string> UnicodeString(const BiffRecord& r, std::size_t at) {
  if (r.Data.size() < at + 3) return std::nullopt;
  std::size_t left = LittleEndian(r.Data, at, 2);
  std::vector<std::uint32_t> units;
  std::string_view part = r.Data.substr(at + 2);
  for (std::size_t next = 0;;) {
    if (part.empty()) return std::nullopt;
    const int width = (part[0] & 1) ? 2 : 1;
    part.remove_prefix(1);
    for (; left > 0 && part.size() >= static_cast<std::size_t>(width); --left) {
      units.push_back(LittleEndian(part, 0, width));
      part.remove_prefix(width);
    }
    if (left == 0) return Utf16ToUtf8(units);
    if (next == r.Continued.size()) return std::nullopt;
    part = r.Continued[next++];
  }
}

// The number format of each cell format (XF): the workbook's own codes from
// its FORMAT records, Excel's built-in ones where it has none.
class NumberFormats {
 public:
  void Format(const BiffRecord& r) {
    if (r.Data.size() < 2) return;
    if (const auto code = UnicodeString(r, 2)) codes_[LittleEndian(r.Data, 0, 2)] = *code;
  }
  void Xf(const BiffRecord& r) {
    xf_formats_.push_back(r.Data.size() >= 4 ? LittleEndian(r.Data, 2, 2) : 0);
  }
  NumberCell Number(double value, std::uint32_t xf, DateCell origin) const {
    if (xf >= xf_formats_.size()) return NumberCell{value};
    const std::uint32_t format = xf_formats_[xf];
    const auto own = codes_.find(format);
    std::string code = own != codes_.end() ? own->second : BuiltInFormatCode(format);
    if (code == "General") code.clear();
    return NumberCell{value, std::move(code), origin};
  }

 private:
  std::map<std::uint32_t, std::string> codes_;
  std::vector<std::uint32_t> xf_formats_;
};

struct Globals {
  NumberFormats Formats;
  DateCell Origin{1899, 12, 30};
  std::optional<std::size_t> FirstSheet;
};

std::optional<Globals> ReadGlobals(std::string_view stream) {
  Records records(stream, 0);
  const std::optional<BiffRecord> bof = records.Next();
  if (!bof || bof->Type != kBof || bof->Data.size() < 2 || LittleEndian(bof->Data, 0, 2) != kBiff8)
    return std::nullopt;
  Globals g;
  for (auto r = records.Next(); r && r->Type != kEof; r = records.Next()) {
    if (r->Type == kFormat) g.Formats.Format(*r);
    if (r->Type == kXf) g.Formats.Xf(*r);
    if (r->Type == kDateMode && r->Data.size() >= 2 && LittleEndian(r->Data, 0, 2) == 1)
      g.Origin = DateCell{1904, 1, 1};
    if (r->Type == kBoundSheet && !g.FirstSheet && r->Data.size() >= 4)
      g.FirstSheet = LittleEndian(r->Data, 0, 4);
  }
  return g;
}

double DoubleOf(std::string_view bytes) {
  const std::uint64_t bits =
      std::uint64_t{LittleEndian(bytes, 0, 4)} | (std::uint64_t{LittleEndian(bytes, 4, 4)} << 32);
  return std::bit_cast<double>(bits);
}

// An RK number: 30 bits of an integer or of a double's high half, maybe
// divided by 100.
double RkValue(std::uint32_t rk) {
  double v = (rk & 2) != 0 ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                           : std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCu} << 32);
  if ((rk & 1) != 0) v /= 100;
  return v;
}

class SheetScan {
 public:
  explicit SheetScan(const Globals& g) : g_(g) {}

  void Formula(const BiffRecord& r) {
    pending_.reset();
    if (r.Data.size() < 14) return;
    const Cell cell = CellOf(r);
    const std::string_view result = r.Data.substr(6, 8);
    // LibreOffice stores no text result in an .xls (it writes eight zero
    // bytes and recalculates on opening): such a cell is marked unstored
    // rather than shown as a "0" the sheet never showed, or as empty.
    if (result == std::string_view("\0\0\0\0\0\0\0\0", 8)) return Put(cell, UnstoredCell{});
    if (LittleEndian(result, 6, 2) != 0xFFFF)
      return Put(cell, g_.Formats.Number(DoubleOf(result), cell.Xf, g_.Origin));
    switch (static_cast<unsigned char>(result[0])) {
      case 0:
        pending_ = cell;  // the text follows in a STRING record
        return;
      case 1:
        return Put(cell, BoolCell{result[2] != 0});
      case 3:
        return Put(cell, TextCell{});
      default:
        return Put(cell, std::monostate{});  // an error value
    }
  }

  void String(const BiffRecord& r) {
    if (!pending_) return;
    if (const auto text = UnicodeString(r, 0)) Put(*pending_, TextCell{*text});
    pending_.reset();
  }

  void BoolErr(const BiffRecord& r) {
    if (r.Data.size() < 8) return;
    const Cell cell = CellOf(r);
    if (r.Data[7] == 0) return Put(cell, BoolCell{r.Data[6] != 0});
    Put(cell, std::monostate{});
  }

  // NUMBER: a double; RK: a compressed number; MULRK: RK cells in a row.
  void Number(const BiffRecord& r) {
    if (r.Data.size() < 14) return;
    const Cell cell = CellOf(r);
    Put(cell, g_.Formats.Number(DoubleOf(r.Data.substr(6, 8)), cell.Xf, g_.Origin));
  }
  void Rk(const BiffRecord& r) {
    if (r.Data.size() < 10) return;
    const Cell cell = CellOf(r);
    Put(cell, g_.Formats.Number(RkValue(LittleEndian(r.Data, 6, 4)), cell.Xf, g_.Origin));
  }
  void MulRk(const BiffRecord& r) {
    if (r.Data.size() < 6) return;
    const unsigned row = LittleEndian(r.Data, 0, 2);
    unsigned column = LittleEndian(r.Data, 2, 2);
    for (std::size_t at = 4; at + 6 + 2 <= r.Data.size(); at += 6, ++column) {
      const Cell cell{row, column, LittleEndian(r.Data, at, 2)};
      Put(cell, g_.Formats.Number(RkValue(LittleEndian(r.Data, at + 2, 4)), cell.Xf, g_.Origin));
    }
  }

  XlsCellMap Take() { return std::move(cells_); }

 private:
  struct Cell {
    unsigned Row, Column;
    std::uint32_t Xf;
  };
  static Cell CellOf(const BiffRecord& r) {
    return {LittleEndian(r.Data, 0, 2), LittleEndian(r.Data, 2, 2), LittleEndian(r.Data, 4, 2)};
  }
  void Put(const Cell& c, CellValue v) {
    if (c.Column < static_cast<unsigned>(kSheetColumns)) cells_[{c.Row, c.Column}] = std::move(v);
  }

  const Globals& g_;
  std::optional<Cell> pending_;
  XlsCellMap cells_;
};

}  // namespace

XlsCellMap XlsResultCells(std::string_view file) {
  const std::optional<std::string> stream = CompoundFileStream(file, "Workbook");
  if (!stream) return {};
  const std::optional<Globals> g = ReadGlobals(*stream);
  if (!g || !g->FirstSheet) return {};
  Records records(*stream, *g->FirstSheet);
  const std::optional<BiffRecord> bof = records.Next();
  if (!bof || bof->Type != kBof) return {};
  SheetScan scan(*g);
  // A chart in the sheet brings its own BOF ... EOF.
  int depth = 1;
  for (auto r = records.Next(); r && depth > 0; r = records.Next()) {
    if (r->Type == kBof) ++depth;
    if (r->Type == kEof) --depth;
    if (depth != 1) continue;
    if (r->Type == kFormula) scan.Formula(*r);
    if (r->Type == kString) scan.String(*r);
    if (r->Type == kBoolErr) scan.BoolErr(*r);
    if (r->Type == kNumber) scan.Number(*r);
    if (r->Type == kRk) scan.Rk(*r);
    if (r->Type == kMulRk) scan.MulRk(*r);
  }
  return scan.Take();
}

}  // namespace orgtree
