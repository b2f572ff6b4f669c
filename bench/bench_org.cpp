/*
 * Builds an organisation of a chosen size as a tree and as table rows, saves and loads it through
 * the tree store, and repeats the same row work inside the engine for comparison. The engine's
 * side has an order to keep: Save fills IGROUP, StageIgroupRows copies it, and only then can
 * ReplaceIgroupInEngine delete and reinsert those rows. BuildNestingInEngine and
 * FetchLoadRowsInEngine likewise read what a save has stored. RowsDigest reduces a result to one
 * string, so that the rows written by two sides can be compared.
 */
#include "bench_org.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "data/fb_api.h"
#include "data/query.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_store.h"
#include "support/text.h"

namespace orgtree::bench {

namespace {

constexpr int kNodesPerDirectorate = 6000;
constexpr int kMaxDirectorates = 200;  // the root's children stay below the key scheme's 213
constexpr int kDepartmentsEach = 10;
// One directorate makes 1 + 10 + 10 * 4 = 51 department nodes, so the smallest tree with its root
// has 52.
constexpr int kSectionsEach = 4;

// The system table holds unquoted names in upper case and the comparison is exact, so name must be
// given in upper case.
bool TableExists(Database& db, const std::string& name) {
  Query q(db);
  q.SetSQL("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :name");
  q.ParamByName("name").SetString(name);
  q.Open();
  return q.Fields(0).AsInteger() > 0;
}

// FNV-1a over the bytes of a text.
void Mix(std::uint64_t& hash, std::string_view text) {
  // Read as unsigned, since a negative char would be sign-extended and change the upper bits of
  // the hash as well.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
}

}  // namespace

void ExecuteAsWritten(Database& db, const std::string& sql) {
  WithTransaction(db, [&](Firebird::ITransaction* tra) {
    fb::Guard([&] {
      fb::StatusHolder st;
      // Length 0 tells the engine that the text ends at its null byte; the null pointers mean no
      // parameters and no output row.
      db.Attachment()->execute(st.get(), tra, 0, sql.c_str(), 1, nullptr, nullptr, nullptr,
                               nullptr);
    });
  });
}

void BuildOrganisation(Hierarchy& h, Database& db, int nodes) {
  // Rounds up, within the limits: 6000 nodes give 1 directorate, 6001 give 2, and 1,000,000 give
  // 167.
  const int directorates =
      std::clamp((nodes + kNodesPerDirectorate - 1) / kNodesPerDirectorate, 1, kMaxDirectorates);
  db.StartTransaction();
  Query dept(db), user(db);
  dept.SetSQL("insert into destination_nom (dest_id, dest_txt) values (:id, :txt)");
  user.SetSQL(
      "insert into resolutors_nom (res_id, res_txt, res_group, res_chef) "
      "values (:id, :txt, :grp, :chef)");
  const std::string deptWord = Utf8ToWin1251("Отдел ");
  const std::string userWord = Utf8ToWin1251("Служител Иванов Петров ");
  int destId = 0;
  // Filled by addDept and read by the user loop. The root is never entered, so no user is placed
  // directly below it.
  std::vector<std::pair<TreeNode*, int>> places;  // department node and its id
  auto addDept = [&](TreeNode* parent, const std::string& name) {
    // AddNode is given no parent: the selected node decides where the new one goes, so the
    // selection must be set before each call.
    h.TV.SetSelected(parent);
    ++destId;
    dept.ParamByName("id").SetInteger(destId);
    dept.ParamByName("txt").SetString(name);
    dept.ExecSQL();
    TreeNode* n = h.AddNode(NodeKind::Department, false, name, name, 0, destId);
    places.emplace_back(n, destId);
    return n;
  };
  TreeNode* root = h.AddNode(NodeKind::VirtualGroup, true, Utf8ToWin1251("Организация"), "", 0, 0);
  h.TV.SetImageIndex(root, NodeImage::Root);
  h.TV.SetSelectedIndex(root, NodeImage::RootSelected);
  for (int d = 0; d < directorates; ++d) {
    TreeNode* dir = addDept(root, deptWord + "D" + std::to_string(d));
    for (int k = 0; k < kDepartmentsEach; ++k) {
      const std::string name = deptWord + std::to_string(d) + "." + std::to_string(k);
      TreeNode* dep = addDept(dir, name);
      for (int s = 0; s < kSectionsEach; ++s) addDept(dep, name + "." + std::to_string(s));
    }
  }
  // Count includes the root and departments, so 6000 nodes leave room for 5948 users. The
  // remainder deals them out in turn over 51 places, at most 117 to each. If the departments alone
  // already reach nodes, no user is added.
  for (int resId = 1; h.TV.Count() < nodes; ++resId) {
    const auto& [node, id] = places[resId % places.size()];
    const std::string name = userWord + std::to_string(resId);
    user.ParamByName("id").SetInteger(resId);
    user.ParamByName("txt").SetString(name);
    user.ParamByName("grp").SetInteger(id);
    // Every 50th user is a chief; below, every 97th becomes an inactive node, which the table row
    // does not record.
    user.ParamByName("chef").SetString(resId % 50 == 0 ? "T" : "F");
    user.ExecSQL();
    h.TV.SetSelected(node);
    h.AddNode(resId % 97 == 0 ? NodeKind::InactiveUser : NodeKind::User, false, name, node->Text(),
              resId, id);
  }
  db.Commit();
}

// Members are built in the order of their declaration, so h exists when scratch runs the fill.
// Nodes comes last and is not yet set at that moment, which is why the lambda captures the
// parameter.
StoredOrganisation::StoredOrganisation(ScratchOptions options, int nodes)
    : scratch(options, [this, nodes](Database& fill) { BuildOrganisation(h, fill, nodes); }),
      Nodes(nodes) {
  scratch.Connect(db);
}

void Save(StoredOrganisation& o, Query& wq) {
  // The table was rewritten behind the tree's back: the save replaces every
  // row, as it did before it kept the rows by IG_ID.
  o.h.Pool.Stored.reset();
  o.h.Pool.Slots.reset();
  // A save that found nothing to write would finish early and give a meaningless time, so it
  // raises an error instead.
  Expect(SaveTree(o.h.TV, o.h.Pool, wq, o.db) == SaveResult::Written, "the save wrote nothing");
}

double TimedLoad(StoredOrganisation& o) {
  // Made outside the timed call, so neither building nor freeing the hierarchy is counted.
  auto loaded = std::make_unique<Hierarchy>();
  Query q(o.db);
  const double seconds = Seconds([&] { LoadStoredTree(*loaded, q); });
  Expect(loaded->TV.Count() == o.Nodes, "the load missed nodes");
  return seconds;
}

void StageIgroupRows(Database& db) {
  if (!TableExists(db, "BENCH_IGROUP")) {
    Query ddl(db);
    // The copy below uses select *, which matches columns by position, so these must stand in the
    // order of IGROUP's columns.
    ddl.SetSQL(
        "create table BENCH_IGROUP (IG_ID integer not null primary key, "
        "IG_KEY varchar(20) character set OCTETS, IG_RESID integer, IG_DESTID integer, "
        "IG_TYPE varchar(1), IG_COMENT varchar(150), IG_DEPTH integer)");
    // Firebird lets a new table be used only after its creation is committed, so this stands apart
    // from the transaction below.
    ddl.ExecSQL();
  }
  WithTransaction(db, [&](Firebird::ITransaction*) {
    Query q(db);
    q.SetSQL("delete from BENCH_IGROUP");
    q.ExecSQL();
    q.SetSQL("insert into BENCH_IGROUP select * from IGROUP");
    q.ExecSQL();
  });
  Query sweep(db);  // collects the old copy now, not during a timed side
  sweep.SetSQL("select count(*) from BENCH_IGROUP");
  sweep.Open();
}

void InsertStagedRows(Database& db) {
  // The loop runs wholly in the engine, with no round trip for each row. An empty BENCH_IGROUP
  // inserts nothing and raises no error.
  ExecuteAsWritten(db,
                   "execute block as "
                   "declare i integer; declare k type of column IGROUP.IG_KEY; "
                   "declare r integer; declare d integer; declare t type of column IGROUP.IG_TYPE; "
                   "declare c type of column IGROUP.IG_COMENT; declare p integer; "
                   "begin "
                   "for select IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH "
                   "from BENCH_IGROUP order by IG_ID into :i, :k, :r, :d, :t, :c, :p do "
                   "insert into IGROUP (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, "
                   "IG_DEPTH) values (:i, :k, :r, :d, :t, :c, :p); "
                   "end");
}

void ReplaceIgroupInEngine(Database& db) {
  db.StartTransaction();
  try {
    Query q(db);
    q.SetSQL("delete from IGROUP");
    q.ExecSQL();
    // Joins the transaction opened above, so the delete and the inserts are committed together or,
    // on an exception, rolled back together.
    InsertStagedRows(db);
    db.Commit();
  } catch (...) {
    db.RollbackQuietly();
    throw;
  }
  // Comes after the commit because deleted versions cannot be collected while their delete is
  // uncommitted.
  CollectReplacedRows(db);
}

// Departments are the "G" rows below the root ("###"); a department's
// containing department is the row whose key is its own without the last
// character, and the chain ends at the first row that is no department.
void BuildNestingInEngine(Database& db) {
  WithTransaction(db, [&](Firebird::ITransaction*) {
    Query q(db);
    q.SetSQL("delete from HNESTEDNODES");
    q.ExecSQL();
    // Each department starts as its own ancestor at distance 0, and each step cuts one character
    // off the key. For "###AB" that gives "###AB" at 0 and "###A" at 1; "###" is only three long,
    // so the chain ends. HNN_LEVEL takes the ancestor's depth, not that of the department itself.
    q.SetSQL(
        "insert into HNESTEDNODES (HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL) "
        "with recursive UP (ANC_KEY, ANC_ID, ANC_DEPTH, NODE_ID, DISTANCE) as ("
        " select IG_KEY, IG_DESTID, IG_DEPTH, IG_DESTID, 0 from IGROUP"
        "  where IG_TYPE = 'G' and char_length(IG_KEY) > 3"
        " union all"
        " select D.IG_KEY, D.IG_DESTID, D.IG_DEPTH, U.NODE_ID, U.DISTANCE + 1 from UP U"
        "  join IGROUP D on D.IG_KEY = substring(U.ANC_KEY from 1 for char_length(U.ANC_KEY) - 1)"
        "  and D.IG_TYPE = 'G' and char_length(D.IG_KEY) > 3)"
        " select ANC_ID, NODE_ID, DISTANCE, ANC_DEPTH from UP");
    q.ExecSQL();
  });
}

int NestingInEngineAlone(const std::string& path) {
  try {
    Database db;
    db.Attach(path, "SYSDBA", "");
    BuildNestingInEngine(db);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orgtree-bench: %s\n", e.what());
    return 1;
  }
}

int FetchLoadRowsInEngine(Database& db) {
  int rows = 0;
  WithTransaction(db, [&](Firebird::ITransaction*) {
    Query q(db);
    // The for loop governs only the count, so suspend runs once and a single row reaches the
    // client. The nine variables must match the columns of kLoadTreeSql in number and order; they
    // are written without colons, which Query would take for parameters.
    q.SetSQL(
        "execute block returns (N integer) as "
        "declare k type of column IGROUP.IG_KEY; declare dp integer; declare r integer; "
        "declare d integer; declare c type of column IGROUP.IG_COMENT; "
        "declare t type of column IGROUP.IG_TYPE; "
        "declare ch type of column RESOLUTORS_NOM.RES_CHEF; "
        "declare dt type of column DESTINATION_NOM.DEST_TXT; declare g integer; "
        "begin N = 0; for " +
        std::string(kLoadTreeSql) +
        " into k, dp, r, d, c, t, ch, dt, g do N = N + 1; suspend; end");
    q.Open();
    rows = q.Fields(0).AsInteger();
  });
  return rows;
}

// The digest depends on the order of the rows, so sql needs an ORDER BY that fixes it, or equal
// tables could give different results.
std::string RowsDigest(Database& db, const std::string& sql) {
  std::uint64_t hash = 14695981039346656037ull;
  int rows = 0;
  WithTransaction(db, [&](Firebird::ITransaction*) {
    Query q(db);
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next(), ++rows) {
      for (int i = 0; i < q.FieldCount(); ++i) {
        const Field f = q.Fields(i);
        // The mark also separates the columns: "ab", "c" and "a", "bc" would otherwise feed the
        // same bytes to the hash.
        Mix(hash, f.IsNull() ? "\1" : "\2");  // a null differs from any text
        if (!f.IsNull()) Mix(hash, f.AsString());
      }
    }
  });
  return std::to_string(rows) + " rows, digest " + std::to_string(hash);
}

}  // namespace orgtree::bench
