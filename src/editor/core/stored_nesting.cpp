#include "editor/core/stored_nesting.h"

#include <optional>
#include <string>

#include "hierarchy/node_kind.h"
#include "hierarchy/tree_keys.h"

namespace orgtree {

// The statement names the letters and the root key's length as text.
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

}  // namespace

std::vector<NestingRow> StoredNestingRows(Query& query, std::string_view sql) {
  const StreamedReading streamed(query);
  query.SetSQL(std::string(sql));
  query.Open();
  StoredWalk walk;
  for (; !query.Eof(); query.Next()) {
    walk.Row(query.Fields(0).AsString(), query.Fields(1).AsString(), query.Fields(2).AsInteger());
  }
  return walk.Finish();
}

}  // namespace orgtree
