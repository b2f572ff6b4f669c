#pragma once
// A data-bound list keeps its place when its query is reopened after a
// change: the administrator goes on where the list stood.
#include <optional>
#include <string_view>

#include "data/query.h"

namespace orgtree {

// Closes and reopens query, then makes current the row whose keyField holds
// the key of the row that was current before; when that row left (a user
// made inactive), the row now at the same place, or the last one.
void ReopenKeepingPlace(Query& query, std::string_view keyField);

// Makes current the row already fetched whose keyField holds key; false,
// fetching nothing, when no such row is in the cache.
bool LocateFetched(Query& query, std::string_view keyField, const Value& key);

// The name of resId (null when it has none) when the user list on the tab
// by name holds that user; none when it does not. Asked of that one row:
// locating an absent user in a list fetched as needed would fetch it all.
std::optional<Value> ListedUserName(Database& db, int resId);

}  // namespace orgtree
