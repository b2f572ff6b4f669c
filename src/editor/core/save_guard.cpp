/*
 * Condenses IGROUP into small stamps that show whether its rows changed, and makes writers take
 * turns through one reserving transaction. ReadStoredStamp scans the table and hashes row
 * contents, while ReadStoredVersions asks the database for record versions and VersionsOfOwnRows
 * works out the same figures for a transaction that wrote all the rows itself. HierarchyWriteLock
 * owns the open transaction from construction until Commit or destruction, so a comparison made
 * under it cannot be overtaken by another writer. IsLockConflict separates a busy table from other
 * database errors.
 */
#include "editor/core/save_guard.h"

#include "support/i18n.h"

namespace orgtree {

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a over the bytes, then over the length, so that field boundaries count.
std::uint64_t Mix(std::uint64_t h, std::string_view bytes) {
  for (const unsigned char c : bytes) h = (h ^ c) * kFnvPrime;
  // Without the length, "ab" then "c" would feed the same bytes as "a" then "bc".
  for (std::size_t n = bytes.size(), i = 0; i < sizeof n; ++i, n >>= 8)
    h = (h ^ (n & 0xFF)) * kFnvPrime;
  return h;
}

std::uint64_t Mix(std::uint64_t h, int value) {
  // The cast gives negative numbers a defined bit pattern. Bytes go in lowest first: 258 (0x0102)
  // is mixed as 2, 1, 0, 0.
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i, v >>= 8) h = (h ^ (v & 0xFF)) * kFnvPrime;
  return h;
}

// splitmix64's finaliser: FNV alone spreads its last bytes poorly, and the
// rows' hashes are summed.
std::uint64_t Finish(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// A text column without a copy; the same bytes as AsString for text and null.
std::string_view TextOf(const Field& field) {
  // The view borrows its bytes, so ReadStoredStamp uses it up before moving to the next row.
  const std::string* text = field.AsValue().Text();
  return text ? std::string_view(*text) : std::string_view();
}

// ReadStoredStamp picks the columns by position, so their order here must match its Fields(0) to
// Fields(5).
constexpr const char* kStampSql =
    "select IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH from IGroup";

}  // namespace

void AddToStamp(StoredRowsStamp& stamp, std::string_view key, int resId, int destId,
                std::string_view type, std::string_view comment, int depth) {
  std::uint64_t h = Mix(kFnvOffset, key);
  h = Mix(h, resId);
  h = Mix(h, destId);
  h = Mix(h, type);
  h = Mix(h, comment);
  h = Mix(h, depth);
  ++stamp.Rows;
  // Unlike an xor, the sum does not let two equal rows cancel each other out.
  stamp.Hash += Finish(h);  // a sum: the order of the rows does not matter
}

namespace {

std::uint64_t MixValue(std::uint64_t h, const Value& v, bool text) {
  if (v.IsNull()) return (h ^ 0xA5) * kFnvPrime;  // apart from every value: no length follows
  // A present value gets its own tag first, so an empty text (tag plus a zero length) and a null
  // take different paths.
  h = (h ^ 0x5A) * kFnvPrime;
  if (!text) return Mix(h, v.AsInteger());
  const std::string* bytes = v.Text();
  // Should AsString return a temporary, it lives until Mix returns; keeping the view in a variable
  // first would leave it dangling.
  return Mix(h, bytes ? std::string_view(*bytes) : std::string_view(v.AsString()));
}

}  // namespace

// The null tags make this hash differ from the one AddToStamp sums for the same row, so the two
// must not be compared with each other.
std::uint64_t RowContentHash(const Value& key, const Value& resId, const Value& destId,
                             const Value& type, const Value& comment, const Value& depth) {
  std::uint64_t h = MixValue(kFnvOffset, key, true);
  h = MixValue(h, resId, false);
  h = MixValue(h, destId, false);
  h = MixValue(h, type, true);
  h = MixValue(h, comment, true);
  return Finish(MixValue(h, depth, false));
}

StoredRowsStamp ReadStoredStamp(Query& query) {
  query.Close();
  query.SetSQL(kStampSql);
  query.Open();
  StoredRowsStamp stamp;
  const Field key = query.Fields(0), resId = query.Fields(1), destId = query.Fields(2),
              type = query.Fields(3), comment = query.Fields(4), depth = query.Fields(5);
  for (; !query.Eof(); query.Next()) {
    AddToStamp(stamp, TextOf(key), resId.AsInteger(), destId.AsInteger(), TextOf(type),
               TextOf(comment), depth.AsInteger());
  }
  query.Close();
  return stamp;
}

