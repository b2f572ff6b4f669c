#pragma once
// The department nesting of the tree stored in IGROUP, computed from the
// three columns it depends on, streamed in key order, without building the
// tree: the rows a rebuild from the loaded tree (NestingRows) would write.
#include <string_view>
#include <vector>

#include "data/query.h"
#include "editor/core/nesting_rows.h"

namespace orgtree {

// Every row of IGROUP with the three columns the nesting depends on, in the
// load's order: IG_KEY, IG_TYPE, IG_DESTID.
inline constexpr std::string_view kAllNestingRowsSql =
    "Select IG_Key, IG_Type, IG_DestID from IGRoup Order by IG_Key";

// The same rows without those that cannot change the nesting, read in the
// engine in the same order: a user or virtual group that is nobody's parent
// (no row follows it with a longer key of the same beginning) and finds its
// own parent (its parent key is on the chain of the previous keyed row,
// which runs up from that row to a top of key length Top_Length). A user
// that is a top of its own stays, since the rows after it no longer find
// the parents above it; so do the root and the keyless rows. Users are
// nearly every row of a large tree, and handing each to the client was most
// of the work.
inline constexpr std::string_view kStoredNestingSql =
    "execute block returns (Node_Key varchar(20) character set octets, "
    "Node_Type varchar(1), Dest_Id integer) as "
    "declare Next_Key varchar(20) character set octets; "
    "declare Next_Type varchar(1); "
    "declare Next_Dest integer; "
    "declare Prev_Key varchar(20) character set octets; "
    "declare Top_Length integer = 0; "
    "declare Key_Length integer; "
    "declare Held smallint = 0; "
    "declare Wanted smallint = 0; "
    "begin "
    "  for select IG_Key, IG_Type, IG_DestID from IGRoup order by IG_Key "
    "      into Next_Key, Next_Type, Next_Dest do "
    "  begin "
    "    if (Held = 1 and (Wanted = 1 or Next_Key starting with Node_Key)) then suspend; "
    "    Node_Key = Next_Key; Node_Type = Next_Type; Dest_Id = Next_Dest; Held = 1; "
    "    Wanted = 1; "
    "    Key_Length = char_length(Node_Key); "
    "    if (Key_Length >= 3) then "
    "    begin "
    "      if (Top_Length = 0 or Key_Length <= Top_Length or not (Prev_Key starting with "
    "          substring(Node_Key from 1 for Key_Length - 1))) then Top_Length = Key_Length; "
    "      else if (Node_Type in ('R', 'V', 'X')) then Wanted = 0; "
    "      Prev_Key = Node_Key; "
    "    end "
    "  end "
    "  if (Held = 1 and Wanted = 1) then suspend; "
    "end";

// Reads sql (kStoredNestingSql, kAllNestingRowsSql or a statement with those
// columns in the same order) on query, in the database's open transaction if
// there is one, and returns the rebuild's rows in its order: the rows are placed as LoadTree
// places them (the first keyed row the root, each other below the nearest
// of the previous row and its ancestors with its parent key, rows without a
// key last beside the root). Raises DbError when the rows cannot be read
// whole; the query is left closed.
std::vector<NestingRow> StoredNestingRows(Query& query, std::string_view sql = kStoredNestingSql);

}  // namespace orgtree
