// The hierarchy file's export and restore against the same work written
// directly on the OO API: a fetch packed into records by hand, and one
// prepared insert executed per record.
#include <fcntl.h>
#include <firebird/Interface.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "data/query.h"
#include "editor/core/hierarchy_snapshot.h"
#include "hierarchy/hierarchy_file.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

using namespace Firebird;

static_assert(std::endian::native == std::endian::little, "records are packed by memcpy");

constexpr int kRows = 100000;
constexpr const char* kRawInsert =
    "insert into IGROUP (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
    "values (?, ?, ?, ?, ?, ?, ?)";

// Releases what a failed call left; after a call that releases the
// interface itself (free, close, commit) the owner lets go of it.
struct Releaser {
  template <typename T>
  void operator()(T* p) const {
    p->release();
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

// One transaction of the raw side, rolled back unless committed.
class RawTransaction {
 public:
  RawTransaction(IAttachment* att, ThrowStatusWrapper& st)
      : st_(st), tra_(att->startTransaction(&st, 0, nullptr)) {}
  ~RawTransaction() {
    if (!tra_) return;
    try {
      tra_->rollback(&st_);
      tra_.release();
    } catch (const FbException&) {
      // The owner releases what is left.
    }
  }
  ITransaction* get() const { return tra_.get(); }
  void Commit() {
    tra_->commit(&st_);
    tra_.release();
  }

 private:
  ThrowStatusWrapper& st_;
  Owned<ITransaction> tra_;
};

// The places of the seven IGROUP columns in a message, in table order.
struct Columns {
  unsigned Offset[7], Null[7], Length[7];
};

// The message layout, checked against the types the record packing assumes.
Columns ColumnsOf(ThrowStatusWrapper& st, IMessageMetadata* meta) {
  static constexpr unsigned kTypes[7] = {SQL_LONG,    SQL_VARYING, SQL_LONG, SQL_LONG,
                                         SQL_VARYING, SQL_VARYING, SQL_LONG};
  if (meta->getCount(&st) != 7) throw std::runtime_error("IGROUP has not seven columns");
  Columns c{};
  for (unsigned i = 0; i < 7; ++i) {
    if ((meta->getType(&st, i) & ~1u) != kTypes[i])
      throw std::runtime_error("unexpected IGROUP column type");
    c.Offset[i] = meta->getOffset(&st, i);
    c.Null[i] = meta->getNullOffset(&st, i);
    c.Length[i] = meta->getLength(&st, i);
  }
  return c;
}

// The raw side: the same statements on the attachment the access layer
// opened, with message buffers filled and read by hand.
class Raw {
 public:
  explicit Raw(Database& db) : db_(db), raw_(fb_get_master_interface()->getStatus()), st_(raw_) {}
  ~Raw() { raw_->dispose(); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // The hierarchy file of IGROUP, written with one write and synced before
  // the export returns, as WriteWholeFile puts its bytes on disk.
  void Export(const std::string& path) {
    RawTransaction tra(db_.Attachment(), st_);
    Owned<IStatement> stmt(db_.Attachment()->prepare(&st_, tra.get(), 0, kIgroupByIdSql, 1, 0));
    Owned<IMessageMetadata> meta(stmt->getOutputMetadata(&st_));
    const Columns c = ColumnsOf(st_, meta.get());
    std::vector<unsigned char> row(meta->getMessageLength(&st_));
    Owned<IResultSet> rs(stmt->openCursor(&st_, tra.get(), nullptr, nullptr, meta.get(), 0));
    std::string file;
    while (rs->fetchNext(&st_, row.data()) == IStatus::RESULT_OK) {
      file.resize(file.size() + kIgtRecordSize);
      Pack(c, row.data(), file.data() + file.size() - kIgtRecordSize);
    }
    rs->close(&st_);
    rs.release();
    stmt->free(&st_);
    stmt.release();
    tra.Commit();
    WriteSynced(path, file);
  }

  // Replaces IGROUP by records in one transaction; returns the rows entered.
  int Restore(const std::vector<IgtRecord>& records) {
    RawTransaction tra(db_.Attachment(), st_);
    db_.Attachment()->execute(&st_, tra.get(), 0, "delete from igroup", 1, nullptr, nullptr,
                              nullptr, nullptr);
    Owned<IStatement> stmt(db_.Attachment()->prepare(&st_, tra.get(), 0, kRawInsert, 1, 0));
    Owned<IMessageMetadata> meta(stmt->getInputMetadata(&st_));
    const Columns c = ColumnsOf(st_, meta.get());
    std::vector<unsigned char> msg(meta->getMessageLength(&st_));
    unsigned char* m = msg.data();
    for (unsigned i = 0; i < 7; ++i) std::memset(m + c.Null[i], 0, sizeof(short));
    int entered = 0;
    for (const IgtRecord& r : records) {
      if (r.Key.size() > c.Length[1] || r.Type.size() > c.Length[4] ||
          r.Comment.size() > c.Length[5])
        continue;  // refused, as the access layer refuses a text too long
      std::memcpy(m + c.Offset[0], &r.Id, 4);
      PutVarying(m + c.Offset[1], r.Key);
      std::memcpy(m + c.Offset[2], &r.ResId, 4);
      std::memcpy(m + c.Offset[3], &r.DestId, 4);
      PutVarying(m + c.Offset[4], r.Type);
      PutVarying(m + c.Offset[5], r.Comment);
      std::memcpy(m + c.Offset[6], &r.Depth, 4);
      stmt->execute(&st_, tra.get(), meta.get(), m, nullptr, nullptr);
      ++entered;
    }
    stmt->free(&st_);
    stmt.release();
    tra.Commit();
    return entered;
  }

 private:
  // One record from one fetched row: null integers as 0, null texts as
  // length 0, texts cut to their capacities, every other byte zero.
  static void Pack(const Columns& c, const unsigned char* row, char* rec) {
    auto isNull = [&](unsigned i) { return *reinterpret_cast<const short*>(row + c.Null[i]); };
    auto putInt = [&](unsigned i, std::size_t at) {
      if (!isNull(i)) std::memcpy(rec + at, row + c.Offset[i], 4);
    };
    auto putText = [&](unsigned i, std::size_t at, std::size_t capacity) {
      if (isNull(i)) return;
      unsigned short n;
      std::memcpy(&n, row + c.Offset[i], 2);
      const std::size_t length = std::min<std::size_t>(n, capacity);
      rec[at] = static_cast<char>(length);
      std::memcpy(rec + at + 1, row + c.Offset[i] + 2, length);
    };
    putInt(0, 0);
    putText(1, 4, kIgtKeyCapacity);
    putInt(2, 28);
    putInt(3, 32);
    putText(4, 36, kIgtTypeCapacity);
    putText(5, 42, kIgtCommentCapacity);
    putInt(6, 196);
  }

  static void PutVarying(unsigned char* at, const std::string& text) {
    const auto n = static_cast<unsigned short>(text.size());
    std::memcpy(at, &n, 2);
    std::memcpy(at + 2, text.data(), n);
  }

  static void WriteSynced(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    fsync(fd) == 0;
    if (close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + path);
  }

  Database& db_;
  IStatus* raw_;
  ThrowStatusWrapper st_;
};

// Row i of a hierarchy as SaveTree would store it, in Windows-1251: one
// department to seven users, a few null columns (a file holds them as 0 and
// empty) and now and then a caption that fills its column.
void BindSampleRow(Query& q, int i) {
  static const std::string dept = Utf8ToWin1251("Отдел „Снабдяване и доставки“ № ");
  static const std::string user = Utf8ToWin1251("Иванова-Петрова, Мария ");
  static const std::string full(150, '\xC6');  // "Ж" in Windows-1251
  const bool isUser = i % 8 != 1;
  char key[16];
  std::snprintf(key, sizeof key, "###%06d", i);
  q.ParamByName("id").SetInteger(i);
  q.ParamByName("k").SetString(key);
  if (i % 13 == 0) {
    q.ParamByName("r").Clear();
  } else {
    q.ParamByName("r").SetInteger(isUser ? i : 0);
  }
  q.ParamByName("d").SetInteger(isUser ? 0 : i / 8);
  q.ParamByName("t").SetString(isUser ? "R" : "G");
  if (i % 97 == 0) {
    q.ParamByName("c").Clear();
  } else if (i % 1000 == 0) {
    q.ParamByName("c").SetString(full);
  } else {
    std::string caption = isUser ? user : dept;
    q.ParamByName("c").SetString(caption += std::to_string(i));
  }
  q.ParamByName("depth").SetInteger(1 + i % 9);
}

void FillIgroup(Database& db) {
  Query q(db);
  q.SetSQL(
      "insert into IGROUP (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
      "values (:id, :k, :r, :d, :t, :c, :depth)");
  WithTransaction(db, [&](ITransaction*) {
    for (int i = 1; i <= kRows; ++i) {
      BindSampleRow(q, i);
      q.ExecSQL();
    }
  });
}

std::vector<IgtRecord> StoredRows(Database& db) {
  Query q(db);
  return ReadIgroupRecords(q);
}

}  // namespace

ORGTREE_BENCH(HierarchyFile) {
  ScratchDatabase scratch;
  Database db;
  scratch.Connect(db);
  Raw raw(db);
  FillIgroup(db);

  const std::string oursFile = scratch.Path() + ".ours.igt";
  const std::string rawFile = scratch.Path() + ".raw.igt";
  auto exportOurs = [&] {
    Query q(db);
    ExportHierarchyFile(q, oursFile);
  };
  auto exportRaw = [&] { raw.Export(rawFile); };
  exportOurs();
  exportRaw();
  Expect(ReadWholeFile(oursFile) == ReadWholeFile(rawFile), "the two files differ");
  Expect(ReadWholeFile(oursFile).size() == std::size_t{kRows} * kIgtRecordSize,
         "the file misses rows");
  Compare(report, "export_igt_100k", 5, nullptr, exportOurs, exportRaw);

  const std::vector<IgtRecord> records = ReadHierarchyFile(oursFile);
  auto restoreOurs = [&] {
    Query q(db);
    RestoreReport r;
    RestoreHierarchy(
        db, q, records, [](const RestoreReport&) { return true; }, &r);
    Expect(r.Entered == records.size(), "records refused");
  };
  auto restoreRaw = [&] { Expect(raw.Restore(records) == kRows, "records refused"); };
  ClearIgroup(db);
  restoreOurs();
  const std::vector<IgtRecord> oursRows = StoredRows(db);
  ClearIgroup(db);
  restoreRaw();
  Expect(StoredRows(db) == oursRows, "the restored rows differ");
  Expect(oursRows == records, "the restored rows differ from the file");
  Compare(
      report, "restore_igt_100k", 4, [&] { ClearIgroup(db); }, restoreOurs, restoreRaw);
}

// The restore through a server with forced writes against the engine
// inserting the same rows from a copy of them.
ORGTREE_BENCH(HierarchyFileServer) {
  ScratchDatabase scratch({.ForcedWrites = true, .OnServer = true}, FillIgroup);
  Database db;
  scratch.Connect(db);
  NoteDatabase(report, db, "restore_igt_100k_server (" + scratch.Describe() + ")");
  const std::string file = scratch.Path() + ".igt";
  {
    Query q(db);
    ExportHierarchyFile(q, file);
  }
  const std::vector<IgtRecord> records = ReadHierarchyFile(file);
  Expect(records.size() == std::size_t{kRows}, "the file misses rows");
  auto restore = [&] {
    Query q(db);
    RestoreReport r;
    RestoreHierarchy(
        db, q, records, [](const RestoreReport&) { return true; }, &r);
    Expect(r.Entered == records.size(), "records refused");
  };
  ClearIgroup(db);
  restore();
  StageIgroupRows(db);
  const std::string ours = RowsDigest(db, kIgroupRowsSql);
  Compare(
      report, "restore_igt_100k_server", 3, [&] { ClearIgroup(db); }, restore,
      [&] { InsertStagedRows(db); });
  ClearIgroup(db);
  InsertStagedRows(db);
  const std::string engine = RowsDigest(db, kIgroupRowsSql);
  report.Note("IGROUP: ours " + ours + "; in-engine " + engine);
  Expect(ours == engine, "the in-engine insert wrote other rows than the restore");
}

}  // namespace orgtree::bench
