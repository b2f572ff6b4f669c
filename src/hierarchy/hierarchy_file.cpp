/*
 * Converts between hierarchy records and the flat bytes of a hierarchy file. The file routines
 * split or join 200-byte blocks and hand each block to the record routines, which place the fields
 * at fixed offsets. Encoding and decoding share those offsets and capacities, so a change to one
 * affects both.
 */
#include "hierarchy/hierarchy_file.h"

#include <algorithm>

namespace orgtree {

namespace {

// Offsets within a record.
constexpr std::size_t kId = 0, kKey = 4, kResId = 28, kDestId = 32, kType = 36, kComment = 42,
                      kDepth = 196;

void PutInt(IgtRecordBytes& out, std::size_t at, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  // Shifting keeps the byte order independent of the machine: 0x01020304 is stored as 04 03 02 01.
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t GetInt(const IgtRecordBytes& in, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i)
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

void PutText(IgtRecordBytes& out, std::size_t at, std::size_t capacity, std::string_view text) {
  // The length byte holds the cut length: a 25-byte key is stored as length 20 and its first 20
  // bytes.
  const std::size_t length = std::min(text.size(), capacity);
  out[at] = static_cast<char>(length);
  std::copy_n(text.data(), length, out.begin() + at + 1);
}

std::string GetText(const IgtRecordBytes& in, std::size_t at, std::size_t capacity) {
  // Without the unsigned cast, a length of 130 would turn negative where char is signed and end up
  // as the capacity, 150.
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(in[at]), capacity);
  return std::string(in.data() + at + 1, length);
}

}  // namespace

IgtRecordBytes EncodeIgtRecord(const IgtRecord& record) {
  // Zeroed first, because the gaps at bytes 25 to 27 and 193 to 195 and the tails of short texts
  // are never written.
  IgtRecordBytes out{};
  PutInt(out, kId, record.Id);
  PutText(out, kKey, kIgtKeyCapacity, record.Key);
  PutInt(out, kResId, record.ResId);
  PutInt(out, kDestId, record.DestId);
  PutText(out, kType, kIgtTypeCapacity, record.Type);
  PutText(out, kComment, kIgtCommentCapacity, record.Comment);
  PutInt(out, kDepth, record.Depth);
  return out;
}

IgtRecord DecodeIgtRecord(const IgtRecordBytes& bytes) {
  IgtRecord r;
  r.Id = GetInt(bytes, kId);
  r.Key = GetText(bytes, kKey, kIgtKeyCapacity);
  r.ResId = GetInt(bytes, kResId);
  r.DestId = GetInt(bytes, kDestId);
  r.Type = GetText(bytes, kType, kIgtTypeCapacity);
  r.Comment = GetText(bytes, kComment, kIgtCommentCapacity);
  r.Depth = GetInt(bytes, kDepth);
  return r;
}

std::vector<IgtRecord> DecodeIgtFile(std::string_view contents) {
  // Integer division drops a partial tail: 450 bytes give 2 records.
  const std::size_t count = contents.size() / kIgtRecordSize;
  std::vector<IgtRecord> records;
  records.reserve(count);
  IgtRecordBytes bytes;
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(contents.data() + i * kIgtRecordSize, kIgtRecordSize, bytes.begin());
    records.push_back(DecodeIgtRecord(bytes));
  }
  return records;
}

std::string EncodeIgtFile(const std::vector<IgtRecord>& records) {
  std::string contents;
  contents.reserve(records.size() * kIgtRecordSize);
  for (const IgtRecord& r : records) {
    const IgtRecordBytes bytes = EncodeIgtRecord(r);
    contents.append(bytes.data(), bytes.size());
  }
  return contents;
}

}  // namespace orgtree
