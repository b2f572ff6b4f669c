#include "editor/core/tree_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/batch_insert.h"
#include "data/db_error.h"
#include "editor/core/db_failure_text.h"
#include "editor/core/save_guard.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/throttle.h"

namespace orgtree {

namespace {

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
        resGroup(q.FieldByName("RES_GROUP")),
        id(q.FindField("IG_ID")) {}
  // A row of nulls but for its id: nothing to make a node of.
  bool Empty() const {
    return key.IsNull() && depth.IsNull() && resId.IsNull() && destId.IsNull() &&
           comment.IsNull() && type.IsNull();
  }
  int Id(const Query& q) const { return id < 0 ? 0 : q.Fields(id).AsInteger(); }
  std::uint64_t ContentHash() const {
    return RowContentHash(key.AsValue(), resId.AsValue(), destId.AsValue(), type.AsValue(),
                          comment.AsValue(), depth.AsValue());
  }
  Field key, depth, resId, destId, comment, type, chief, destTxt, resGroup;
  int id;  // the IG_ID column's index, -1 when not read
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
        chief(c.chief.AsString() == "T"),
        storedType(c.type.AsString()) {
    type = storedType.empty() ? 'G' : storedType.front();
  }
  // A record of a hierarchy file; the users' facts a load joins are unknown.
  explicit LoadRow(const IgtRecord& r)
      : key(r.Key),
        comment(r.Comment),
        depth(r.Depth),
        resId(r.ResId),
        destId(r.DestId),
        resGroup(0),
        chief(false),
        storedType(r.Type) {
    type = storedType.empty() ? 'G' : storedType.front();
  }
  // A row without a key, or with one shorter than the root's, has no place in
  // the tree: it is loaded after all others, beside the root, so that the
  // save names it (sorted first, it would become the root).
  bool Keyless() const { return key.size() < kRootKey.size(); }
  void CountInto(StoredRowsStamp& stamp) const {
    AddToStamp(stamp, key, resId, destId, storedType, comment, depth);
  }
  std::string key, comment, destTxt;
  int depth, resId, destId, resGroup;
  bool chief;
  std::string storedType;  // IG_TYPE as the table holds it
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
  if (!kind) {
    // A kind of a later version: image 0, and its letter and ids as stored,
    // so that a save gives the row back as it was.
    info.StoredType = row.type;
    info.ResId = row.resId;
    info.DestId = row.destId;
    return;
  }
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

TreeNode* AddRootRow(Tree& tree, const LoadRow& row, NodePool& pool) {
  TreeNode* root = tree.AddChild(nullptr, row.comment);
  tree.SetData(root, pool.FNodeCount);
  tree.SetImageIndex(root, NodeImage::Root);
  tree.SetSelectedIndex(root, NodeImage::RootSelected);
  pool.NextSlot().Key = row.key;
  pool.AllocNodeInfo();
  return root;
}

// The first row becomes the root, whatever its type; every other one goes
// below the nearest of last and its ancestors with its parent key.
TreeNode* AddRow(Tree& tree, const LoadRow& row, TreeNode* last, NodePool& pool) {
  if (tree.Count() == 0) return AddRootRow(tree, row, pool);
  const std::string_view key = row.key;
  TreeNode* parent =
      row.Keyless() ? nullptr : FindLoadParent(last, key.substr(0, key.size() - 1), pool);
  TreeNode* node = tree.AddChild(parent, row.comment);
  tree.SetData(node, pool.FNodeCount);
  TNodeInfo& info = pool.NextSlot();
  info.Depth = row.depth;
  FillByKind(tree, node, row, info);
  info.Key = row.key;
  pool.AllocNodeInfo();
  return node;
}

// The rows' hashes by IG_ID as they come; whole when the ids run from 1 to
// the row count, each once. The count is known before the rows: an id
// beyond it ends the collection without a large allocation.
class SlotsRead {
 public:
  explicit SlotsRead(std::int64_t rows) : rows_(rows) {
    if (rows_ > 0) hashes_.assign(static_cast<std::size_t>(rows_), 0);
    seen_.assign(hashes_.size(), false);
  }
  void Add(const Value& id, std::uint64_t hash) {
    if (!whole_) return;
    const std::int64_t n = id.IsNull() ? 0 : id.AsInt64();
    if (n < 1 || n > rows_ || seen_[n - 1]) {
      whole_ = false;
      return;
    }
    seen_[n - 1] = true;
    hashes_[n - 1] = hash;
    ++count_;
  }
  std::shared_ptr<const StoredSlots> Finish(const StoredVersionsStamp& versions) {
    if (!whole_ || count_ != rows_) return nullptr;
    return std::make_shared<const StoredSlots>(StoredSlots{versions, std::move(hashes_)});
  }

