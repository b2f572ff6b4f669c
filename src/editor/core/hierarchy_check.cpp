/*
 * Compares the stored hierarchy with the rules of its keys, with the users and departments it
 * names and with the nesting table, and returns what disagrees as readable findings. CheckAll
 * reads IGROUP once into plain rows and loads the same open query into a tree, so a row index and
 * a node's Data() mean the same row. The key checks work on the rows alone, through a KeyTree
 * built from them; the nesting and user checks need the loaded tree. Each check adds to one
 * Findings object, which limits the lines per kind, and Take hands over the list at the end. The
 * queries here only select.
 */
#include "editor/core/hierarchy_check.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "data/query.h"
#include "editor/core/nesting_rows.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/node_kind.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

using Kind = CheckFinding::Kind;

// Findings of one kind beyond this many are told as a count.
constexpr int kShownPerKind = 25;
// Rows named by one finding about several rows.
constexpr std::size_t kExamples = 5;

// ---- Texts ------------------------------------------------------------------

std::string Num(int value) { return std::to_string(value); }

// The separator goes in only once out holds something: "a" and "b" with ", " give "a, b", and an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// ---- The rows ---------------------------------------------------------------

// One row of IGROUP with what the joins found of the user and the department
// it names. The statement also supplies every column LoadTree reads.
constexpr const char* kRowsSql =
    "select IG_ID, IG_KEY, IG_DEPTH, IG_RESID, IG_DESTID, IG_COMENT, IG_TYPE, RES_ID, RES_STATE, "
    "RES_GROUP, RES_CHEF, DEST_ID, DEST_TXT from IGROUP "
    "left join RESOLUTORS_NOM on RES_ID = IG_RESID "
    "left join DESTINATION_NOM on DEST_ID = IG_DESTID order by IG_KEY";

// UserState and UserGroup come from the joined user row, so they mean something only when
// UserFound is set. ResId and DestId are what IGROUP itself stores, whether or not such a user or
// department exists.
struct StoredRow {
  int Id = 0;
  bool NullKey = false;
  std::string Key, Caption, TypeText;
  char Type = 'G';  // an empty IG_TYPE counts as "G", as when loading
  int ResId = 0, DestId = 0;
  bool UserFound = false, DepartmentFound = false;
  std::string UserState;
  int UserGroup = 0;
};

// The Field handles are looked up by name once, before the loop, and read the current row at each
// step. The rows keep the query's order, which the row indices used everywhere below depend on.
std::vector<StoredRow> ReadRows(Query& q) {
  const Field id = q.FieldByName("IG_ID"), key = q.FieldByName("IG_KEY"),
              caption = q.FieldByName("IG_COMENT"), type = q.FieldByName("IG_TYPE"),
              resId = q.FieldByName("IG_RESID"), destId = q.FieldByName("IG_DESTID"),
              user = q.FieldByName("RES_ID"), state = q.FieldByName("RES_STATE"),
              group = q.FieldByName("RES_GROUP"), dest = q.FieldByName("DEST_ID");
  std::vector<StoredRow> rows;
  rows.reserve(static_cast<std::size_t>(q.RecordCount()));
  for (q.First(); !q.Eof(); q.Next()) {
    StoredRow& r = rows.emplace_back();
    r.Id = id.AsInteger();
    r.NullKey = key.IsNull();
    r.Key = key.AsString();
    r.Caption = caption.AsString();
    r.TypeText = type.AsString();
    r.Type = r.TypeText.empty() ? 'G' : r.TypeText.front();
    r.ResId = resId.AsInteger();
    r.DestId = destId.AsInteger();
    // A left join without a match leaves the joined id null, which is how a dangling IG_RESID or
    // IG_DESTID is recognised later.
    r.UserFound = !user.IsNull();
    r.DepartmentFound = !dest.IsNull();
    r.UserState = state.AsString();
    r.UserGroup = group.AsInteger();
  }
  return rows;
}

// The columns are read by position, so the select list must stay in the order of NestingRow's
// members: parent, node, distance, level. The statement sets no order because CheckNesting sorts
// the rows itself.
std::vector<NestingRow> ReadNesting(Database& db) {
  Query q(db);
  q.SetSQL("select HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL from HNESTEDNODES");
  q.Open();
  std::vector<NestingRow> rows;
  rows.reserve(static_cast<std::size_t>(q.RecordCount()));
  for (q.First(); !q.Eof(); q.Next()) {
    rows.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                    q.Fields(3).AsInteger()});
  }
  return rows;
}

