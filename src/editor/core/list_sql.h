#pragma once
// The statements of the editor window's lists, kept here so that the window,
// the command-line tool and the tests run the same texts.
#include <string>
#include <string_view>
#include <vector>

namespace orgtree {

// The user list's statement, line by line; the fourth line is its filter,
// the fifth its order.
inline constexpr const char* kUsersFilterByDest = "(res_state=\"T\") AND ( res_group=:dest_id)";
inline constexpr const char* kUsersFilterAll = "(res_state=\"T\")";
inline constexpr int kUsersFilterLine = 3;
inline constexpr int kUsersOrderLine = 4;
inline const std::vector<std::string>& UsersSqlTemplate() {
  static const std::vector<std::string> lines = {"select res_id,res_txt,res_state,res_group",
                                                 "from resolutors_nom", "where ",
                                                 kUsersFilterByDest, "Order by res_txt"};
  return lines;
}

// The user list on the tab by name opened at a name (:from_txt): its users
// from that name on in the statement's order, and the users before it in the
// reverse order (nearest first). Together they are every active user with a
// name, once each; the indexes on RES_TXT serve both without a sort.
inline constexpr const char* kUsersFilterFromName = "(res_state=\"T\") AND (res_txt >= :from_txt)";
inline constexpr const char* kUsersFilterBeforeName = "(res_state=\"T\") AND (res_txt < :from_txt)";
inline constexpr const char* kUsersOrderNearestFirst = "Order by res_txt desc";

// An active user without a name, whom a list opened at a name would leave out.
inline constexpr const char* kNamelessUserSql =
    "select first 1 res_id from resolutors_nom where (res_state=\"T\") and res_txt is null";

// The last name of the user list on the tab by name, where a list opened at
// its end starts; the descending index on RES_TXT finds it without a sort.
inline std::string LastUserNameSql() {
  return std::string("select first 1 res_txt from resolutors_nom where ") + kUsersFilterAll +
         " order by res_txt desc";
}

// The name of the user :res_id when the user list on the tab by name holds it.
inline std::string ListedUserNameSql() {
  return std::string("select res_txt from resolutors_nom where ") + kUsersFilterAll +
         " and res_id = :res_id";
}

// Dest_TBL: the active departments by name.
inline constexpr const char* kDestTableSql =
    "select * from DESTINATION_NOM where DEST_STATE = \"T\"\norder by dest_txt";

// The department types of the miDesttype submenu.
inline constexpr const char* kDestTypesSql = "select dstnt_id,dstnt_type from destinationtype";

}  // namespace orgtree
