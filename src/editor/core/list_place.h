#pragma once
// A data-bound list keeps its place when its query is reopened after a
// change: the administrator goes on where the list stood.
#include <string_view>

#include "data/query.h"

namespace orgtree {

// Closes and reopens query, then makes current the row whose keyField holds
// the key of the row that was current before; when that row left (a user
// made inactive), the row now at the same place, or the last one.
void ReopenKeepingPlace(Query& query, std::string_view keyField);

// Whether the user list on the tab by name holds resId, asked of that one
// row: locating an absent user in a list fetched as needed would fetch it all.
bool ListedByName(Database& db, int resId);

}  // namespace orgtree
