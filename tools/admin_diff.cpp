/*
 * Loads the stored tree and a file's records into two separate hierarchies, reduces each to a
 * shape and prints how the second differs from the first.
 */
#include "admin_diff.h"

#include <string>

#include "editor/core/hierarchy_snapshot.h"
#include "editor/core/tree_difference.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "terminal.h"

namespace orgtree::admin {

namespace {

constexpr int kTrouble = 2;

}  // namespace

std::size_t PrintStoredDifference(Session& s, const std::vector<IgtRecord>& records) {
  // Both trees are local to this call and neither is saved.
  Hierarchy stored, entered;
  TellEmptyRows(LoadStoredTree(stored, s.WorkQuery()));
  LoadTreeFromRecords(entered.TV, records, entered.Pool);
  const TreeShape before = ShapeOf(stored.TV, stored.Pool);
  const TreeShape after = ShapeOf(entered.TV, entered.Pool);
  const TreeDifference d = DiffTrees(before, after, Matching::ByKindAndIds);
  for (const std::string& line : DifferenceLines(before, after, d)) Report(ForTerminal(line));
  // The count goes to standard error, so standard output carries just the change lines.
  Complain(TrUtf8("Промени в дървото: ") + std::to_string(d.Changes.size()));
  return d.Changes.size();
}

int Diff(const Options& o) {
  std::vector<IgtRecord> records;
  // Reading precedes the session, so an unreadable file returns 2 without one being opened.
  try {
    records = ReadHierarchyFile(o.File);
  } catch (const FileError& e) {
    Complain(ForTerminal(SError) + " : " + ForTerminal(e.what()));
    return kTrouble;
  }
  Session s(o);
  // Collapsed to 0 or 1 because an exit status keeps eight bits: 256 changes would read as 0.
  return PrintStoredDifference(s, records) == 0 ? 0 : 1;
}

}  // namespace orgtree::admin
