#pragma once
#include <functional>
#include <memory>
// Several workstations on one database. A window saves a tree it loaded some
// time ago: another workstation may have saved since, or a hierarchy file may
// have been read, and two saves or nesting rebuilds must not run into each
// other. The guard compares what was loaded with what the table holds,
// inside the writer's own transaction, and makes writers take turns.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/database.h"
#include "data/db_error.h"
#include "data/query.h"
#include "hierarchy/node_info.h"

namespace orgtree {

// How long a save or a rebuild waits for another one before it gives up.
inline constexpr int kHierarchyLockTimeoutSeconds = 5;

// Counts one row into stamp; the rows may come in any order.
void AddToStamp(StoredRowsStamp& stamp, std::string_view key, int resId, int destId,
                std::string_view type, std::string_view comment, int depth);

// The columns of a row of IGROUP but IG_ID (IG_KEY, IG_RESID, IG_DESTID,
// IG_TYPE, IG_COMENT, IG_DEPTH), a null told from an empty text or a zero:
// rows of one hash hold the same values (64 bits of a strong mix).
std::uint64_t RowContentHash(const Value& key, const Value& resId, const Value& destId,
                             const Value& type, const Value& comment, const Value& depth);

// The stamp of the rows IGROUP holds now, read with query in the open
// transaction of its database. Raises DbError.
StoredRowsStamp ReadStoredStamp(Query& query);

// The versions of the rows IGROUP holds now, read on db in its open
// transaction or one of its own. Raises DbError.
StoredVersionsStamp ReadStoredVersions(Database& db);
// What ReadStoredVersions gives once db's open transaction commits, when that
// transaction wrote every row IGROUP holds (rows of them): each row's version
// is the transaction's number, so no scan of the table is needed.
StoredVersionsStamp VersionsOfOwnRows(Database& db, std::int64_t rows);

// After a commit that replaced IGROUP's rows: the old rows are garbage, and
// whoever reads the table first collects them with their index entries
// (seconds at a million rows). The writer does it at once, so that no other
// reader pays for them. A failure is passed over: the rows are committed.
void CollectReplacedRows(Database& db);

// A write transaction that reserves IGROUP and HNESTEDNODES: others may read
// them meanwhile, and a second writer waits for this one at most
// timeoutSeconds, then fails with a lock conflict (IsLockConflict). Reads see
// what is committed, so a writer that waited sees the first one's rows.
// Rolled back unless committed.
class HierarchyWriteLock {
 public:
  // With noWait, a lock another writer holds fails at once (IsLockConflict).
  explicit HierarchyWriteLock(Database& db, int timeoutSeconds = kHierarchyLockTimeoutSeconds,
                              bool noWait = false);
  ~HierarchyWriteLock();
  HierarchyWriteLock(const HierarchyWriteLock&) = delete;
  HierarchyWriteLock& operator=(const HierarchyWriteLock&) = delete;

  void Commit();
  void Rollback() noexcept;

 private:
  Database& db_;
};

// The write lock, at once when no other writer holds it; else waiting runs
// (when given) and the lock is waited for as HierarchyWriteLock does.
std::unique_ptr<HierarchyWriteLock> TakeHierarchyWriteLock(Database& db, int timeoutSeconds,
                                                           const std::function<void()>& waiting);

// Whether e says that another transaction holds what this one waited for.
bool IsLockConflict(const DbError& e);

// The texts of a writer that gave up waiting, of a save that stored nothing,
// and the advice after a wait (Windows-1251, translated).
std::string OtherWorkstationSavingText();
std::string HierarchyNotSavedText();
std::string TryAgainText();
// The question before a save overwrites rows that changed since the tree was
// loaded; Yes overwrites, No keeps editing.
std::string ChangedElsewhereQuestion();

}  // namespace orgtree
