#pragma once
// Pieces the fuzz targets share: a check that the fuzzer reports, the record
// layout read on its own terms (not through the codec under test), and a
// scratch folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orgtree::fuzz {

// A broken property stops the process so that libFuzzer keeps the input.
inline void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// Offsets and capacities of one 200-byte record, from the layout itself.
struct TextField {
  std::size_t At;  // the length byte; the text area follows it
  std::size_t Capacity;
};
inline constexpr std::size_t kRecord = 200;
inline constexpr std::size_t kIdAt = 0, kResIdAt = 28, kDestIdAt = 32, kDepthAt = 196;
inline constexpr TextField kKeyField{4, 20}, kTypeField{36, 5}, kCommentField{42, 150};

inline std::int32_t IntAt(std::string_view record, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t i = 4; i-- > 0;) u = (u << 8) | static_cast<unsigned char>(record[at + i]);
  return static_cast<std::int32_t>(u);
}

// The text's length as a reader may take it: the length byte, capped.
inline std::size_t LengthAt(std::string_view record, TextField f) {
  return std::min<std::size_t>(static_cast<unsigned char>(record[f.At]), f.Capacity);
}

inline std::string_view TextAt(std::string_view record, TextField f) {
  return record.substr(f.At + 1, LengthAt(record, f));
}

// Whether byte i of a record carries meaning: an integer, a length byte or a
// text byte within the text's length.
inline bool Meaningful(std::string_view record, std::size_t i) {
  for (std::size_t at : {kIdAt, kResIdAt, kDestIdAt, kDepthAt})
    if (i >= at && i < at + 4) return true;
  for (TextField f : {kKeyField, kTypeField, kCommentField}) {
    if (i == f.At) return true;
    if (i > f.At && i <= f.At + LengthAt(record, f)) return true;
  }
  return false;
}

// Replaces a file's contents without syncing it: the targets write one
// scratch file per input, and durability is not what they test.
void WriteScratchFile(const std::string& path, std::string_view contents);

// A folder of its own under the temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace orgtree::fuzz
