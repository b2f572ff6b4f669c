// Any bytes as a hierarchy file restored into IGROUP of a real embedded
// database (made once per process; every input is rolled back): each record
// is entered with exactly the values the file holds, or refused for a reason
// the table gives (a repeated IG_ID, a kind longer than IG_TYPE's one letter),
// and the report counts both.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/query.h"
#include "editor/core/hierarchy_snapshot.h"
#include "fuzz_support.h"
#include "hierarchy/hierarchy_file.h"
#include "schema/schema.h"
#include "support/file_io.h"

namespace orgtree::fuzz {
namespace {

// Enough records for repeats and refusals while an input stays cheap.
constexpr std::size_t kMaxRecords = 32;
constexpr std::size_t kTypeColumnLength = 1;  // IG_TYPE VARCHAR(1)

constexpr const char* kStoredRowsSql =
    "select IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH "
    "from IGROUP order by IG_ID";

// The database and the queries that every input reuses.
class Session {
 public:
  Session() : path_(dir_.File("fuzz.fdb")) {
    CreateOrgDatabase(path_);
    db_.Attach(path_, "SYSDBA", "");
    stored_.SetSQL(kStoredRowsSql);
  }
  ~Session() {
    restore_.Close();
    stored_.Close();
    db_.Disconnect();
  }
  Database& Db() { return db_; }
  Query& Restore() { return restore_; }
  Query& Stored() { return stored_; }
  const std::string& FilePath() const { return file_; }

 private:
  ScratchDir dir_;
  std::string path_;
  std::string file_ = dir_.File("input.igt");
  Database db_;
  Query restore_{db_}, stored_{db_};
};

Session& TheSession() {
  static Session session;
  return session;
}

// What the table should hold afterwards and what it should refuse.
struct Expected {
  std::vector<IgtRecord> Rows;  // by IG_ID
  std::size_t Refused = 0, FirstRefused = 0;
};

Expected Expect(const std::vector<IgtRecord>& records) {
  Expected e;
  std::set<std::int32_t> ids;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const IgtRecord& r = records[i];
    if (r.Type.size() <= kTypeColumnLength && ids.insert(r.Id).second) {
      e.Rows.push_back(r);
    } else if (e.Refused++ == 0) {
      e.FirstRefused = i + 1;
    }
  }
  std::sort(e.Rows.begin(), e.Rows.end(),
            [](const IgtRecord& a, const IgtRecord& b) { return a.Id < b.Id; });
  return e;
}

// Each stored column, none of them null: the file has no nulls to give.
IgtRecord StoredRow(const Query& q) {
  for (int f = 0; f < 7; ++f) Require(!q.Fields(f).IsNull());
  return IgtRecord{q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsInteger(),
                   q.Fields(3).AsInteger(), q.Fields(4).AsString(), q.Fields(5).AsString(),
                   q.Fields(6).AsInteger()};
}

std::vector<IgtRecord> StoredRows(Query& q) {
  q.Close();
  q.Open();
  std::vector<IgtRecord> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(StoredRow(q));
  q.Close();
  return rows;
}

}  // namespace
}  // namespace orgtree::fuzz

// Firebird keeps its character-set converters (iconv, ICU) for the life of
// the process and drops them unfreed at exit; no frame of ours is involved.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:iconv_open\nleak:__gconv_lookup_cache\nleak:libicuuc.so\nleak:libicui18n.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orgtree::fuzz::TheSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgtree;
  using namespace orgtree::fuzz;
  Session& s = TheSession();
  const std::string_view contents(reinterpret_cast<const char*>(data),
                                  std::min(size, kMaxRecords * kRecord));
  WriteScratchFile(s.FilePath(), contents);
  std::vector<IgtRecord> records;
  try {
    records = ReadHierarchyFile(s.FilePath());
  } catch (const FileError&) {
    // Refused with its reason, as the window and the tool refuse it; the
    // records still try the restore's inserts, which must take any bytes.
    records = DecodeIgtFile(contents);
  }
  const Expected expected = Expect(records);

  s.Db().StartTransaction();
  const RestoreReport report = ReplaceIgroupRows(s.Restore(), records);
  const std::vector<IgtRecord> rows = StoredRows(s.Stored());
  s.Db().Rollback();

  Require(report.Entered + report.Refused == records.size());
  Require(report.Entered == expected.Rows.size() && report.Refused == expected.Refused);
  Require(report.FirstRefusedRecord == expected.FirstRefused);
  Require(report.Refused == 0 || !report.FirstRefusal.empty());
  Require(rows == expected.Rows);
  return 0;
}
