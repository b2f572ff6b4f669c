/*
 * Carries IGROUP rows to a file and back through IgtRecord. Export reads the whole table into
 * records, encodes them and writes the file. Restore goes the other way: ReadHierarchyFile checks
 * the records before the table is touched, then RestoreHierarchy takes the writers' lock, replaces
 * the rows and asks a decision whether to commit. Whatever must land with the rows runs between
 * that decision and the commit. The text helpers at the end word the questions and results around
 * a restore.
 */
#include "editor/core/hierarchy_snapshot.h"

#include <string>

#include "data/batch_insert.h"
#include "data/db_error.h"
#include "editor/core/hierarchy_replacement.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy_file_check.h"
#include "hierarchy/tree_outline.h"
#include "support/file_io.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

// The SQLCODE of errors that end the attachment's work, not the statement's.
constexpr int kFatalSqlCode = -902;

// Cuts by bytes, which is also by characters in single-byte Windows-1251; a text that fits passes
// unchanged.
std::string Cut(std::string text, std::size_t capacity) {
  if (text.size() > capacity) text.resize(capacity);
  return text;
}

// Fields are taken by position, so this order must match the table's columns as "Select *" returns
// them. A column inserted among the first seven would shift values into the wrong members without
// an error.
IgtRecord RecordOfRow(const Query& q) {
  IgtRecord r;
  r.Id = q.Fields(0).AsInteger();
  r.Key = Cut(q.Fields(1).AsString(), kIgtKeyCapacity);
  r.ResId = q.Fields(2).AsInteger();
  r.DestId = q.Fields(3).AsInteger();
  r.Type = Cut(q.Fields(4).AsString(), kIgtTypeCapacity);
  r.Comment = Cut(q.Fields(5).AsString(), kIgtCommentCapacity);
  r.Depth = q.Fields(6).AsInteger();
  return r;
}

// The values of a record in the order of IgroupColumns.
void AddRecord(BatchInsert& insert, const IgtRecord& r) {
  const Value row[] = {Value(r.Id),   Value(r.Key),     Value(r.ResId), Value(r.DestId),
                       Value(r.Type), Value(r.Comment), Value(r.Depth)};
  insert.Add(row);
}

}  // namespace

std::vector<IgtRecord> ReadIgroupRecords(Query& query) {
  query.Close();
  query.SetSQL(kIgroupByIdSql);
  query.Open();
  std::vector<IgtRecord> records;
  records.reserve(static_cast<std::size_t>(query.RecordCount()));
  for (query.First(); !query.Eof(); query.Next()) records.push_back(RecordOfRow(query));
  query.Close();
  return records;
}

std::size_t ExportHierarchyFile(Query& query, const std::string& path) {
  // The table is read to the end before the file is opened for writing, so a database error leaves
  // an existing file as it was.
  const std::vector<IgtRecord> records = ReadIgroupRecords(query);
  WriteWholeFile(path, EncodeIgtFile(records));
  return records.size();
}

void ExportTreeOutline(const Tree& tree, const std::string& path) {
  WriteWholeFile(path, TreeOutline(tree));
}

std::vector<IgtRecord> ReadHierarchyFile(const std::string& path) {
  // The size limit is the record limit in bytes, so an oversized file is rejected before anything
  // is decoded.
  const std::string contents = ReadRegularFile(path, kMaxIgtRecords * kIgtRecordSize);
  // An empty file passes on as zero records, which a restore treats as emptying the hierarchy; 150
  // bytes, less than one record of 200, are a fault.
  if (!contents.empty() && contents.size() < kIgtRecordSize)
    throw FileFault(path, Tr("файлът е по-къс от един запис (200 байта) и не е файл на йерархия."));
  std::vector<IgtRecord> records = DecodeIgtFile(contents);
  if (auto fault = HierarchyRecordsFault(records)) throw FileFault(path, *fault);
  return records;
}

