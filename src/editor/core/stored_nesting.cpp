#include "editor/core/stored_nesting.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "hierarchy/node_kind.h"
#include "hierarchy/tree_keys.h"

namespace orgtree {

// The statements name the letters and the root key's length as text.
static_assert(kRootKey.size() == 3);
static_assert(LetterOf(NodeKind::User) == 'R' && LetterOf(NodeKind::VirtualGroup) == 'V' &&
              LetterOf(NodeKind::InactiveUser) == 'X');

namespace {

// A node on the path from its top-level node down to the row read last.
struct PathNode {
  std::string Key;
  int DestId = 0;
  int Level = 0;
  bool Department = false;
  bool Walked = false;  // the rebuild's walk reaches it: a top, or a department below one
};

class RowCollector final : public NestingSink {
 public:
  void Pair(const TreeNode*, const TreeNode*) override {}
  void WalkedFrom(const TreeNode*) override {}
  void Row(const NestingRow& row) override { rows.push_back(row); }
  std::vector<NestingRow> rows;
};

// Places rows as LoadTree does and, since the rows come in pre-order, meets
// the walk's pairs in the walk's order; the self rows wait for the end.
class StoredWalk {
 public:
  void Row(std::string key, const std::string& type, int destId) {
    if (key.size() < kRootKey.size()) {  // as LoadTree's keyless rows: last, beside the root
      keyless_.push_back({std::move(key), destId, 0, IsDepartment(type), true});
      return;
    }
    if (!rootSeen_) {
      rootSeen_ = true;
      Place({std::move(key), 0, 0, false, true});
      return;
    }
    PathNode node{std::move(key), destId, 0, IsDepartment(type), false};
    const std::string_view parentKey = std::string_view(node.Key).substr(0, node.Key.size() - 1);
    while (!path_.empty() && path_.back().Key != parentKey) path_.pop_back();
    Place(std::move(node));
  }

  std::vector<NestingRow> Finish() {
    for (PathNode& node : keyless_) {
      // Every row keyless: the first is the root.
      if (!rootSeen_) {
        rootSeen_ = true;
        node.Department = false;
      }
      if (node.Department) selves_.push_back({node.DestId, node.DestId, 0, 0});
    }
    for (const NestingRow& self : selves_) collector_.Row(self);
    return std::move(collector_.rows);
  }

 private:
  static bool IsDepartment(const std::string& type) {
    // An empty type is read as a department, as the load reads it.
    return KindOfLetter(type.empty() ? 'G' : type.front()) == NodeKind::Department;
  }

  // Below the last node of the path, or a top of its own when the path is empty.
  void Place(PathNode node) {
    if (!path_.empty()) {
      const PathNode& parent = path_.back();
      node.Level = parent.Level + 1;
      if (node.Department && parent.Walked) {
        node.Walked = true;
        if (parent.Department) table_.AddPair(parent.DestId, node.DestId, parent.Level);
      }
    } else {
      node.Walked = true;
    }
    if (node.Department) selves_.push_back({node.DestId, node.DestId, 0, node.Level});
    path_.push_back(std::move(node));
  }

  RowCollector collector_;
  NestingTable table_{collector_};
  std::vector<PathNode> path_;
  std::vector<PathNode> keyless_;
  std::vector<NestingRow> selves_;
  bool rootSeen_ = false;
};

// A row as the rebuild reads it; DbKey tells a row met twice.
struct StoredRow {
  std::string DbKey;
  std::optional<std::string> Key;
  std::string Type;
  int DestId = 0;
};

StoredRow RowOf(const Query& q) {
  return {q.Fields(0).AsString(),
          q.Fields(1).IsNull() ? std::nullopt : std::optional(q.Fields(1).AsString()),
          q.Fields(2).AsString(), q.Fields(3).AsInteger()};
}

// The engine's order of OCTETS keys: nulls first, and the shorter of two
// keys padded with zero bytes.
int PaddedCompare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (const int c = std::memcmp(a.data(), b.data(), n)) return c;
  const auto holdsMore = [n](std::string_view s) {
    return s.find_first_not_of('\0', n) != std::string_view::npos;
  };
  return holdsMore(a) ? 1 : holdsMore(b) ? -1 : 0;
}

bool KeyOrderLess(const StoredRow& a, const StoredRow& b) {
  if (!a.Key || !b.Key) return !a.Key && b.Key;
  return PaddedCompare(*a.Key, *b.Key) < 0;
}

// The rows read so far, and the parent keys they lack, each asked once.
class RowsRead {
 public:
  void Add(StoredRow row) {
    if (!dbKeys_.insert(row.DbKey).second) return;
    if (row.Key) keys_.insert(*row.Key);
    rows_.push_back(std::move(row));
  }
  // The parent keys of the rows that no row read has.
  std::vector<std::string> KeysToAsk() {
    std::vector<std::string> keys;
    for (; checked_ < rows_.size(); ++checked_) {
      const std::optional<std::string>& key = rows_[checked_].Key;
      if (!key || key->size() <= kRootKey.size()) continue;
      std::string parent = key->substr(0, key->size() - 1);
      if (!keys_.contains(parent) && asked_.insert(parent).second)
        keys.push_back(std::move(parent));
    }
    return keys;
  }
  std::vector<StoredRow> InKeyOrder() {
    std::stable_sort(rows_.begin(), rows_.end(), KeyOrderLess);
    return std::move(rows_);
  }

 private:
  std::vector<StoredRow> rows_;
  std::unordered_set<std::string> dbKeys_, keys_, asked_;
  std::size_t checked_ = 0;
};

void ReadInto(Query& query, RowsRead& rows) {
  query.Open();
  for (; !query.Eof(); query.Next()) rows.Add(RowOf(query));
  query.Close();
}

// The root first, so that it leads any row of the same key.
std::vector<StoredRow> RowsTheNestingNeeds(Query& query) {
  RowsRead rows;
  query.SetSQL(std::string(kFirstKeyedRowSql));
  ReadInto(query, rows);
  query.SetSQL(std::string(kNestingCandidatesSql));
  ReadInto(query, rows);
  query.SetSQL(std::string(kRowsOfKeySql));
  for (auto keys = rows.KeysToAsk(); !keys.empty(); keys = rows.KeysToAsk()) {
    for (std::string& key : keys) {
      query.ParamByName("Key").SetString(std::move(key));
      ReadInto(query, rows);
    }
  }
  return rows.InKeyOrder();
}

}  // namespace

std::vector<NestingRow> StoredNestingRows(Query& query) {
  const StreamedReading streamed(query);
  StoredWalk walk;
  for (StoredRow& row : RowsTheNestingNeeds(query))
    walk.Row(row.Key.value_or(std::string()), row.Type, row.DestId);
  return walk.Finish();
}

}  // namespace orgtree
