// nesting_probe DATABASE PAIRS: rebuilds HNESTEDNODES of the database file
// for a department with 3,000 departments below it and, once its log has reported PAIRS
// pairs, prints the rows its open transaction holds and kills itself with
// SIGKILL, as a killed editor dies: no destructor, no rollback.
#include <csignal>
#include <cstdio>
#include <string>

#include "data/database.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting.h"
#include "hierarchy/hierarchy.h"

using namespace orgtree;

namespace {

void BuildWide(Hierarchy& h, int departments) {
  TreeNode* root = h.AddNode(NodeKind::Department, false, "R", "R", 0, 0);
  h.TV.SetImageIndex(root, NodeImage::Root);
  h.TV.SetSelected(root);
  h.TV.SetSelected(h.AddNode(NodeKind::Department, false, "A", "A", 0, 1));
  for (int id = 2; id <= departments + 1; ++id)
    h.AddNode(NodeKind::Department, false, "D", "D", 0, id);
}

int RowsNow(Database& db) {
  Query q(db);
  q.SetSQL("select count(*) from HNESTEDNODES");
  q.Open();
  return q.Fields(0).AsInteger();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int killAfter = std::stoi(argv[2]);
  Database db;
  db.Params().Set("USER NAME", "SYSDBA");
  db.Params().Set("SERVER NAME", argv[1]);
  db.Connect();
  tBDEMan man(db);
  Hierarchy h;
  BuildWide(h, 3000);
  int pairs = 0;
  NestingFeedback feedback;
  feedback.Log = [&](const std::string&) {
    if (++pairs < killAfter) return;
    std::printf("rows %d\n", RowsNow(db));
    std::fflush(stdout);
    std::raise(SIGKILL);
  };
  BuildNesting(h, man, feedback);
  return 1;  // the rebuild ended before it was killed
}
