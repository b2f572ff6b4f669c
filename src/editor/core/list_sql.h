#pragma once
// The statements of the editor window's lists, kept here so that the window,
// the command-line tool and the tests run the same texts.
#include <string>
#include <string_view>
#include <vector>

namespace orgtree {

// The user list's statement, line by line; the fourth line is its filter.
inline constexpr const char* kUsersFilterByDest = "(res_state=\"T\") AND ( res_group=:dest_id)";
inline constexpr const char* kUsersFilterAll = "(res_state=\"T\")";
inline constexpr int kUsersFilterLine = 3;
inline const std::vector<std::string>& UsersSqlTemplate() {
  static const std::vector<std::string> lines = {"select res_id,res_txt,res_state,res_group",
                                                 "from resolutors_nom", "where ",
                                                 kUsersFilterByDest, "Order by res_txt"};
  return lines;
}

// Whether the user list on the tab by name (its filter) holds the user :res_id.
inline std::string UserListedByNameSql() {
  return std::string("select res_id from resolutors_nom where ") + kUsersFilterAll +
         " and res_id = :res_id";
}

// Dest_TBL: the active departments by name.
inline constexpr const char* kDestTableSql =
    "select * from DESTINATION_NOM where DEST_STATE = \"T\"\norder by dest_txt";

// The department types of the miDesttype submenu.
inline constexpr const char* kDestTypesSql = "select dstnt_id,dstnt_type from destinationtype";

}  // namespace orgtree