// The full label, with the key, names the row a finding is about; ShortLabel names the other rows
// mentioned beside it.
std::string RowLabel(const StoredRow& r) {
  return TrArgs("ред %1 (ключ „%2“, „%3“)", {Num(r.Id), r.Key, r.Caption});
}
std::string ShortLabel(const StoredRow& r) {
  return TrArgs("ред %1 („%2“)", {Num(r.Id), r.Caption});
}

// ---- Findings ---------------------------------------------------------------

constexpr CheckFinding::Level SeverityOf(Kind kind) {
  // The order of the enumerators decides the level: UserInTwoDepartments and the kinds declared
  // after it are warnings, those before it errors. A new kind therefore gets its level from where
  // it is inserted.
  return kind >= Kind::UserInTwoDepartments ? CheckFinding::Level::Warning
                                            : CheckFinding::Level::Error;
}

// The findings in the order found, each kind cut after kShownPerKind with one
// line that counts the rest, placed after the last one shown.
class Findings {
 public:
  // text() forms the line only when it is shown: a broken table may give a
  // finding for nearly every row.
  template <typename TextFn>
  void Add(Kind kind, TextFn&& text) {
    // The count goes on past the limit, because Take needs the full number. With 30 findings of a
    // kind, 25 are stored and count ends at 30. The text function runs here or not at all, so
    // callers may capture locals by reference.
    Tally& tally = tallies_[kind];
    if (++tally.count > kShownPerKind) return;
    tally.lastShown = list_.size();
    list_.push_back({SeverityOf(kind), kind, text()});
  }

  std::vector<CheckFinding> Take() {
    // Two kinds cannot share a key here: lastShown is an index into list_, and each entry there
    // belongs to one kind. For 30 findings the closing line tells of 5 more and carries that 5 as
    // its number too.
    std::map<std::size_t, CheckFinding> rest;  // by the place they follow
    for (const auto& [kind, tally] : tallies_) {
      if (tally.count <= kShownPerKind) continue;
      const int more = tally.count - kShownPerKind;
      rest[tally.lastShown] = {SeverityOf(kind), kind,
                               TrArgs("… и още %1 от същия вид", {Num(more)}), more};
    }
    std::vector<CheckFinding> out;
    out.reserve(list_.size() + rest.size());
    // The indices refer to list_, not to out, which grows faster once a counting line has gone in.
    // The entries are moved out, so Take is meant to be called once, after the last Add.
    for (std::size_t i = 0; i < list_.size(); ++i) {
      out.push_back(std::move(list_[i]));
      if (const auto it = rest.find(i); it != rest.end()) out.push_back(std::move(it->second));
    }
    return out;
  }

 private:
  struct Tally {
    int count = 0;
    std::size_t lastShown = 0;
  };
  std::vector<CheckFinding> list_;
  std::map<Kind, Tally> tallies_;
};

// ---- The key tree -----------------------------------------------------------

// The rows by key, the root, and for every row its parent row (the first row
// of the parent key) and its level below the root (-1 when its chain of
// parents does not reach the root).
struct KeyTree {
  // The keys are views into the Key strings of the rows, so the row vector must outlive this tree
  // and stay unchanged while it is in use. Each list holds row indices in ascending order, which
  // makes front() the first row of that key.
  std::unordered_map<std::string_view, std::vector<int>> rowsOfKey;
  // Stays -1 when no row has a key.
  int root = -1;
  std::vector<int> parent, level;

  bool IsRoot(int row) const { return row == root; }
};

// A null key and an empty one are treated alike: such a row gets no parent and no level, and is
// reported as NullKey.
bool HasKey(const StoredRow& r) { return !r.NullKey && !r.Key.empty(); }

// The row with the root key wins wherever it stands. Without one, the first row that has a key
// serves as the root, so that the other rows can still be placed and checked.
int FindRoot(const std::vector<StoredRow>& rows) {
  int first = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!HasKey(rows[i])) continue;
    if (rows[i].Key == kRootKey) return static_cast<int>(i);
    if (first < 0) first = static_cast<int>(i);
  }
  return first;
}

