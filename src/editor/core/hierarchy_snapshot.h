#pragma once
// Moves the hierarchy between IGROUP and files: the hierarchy file written
// from the table, the text outline of a tree, and the restore of a file into
// the table. The window and the command-line tool both run these.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_module.h"
#include "data/database.h"
#include "data/query.h"
#include "hierarchy/hierarchy_file.h"
#include "hierarchy/tree.h"

namespace orgtree {

// The rows a hierarchy file holds, columns in the table's order.
inline constexpr const char* kIgroupByIdSql = "Select * from IGroup order by IG_Id";
// The statement the tree is reloaded with after a restore: the window's load
// statement with the department's type besides.
inline constexpr std::string_view kReloadTreeSql =
    "Select IG_Key,IG_Depth,IG_ResId,IG_DestID,Ig_Coment,IG_Type,  Res_Chef,Dest_TXT, Res_Group,"
    "Dest_type, IG_ID from IGRoup  Left Join Resolutors_Nom  on IG_ResId = Res_ID  Left Join "
    "Destination_nom on Dest_Id = Res_Group  Order by IG_Key ";

// The rows of IGROUP in IG_ID order, columns taken by position, texts cut
// to the file's capacities. Raises DbError when the table cannot be read.
std::vector<IgtRecord> ReadIgroupRecords(Query& query);

// Writes the hierarchy file of IGROUP to path and returns the number of
// records. Raises DbError or FileError; path then keeps what it held.
std::size_t ExportHierarchyFile(Query& query, const std::string& path);
// Writes the text outline of tree to path, whole or not at all (FileError).
void ExportTreeOutline(const Tree& tree, const std::string& path);
// The whole records of a hierarchy file, checked as a whole (see
// hierarchy_file_check.h). Raises FileError saying what is wrong, and at
// which record, for a path that is not a regular file, a file larger than
// the most records allowed, a non-empty file shorter than one record, or
// records no tree can be built from. An empty file gives no records.
std::vector<IgtRecord> ReadHierarchyFile(const std::string& path);

// What a restore entered; record numbers count from 1.
struct RestoreReport {
  std::size_t Entered = 0;
  std::size_t Refused = 0;
  std::size_t FirstRefusedRecord = 0;
  std::string FirstRefusal;  // the database's text for that record
};

// In the open transaction of query's database: deletes every row of IGROUP
// and inserts one row per record, values exactly as the file holds them. A
// record the database refuses is counted and the others go on; a failed
// deletion, or a connection lost on the way, raises DbError.
RestoreReport ReplaceIgroupRows(Query& query, const std::vector<IgtRecord>& records);

// Decides, with the transaction still open, whether the entered records are
// kept (committed) or the old rows stay (rolled back).
using RestoreDecision = std::function<bool(const RestoreReport&)>;

// Replaces IGROUP by records in one transaction of db that holds the
// writers' lock (see save_guard.h), and commits when decide says so, after
// alongWithRows (what must land with the rows: the nesting table, the audit
// record; see hierarchy_replacement.h). Returns whether it committed. A
// database error rolls everything back and passes on.
bool RestoreHierarchy(Database& db, Query& query, const std::vector<IgtRecord>& records,
                      const RestoreDecision& decide, RestoreReport* report = nullptr,
                      const std::function<void()>& alongWithRows = {});

// What a restore keeps besides a file entered whole: the records the
// database took when it refused some (KeepPartial), a hierarchy left empty
// (AllowEmpty).
struct RestoreAllowance {
  bool KeepPartial = false;
  bool AllowEmpty = false;
};
// The decision under allowance; every record refused empties the hierarchy
// as well.
RestoreDecision AllowedBy(RestoreAllowance allowance);

// What a restore without questions did: the records entered and refused,
// and the rows of the nesting table written with them when it committed.
struct RestoreOutcome {
  RestoreReport Records;
  bool Committed = false;
  std::size_t NestingRows = 0;
};

// RestoreHierarchy on dm's connection, decided by allowance, with the
// nesting table built from the stored rows and the audit record in the same
// transaction. Raises DbError as RestoreHierarchy does (a lock conflict too).
RestoreOutcome RestoreWithStoredNesting(TDM& dm, const std::vector<IgtRecord>& records,
                                        RestoreAllowance allowance);

// How many records of a file will replace how many rows of the stored
// hierarchy, for the question before a restore (Windows-1251, translated).
std::string ReplacementCountText(std::size_t records, std::int64_t storedRows);
// The second, explicit question before a file without records empties the
// stored hierarchy of storedRows rows.
std::string EmptyingQuestion(std::int64_t storedRows);
// Whether a file of records replacing storedRows rows would cut the stored
// hierarchy to under half: a file cut short, or the wrong file.
bool ShrinksByHalf(std::size_t records, std::int64_t storedRows);

// The text that tells how many records were entered and refused, with the
// first refusal (Windows-1251, translated).
std::string RefusedRecordsText(const RestoreReport& report);

}  // namespace orgtree
