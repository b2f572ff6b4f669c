#pragma once
// The organisation the store benchmarks save and load, at any size, and the
// in-engine ceilings of their statements: the same rows written or read by
// the database engine itself, without a client in between.
#include <string>

#include "bench_common.h"
#include "data/database.h"
#include "data/query.h"
#include "hierarchy/hierarchy.h"

namespace orgtree::bench {

// Root, directorates, departments and sections, then users spread over the
// departments and sections until the tree has `nodes` nodes (at least 52);
// users and departments also go into their tables so that the load's joins
// find them. Every node stays within the children and levels of the key
// scheme up to 1,000,000 nodes.
void BuildOrganisation(Hierarchy& h, Database& db, int nodes);

// An organisation of `nodes` nodes on a scratch database, connected; its
// department and user rows are written before the options apply, the tree
// is not saved yet.
struct StoredOrganisation {
  StoredOrganisation(ScratchOptions options, int nodes);
  Hierarchy h;  // before scratch: the fill builds it
  ScratchDatabase scratch;
  Database db;
  const int Nodes;
};

// The window's save of the whole tree over whatever IGROUP holds.
void Save(StoredOrganisation& o, Query& wq);
// The window's load of the stored tree, checked whole; returns its seconds,
// the release of the loaded tree excluded.
double TimedLoad(StoredOrganisation& o);

// A copy of IGROUP in a table of its own (BENCH_IGROUP, made at the first
// call), from which the engine can insert the same rows again.
void StageIgroupRows(Database& db);
// Inserts the staged rows into IGROUP in IG_ID order with an EXECUTE BLOCK, in
// one transaction; IGROUP is expected empty.
void InsertStagedRows(Database& db);

// A save's work done by the engine: in one transaction the rows of IGROUP
// deleted and the staged rows inserted, then the deleted rows collected.
void ReplaceIgroupInEngine(Database& db);

// The department nesting of the stored tree computed by one recursive query
// in the engine, in one transaction, after deleting every row of
// HNESTEDNODES: the rows a rebuild writes when no department is placed twice.
void BuildNestingInEngine(Database& db);

// Reads every row of the tree's load statement inside the engine (an EXECUTE
// BLOCK that fetches each into variables) and returns their number.
int FetchLoadRowsInEngine(Database& db);

// sql run as it stands in the database's open transaction, or in one of its
// own: PSQL variables keep their colons, which the access layer would take
// for parameters.
void ExecuteAsWritten(Database& db, const std::string& sql);

// "N rows, digest D" over every column of every row of sql, for checking
// that two sides wrote the same rows.
std::string RowsDigest(Database& db, const std::string& sql);
inline constexpr const char* kIgroupRowsSql = "select * from IGROUP order by IG_ID";
inline constexpr const char* kNestingRowsSql =
    "select * from HNESTEDNODES order by HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL";

}  // namespace orgtree::bench