 private:
  std::int64_t rows_;
  std::vector<std::uint64_t> hashes_;
  std::vector<bool> seen_;
  std::int64_t count_ = 0;
  bool whole_ = true;
};

// versions: read before the rows, when known; the pool keeps the rows by
// IG_ID only then.
void LoadRows(Tree& tree, Query& query, NodePool& pool, const StoredVersionsStamp* versions,
              LoadReport& report) {
  const std::int64_t sizeHint = versions ? versions->Rows : 0;
  if (!query.Active()) query.Open();
  if (query.Mode() == FetchMode::AsNeeded) query.FetchAllRows();
  query.First();
  // Counted row by row: a load that ends early leaves a stamp the table does
  // not match, so that a save asks before it overwrites the rows not read.
  StoredRowsStamp& stamp = pool.Stored.emplace();
  pool.StoredVersions.reset();  // they were read for other rows, if at all
  pool.Slots.reset();
  if (query.Eof()) return;
  const LoadColumns columns(query);
  const bool bySlot = versions && columns.id >= 0;
  SlotsRead slots(bySlot ? sizeHint : 0);
  ClearNodeInfo(pool.FNodeInfo);
  pool.FNodeCount = 0;
  const std::int64_t expected = query.Mode() == FetchMode::All ? query.RecordCount() : sizeHint;
  pool.Reserve(static_cast<int>(std::min<std::int64_t>(expected, 1 << 26)) + kPoolGrowth);
  std::vector<LoadRow> keyless;
  TreeNode* last = nullptr;
  for (; !query.Eof(); query.Next()) {
    LoadRow row(columns);
    row.CountInto(stamp);
    if (bySlot) slots.Add(query.Fields(columns.id).AsValue(), columns.ContentHash());
    if (columns.Empty()) {
      report.EmptyRows.push_back(columns.Id(query));
    } else if (row.Keyless()) {
      keyless.push_back(std::move(row));
    } else {
      last = AddRow(tree, row, last, pool);
    }
  }
  for (const LoadRow& row : keyless) AddRow(tree, row, last, pool);
  if (bySlot) pool.Slots = slots.Finish(*versions);
}

// Reports the position when ~50 ms have passed and always at the end; told
// once per block written.
class ThrottledProgress {
 public:
  ThrottledProgress(SaveProgress* progress, int max) : progress_(progress), max_(max) {
    if (progress_) progress_->Start(max_);
  }
  void Done(int position) {
    if (progress_ && (position == max_ || throttle_.Due())) progress_->SetPosition(position);
  }

