#include "readers/compound_file.h"

#include <cstdint>
#include <vector>

#include "readers/little_endian.h"

namespace orgtree {

namespace {

constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::size_t kHeaderSize = 512, kEntrySize = 128, kHeaderFatSectors = 109;
constexpr std::uint32_t kLastSector = 0xFFFFFFFA;  // higher numbers end chains or mark free
constexpr int kStreamEntry = 2, kRootEntry = 5;

class Container {
 public:
  Container(std::string_view file, std::uint32_t sector_size)
      : file_(file), sector_size_(sector_size) {}

  bool Load() {
    for (std::size_t i = 0; i < kHeaderFatSectors; ++i) AddFatSector(Header(76 + 4 * i));
    std::uint32_t difat = Header(68);
    const std::size_t per_sector = sector_size_ / 4 - 1;
    // A chain longer than the file has sectors loops.
    if (Header(72) > SectorCount()) return false;
    for (std::uint32_t n = Header(72); n > 0 && difat <= kLastSector; --n) {
      const std::string_view s = Sector(difat);
      if (s.empty()) return false;
      for (std::size_t i = 0; i < per_sector; ++i) AddFatSector(LittleEndian(s, 4 * i, 4));
      difat = LittleEndian(s, 4 * per_sector, 4);
    }
    return true;
  }

  std::uint32_t Header(std::size_t at) const { return LittleEndian(file_, at, 4); }

  // The sectors of the chain from start joined, or none when it is broken
  // or loops.
  std::optional<std::string> Chain(std::uint32_t start) const {
    std::string out;
    for (std::uint32_t n = start, steps = 0; n != kEndOfChain; ++steps) {
      const std::string_view s = Sector(n);
      if (s.empty() || steps > SectorCount()) return std::nullopt;
      out.append(s);
      n = Next(n);
    }
    return out;
  }

 private:
  static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

  void AddFatSector(std::uint32_t n) {
    if (n <= kLastSector) fat_sectors_.push_back(n);
  }
  std::size_t SectorCount() const { return file_.size() / sector_size_; }
  std::string_view Sector(std::uint32_t n) const {
    const std::uint64_t at = (std::uint64_t{n} + 1) * sector_size_;
    if (n > kLastSector || at + sector_size_ > file_.size()) return {};
    return file_.substr(static_cast<std::size_t>(at), sector_size_);
  }
  std::uint32_t Next(std::uint32_t n) const {
    const std::uint32_t per_sector = sector_size_ / 4;
    if (n / per_sector >= fat_sectors_.size()) return kEndOfChain + 1;  // broken
    const std::string_view s = Sector(fat_sectors_[n / per_sector]);
    return s.empty() ? kEndOfChain + 1 : LittleEndian(s, 4 * (n % per_sector), 4);
  }

  std::string_view file_;
  std::uint32_t sector_size_;
  std::vector<std::uint32_t> fat_sectors_;
};

struct Entry {
  int Type = 0;
  std::uint32_t Start = 0, Size = 0;
};

// The entry's name, when it is ASCII, compared with name.
bool NameIs(std::string_view entry, std::string_view name) {
  const std::uint32_t bytes = LittleEndian(entry, 64, 2);
  if (bytes != 2 * (name.size() + 1)) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (LittleEndian(entry, 2 * i, 2) != static_cast<unsigned char>(name[i])) return false;
  return true;
}

std::optional<Entry> Find(std::string_view directory, std::string_view name, int type) {
  for (std::size_t at = 0; at + kEntrySize <= directory.size(); at += kEntrySize) {
    const std::string_view e = directory.substr(at, kEntrySize);
    if (e[66] == type && (type == kRootEntry || NameIs(e, name)))
      return Entry{type, LittleEndian(e, 116, 4), LittleEndian(e, 120, 4)};
  }
  return std::nullopt;
}

// The mini stream's short sectors of the chain from start, through the
// mini FAT.
std::optional<std::string> MiniChain(const std::string& mini, const std::string& mini_fat,
                                     std::uint32_t start, std::uint32_t mini_size) {
  std::string out;
  const std::size_t limit = mini.size() / mini_size;
  for (std::uint32_t n = start, steps = 0; n != 0xFFFFFFFE; ++steps) {
    if (n >= limit || steps > limit || 4 * std::size_t{n} + 4 > mini_fat.size())
      return std::nullopt;
    out.append(mini, std::size_t{n} * mini_size, mini_size);
    n = LittleEndian(mini_fat, 4 * std::size_t{n}, 4);
  }
  return out;
}

}  // namespace

std::optional<std::string> CompoundFileStream(std::string_view file, std::string_view name) {
  if (file.size() < kHeaderSize || file.substr(0, kSignature.size()) != kSignature)
    return std::nullopt;
  const std::uint32_t shift = LittleEndian(file, 30, 2), mini_shift = LittleEndian(file, 32, 2);
  if ((shift != 9 && shift != 12) || mini_shift == 0 || mini_shift >= shift) return std::nullopt;
  Container c(file, 1u << shift);
  if (!c.Load()) return std::nullopt;
  const std::optional<std::string> directory = c.Chain(c.Header(48));
  if (!directory) return std::nullopt;
  const std::optional<Entry> stream = Find(*directory, name, kStreamEntry);
  if (!stream) return std::nullopt;
  std::optional<std::string> bytes;
  if (stream->Size >= c.Header(56)) {
    bytes = c.Chain(stream->Start);
  } else {
    const std::optional<Entry> root = Find(*directory, {}, kRootEntry);
    const std::optional<std::string> mini = root ? c.Chain(root->Start) : std::nullopt;
    const std::optional<std::string> mini_fat = c.Chain(c.Header(60));
    if (mini && mini_fat) bytes = MiniChain(*mini, *mini_fat, stream->Start, 1u << mini_shift);
  }
  if (!bytes || bytes->size() < stream->Size) return std::nullopt;
  bytes->resize(stream->Size);
  return bytes;
}

}  // namespace orgtree