// Neither commits nor rolls back: the caller's transaction decides whether the deletion and the
// inserts stay.
RestoreReport ReplaceIgroupRows(Query& query, const std::vector<IgtRecord>& records) {
  query.Close();
  query.SetSQL("delete from igroup");
  query.ExecSQL();
  BatchInsert insert(query.DB(), "IGroup", IgroupColumns());
  RestoreReport report;
  // A refused record undoes only its own insert and the others go on.
  insert.OnRefused = [&](std::size_t record, std::span<const Value>, const DbError& e) {
    // A lost connection or a shut-down database is no refusal of the record:
    // every later record would fail the same way.
    if (e.SqlCode == kFatalSqlCode) throw e;
    // The postfix increment is zero only for the first refusal, so later ones are counted without
    // replacing its number and text. The index counts from 0 and the report from 1: index 4 is
    // reported as record 5.
    if (report.Refused++ == 0) {
      report.FirstRefusedRecord = record + 1;
      report.FirstRefusal = e.what();
    }
  };
  for (const IgtRecord& r : records) AddRecord(insert, r);
  insert.Finish();
  // Worked out after Finish, because refusals can be reported until then. Ten records with three
  // refused give seven entered.
  report.Entered = records.size() - report.Refused;
  return report;
}

// Under the writers' lock: a restore waits for a save or a rebuild of
// another workstation at most the lock's time, as they wait for it.
bool RestoreHierarchy(Database& db, Query& query, const std::vector<IgtRecord>& records,
                      const RestoreDecision& decide, RestoreReport* report,
                      const std::function<void()>& alongWithRows) {
  HierarchyWriteLock lock(db);
  const RestoreReport r = ReplaceIgroupRows(query, records);
  // Filled before decide is asked, so the caller can tell what was refused even when the old rows
  // stay.
  if (report) *report = r;
  if (!decide(r)) return false;  // the lock rolls back
  // Runs only after a yes and before the commit; an exception here leaves the lock uncommitted,
  // and the old rows come back with the old nesting table.
  if (alongWithRows) alongWithRows();
  lock.Commit();
  CollectReplacedRows(db);
  return true;
}

RestoreDecision AllowedBy(RestoreAllowance allowance) {
  return [allowance](const RestoreReport& r) {
    // Two separate conditions. With 2 of 10 records refused, KeepPartial is enough; with all 10
    // refused, both flags are needed; a file without records refuses nothing and needs only
    // AllowEmpty.
    return (r.Refused == 0 || allowance.KeepPartial) && (r.Entered > 0 || allowance.AllowEmpty);
  };
}

RestoreOutcome RestoreWithStoredNesting(TDM& dm, const std::vector<IgtRecord>& records,
                                        RestoreAllowance allowance) {
  RestoreOutcome out;
  // The nesting lambda runs only when allowance accepts the report, so NestingRows stays 0 after a
  // rollback. The empty record gives the audit record RES_ID 0.
  out.Committed = RestoreHierarchy(dm.db_data, dm.WQ, records, AllowedBy(allowance), &out.Records,
                                   [&] { out.NestingRows = WriteStoredNestingAndRecord(dm, {}); });
  return out;
}

std::string ReplacementCountText(std::size_t records, std::int64_t storedRows) {
  return Tr("Записи във файла: ") + std::to_string(records) +
         Tr("; те ще заменят редовете на записаната йерархия: ") + std::to_string(storedRows) + ".";
}

std::string EmptyingQuestion(std::int64_t storedRows) {
  return TrArgs(
      "Йерархията ще бъде изпразнена: файлът не съдържа нито един запис, а записаната йерархия "
      "има редове: %1. Да бъде ли изпразнена?",
      {std::to_string(storedRows)});
}

bool ShrinksByHalf(std::size_t records, std::int64_t storedRows) {
  // Doubling the records avoids the rounding of a halved row count: 50 records against 101 rows
  // give 100 < 101, true, where 101 / 2 would round to 50. Exactly half, 50 against 100, is not
  // under half, and an empty table gives false.
  return static_cast<std::int64_t>(records) * 2 < storedRows;
}

std::string RefusedRecordsText(const RestoreReport& report) {
  return Tr("Въведени записи: ") + std::to_string(report.Entered) + Tr("; отказани: ") +
         std::to_string(report.Refused) + Tr(". Първият отказан е запис № ") +
         std::to_string(report.FirstRefusedRecord) + " : " + report.FirstRefusal;
}

}  // namespace orgtree