 private:
  SaveProgress* progress_;
  int max_;
  Throttle throttle_{std::chrono::milliseconds(50)};
};

void DeleteSlotsFrom(Database& db, std::size_t firstId) {
  Query q(db);
  q.SetSQL("delete from IGroup where IG_ID >= :FirstId");
  q.ParamByName("FirstId").SetInteger(static_cast<int>(firstId));
  q.ExecSQL();
}

// The rows by IG_ID of the last load or save, while the table's versions
// show that no one has written since: a save may then write only what
// differs. None otherwise. The versions are read here, in the writing
// transaction, whatever its caller checked before: replacing rows by id on
// a table written elsewhere would mix two trees.
const StoredSlots* SlotsStillHeld(const NodePool& pool, Database& db) {
  if (!pool.Slots || !pool.StoredVersions || *pool.StoredVersions != pool.Slots->Versions)
    return nullptr;
  return ReadStoredVersions(db) == pool.Slots->Versions ? pool.Slots.get() : nullptr;
}

// The stored letter of a kind the editor does not know, else the kind's own.
std::string TypeLetter(const TreeNode* node, const TNodeInfo& info) {
  if (const std::optional<NodeKind> kind = KindOf(node)) return std::string(1, LetterOf(*kind));
  return std::string(1, info.StoredType ? info.StoredType : LetterOf(NodeKind::Department));
}

// The row of the node at place i of the pre-order: IG_ID and the columns
// of IgroupColumns.
struct TreeRow {
  TreeRow(const TreeNode* node, const TNodeInfo& info, std::size_t i)
      : letter(TypeLetter(node, info)),
        caption(node->Text().substr(0, kCommentCapacity)),
        values{Value(static_cast<int>(i) + 1),
               Value(info.Key.str()),
               Value(info.ResId),
               Value(info.DestId),
               Value(letter),
               Value(caption),
               Value(node->Level())} {}
  std::uint64_t ContentHash() const {
    return RowContentHash(values[1], values[2], values[3], values[4], values[5], values[6]);
  }
  std::string letter, caption;
  Value values[7];
};

// Each row's RowContentHash, and the stamp of them all: one pass over the
// tree, whether the save then writes every row or only some.
StoredRowsStamp HashRows(const Tree& tree, const NodePool& pool,
                         std::vector<std::uint64_t>& hashes) {
  const std::vector<TreeNode*>& items = tree.Items();
  StoredRowsStamp stamp;
  hashes.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TNodeInfo& info = pool[items[i]->Data()];
    const TreeRow row(items[i], info, i);
    hashes.push_back(row.ContentHash());
    AddToStamp(stamp, info.Key.str(), info.ResId, info.DestId, row.letter, row.caption,
               items[i]->Level());
  }
  return stamp;
}

bool SameSlot(const std::vector<std::uint64_t>* stored, const std::vector<std::uint64_t>& hashes,
              std::size_t i) {
  return stored && i < stored->size() && (*stored)[i] == hashes[i];
}

// Replacing a row by its id costs about as much as two inserts into an
// emptied table (measured on 100,000 and 1,000,000 rows, with forced
// writes): past half the rows, the whole rewrite is the cheaper.
bool FewSlotsChange(const std::vector<std::uint64_t>& stored,
                    const std::vector<std::uint64_t>& hashes) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < hashes.size(); ++i) changed += !SameSlot(&stored, hashes, i);
  return 2 * changed <= hashes.size();
}

// One row per node in pre-order, IG_ID its position from 1, written a block
// at a time; the progress moves as each block goes. hashes: the rows'
// RowContentHash. With stored, the hashes of the rows the table holds by
// IG_ID, a row whose slot holds the same values already is left as it is,
// and the others replace their slot's row (or come after the last); slots
// past the tree's end are deleted.
void WriteRows(const Tree& tree, const NodePool& pool, Database& db, SaveProgress* progress,
               const std::vector<std::uint64_t>* stored, const std::vector<std::uint64_t>& hashes) {
  const std::vector<TreeNode*>& items = tree.Items();
  ThrottledProgress steps(progress, static_cast<int>(items.size()));
  BatchInsert insert(db, "IGroup", IgroupColumns(), kDefaultBlockRows, stored ? "IG_ID" : "");
  std::vector<int> positions;  // of the rows added, in the tree
  // Before each block: the rows before it are written.
  insert.BeforeBlock = [&](std::size_t first, std::size_t) {
    if (first > 0) steps.Done(positions[first]);
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (SameSlot(stored, hashes, i)) continue;
    positions.push_back(static_cast<int>(i));
    insert.Add(TreeRow(items[i], pool[items[i]->Data()], i).values);
  }
  insert.Finish();
  if (stored && stored->size() > items.size()) DeleteSlotsFrom(db, items.size() + 1);
  steps.Done(static_cast<int>(items.size()));
}

// A node beside the root would keep a key it was loaded with, which may be
// the key of another node: the tree is saved only when it has one top.
std::optional<std::string> StrayNodeMessage(const Tree& tree) {
  if (tree.TopCount() <= 1) return std::nullopt;
  return Tr("Възел извън корена на йерархията: ") + "\"" + tree.Top(1)->Text() + "\". " +
         Tr("Преместете го под корена или го изтрийте.") + " " + HierarchyNotSavedText();
}

