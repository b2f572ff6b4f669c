/*
 * Walks a ZIP archive's central directory in memory and reports whether the sizes its entries
 * declare stay within a limit; nothing is unpacked. The end record, found from the back, gives the
 * entry count and the offset where the walk starts.
 */
#include "editor/import/zip_guard.h"

namespace orgtree {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndSize = 22, kEntrySize = 46;
constexpr std::uint32_t kZip64Size = 0xFFFFFFFF;

std::uint32_t Le(std::string_view s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The end record, searched backwards as readers do (a comment may follow it).
std::size_t FindEnd(std::string_view archive) {
  if (archive.size() < kEndSize) return std::string_view::npos;
  // The decrement happens in the test, so offset 0 is tried too: for 22 bytes, at starts at 1 and
  // is read as 0.
  for (std::size_t at = archive.size() - kEndSize + 1; at-- > 0;)
    if (Le(archive, at, 4) == kEndSignature) return at;
  return std::string_view::npos;
}

}  // namespace

bool ZipEntriesWithin(std::string_view archive, std::uint64_t limit) {
  const std::size_t end = FindEnd(archive);
  if (end == std::string_view::npos) return true;
  const std::uint32_t count = Le(archive, end + 10, 2);
  std::size_t at = Le(archive, end + 16, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at > archive.size() || archive.size() - at < kEntrySize) return true;
    if (Le(archive, at, 4) != kEntrySignature) return true;
    const std::uint32_t packed = Le(archive, at + 20, 4), size = Le(archive, at + 24, 4);
    if (packed == kZip64Size || packed > archive.size()) return false;
    if (size == kZip64Size || size > limit) return false;
    // An entry's name, extra field and comment follow its 46 fixed bytes: with lengths 8, 0 and 0
    // the next entry starts 54 bytes on.
    at += kEntrySize + Le(archive, at + 28, 2) + Le(archive, at + 30, 2) + Le(archive, at + 32, 2);
  }
  return true;
}

}  // namespace orgtree
