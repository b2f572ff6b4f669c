#pragma once
// A look at a zip archive's central directory before orcus opens it: orcus
// allocates each entry's declared unpacked size up front, so a few hostile
// bytes could ask it for gigabytes.
#include <cstdint>
#include <string_view>

namespace orgtree {

// Larger than any staff list's part; far below what a workstation can spare.
inline constexpr std::uint64_t kMaxZipEntrySize = 256u << 20;

// False when an entry of the archive's central directory declares more than
// limit unpacked bytes, more packed bytes than the archive holds, or hides a
// size in a ZIP64 field; true otherwise, also when no central directory is
// found (orcus then refuses the file).
bool ZipEntriesWithin(std::string_view archive, std::uint64_t limit);

}  // namespace orgtree