// The three figures cover for each other. Rows at versions 10, 10 and 12 give 3, 12, 32; if
// transaction 11 then rewrites a row at 10, the count and maximum stay and only the sum moves, to
// 33.
StoredVersionsStamp ReadStoredVersions(Database& db) {
  Query q(db);
  q.SetSQL("select count(*), max(RDB$RECORD_VERSION), sum(RDB$RECORD_VERSION) from IGroup");
  q.Open();
  return {q.Fields(0).AsInt64(), q.Fields(1).AsInt64(), q.Fields(2).AsInt64()};
}

StoredVersionsStamp VersionsOfOwnRows(Database& db, std::int64_t rows) {
  // With no rows there is no version to report, so the transaction's number must not appear in the
  // stamp.
  if (rows == 0) return {};
  Query q(db);
  q.SetSQL("select current_transaction from rdb$database");
  q.Open();
  const std::int64_t transaction = q.Fields(0).AsInt64();
  // Three rows written by transaction 500 give 3, 500, 1500: the count, maximum and sum that a
  // scan would find.
  return {rows, transaction, rows * transaction};
}

void CollectReplacedRows(Database& db) {
  try {
    Query q(db);
    // Counting makes the server visit the rows, which is the whole purpose; the number is not
    // read.
    q.SetSQL("select count(*) from IGroup");
    q.Open();
  } catch (const DbError&) {
    // The next reader collects instead.
  }
}

HierarchyWriteLock::HierarchyWriteLock(Database& db, int timeoutSeconds, bool noWait) : db_(db) {
  TransactionOptions options;
  options.LockTimeoutSeconds = timeoutSeconds;
  options.NoWait = noWait;
  options.ReadCommitted = true;
  options.WriteTables = {"IGROUP", "HNESTEDNODES"};
  // If this throws, the object was never constructed and its destructor does not run, so the
  // caller holds no lock.
  db_.StartTransaction(options);
}

// Also runs after a successful Commit, so RollbackQuietly has to accept a connection whose
// transaction has already ended.
HierarchyWriteLock::~HierarchyWriteLock() { Rollback(); }

void HierarchyWriteLock::Commit() {
  try {
    db_.Commit();
  } catch (...) {
    // A failed commit leaves the transaction open; nothing of it may stay.
    db_.RollbackQuietly();
    throw;
  }
}

void HierarchyWriteLock::Rollback() noexcept { db_.RollbackQuietly(); }

std::unique_ptr<HierarchyWriteLock> TakeHierarchyWriteLock(Database& db, int timeoutSeconds,
                                                           const std::function<void()>& waiting) {
  try {
    // The first try does not wait, which leaves room to call waiting before the blocking second
    // try. A conflict on that second try goes to the caller.
    return std::make_unique<HierarchyWriteLock>(db, timeoutSeconds, true);
  } catch (const DbError& e) {
    if (!IsLockConflict(e)) throw;
  }
  if (waiting) waiting();
  return std::make_unique<HierarchyWriteLock>(db, timeoutSeconds);
}

// TakeHierarchyWriteLock decides by this whether to wait, and RebuildUnderLock which message to
// show; a code left out would be treated as a plain database failure.
bool IsLockConflict(const DbError& e) {
  return e.GdsCode == gds::LockConflict || e.GdsCode == gds::Deadlock ||
         e.GdsCode == gds::LockTimeout;
}

std::string OtherWorkstationSavingText() {
  return Tr("Друга работна станция записва йерархията в момента.");
}

std::string HierarchyNotSavedText() {
  return Tr("Йерархията не е записана; промените са все още в прозореца.");
}

std::string TryAgainText() { return Tr("Опитайте отново след малко."); }

std::string ChangedElsewhereQuestion() {
  return Tr(
      "Йерархията в базата данни е променена, след като този прозорец я зареди (записана "
      "от друга работна станция или въведена от файл). Да бъде ли записана върху нея "
      "йерархията от прозореца? (\"Не\" - продължавате редактирането)");
}

}  // namespace orgtree
