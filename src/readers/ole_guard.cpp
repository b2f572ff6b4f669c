#include "readers/ole_guard.h"

#include "readers/little_endian.h"

namespace orgtree {

namespace {

constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::size_t kHeaderSize = 512, kEntrySize = 128;
constexpr std::size_t kNameField = 64, kNameSizeAt = 64;

}  // namespace

bool OleDirectoryNamesWithin(std::string_view file) {
  if (file.size() < kHeaderSize || file.substr(0, kSignature.size()) != kSignature) return true;
  const std::uint32_t shift = LittleEndian(file, 30, 2);
  if (shift != 9 && shift != 12) return true;
  const std::uint32_t sector_size = shift == 12 ? 4096 : 512;
  // The sector's place as FreeXL computes it, in 32 bits: a sector number
  // of 0xFFFFFFFF wraps round to the header.
  const std::uint32_t directory = LittleEndian(file, 48, 4);
  const std::size_t at = static_cast<std::uint32_t>((directory + 1) * sector_size);
  if (at > file.size() || file.size() - at < sector_size) return true;
  for (std::size_t entry = at; entry < at + sector_size; entry += kEntrySize)
    if (LittleEndian(file, entry + kNameSizeAt, 2) > kNameField) return false;
  return true;
}

}  // namespace orgtree
