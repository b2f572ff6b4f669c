// The user list on the tab by name located on a user near the end of a
// million users (the window opened on that user, the reopening after a
// change), against the way there without opening at the name: the list's
// statement opened and fetched up to that user.
#include <string>

#include "bench_common.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/editor_lists.h"
#include "schema/schema.h"

namespace orgtree::bench {
namespace {

class Quiet final : public ListsFeedback {
 public:
  void Log(const std::string&) override {}
  void Status(const std::string&) override {}
  void ProcessEvents() override {}
};

// The active user ten places before the end of the alphabet.
int UserNearTheEnd(Database& db) {
  Query q(db);
  q.SetSQL(
      "select first 1 skip 10 res_id from resolutors_nom where res_state = 'T' "
      "order by res_txt desc");
  q.Open();
  return q.Fields(0).AsInteger();
}

void LocateNearTheEnd(BenchReport& report, int users, const std::string& name) {
  ScratchDatabase scratch({}, [users](Database& db) { FillDemo(db, {users, 1}); });
  Database db;
  scratch.Connect(db);
  NoteDatabase(report, db, name);
  const int id = UserNearTheEnd(db);
  Quiet quiet;
  EditorLists lists(db, quiet, UsersShown::ByName);
  Query raw(db);
  raw.SetFetchMode(FetchMode::AsNeeded);
  raw.SetSQL(UsersSql(UsersShown::ByName));
  int fetched = 0, rawFetched = 0;
  Compare(
      report, name, 3,
      [&] {
        lists.ShowUsers(UsersShown::ByName);
        raw.Close();
      },
      [&] {
        Expect(lists.LocateListedUser(id), "the user was not located");
        lists.ReopenUsers();
        Expect(lists.Users().FieldByName("RES_ID").AsInteger() == id, "the reopening moved");
        fetched = lists.Users().RecordCount();
      },
      [&] {
        raw.Open();
        Expect(raw.Locate("RES_ID", Value(id)), "the baseline did not reach the user");
        raw.Close();
        raw.Open();
        Expect(raw.Locate("RES_ID", Value(id)), "the baseline did not reach the user again");
        rawFetched = raw.RecordCount();
      });
  report.Note(name + ": rows fetched around the user " + std::to_string(fetched) +
              ", by the baseline " + std::to_string(rawFetched));
}

}  // namespace

ORGTREE_BENCH(ListLocate) { LocateNearTheEnd(report, 1000000, "list_locate_1m"); }

}  // namespace orgtree::bench
