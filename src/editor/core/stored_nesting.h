#pragma once
// The department nesting of the tree stored in IGROUP, computed from the
// three columns it depends on without building the tree: the rows a rebuild
// from the loaded tree (NestingRows) would write.
#include <string_view>
#include <vector>

#include "data/query.h"
#include "editor/core/nesting_rows.h"

namespace orgtree {

// The rows the nesting is built from, in key order, each with its row's
// RDB$DB_KEY, IG_KEY, IG_TYPE and IG_DESTID: every row but the users and
// virtual groups (and a row without a key whatever its letter). Users are
// nearly every row of a large tree; a natural scan that leaves them in the
// engine costs about what the engine's own recursive query pays to find
// the departments, where reading them in key order cost three times that.
inline constexpr std::string_view kNestingCandidatesSql =
    "select RDB$DB_KEY, IG_KEY, IG_TYPE, IG_DESTID from IGROUP "
    "where coalesce(IG_TYPE, '') not in ('R', 'V', 'X') or IG_KEY is null "
    "or char_length(IG_KEY) < 3 plan sort (IGROUP natural) order by IG_KEY";
// The first keyed row, the root whatever its letter.
inline constexpr std::string_view kFirstKeyedRowSql =
    "select first 1 RDB$DB_KEY, IG_KEY, IG_TYPE, IG_DESTID from IGROUP "
    "where char_length(IG_KEY) >= 3 order by IG_KEY";
// The rows of one key: the user or virtual group above a department.
inline constexpr std::string_view kRowsOfKeySql =
    "select RDB$DB_KEY, IG_KEY, IG_TYPE, IG_DESTID from IGROUP where IG_KEY = :Key";

// Reads the rows the nesting depends on with query, in the database's open
// transaction if there is one: the candidates above, the root, and the rows
// above any of them that the candidates lack (a department below a user or
// a virtual group, found key by key); a user or virtual group above no
// department is left out. Returns the rebuild's rows in its order, placed
// as LoadTree places rows (the first keyed row the root, each other below
// the nearest of the previous row and its ancestors with its parent key,
// rows without a key last beside the root). The one difference from the
// loaded tree: a user or virtual group above no department whose parent key
// no row has (a damaged table, which the check reports) is not read, so the
// departments after it keep the parents their keys name, where the load
// would make that row a top of its own and cut them off below it. Raises
// DbError when the rows cannot be read whole; the query is left closed.
std::vector<NestingRow> StoredNestingRows(Query& query);

}  // namespace orgtree
