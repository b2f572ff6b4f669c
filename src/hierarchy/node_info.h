#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hierarchy/node_kind.h"

namespace orgtree {

// A Windows-1251 text of at most N bytes; a longer value is cut when stored.
template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t Capacity = N;

  FixedText() = default;
  explicit FixedText(std::string_view text) { *this = text; }
  FixedText& operator=(std::string_view text) {
    text_.assign(text.substr(0, N));
    return *this;
  }

  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  void clear() { text_.clear(); }
  bool operator==(std::string_view other) const { return text_ == other; }

 private:
  std::string text_;
};

// The record of one tree node; a node's Data is the index of its record in the pool.
struct TNodeInfo {
  FixedText<50> Name;
  FixedText<150> DestName;
  FixedText<20> Key;
  int ResId = 0;
  int DestId = 0;
  int Depth = 0;
  bool IsChief = false;
  // The IG_TYPE letter of a row whose kind the editor does not know, written
  // back by a save; 0 for the known kinds.
  char StoredType = 0;
};

using TRSLNIArr = std::vector<TNodeInfo>;

// The slots the window creates the pool with.
inline constexpr int kInitialPoolSlots = 3000;
// The slots added whenever the handed-out count reaches the pool's length.
inline constexpr int kPoolGrowth = 50;

// What IGROUP held when a tree was last loaded from it or saved to it: the
// number of rows and an order-free hash of their columns (save_guard.h).
struct StoredRowsStamp {
  std::uint64_t Rows = 0;
  std::uint64_t Hash = 0;
  bool operator==(const StoredRowsStamp&) const = default;
};

// The versions the engine gave IGROUP's rows (RDB$RECORD_VERSION, the
// writing transaction): a save or restore gives all its rows one new
// version, so the same count, newest and sum mean that no one has written
// since. Much cheaper to read than the rows themselves.
struct StoredVersionsStamp {
  std::int64_t Rows = 0;
  std::int64_t Newest = 0;
  std::int64_t Sum = 0;
  bool operator==(const StoredVersionsStamp&) const = default;
};

// The rows of IGROUP by IG_ID as a load read them or a save wrote them, when
// every id from 1 to the row count was one row's: Hashes[i] tells the
// columns of the row with IG_ID i + 1 (RowContentHash). They hold while the
// table's versions are still Versions.
struct StoredSlots {
  StoredVersionsStamp Versions;
  std::vector<std::uint64_t> Hashes;
};

// The window's node records. FNodeCount slots are handed out and slot
// FNodeCount is the next free one; the pool never shrinks, so a deleted
// node's slot is never reused until a whole tree is loaded or built anew.
struct NodePool {
  explicit NodePool(int slots = kInitialPoolSlots);

  TRSLNIArr FNodeInfo;
  int FNodeCount = 0;
  // Set by each load and save; none for a tree that never met the table.
  std::optional<StoredRowsStamp> Stored;
  // Read before the rows of that load, or at the end of that save; none when
  // unknown (the rows are compared then).
  std::optional<StoredVersionsStamp> StoredVersions;
  // The rows of that load or save by IG_ID, when known: a save then writes
  // only the rows that differ. Shared, so that a copy of the pool is cheap.
  std::shared_ptr<const StoredSlots> Slots;

  int Length() const { return static_cast<int>(FNodeInfo.size()); }
  TNodeInfo& operator[](int slot) { return FNodeInfo[slot]; }
  const TNodeInfo& operator[](int slot) const { return FNodeInfo[slot]; }
  // The slot the next created node receives.
  TNodeInfo& NextSlot() { return FNodeInfo[FNodeCount]; }
  // Hands out the slot just filled; grows the pool by kPoolGrowth cleared
  // slots when the count reaches its length.
  void AllocNodeInfo();
  // Makes room for slots slots without changing the length, so that a load
  // of known size moves no record.
  void Reserve(int slots);
};

// Empties every record of the pool; its length stays.
void ClearNodeInfo(TRSLNIArr& pool);

}  // namespace orgtree
