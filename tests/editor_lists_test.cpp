#include "editor/core/editor_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/editor_session.h"
#include "data/query.h"
#include "editor/core/list_sql.h"
#include "schema/schema.h"
#include "support/text.h"

namespace orgtree {
namespace {

// An id and a name of the user list.
using Row = std::pair<int, std::string>;

class Quiet final : public ListsFeedback {
 public:
  void Log(const std::string&) override {}
  void Status(const std::string&) override {}
  void ProcessEvents() override {}
};

// The user list on the tab by name over a demo organisation of a few
// thousand users, many of them sharing a name.
class UsersAtNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillDemo(s_.Db(), DemoOptions{3000, 5});
    lists_.Open();
    expected_ = Expected();
    ASSERT_GT(expected_.size(), 8u * kFetchPageRows);
  }

  // Every active user in the list's order; among users of one name, by id.
  std::vector<Row> Expected() {
    Query q(s_.Db());
    q.SetSQL(
        "select res_id, res_txt from resolutors_nom where res_state = 'T' order by res_txt, "
        "res_id");
    q.Open();
    std::vector<Row> rows;
    for (q.First(); !q.Eof(); q.Next())
      rows.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsString());
    return rows;
  }
  // The rows the list holds now, in its order.
  std::vector<Row> Fetched() {
    Query& users = lists_.Users();
    std::vector<Row> rows;
    for (int r = 1; r <= users.RecordCount(); ++r)
      rows.emplace_back(users.CellAt(r, 0).AsInteger(), users.CellAt(r, 1).AsString());
    return rows;
  }
  int Current() { return lists_.Users().FieldByName("RES_ID").AsInteger(); }
  // Scrolled up to its beginning and down to its end, a page at a time; the
  // current row never moves.
  void ScrollBothWays(int current) {
    Query& users = lists_.Users();
    while (users.CanFetchEarlier()) {
      ASSERT_GT(users.FetchEarlier(100), 0);
      ASSERT_EQ(Current(), current);
    }
    while (users.CanFetchMore()) users.FetchMore(100);
    EXPECT_EQ(Current(), current);
  }
  // Each user once, in the order of the names; ties in any order.
  void ExpectEveryUserOnceInOrder(std::vector<Row> rows) {
    ASSERT_EQ(rows.size(), expected_.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      ASSERT_EQ(rows[i].second, expected_[i].second) << "row " << i;
    std::sort(rows.begin(), rows.end());
    std::vector<Row> sorted = expected_;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(rows, sorted);
  }
  // A place far down whose user shares the name with neither neighbour.
  int LonePlaceFrom(int place) {
    while (expected_[place].second == expected_[place - 1].second ||
           expected_[place].second == expected_[place + 1].second)
      ++place;
    return place;
  }

  testing::EditorSession s_;
  Quiet quiet_;
  EditorLists lists_{s_.Db(), quiet_, UsersShown::ByName};
  std::vector<Row> expected_;
};