// Drops the last character, since a child's key is its parent's key plus one. A one-character key
// gives an empty view, which is never found in rowsOfKey because rows without a key are left out
// of it.
std::string_view ParentKey(std::string_view key) { return key.substr(0, key.size() - 1); }

// Levels by increasing key length, so that a parent always comes first
// whatever order the rows arrived in.
void AssignLevels(const std::vector<StoredRow>& rows, KeyTree& t) {
  // Rows are grouped by key length, the index being the length itself; rows without a key are left
  // out and keep level -1.
  std::vector<std::vector<int>> byLength;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!HasKey(rows[i])) continue;
    const std::size_t length = rows[i].Key.size();
    if (byLength.size() <= length) byLength.resize(length + 1);
    byLength[length].push_back(static_cast<int>(i));
  }
  // Without a root no row has a key, so byLength is empty and the 0 is not used.
  const int rootLength = t.root < 0 ? 0 : static_cast<int>(rows[t.root].Key.size());
  for (const std::vector<int>& sameLength : byLength) {
    for (int i : sameLength) {
      const int p = t.parent[i];
      // The parent's key is one character shorter, so its level is already set. A break in the
      // chain passes down: below an orphan every row gets -1, though only the orphan lacks a
      // parent. With a one-character root key, a four-character key whose chain is whole gets
      // level 3.
      const bool reached = t.IsRoot(i) || (p >= 0 && t.level[p] >= 0);
      t.level[i] = reached ? static_cast<int>(rows[i].Key.size()) - rootLength : -1;
    }
  }
}

// The order of the steps matters: all keys must be indexed before parents are looked up, and all
// parents known before AssignLevels follows them.
KeyTree BuildKeyTree(const std::vector<StoredRow>& rows) {
  KeyTree t;
  t.root = FindRoot(rows);
  t.parent.assign(rows.size(), -1);
  t.level.assign(rows.size(), -1);
  t.rowsOfKey.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (HasKey(rows[i])) t.rowsOfKey[rows[i].Key].push_back(static_cast<int>(i));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!HasKey(rows[i]) || t.IsRoot(static_cast<int>(i))) continue;
    // When several rows share the parent key, all the children go to the first of them.
    const auto it = t.rowsOfKey.find(ParentKey(rows[i].Key));
    if (it != t.rowsOfKey.end()) t.parent[i] = it->second.front();
  }
  AssignLevels(rows, t);
  return t;
}

// ---- Checks of the keys -----------------------------------------------------

void CheckDuplicate(const std::vector<StoredRow>& rows, const KeyTree& t, int i, Findings& out) {
  // The key must be in the map, since at() throws otherwise; CheckKeys passes only rows that have
  // one.
  const std::vector<int>& same = t.rowsOfKey.at(rows[i].Key);
  // Reported once per key, at its first row. Repeated root keys are left to CheckPlace, which
  // reports the extra rows as a second top level. The message gives the full count but names at
  // most kExamples rows: 8 equal keys give "8" and five labels.
  if (same.size() < 2 || same.front() != i || rows[i].Key == kRootKey) return;
  out.Add(Kind::DuplicateKey, [&] {
    std::vector<std::string> labels;
    for (std::size_t k = 0; k < same.size() && k < kExamples; ++k)
      labels.push_back(ShortLabel(rows[same[k]]));
    return TrArgs("ключът „%1“ се среща в %2 реда: %3",
                  {rows[i].Key, Num(static_cast<int>(same.size())), Joined(labels, ", ")});
  });
}

