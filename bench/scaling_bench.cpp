// The scaling table of the README: the times of the everyday operations on
// organisations of 1,000 to 1,000,000 nodes, embedded and through a loopback
// server, both with forced writes, and the client's peak memory per node.
// Run alone: orgtree-bench scaling (a few minutes).
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_org.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"

namespace orgtree::bench {
namespace {

struct ScalingRow {
  double save = 0, firstLoad = 0, load = 0, nesting = 0;
  double peakBytesPerNode = 0;
};

// Client heap while the load's rows are cached and the tree is built: the
// most the load holds at once.
double PeakLoadBytesPerNode(StoredOrganisation& o) {
  const std::size_t before = HeapInUse();
  Hierarchy loaded;
  Query q(o.db);
  q.SetSQL(std::string(kLoadTreeSql));
  q.Open();
  LoadTree(loaded.TV, q, loaded.Pool);
  (void)loaded.TV.Items();  // the view reads them at once
  return static_cast<double>(HeapInUse() - before) / o.Nodes;
}

// The save replaces a stored copy of the same tree, as a save after an edit
// does; the first load follows it without a sweep in between.
ScalingRow Measure(const ScratchOptions& options, int nodes) {
  StoredOrganisation o(options, nodes);
  Query wq(o.db);
  Save(o, wq);
  TimedLoad(o);
  ScalingRow row;
  row.save = Seconds([&] { Save(o, wq); });
  row.firstLoad = TimedLoad(o);
  row.load = TimedLoad(o);
  tBDEMan man(o.db);
  std::vector<std::string> log;
  NestingFeedback feedback;
  feedback.Log = [&log](const std::string& line) { log.push_back(line); };
  row.nesting = Seconds(
      [&] { Expect(BuildNesting(o.h, man, feedback), "the rebuild failed: " + man.LastError); });
  row.peakBytesPerNode = PeakLoadBytesPerNode(o);
  return row;
}

void PrintRow(int nodes, const char* where, const ScalingRow& r) {
  std::printf("| %9d | %-24s | %8.3f | %10.3f | %8.3f | %9.3f | %11s | %10.0f |\n", nodes, where,
              r.save, r.firstLoad, r.load, r.nesting, "-", r.peakBytesPerNode);
  std::fflush(stdout);
}

}  // namespace

ORGTREE_BENCH_EXPLICIT(Scaling) {
  std::printf("| %9s | %-24s | %8s | %10s | %8s | %9s | %11s | %10s |\n", "nodes", "database",
              "save s", "1st load s", "load s", "nesting s", "window s", "bytes/node");
  std::printf(
      "|%s|%s|%s|%s|%s|%s|%s|%s|\n", "----------:", "--------------------------",
      "---------:", "-----------:", "---------:", "----------:", "------------:", "-----------:");
  const struct {
    const char* where;
    ScratchOptions options;
  } places[] = {{"embedded, forced writes", {.ForcedWrites = true}},
                {"server, forced writes", {.ForcedWrites = true, .OnServer = true}}};
  for (int nodes : {1000, 10000, 100000, 1000000})
    for (const auto& place : places) PrintRow(nodes, place.where, Measure(place.options, nodes));
  report.Note(
      "save: over the stored copy of the same tree; 1st load: right after it; window: "
      "the window bench's window_open lines");
}

}  // namespace orgtree::bench