// One try under the write lock. False, with nothing written, when the table
// no longer holds what the tree was loaded from; seen then holds its stamp.
bool WriteUnlessChanged(const Tree& tree, NodePool& pool, Query& query, Database& db,
                        const SaveOptions& options, StoredRowsStamp& seen) {
  const auto lock = TakeHierarchyWriteLock(db, options.LockTimeoutSeconds, [&options] {
    if (options.Progress) options.Progress->WaitingForWriters();
  });
  if (pool.Stored && !StoredAsLoaded(pool, query, db, &seen)) return false;
  const WrittenTreeRows written = WriteTreeRows(tree, pool, query, db, options.Progress);
  if (options.AlongWithRows) options.AlongWithRows();
  lock->Commit();
  KeepWrittenTreeRows(pool, written, db);
  return true;
}

// Writes, asking before it overwrites rows saved elsewhere since the load;
// each Yes accepts the rows seen then, so a further change asks again.
SaveResult WriteGuarded(const Tree& tree, NodePool& pool, Query& query, Database& db,
                        const SaveOptions& options) {
  for (;;) {
    StoredRowsStamp seen;
    if (WriteUnlessChanged(tree, pool, query, db, options, seen)) return SaveResult::Written;
    if (options.BeforeOverwriteQuestion) options.BeforeOverwriteQuestion();
    if (!Dialogs().Confirm(ChangedElsewhereQuestion(), DefaultAnswer::No))
      return SaveResult::KeptEditing;
    pool.Stored = seen;
    pool.StoredVersions.reset();
  }
}

}  // namespace

const std::vector<std::string>& IgroupColumns() {
  static const std::vector<std::string> columns = {"IG_ID",   "IG_KEY",    "IG_RESID", "IG_DESTID",
                                                   "IG_TYPE", "IG_COMENT", "IG_DEPTH"};
  return columns;
}