// Where the row stands: beside the root, without a parent, or too far down.
void CheckPlace(const std::vector<StoredRow>& rows, const KeyTree& t, int i, Findings& out) {
  const StoredRow& r = rows[i];
  // Some row has a key when this is called, so t.root is a valid index from here on.
  if (t.IsRoot(i)) return;
  // A one-character key can have no parent row, so it is told as a second top level and not as an
  // orphan.
  if (r.Key == rows[t.root].Key || r.Key.size() == 1) {
    out.Add(Kind::SecondTopLevel, [&] {
      return TrArgs("%1 стои на най-горно ниво до корена – %2",
                    {RowLabel(r), ShortLabel(rows[t.root])});
    });
  } else if (t.parent[i] < 0) {
    out.Add(Kind::OrphanKey, [&] {
      return TrArgs("%1 няма родител: няма ред с ключ „%2“",
                    {RowLabel(r), std::string(ParentKey(r.Key))});
    });
  }
  // One finding at most for size: a key that is too long is not also reported as too deep. An
  // orphan, or a row below one, has level -1 and so cannot count as too deep.
  if (r.Key.size() > kMaxKeyLength) {
    out.Add(Kind::KeyTooLong, [&] {
      return TrArgs("%1: ключът е дълъг %2 знака, а допустимите са най-много %3",
                    {RowLabel(r), Num(static_cast<int>(r.Key.size())), Num(kMaxKeyLength)});
    });
  } else if (t.level[i] > kMaxLevel) {
    out.Add(Kind::TooDeep, [&] {
      return TrArgs("%1 е на ниво %2 под корена, а допустимите са най-много %3",
                    {RowLabel(r), Num(t.level[i]), Num(kMaxLevel)});
    });
  }
}

// Counts rows, not distinct keys, so two children with the same key count as two. With a repeated
// parent key the whole count falls on its first row.
void CheckChildCounts(const std::vector<StoredRow>& rows, const KeyTree& t, Findings& out) {
  std::vector<int> children(rows.size(), 0);
  for (int p : t.parent)
    if (p >= 0) ++children[p];
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (children[i] <= kMaxChildren) continue;
    out.Add(Kind::TooManyChildren, [&] {
      return TrArgs("%1 има %2 подчинени реда, а допустимите са най-много %3",
                    {RowLabel(rows[i]), Num(children[i]), Num(kMaxChildren)});
    });
  }
}

void CheckKeys(const std::vector<StoredRow>& rows, const KeyTree& t, Findings& out) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int i = static_cast<int>(k);
    if (!HasKey(rows[i])) {
      out.Add(Kind::NullKey, [&] { return TrArgs("%1 е без ключ", {RowLabel(rows[i])}); });
      // The checks below need a key: CheckDuplicate looks it up in rowsOfKey, and CheckPlace cuts
      // it to find the parent.
      continue;
    }
    CheckDuplicate(rows, t, i, out);
    CheckPlace(rows, t, i, out);
  }
  CheckChildCounts(rows, t, out);
}

// ---- Checks of what the rows name -------------------------------------------

void CheckReferences(const std::vector<StoredRow>& rows, const KeyTree& t, Findings& out) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const StoredRow& r = rows[k];
    if (t.IsRoot(static_cast<int>(k))) continue;  // the root names nothing
    // An unknown letter has no kind, so it must be ruled out first; the branches after it
    // dereference the optional. Kinds that are neither user nor department need no match in the
    // joined tables.
    const std::optional<NodeKind> kind = KindOfLetter(r.Type);
    if (!kind) {
      out.Add(Kind::UnknownType, [&] {
        return TrArgs("%1: непознат вид IG_TYPE „%2“", {RowLabel(r), r.TypeText});
      });
    } else if (IsUserKind(*kind) && !r.UserFound) {
      out.Add(Kind::MissingUser, [&] {
        return TrArgs("%1: в RESOLUTORS_NOM няма потребител с RES_ID %2",
                      {RowLabel(r), Num(r.ResId)});
      });
    } else if (*kind == NodeKind::Department && !r.DepartmentFound) {
      out.Add(Kind::MissingDepartment, [&] {
        return TrArgs("%1: в DESTINATION_NOM няма отдел с DEST_ID %2",
                      {RowLabel(r), Num(r.DestId)});
      });
    }
  }
}

// ---- Checks on the tree as the editor loads it --------------------------------

// The row of every node; the load gives node n the slot of the n-th row.
std::vector<const TreeNode*> NodesInPreOrder(const Hierarchy& h, std::size_t rowCount) {
  // Nodes whose Data() is no row index are left out, since the callers use it to index the rows.
  // The order of TV.Items() is kept, parents before children.
  std::vector<const TreeNode*> nodes;
  for (const TreeNode* node : h.TV.Items())
    if (node->Data() >= 0 && static_cast<std::size_t>(node->Data()) < rowCount)
      nodes.push_back(node);
  return nodes;
}

// For every row, the department row a user placed below it belongs to:
// kNoDepartment below the root, kVirtual inside a virtual group.
constexpr int kNoDepartment = -1;
// Both markers are negative, so that one test for a value below 0 tells them from a row index.
constexpr int kVirtual = -2;

