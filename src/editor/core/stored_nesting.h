#pragma once
// The department nesting of the tree stored in IGROUP, computed from the
// three columns it depends on, streamed in key order, without building the
// tree: the rows a rebuild from the loaded tree (NestingRows) would write.
#include <string_view>
#include <vector>

#include "data/query.h"
#include "editor/core/nesting_rows.h"

namespace orgtree {

// The rows the nesting needs, in the load's order: IG_KEY, IG_TYPE, IG_DESTID.
inline constexpr std::string_view kStoredNestingSql =
    "Select IG_Key, IG_Type, IG_DestID from IGRoup Order by IG_Key";

// Reads sql (kStoredNestingSql or a statement with those columns in the same
// order) on query, in the database's open transaction if there is one, and
// returns the rebuild's rows in its order: the rows are placed as LoadTree
// places them (the first keyed row the root, each other below the nearest
// of the previous row and its ancestors with its parent key, rows without a
// key last beside the root). Raises DbError when the rows cannot be read
// whole; the query is left closed.
std::vector<NestingRow> StoredNestingRows(Query& query, std::string_view sql = kStoredNestingSql);

}  // namespace orgtree
