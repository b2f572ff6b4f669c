#include "editor/core/tree_store.h"

#include <chrono>
#include <optional>
#include <string>

#include "data/db_error.h"
#include "hierarchy/tree_keys.h"
#include "support/dialogs.h"
#include "support/messages.h"

namespace orgtree {

namespace {

// Ends a bulk update however the load ends.
class UpdateScope {
 public:
  explicit UpdateScope(Tree& tree) : tree_(tree) { tree_.BeginUpdate(); }
  ~UpdateScope() { tree_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  Tree& tree_;
};

// The columns of the load statement, looked up once.
struct LoadColumns {
  explicit LoadColumns(const Query& q)
      : key(q.FieldByName("IG_KEY")),
        depth(q.FieldByName("IG_DEPTH")),
        resId(q.FieldByName("IG_RESID")),
        destId(q.FieldByName("IG_DESTID")),
        comment(q.FieldByName("IG_COMENT")),
        type(q.FieldByName("IG_TYPE")),
        chief(q.FieldByName("RES_CHEF")),
        destTxt(q.FieldByName("DEST_TXT")),
        resGroup(q.FieldByName("RES_GROUP")) {}
  Field key, depth, resId, destId, comment, type, chief, destTxt, resGroup;
};

// One row, read whole before any node is made, so that a failed read leaves
// no half-built node behind.
struct LoadRow {
  explicit LoadRow(const LoadColumns& c)
      : key(c.key.AsString()),
        comment(c.comment.AsString()),
        destTxt(c.destTxt.AsString()),
        depth(c.depth.AsInteger()),
        resId(c.resId.AsInteger()),
        destId(c.destId.AsInteger()),
        resGroup(c.resGroup.AsInteger()),
        chief(c.chief.AsString() == "T") {
    const std::string letter = c.type.AsString();
    type = letter.empty() ? 'G' : letter.front();
  }
  std::string key, comment, destTxt;
  int depth, resId, destId, resGroup;
  bool chief;
  char type;
};

// The nearest of last and its ancestors whose key is parentKey; none when no
// node matches (the row goes to the top level).
TreeNode* FindLoadParent(TreeNode* last, std::string_view parentKey, const NodePool& pool) {
  for (TreeNode* n = last; n; n = n->Parent())
    if (pool[n->Data()].Key == parentKey) return n;
  return nullptr;
}

void FillByKind(Tree& tree, TreeNode* node, const LoadRow& row, TNodeInfo& info) {
  const std::optional<NodeKind> kind = KindOfLetter(row.type);
  if (!kind) return;  // an unknown kind keeps image 0 and no ids
  tree.SetImageIndex(node, ImageOf(*kind));
  if (IsUserKind(*kind)) {
    info.DestName = row.destTxt;
    info.IsChief = row.chief;
    info.ResId = row.resId;
    info.DestId = row.resGroup;  // the user's department now, not the one stored
  } else if (*kind == NodeKind::Department) {
    info.DestId = row.destId;
    info.ResId = 0;
    info.DestName = row.destTxt;
  } else {
    info.ResId = 0;
  }
}

void LoadRows(Tree& tree, Query& query, NodePool& pool) {
  if (!query.Active()) query.Open();
  query.Last();
  query.First();
  if (query.Eof()) return;
  const LoadColumns columns(query);

  ClearNodeInfo(pool.FNodeInfo);
  pool.FNodeCount = 0;
  pool.Reserve(query.RecordCount() + kPoolGrowth);
  const LoadRow first(columns);
  TreeNode* last = tree.AddChild(nullptr, first.comment);
  tree.SetData(last, 0);
  tree.SetImageIndex(last, NodeImage::Root);
  tree.SetSelectedIndex(last, NodeImage::RootSelected);
  pool.NextSlot().Key = first.key;
  query.Next();
  pool.AllocNodeInfo();

  while (!query.Eof()) {
    const LoadRow row(columns);
    const std::string_view key = row.key;
    TreeNode* parent = FindLoadParent(last, key.substr(0, key.empty() ? 0 : key.size() - 1), pool);
    last = tree.AddChild(parent, row.comment);
    tree.SetData(last, pool.FNodeCount);
    TNodeInfo& info = pool.NextSlot();
    info.Depth = row.depth;
    FillByKind(tree, last, row, info);
    info.Key = row.key;
    query.Next();
    pool.AllocNodeInfo();
  }
}

// Reports the position when ~50 ms have passed (the clock is read every 64
// rows) and always at the end.
class ThrottledProgress {
 public:
  ThrottledProgress(SaveProgress* progress, int max) : progress_(progress), max_(max) {
    if (progress_) progress_->Start(max_);
  }
  void Done(int position) {
    if (!progress_) return;
    if (position != max_ && position % 64 != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (position != max_ && now < next_) return;
    next_ = now + std::chrono::milliseconds(50);
    progress_->SetPosition(position);
  }

 private:
  SaveProgress* progress_;
  int max_;
  std::chrono::steady_clock::time_point next_{};
};

constexpr const char* kInsertSql =
    "Insert into IGroup (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
    "values (:IG_ID, :IG_KEY, :IG_RESID, :IG_DESTID, :IG_TYPE, :IG_COMENT, :IG_DEPTH)";

// One prepared insert, run once per node in pre-order.
void InsertRows(const Tree& tree, const NodePool& pool, Query& query, SaveProgress* progress) {
  query.SetSQL(kInsertSql);
  Param& id = query.ParamByName("IG_ID");
  Param& key = query.ParamByName("IG_KEY");
  Param& resId = query.ParamByName("IG_RESID");
  Param& destId = query.ParamByName("IG_DESTID");
  Param& type = query.ParamByName("IG_TYPE");
  Param& comment = query.ParamByName("IG_COMENT");
  Param& depth = query.ParamByName("IG_DEPTH");
  const std::vector<TreeNode*>& items = tree.Items();
  ThrottledProgress steps(progress, static_cast<int>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TreeNode* node = items[i];
    const TNodeInfo& info = pool[node->Data()];
    id.SetInteger(static_cast<int>(i) + 1);
    key.SetString(info.Key.str());
    resId.SetInteger(info.ResId);
    destId.SetInteger(info.DestId);
    type.SetString(std::string(1, KindLetter(node->ImageIndex())));
    comment.SetString(node->Text().substr(0, kCommentCapacity));
    depth.SetInteger(node->Level());
    query.ExecSQL();
    steps.Done(static_cast<int>(i) + 1);
  }
}

}  // namespace

void LoadTree(Tree& tree, Query& query, NodePool& pool) {
  UpdateScope update(tree);
  tree.Clear();
  try {
    LoadRows(tree, query, pool);
  } catch (const DbError&) {
    // A read error ends the load; the nodes read so far stay.
  }
}

void LoadStoredTree(Hierarchy& h, Query& query, std::string_view sql) {
  query.Close();
  query.SetSQL(std::string(sql));
  query.Open();
  LoadTree(h.TV, query, h.Pool);
  query.Close();
}

SaveResult SaveTree(const Tree& tree, NodePool& pool, Query& query, Database& db,
                    SaveProgress* progress) {
  if (tree.Count() <= 1) return SaveResult::NothingToSave;
  if (const auto breach = FindKeyLimitBreach(tree)) {
    Dialogs().ShowMessage(KeyLimitMessage(*breach));
    return SaveResult::BeyondKeyLimits;
  }
  const TreeNode* root = tree.First();
  pool[root->Data()].Key = kRootKey;
  AssignKeys(root, pool);

  bool started = false;
  try {
    db.StartTransaction();
    started = true;
    // Run directly rather than through RunStatement: a failure must roll
    // back and show the database's own text.
    query.Close();
    query.SetSQL("Delete from IGroup");
    query.ExecSQL();
    InsertRows(tree, pool, query, progress);
    db.Commit();
    return SaveResult::Written;
  } catch (const DbError& e) {
    if (started && db.InTransaction()) {
      try {
        db.Rollback();
      } catch (const DbError&) {
        // The transaction is gone either way; the first error is the one to show.
      }
    }
    Dialogs().ShowMessage(SError + " : " + e.what());
    return SaveResult::Failed;
  }
}

}  // namespace orgtree