// The values are row indices, not DEST_IDs. The nodes must come in pre-order, because a node under
// a user takes over the value already found for that user. In department D, user A, user B under
// A, A gets D from its parent and B gets D through A.
std::vector<int> DepartmentsAbove(const std::vector<const TreeNode*>& nodes, std::size_t rowCount) {
  std::vector<int> above(rowCount, kNoDepartment);
  for (const TreeNode* node : nodes) {
    const TreeNode* parent = node->Parent();
    if (!parent) continue;
    if (IsDepartment(parent))
      above[node->Data()] = parent->Data();
    else if (IsVirtualGroup(parent))
      above[node->Data()] = kVirtual;
    else if (!IsRoot(parent))
      above[node->Data()] = above[parent->Data()];  // through users and unknown kinds
  }
  return above;
}

// Remembers the places seen so far, so one object must serve all users of a check. It keeps
// references to the rows and findings, which must outlive it.
class UserPlaceCheck {
 public:
  UserPlaceCheck(const std::vector<StoredRow>& rows, Findings& out) : rows_(rows), out_(out) {}

  // Users outside a department, or inside a virtual group, are not judged: they cause no finding
  // and are not remembered as a place. For the rest, a user with RES_GROUP 7 under a department
  // with DEST_ID 9 is a mismatch.
  void Visit(int row, int department) {
    const StoredRow& r = rows_[row];
    if (department < 0) return;
    const StoredRow& d = rows_[department];
    if (r.UserGroup != d.DestId) {
      out_.Add(Kind::UserGroupMismatch, [&] {
        return TrArgs(
            "%1: потребителят с RES_ID %2 е от отдел %3 (RES_GROUP), а стои под отдел %4 (%5)",
            {RowLabel(r), Num(r.ResId), Num(r.UserGroup), Num(d.DestId), ShortLabel(d)});
      });
    }
    // Each later place is compared with the first one only. The order of the conditions matters:
    // insert runs last, so a user enters reported_ only when really reported. A user met under
    // department rows 4, 4, 8 and 9 gives one finding, for 4 and 8.
    const auto [first, added] = firstPlace_.try_emplace(r.ResId, Place{row, department});
    if (added || first->second.department == department || !reported_.insert(r.ResId).second)
      return;
    const Place& p = first->second;
    out_.Add(Kind::UserInTwoDepartments, [&] {
      return TrArgs("потребителят с RES_ID %1 (%2 и %3) е в два отдела: %4 и %5",
                    {Num(r.ResId), ShortLabel(rows_[p.row]), ShortLabel(r),
                     ShortLabel(rows_[p.department]), ShortLabel(d)});
    });
  }

 private:
  struct Place {
    int row, department;
  };
  const std::vector<StoredRow>& rows_;
  Findings& out_;
  std::unordered_map<int, Place> firstPlace_;
  std::unordered_set<int> reported_;
};

void CheckUsers(const std::vector<StoredRow>& rows, const Hierarchy& h, Findings& out) {
  const std::vector<const TreeNode*> nodes = NodesInPreOrder(h, rows.size());
  const std::vector<int> above = DepartmentsAbove(nodes, rows.size());
  UserPlaceCheck places(rows, out);
  for (const TreeNode* node : nodes) {
    const StoredRow& r = rows[node->Data()];
    // A user missing from RESOLUTORS_NOM is already reported by CheckReferences; without this test
    // the absent state and department would give further findings for the same row.
    if (!IsUser(node) || !r.UserFound) continue;
    if (IsActiveUser(node) && r.UserState != "T") {
      out.Add(Kind::InactiveUserRow, [&] {
        return TrArgs(
            "%1: потребителят с RES_ID %2 е неактивен (RES_STATE „%3“), а редът е на "
            "активен потребител",
            {RowLabel(r), Num(r.ResId), r.UserState});
      });
    }
    // Also runs after an InactiveUserRow finding, as the place of such a user is checked
    // independently of the state.
    places.Visit(node->Data(), above[node->Data()]);
  }
}

// ---- HNESTEDNODES -------------------------------------------------------------