std::string EmptyRowsText(const LoadReport& report) {
  if (report.EmptyRows.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string ids;
  for (std::size_t i = 0; i < report.EmptyRows.size() && i < kNamed; ++i)
    ids += (i ? ", " : "") + std::to_string(report.EmptyRows[i]);
  if (report.EmptyRows.size() > kNamed) ids += ", …";
  return TrArgs(
      "Редове на IGROUP без нито една стойност освен IG_ID не са заредени в дървото и отпадат "
      "при следващия запис: %1 (IG_ID %2).",
      {std::to_string(report.EmptyRows.size()), ids});
}

void TellEmptyRows(const LoadReport& report) {
  if (const std::string text = EmptyRowsText(report); !text.empty())
    Dialogs().ShowMessage(text, Severity::Warning);
}

LoadReport LoadTree(Tree& tree, Query& query, NodePool& pool) {
  TreeUpdateScope update(tree);  // ends however the load ends
  tree.Clear();
  LoadReport report;
  try {
    LoadRows(tree, query, pool, nullptr, report);
  } catch (const DbError&) {
    // A read error ends the load; the nodes read so far stay.
  }
  return report;
}

void LoadTreeFromRecords(Tree& tree, const std::vector<IgtRecord>& records, NodePool& pool) {
  TreeUpdateScope update(tree);
  tree.Clear();
  std::vector<const IgtRecord*> byKey;
  byKey.reserve(records.size());
  for (const IgtRecord& r : records) byKey.push_back(&r);
  std::stable_sort(byKey.begin(), byKey.end(),
                   [](const IgtRecord* a, const IgtRecord* b) { return a->Key < b->Key; });
  ClearNodeInfo(pool.FNodeInfo);
  pool.FNodeCount = 0;
  pool.Reserve(static_cast<int>(records.size()) + kPoolGrowth);
  pool.Stored.reset();
  pool.StoredVersions.reset();
  pool.Slots.reset();
  std::vector<LoadRow> keyless;
  TreeNode* last = nullptr;
  for (const IgtRecord* r : byKey) {
    LoadRow row(*r);
    if (row.Keyless())
      keyless.push_back(std::move(row));
    else
      last = AddRow(tree, row, last, pool);
  }
  for (const LoadRow& row : keyless) AddRow(tree, row, last, pool);
}

LoadReport LoadStoredTree(Hierarchy& h, Query& query, std::string_view sql) {
  // Before the rows: a save in between then shows as a change.
  const StoredVersionsStamp versions = ReadStoredVersions(query.DB());
  LoadReport report;
  {
    const StreamedReading streamed(query);
    query.SetSQL(std::string(sql));
    query.Open();
    const TreeUpdateScope update(h.TV);
    h.TV.Clear();
    try {
      LoadRows(h.TV, query, h.Pool, &versions, report);
    } catch (const DbError&) {
      // As LoadTree's: the nodes read so far stay, and the stamp tells.
    }
  }
  KeepVersionsOfWholeLoad(h.Pool, versions);
  return report;
}

bool StoredAsLoaded(const NodePool& pool, Query& query, Database& db, StoredRowsStamp* seen) {
  if (!pool.Stored) return false;
  if (pool.StoredVersions && ReadStoredVersions(db) == *pool.StoredVersions) return true;
  // Written since, or not known: the rows themselves decide, so that a
  // rewrite of the same rows (the same file read again) counts as the same.
  const StoredRowsStamp stamp = ReadStoredStamp(query);
  if (seen) *seen = stamp;
  return stamp == *pool.Stored;
}

void KeepVersionsOfWholeLoad(NodePool& pool, const StoredVersionsStamp& versions) {
  // A load that ended early must have its rows compared.
  if (pool.Stored && static_cast<std::int64_t>(pool.Stored->Rows) == versions.Rows)
    pool.StoredVersions = versions;
}

WrittenTreeRows WriteTreeRows(const Tree& tree, const NodePool& pool, Query& query, Database& db,
                              SaveProgress* progress) {
  query.Close();
  auto slots = std::make_shared<StoredSlots>();
  WrittenTreeRows written;
  written.Rows = HashRows(tree, pool, slots->Hashes);
  const StoredSlots* stored = SlotsStillHeld(pool, db);
  if (stored && FewSlotsChange(stored->Hashes, slots->Hashes)) {
    WriteRows(tree, pool, db, progress, &stored->Hashes, slots->Hashes);
    written.Versions = ReadStoredVersions(db);  // as they stand once this commits
  } else {
    // Run directly rather than through RunStatement: a failure must roll
    // back and show the database's own text.
    query.SetSQL("Delete from IGroup");
    query.ExecSQL();
    WriteRows(tree, pool, db, progress, nullptr, slots->Hashes);
    // This transaction's, once committed: it wrote every row.
    written.Versions = VersionsOfOwnRows(db, static_cast<std::int64_t>(written.Rows.Rows));
  }
  slots->Versions = written.Versions;
  written.Slots = std::move(slots);
  return written;
}

void KeepWrittenTreeRows(NodePool& pool, const WrittenTreeRows& written, Database& db) {
  pool.Stored = written.Rows;
  pool.StoredVersions = written.Versions;
  pool.Slots = written.Slots;
  CollectReplacedRows(db);
}

std::optional<SaveResult> RefusedBeforeSave(const Tree& tree, NodePool& pool) {
  if (tree.Count() <= 1) return SaveResult::NothingToSave;
  if (const auto stray = StrayNodeMessage(tree)) {
    Dialogs().ShowMessage(*stray);
    return SaveResult::StrayNode;
  }
  if (const auto breach = FindKeyLimitBreach(tree)) {
    Dialogs().ShowMessage(KeyLimitMessage(*breach));  // it says the tree was not saved
    return SaveResult::BeyondKeyLimits;
  }
  const TreeNode* root = tree.First();
  pool[root->Data()].Key = kRootKey;
  AssignKeys(root, pool);
  return std::nullopt;
}

SaveResult SaveTree(const Tree& tree, NodePool& pool, Query& query, Database& db,
                    SaveProgress* progress) {
  SaveOptions options;
  options.Progress = progress;
  return SaveTree(tree, pool, query, db, options);
}

SaveResult SaveTree(const Tree& tree, NodePool& pool, Query& query, Database& db,
                    const SaveOptions& options) {
  if (const auto refused = RefusedBeforeSave(tree, pool)) return *refused;
  try {
    return WriteGuarded(tree, pool, query, db, options);
  } catch (const DbError& e) {
    if (IsLockConflict(e)) {
      Dialogs().ShowMessage(OtherWorkstationSavingText() + " " + HierarchyNotSavedText() + " " +
                            TryAgainText());
      return SaveResult::Busy;
    }
    Dialogs().ShowMessage(DbFailureMessage(HierarchyNotSavedText(), e), Severity::Error);
    return SaveResult::Failed;
  }
}

}  // namespace orgtree
