/*
 * Walks a zip archive's central directory in its raw bytes and compares the declared sizes with
 * the limits, unpacking nothing. FindEnd locates the end record, which tells ZipEntriesWithin how
 * many entries to visit and where the first one lies.
 */
#include "readers/zip_guard.h"

#include "readers/little_endian.h"

namespace orgtree {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndSize = 22, kEntrySize = 46;
constexpr std::uint32_t kZip64Size = 0xFFFFFFFF;

// The end record, searched backwards as readers do (a comment may follow it).
std::size_t FindEnd(std::string_view archive) {
  if (archive.size() < kEndSize) return std::string_view::npos;
  // The decrement comes before the body, so a 22-byte archive tests offset 0 only and the unsigned
  // index never wraps inside the loop.
  for (std::size_t at = archive.size() - kEndSize + 1; at-- > 0;)
    if (LittleEndian(archive, at, 4) == kEndSignature) return at;
  return std::string_view::npos;
}

}  // namespace

bool ZipEntriesWithin(std::string_view archive, std::uint64_t limit) {
  const std::size_t end = FindEnd(archive);
  if (end == std::string_view::npos) return true;
  const std::uint32_t count = LittleEndian(archive, end + 10, 2);
  std::size_t at = LittleEndian(archive, end + 16, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The first test keeps the subtraction from wrapping.
    if (at > archive.size() || archive.size() - at < kEntrySize) return true;
    if (LittleEndian(archive, at, 4) != kEntrySignature) return true;
    const std::uint32_t packed = LittleEndian(archive, at + 20, 4),
                        size = LittleEndian(archive, at + 24, 4);
    if (packed == kZip64Size || packed > archive.size()) return false;
    if (size == kZip64Size || size > limit) return false;
    // The name, extra field and comment follow the fixed 46 bytes: a 10-byte name alone moves at
    // by 56.
    at += kEntrySize + LittleEndian(archive, at + 28, 2) + LittleEndian(archive, at + 30, 2) +
          LittleEndian(archive, at + 32, 2);
  }
  return true;
}

}  // namespace orgtree
