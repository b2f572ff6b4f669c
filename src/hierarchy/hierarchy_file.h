#pragma once
// The hierarchy file (.igt): one record of 200 bytes per row of IGROUP, no
// header and no trailer. Integers are 32-bit little-endian; each text is a
// length byte followed by a fixed area of its capacity, in Windows-1251.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orgtree {

inline constexpr std::size_t kIgtRecordSize = 200;
inline constexpr std::size_t kIgtKeyCapacity = 20;
inline constexpr std::size_t kIgtTypeCapacity = 5;
inline constexpr std::size_t kIgtCommentCapacity = 150;

// One row of IGROUP as the file holds it; a null column is 0 or empty.
struct IgtRecord {
  std::int32_t Id = 0;
  std::string Key;
  std::int32_t ResId = 0;
  std::int32_t DestId = 0;
  std::string Type;
  std::string Comment;
  std::int32_t Depth = 0;
  bool operator==(const IgtRecord&) const = default;
};

using IgtRecordBytes = std::array<char, kIgtRecordSize>;

// The record's bytes; texts longer than their capacity are cut, every byte
// that carries no meaning is zero.
IgtRecordBytes EncodeIgtRecord(const IgtRecord& record);
// Reads one record; a length byte above its field's capacity is taken as the
// capacity, so the reader never leaves the field.
IgtRecord DecodeIgtRecord(const IgtRecordBytes& bytes);

// Every whole record of a file's contents, in order; bytes after the last
// whole record are ignored.
std::vector<IgtRecord> DecodeIgtFile(std::string_view contents);
// The contents of a file holding these records.
std::string EncodeIgtFile(const std::vector<IgtRecord>& records);

}  // namespace orgtree