// Located anywhere, the user becomes current with no more than a few pages
// fetched around it; scrolled both ways, the list holds every user once, in
// order. Far down, the rows before the user are not fetched to reach it.
TEST_F(UsersAtNameTest, LocatingFetchesAroundTheUserAndScrollingShowsEveryUserOnce) {
  const int total = static_cast<int>(expected_.size());
  const struct {
    const char* what;
    int place;
    bool atName;
  } cases[] = {
      {"in the first page", 10, false},   {"just beyond the first page", kFetchPageRows + 1, true},
      {"in the middle", total / 2, true}, {"last but one", total - 2, true},
      {"last", total - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lists_.ShowUsers(UsersShown::ByName);
    const int id = expected_[c.place].first;
    ASSERT_TRUE(lists_.LocateListedUser(id));
    EXPECT_EQ(Current(), id);
    EXPECT_EQ(lists_.UsersOpenedAtName(), c.atName);
    EXPECT_LE(lists_.Users().RecordCount(), 3 * kFetchPageRows);
    ScrollBothWays(id);
    ExpectEveryUserOnceInOrder(Fetched());
  }
}

// The rows before the user come in the list's order as the list is scrolled
// up: what is fetched is always a run of the whole list that holds the user.
TEST_F(UsersAtNameTest, EarlierPagesJoinInOrderAboveTheUser) {
  const int place = LonePlaceFrom(static_cast<int>(expected_.size()) * 3 / 4);
  ASSERT_TRUE(lists_.LocateListedUser(expected_[place].first));
  for (int page = 0; page < 3; ++page) {
    const std::vector<Row> rows = Fetched();
    const int first = place - (lists_.Users().RecNo() - 1);
    ASSERT_GE(first, 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
      ASSERT_EQ(rows[i].second, expected_[first + i].second) << "page " << page << " row " << i;
    lists_.Users().FetchEarlier(kFetchPageRows);
  }
}

// Reopened after a change, the list far down stays on its user without
// fetching the rows before it; a user who left gives way to the one now at
// that place, and the last user to the one before.
TEST_F(UsersAtNameTest, ReopeningFarDownKeepsThePlace) {
  const int place = LonePlaceFrom(static_cast<int>(expected_.size()) - 40);
  const int id = expected_[place].first;
  ASSERT_TRUE(lists_.LocateListedUser(id));
  lists_.ReopenUsers();
  EXPECT_EQ(Current(), id);
  EXPECT_LE(lists_.Users().RecordCount(), 3 * kFetchPageRows);

  s_.Exec("update resolutors_nom set res_state = 'F' where res_id = " + std::to_string(id));
  lists_.ReopenUsers();
  EXPECT_EQ(Current(), expected_[place + 1].first);

  const int last = expected_.back().first;
  ASSERT_TRUE(lists_.LocateListedUser(last));
  s_.Exec("update resolutors_nom set res_state = 'F' where res_id = " + std::to_string(last));
  lists_.ReopenUsers();
  EXPECT_EQ(lists_.Users().FieldByName("RES_TXT").AsString(),
            expected_[expected_.size() - 2].second);
}

// A user without a name sorts before every name, where no statement opened
// at a name reaches: the list stays whole and still finds the user.
TEST_F(UsersAtNameTest, ANamelessUserKeepsTheWholeList) {
  s_.Exec("update resolutors_nom set res_txt = null where res_id = " +
          std::to_string(expected_[5].first));
  const int place = static_cast<int>(expected_.size()) - 3;
  ASSERT_TRUE(lists_.LocateListedUser(expected_[place].first));
  EXPECT_FALSE(lists_.UsersOpenedAtName());
  EXPECT_EQ(Current(), expected_[place].first);
  EXPECT_FALSE(lists_.Users().CanFetchEarlier());
}

// A user who loses the name while the list stands at a name far down: the
// list reopened is the whole list again, still on its user.
TEST_F(UsersAtNameTest, ReopeningAfterAUserLostTheNameKeepsTheUser) {
  const int id = expected_[expected_.size() - 10].first;
  ASSERT_TRUE(lists_.LocateListedUser(id));
  ASSERT_TRUE(lists_.UsersOpenedAtName());
  s_.Exec("update resolutors_nom set res_txt = null where res_id = " +
          std::to_string(expected_[3].first));
  lists_.ReopenUsers();
  EXPECT_FALSE(lists_.UsersOpenedAtName());
  EXPECT_EQ(Current(), id);
  EXPECT_FALSE(lists_.Users().CanFetchEarlier());
}

// A user the tab does not list is not looked for in the list.
TEST_F(UsersAtNameTest, AnInactiveUserIsNotLocated) {
  const int id = expected_.back().first;
  s_.Exec("update resolutors_nom set res_state = 'F' where res_id = " + std::to_string(id));
  EXPECT_FALSE(lists_.LocateListedUser(id));
  EXPECT_EQ(lists_.Users().RecordCount(), kFetchPageRows);
}

// Both statements of the list opened at a name walk an index on RES_TXT in
// their order: no sort of the users before or after the name.
TEST_F(UsersAtNameTest, BothWaysWalkAnIndexWithoutASort) {
  ASSERT_TRUE(lists_.LocateListedUser(expected_.back().first));
  Query later(s_.Db()), earlier(s_.Db());
  later.SetSQL(lists_.Users().SQL());
  earlier.SetSQL(lists_.Users().EarlierSQL());
  const std::string laterPlan = later.Plan(), earlierPlan = earlier.Plan();
  EXPECT_NE(laterPlan.find("ORDER IX_RES_TXT"), std::string::npos) << laterPlan;
  EXPECT_EQ(laterPlan.find("IX_RES_TXT_DESC"), std::string::npos) << laterPlan;
  EXPECT_NE(earlierPlan.find("ORDER IX_RES_TXT_DESC"), std::string::npos) << earlierPlan;
  for (const std::string& plan : {laterPlan, earlierPlan})
    EXPECT_EQ(plan.find("SORT"), std::string::npos) << plan;
}

// A database made before the descending index still shows every user
// once, in order: the engine sorts the users before the name instead.
TEST_F(UsersAtNameTest, WithoutTheDescendingIndexTheListIsTheSame) {
  s_.Exec("drop index IX_RES_TXT_DESC");
  const int id = expected_[expected_.size() * 2 / 3].first;
  ASSERT_TRUE(lists_.LocateListedUser(id));
  EXPECT_TRUE(lists_.UsersOpenedAtName());
  ScrollBothWays(id);
  ExpectEveryUserOnceInOrder(Fetched());
}

// End from the start: the last user in the name order becomes current with
// no more than a few pages fetched, not the whole list; scrolled up from
// there the list meets every user once, in order. Likewise without the
// descending index, where the engine sorts the users before the last name.
TEST_F(UsersAtNameTest, EndReachesTheLastUserAtOnceAndScrollsUpOverEveryUser) {
  for (const bool descendingIndex : {true, false}) {
    SCOPED_TRACE(descendingIndex ? "with the descending index" : "without it");
    lists_.ShowUsers(UsersShown::ByName);  // lets go of the statements over the index
    if (!descendingIndex) s_.Exec("drop index IX_RES_TXT_DESC");
    lists_.UsersToEnd();
    EXPECT_TRUE(lists_.UsersOpenedAtName());
    EXPECT_LE(lists_.Users().RecordCount(), 2 * kFetchPageRows);
    EXPECT_FALSE(lists_.Users().CanFetchMore());
    EXPECT_EQ(lists_.Users().RecNo(), lists_.Users().RecordCount());
    EXPECT_EQ(lists_.Users().FieldByName("RES_TXT").AsString(), expected_.back().second);
    ScrollBothWays(Current());
    ExpectEveryUserOnceInOrder(Fetched());
  }
}

// The last name is found by walking the descending index, not by sorting
// every user.
TEST_F(UsersAtNameTest, TheLastNameIsReadFromTheDescendingIndex) {
  Query last(s_.Db());
  last.SetSQL(LastUserNameSql());
  const std::string plan = last.Plan();
  EXPECT_NE(plan.find("ORDER IX_RES_TXT_DESC"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SORT"), std::string::npos) << plan;
}

// A list fetched to its end, or one a nameless user keeps whole, goes to its
// last row as it stands: nothing is opened again.
TEST_F(UsersAtNameTest, EndOnAWholeListStaysOnIt) {
  const struct {
    const char* what;
    bool nameless;
  } cases[] = {{"fetched whole", false}, {"with a nameless user", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.nameless) {
      s_.Exec("update resolutors_nom set res_txt = null where res_id = " +
              std::to_string(expected_[7].first));
      expected_ = Expected();
      lists_.ShowUsers(UsersShown::ByName);
    } else {
      lists_.Users().FetchAllRows();
    }
    lists_.UsersToEnd();
    EXPECT_FALSE(lists_.UsersOpenedAtName());
    EXPECT_EQ(lists_.Users().RecordCount(), static_cast<int>(expected_.size()));
    EXPECT_EQ(lists_.Users().RecNo(), lists_.Users().RecordCount());
    ExpectEveryUserOnceInOrder(Fetched());
  }
}

// After End the list still locates a user anywhere in it and stands on that
// user; reopened after a change it stays on the last user.
TEST_F(UsersAtNameTest, AfterEndTheListLocatesAnyUser) {
  lists_.UsersToEnd();
  const int last = Current();
  lists_.ReopenUsers();
  EXPECT_EQ(Current(), last);
  for (const int place : {3, LonePlaceFrom(static_cast<int>(expected_.size()) / 2)}) {
    SCOPED_TRACE(place);
    lists_.UsersToEnd();
    ASSERT_TRUE(lists_.LocateListedUser(expected_[place].first));
    EXPECT_EQ(Current(), expected_[place].first);
  }
}

// On the tab by department the list holds the department's users only: End
// fetches the rest of them and stands on the last one, never on a user of
// the whole list.
TEST_F(UsersAtNameTest, EndOnTheTabByDepartmentGoesToItsLastUser) {
  const int dest = lists_.DestTable().FieldByName("DEST_ID").AsInteger();
  for (int i = 0; i < 2 * kFetchPageRows; ++i)
    s_.AddUser(700000 + i, Utf8ToWin1251("Яя ") + std::to_string(100000 + i), dest);
  lists_.ShowUsers(UsersShown::OfDepartment);
  ASSERT_TRUE(lists_.Users().CanFetchMore());
  lists_.UsersToEnd();
  EXPECT_FALSE(lists_.UsersOpenedAtName());
  EXPECT_EQ(lists_.Users().RecNo(), lists_.Users().RecordCount());
  EXPECT_EQ(std::to_string(lists_.Users().RecordCount()),
            s_.Scalar("select count(*) from resolutors_nom where res_state = 'T' and res_group = " +
                      std::to_string(dest)));
  EXPECT_EQ(lists_.Users().FieldByName("RES_TXT").AsString(),
            Utf8ToWin1251("Яя ") + std::to_string(100000 + 2 * kFetchPageRows - 1));
}

// In an open transaction, whose end would close a cursor, the list opened
// at a name holds every row at once, in order.
TEST_F(UsersAtNameTest, InATransactionTheListHoldsEveryRowAtOnce) {
  const int id = expected_[expected_.size() / 2].first;
  ASSERT_TRUE(lists_.LocateListedUser(id));
  s_.Db().StartTransaction();
  lists_.ReopenUsers();
  EXPECT_FALSE(lists_.Users().CanFetchEarlier());
  EXPECT_FALSE(lists_.Users().CanFetchMore());
  EXPECT_EQ(Current(), id);
  ExpectEveryUserOnceInOrder(Fetched());
  s_.Db().Commit();
}

}  // namespace
}  // namespace orgtree
