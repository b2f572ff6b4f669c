#pragma once
// Little-endian fields of the binary containers the readers look into.
#include <cstdint>
#include <string_view>

namespace orgtree {

// The unsigned value of bytes (1..4) at at; the caller has checked the range.
inline std::uint32_t LittleEndian(std::string_view s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace orgtree