std::string Examples(const std::vector<NestingRow>& rows) {
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < rows.size() && i < kExamples; ++i) {
    const NestingRow& r = rows[i];
    // The numbers stand as parent, node, distance, level, for example "(1, 5, 1, 2); (1, 7, 2,
    // 3)".
    shown.push_back("(" + Num(r.ParentId) + ", " + Num(r.NodeId) + ", " + Num(r.Distance) + ", " +
                    Num(r.Level) + ")");
  }
  return Joined(shown, "; ");
}

// Both as multisets: a department that stands twice has its rows twice.
void CheckNesting(std::vector<NestingRow> expected, std::vector<NestingRow> table, Findings& out) {
  // set_difference needs both ranges sorted by the same order, which is why the vectors are taken
  // by value and sorted here. It also respects repeats: a row expected twice but stored once is
  // missing once.
  std::sort(expected.begin(), expected.end());
  std::sort(table.begin(), table.end());
  std::vector<NestingRow> missing, unexpected;
  std::set_difference(expected.begin(), expected.end(), table.begin(), table.end(),
                      std::back_inserter(missing));
  std::set_difference(table.begin(), table.end(), expected.begin(), expected.end(),
                      std::back_inserter(unexpected));
  if (!missing.empty()) {
    out.Add(Kind::NestingMissing, [&] {
      return TrArgs("в HNESTEDNODES липсват %1 реда, които йерархията дава, например: %2",
                    {Num(static_cast<int>(missing.size())), Examples(missing)});
    });
  }
  if (!unexpected.empty()) {
    out.Add(Kind::NestingUnexpected, [&] {
      return TrArgs("в HNESTEDNODES има %1 реда, които йерархията не дава, например: %2",
                    {Num(static_cast<int>(unexpected.size())), Examples(unexpected)});
    });
  }
}

// ---- An empty hierarchy -----------------------------------------------------------

int ActiveUsers(Database& db) {
  Query q(db);
  q.SetSQL("select count(*) from Resolutors_Nom where Res_State = \"T\"");
  q.Open();
  return q.Fields(0).AsInteger();
}

// An empty IGROUP is a finding only while there are active users; with none there is nobody to
// place, and nothing is reported.
void CheckNotEmpty(Database& db, const std::vector<StoredRow>& rows, Findings& out) {
  if (!rows.empty()) return;
  if (const int active = ActiveUsers(db); active > 0) {
    out.Add(Kind::EmptyHierarchy, [&] {
      return TrArgs("IGROUP е празна, а активните потребители са %1: йерархията е изпразнена",
                    {Num(active)});
    });
  }
}

// ---- The whole check ------------------------------------------------------------

std::vector<CheckFinding> CheckAll(Database& db) {
  // q stays open for both readers: ReadRows goes through it first, then LoadTree builds the tree
  // from the same result. A second query in another order would break the match between slots and
  // row indices.
  Query q(db);
  q.SetSQL(kRowsSql);
  q.Open();
  const std::vector<StoredRow> rows = ReadRows(q);
  Hierarchy h;
  LoadTree(h.TV, q, h.Pool);  // the tree the editor would show and rebuild the nesting from
  const std::vector<NestingRow> table = ReadNesting(db);

  Findings out;
  CheckNotEmpty(db, rows, out);
  if (!rows.empty()) {
    const KeyTree keys = BuildKeyTree(rows);
    CheckKeys(rows, keys, out);
    CheckReferences(rows, keys, out);
  }
  // Also runs when IGROUP is empty, so rows still standing in HNESTEDNODES are compared as well.
  // The order of these calls is the order in which the findings appear.
  CheckNesting(NestingRows(h), table, out);
  CheckUsers(rows, h, out);
  return out.Take();
}

}  // namespace

std::vector<CheckFinding> CheckHierarchy(Database& db) {
  std::vector<CheckFinding> findings;
  // All the queries of the check run inside this one transaction. The result leaves through the
  // captured vector, and the transaction argument is not needed.
  WithTransaction(db, [&](auto*) { findings = CheckAll(db); });
  return findings;
}

// Only the heading is translated here; finding.Text was already formed by TrArgs when the finding
// was added.
std::string FindingLine(const CheckFinding& finding) {
  const char* head = finding.Severity == CheckFinding::Level::Error ? "Грешка" : "Предупреждение";
  return Tr(head) + ": " + finding.Text;
}

}  // namespace orgtree
