// The access layer against the same work written directly on the OO API.
#include <firebird/Interface.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/query.h"

namespace orgtree::bench {
namespace {

using namespace Firebird;

// Rows inserted per timed side. Because the table is cleared before a side and not after it, the
// last insert side leaves this many rows for the fetch comparison.
constexpr int kRows = 100000;
// The order of the names matters to Raw::Insert, which fills the parameters by position, 0 for :id
// up to 6 for :depth; OursInsert finds them by name.
const char* const kInsert =
    "insert into IGROUP (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
    "values (:id, :k, :r, :d, :t, :c, :depth)";
const char* const kSelect =
    "select IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH from IGROUP";

std::string KeyOf(int i) { return "###" + std::to_string(i); }
std::string CaptionOf(int i) { return "Node caption number " + std::to_string(i); }

// One row as a raw consumer would keep it.
struct RawRow {
  // Raw::Fetch fills this by position, so the order of the members is part of its code.
  int id, res, dest, depth;
  std::string key, type, caption;
};

class Raw {
 public:
  // st_ is declared before status_ and so is set first, which status_ needs because it wraps that
  // pointer. The wrapper turns an engine error into an exception, so the calls below check no
  // result.
  explicit Raw(Database& db) : db_(db), st_(Master()->getStatus()), status_(st_) {}
  ~Raw() { st_->dispose(); }

  void Insert() {
    // Length 0 tells the engine that the text ends at its null character. The temporary string
    // from ParsedInsert lives until the whole call has returned. The transaction must already be
    // open, which InTransaction sees to.
    IStatement* stmt =
        db_.Attachment()->prepare(&status_, db_.Transaction(), 0, ParsedInsert().c_str(), 1, 0);
    IMessageMetadata* meta = stmt->getInputMetadata(&status_);
    // One message buffer serves every row, with each field overwritten before the next execute.
    std::vector<unsigned char> buf(meta->getMessageLength(&status_));
    for (int i = 1; i <= kRows; ++i) {
      PutInt(meta, buf.data(), 0, i);
      PutText(meta, buf.data(), 1, KeyOf(i));
      PutInt(meta, buf.data(), 2, i);
      // Integer division gives ten rows to a value: rows 1 to 9 get 0, rows 10 to 19 get 1 and row
      // 100000 gets 10000.
      PutInt(meta, buf.data(), 3, i / 10);
      PutText(meta, buf.data(), 4, "G");
      PutText(meta, buf.data(), 5, CaptionOf(i));
      PutInt(meta, buf.data(), 6, 3);
      stmt->execute(&status_, db_.Transaction(), meta, buf.data(), nullptr, nullptr);
    }
    meta->release();
    stmt->free(&status_);
  }

  std::vector<RawRow> Fetch() {
    std::vector<RawRow> rows;
    IStatement* stmt = db_.Attachment()->prepare(&status_, db_.Transaction(), 0, kSelect, 1, 0);
    IMessageMetadata* meta = stmt->getOutputMetadata(&status_);
    std::vector<unsigned char> buf(meta->getMessageLength(&status_));
    IResultSet* rs = stmt->openCursor(&status_, db_.Transaction(), nullptr, nullptr, meta, 0);
    while (rs->fetchNext(&status_, buf.data()) == IStatus::RESULT_OK) {
      // The numbers come first, as in RawRow, so column 6 is read before the texts in columns 1, 4
      // and 5.
      rows.push_back(RawRow{GetInt(meta, buf.data(), 0), GetInt(meta, buf.data(), 2),
                            GetInt(meta, buf.data(), 3), GetInt(meta, buf.data(), 6),
                            GetText(meta, buf.data(), 1), GetText(meta, buf.data(), 4),
                            GetText(meta, buf.data(), 5)});
    }
    rs->close(&status_);
    meta->release();
    stmt->free(&status_);
    return rows;
  }

 private:
  static std::string ParsedInsert() { return ParseParameters(kInsert).Text; }
  void PutInt(IMessageMetadata* m, unsigned char* buf, unsigned i, int v) {
    *reinterpret_cast<short*>(buf + m->getNullOffset(&status_, i)) = 0;
    *reinterpret_cast<int*>(buf + m->getOffset(&status_, i)) = v;
  }
  // A varying text is a two-byte length followed by its bytes, without a terminator. Nothing here
  // compares v with the column's length, so callers must pass text that fits; the longest caption
  // is 26 bytes.
  void PutText(IMessageMetadata* m, unsigned char* buf, unsigned i, const std::string& v) {
    *reinterpret_cast<short*>(buf + m->getNullOffset(&status_, i)) = 0;
    unsigned char* at = buf + m->getOffset(&status_, i);
    auto n = static_cast<unsigned short>(v.size());
    std::memcpy(at, &n, 2);
    std::memcpy(at + 2, v.data(), n);
  }
  // The null indicator is not looked at, here or in GetText: the rows read are those inserted
  // above, which hold no nulls.
  int GetInt(IMessageMetadata* m, const unsigned char* buf, unsigned i) {
    return *reinterpret_cast<const int*>(buf + m->getOffset(&status_, i));
  }
  std::string GetText(IMessageMetadata* m, const unsigned char* buf, unsigned i) {
    const unsigned char* at = buf + m->getOffset(&status_, i);
    unsigned short n;
    std::memcpy(&n, at, 2);
    return std::string(reinterpret_cast<const char*>(at + 2), n);
  }
  static IMaster* Master() { return fb_get_master_interface(); }

  Database& db_;
  IStatus* st_;
  ThrowStatusWrapper status_;
};

// The statement is set once, while each parameter is looked up by name again for every row, so
// that lookup is part of the measured time.
void OursInsert(Database& db) {
  Query q(db);
  q.SetSQL(kInsert);
  for (int i = 1; i <= kRows; ++i) {
    q.ParamByName("id").SetInteger(i);
    q.ParamByName("k").SetString(KeyOf(i));
    q.ParamByName("r").SetInteger(i);
    q.ParamByName("d").SetInteger(i / 10);
    q.ParamByName("t").SetString("G");
    q.ParamByName("c").SetString(CaptionOf(i));
    q.ParamByName("depth").SetInteger(3);
    q.ExecSQL();
  }
}

template <typename Fn>
std::function<void()> InTransaction(Database& db, Fn fn) {
  // fn is copied into the closure but db is only referenced, so db must outlive it. Start and
  // commit fall inside the timed call on both sides.
  return [&db, fn] {
    db.StartTransaction();
    fn();
    db.Commit();
  };
}

}  // namespace

ORGTREE_BENCH(AccessLayer) {
  ScratchDatabase scratch;
  Database db;
  scratch.Connect(db);
  Raw raw(db);
  Compare(
      report, "query_insert_100k_igroup", 4, [&] { ClearIgroup(db); },
      InTransaction(db, [&] { OursInsert(db); }), InTransaction(db, [&] { raw.Insert(); }));

  Query q(db);
  q.SetSQL(kSelect);
  Compare(report, "query_fetch_100k_rows", 3, nullptr,
          InTransaction(db,
                        [&] {
                          // q lives across the rounds, so the result of the previous round is
                          // closed before the query opens again.
                          q.Close();
                          q.Open();
                        }),
          InTransaction(db, [&] { raw.Fetch(); }));
}

}  // namespace orgtree::bench
