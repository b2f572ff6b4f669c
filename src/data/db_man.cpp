/*
 * Keeps queries by name on one Database and runs SQL texts and stored procedures on it. A
 * statement call finds or creates the query, sets its text, copies parameter values in by name,
 * then opens or executes it. Statement failures land in LastError, and for most of these calls
 * RaiseErrors decides whether the exception also reaches the caller. Transaction and connection
 * calls act on the shared Database, so its other users feel them too.
 */
#include "data/db_man.h"

#include <algorithm>

#include "data/stored_proc.h"
#include "data/trace.h"

namespace orgtree {

// DBServerName is a copy taken here and does not follow later changes to the parameters.
// InitDialect, though virtual, runs as tBDEMan's own version during construction, even for a
// derived class.
tBDEMan::tBDEMan(Database& database) : DB(database) {
  DBServerName = DB.Params().Get("server name");
  InitDialect();
}

// An open transaction is settled before the queries are closed. With CommitOnDestroy false it is
// left open for the Database's owner to end.
tBDEMan::~tBDEMan() {
  try {
    if (DB.InTransaction() && CommitOnDestroy) DB.Commit();
  } catch (const DbError&) {
    // Destruction goes on; the connection's owner sees the state.
  }
  // The connection's whole list, not just dataSets_: queries that others registered on the same
  // Database are closed as well.
  for (Query* q : DB.Queries()) q->Close();
}

void tBDEMan::InitDialect() {
  ParamPrefix = ":";
  // SQL dialect 1 takes double quotes as string delimiters, so this is the string now, which
  // Firebird reads as the current moment where a date is expected.
  NowLiteral = "\"now\"";
}

void tBDEMan::LogError(const std::string& where, const std::string& text) {
  LastError = text;
  TraceNamed("Exception in : " + where, text);
}

// Records a caught error under text; raises it again when RaiseErrors asks
// for that.
bool tBDEMan::Caught(const char* where, const std::string& text, std::exception_ptr error) {
  LogError(where, text);
  // The exception_ptr keeps the original type, so a DbError arrives with its SqlCode and GdsCode.
  if (RaiseErrors) std::rethrow_exception(error);
  return false;
}

Query& tBDEMan::GetNamedQuery(const std::string& name) {
  if (Query* q = FindDS(name)) return *q;
  auto q = std::make_unique<Query>(DB, name);
  // Taken before the move, which leaves q null.
  Query& ref = *q;
  dataSets_.emplace_back(name, std::move(q));
  return ref;
}

Query* tBDEMan::FindDS(const std::string& name) {
  for (auto& [n, q] : dataSets_) {
    if (SameName(n, name)) return q.get();
  }
  return nullptr;
}

// Sets the named query's active state; a failure is remembered and the
// query returned closed.
Query* tBDEMan::Activate(Query& q, const std::string& sql, bool active) {
  try {
    // The cache holds every row after opening, so fetching all needs no step.
    q.SetActive(active);
  } catch (const std::exception& e) {
    LastError = e.what();
    TraceException("GetDS", e);
    TraceMsg(sql);
    if (RaiseErrors) throw;
  }
  return &q;
}

// A second call under the same name reuses the same Query, so pointers from earlier calls then see
// the new statement. The result is not null even when opening failed; the caller has to look at
// the query's state.
Query* tBDEMan::GetDS(const std::string& name, const std::string& sql, bool active,
                      bool /*fetchAll*/) {
  TraceNamed("GetDS", sql);
  Query& q = GetNamedQuery(name);
  q.Close();
  q.SetSQL(sql);
  return Activate(q, sql, active);
}

Query* tBDEMan::GetDSWithParams(const std::string& name, const std::string& sql,
                                const Params& params, bool active, bool /*fetchAll*/) {
  Query& q = GetNamedQuery(name);
  q.Close();
  q.SetSQL(sql);
  // CopyParams fills only parameters the query already has, so the new text has to be set first.
  CopyParams(params, q.Parameters());
  TraceSQL("Getds : " + sql, &q.Parameters());
  return Activate(q, sql, active);
}

// Runs the query again with its present text. An unknown name or an error gives null plus
// LastError, and RaiseErrors has no say here.
Query* tBDEMan::RefreshDS(const std::string& name) {
  Query* q = FindDS(name);
  if (!q) {
    LastError = name + " query not found";
    return nullptr;
  }
  try {
    int recNo = q->RecNo();
    q->Close();
    q->Open();
    q->First();
    q->MoveBy(recNo);
    return q;
  } catch (const std::exception& e) {
    LastError = e.what();
    return nullptr;
  }
}

bool tBDEMan::ExecSql(const std::string& name, const std::string& sql) {
  TraceNamed("ExecSql : " + name, sql);
  Query& q = GetNamedQuery(name);
  try {
    q.SetSQL(sql);
    q.ExecSQL();
    return true;
  } catch (const std::exception& e) {
    return Caught("ExecSql", std::string(e.what()) + " : " + sql, std::current_exception());
  }
}

bool tBDEMan::ExecSqlWithParams(const std::string& name, const std::string& sql,
                                const Params& params) {
  TraceSQL("ExecSql : " + name + " " + sql, &params);
  Query& q = GetNamedQuery(name);
  try {
    q.SetSQL(sql);
    CopyParams(params, q.Parameters());
    q.ExecSQL();
    return true;
  } catch (const std::exception& e) {
    return Caught("ExecSql", e.what(), std::current_exception());
  }
}

// params serves both ways: values go in by name, and after the run results come back into entries
// of the same name. To receive a result the caller must already have an entry for it, since
// CopyParams adds none.
bool tBDEMan::ExecProc(const std::string& procName, Params& params) {
  TraceSQL("ExecProc : " + procName, &params);
  try {
    StoredProc proc(DB, procName);
    proc.Prepare();
    for (Param& p : proc.Parameters()) {
      // Only the value is taken; the type stays the procedure's own.
      if (const Param* given = params.Find(p.Name)) p.Val = given->Val;
    }
    proc.ExecProc();
    CopyParams(proc.Parameters(), params);
    return true;
  } catch (const std::exception& e) {
    return Caught("ExecProc", e.what(), std::current_exception());
  }
}

std::unique_ptr<Params> tBDEMan::GetParamList(const std::string& procName) {
  TraceNamed("GetParamList", procName);
  try {
    StoredProc proc(DB, procName);
    proc.Prepare();
    // A copy, since the originals go with proc at the end of this block.
    return std::make_unique<Params>(proc.Parameters());
  } catch (const std::exception& e) {
    LogError("GetParamList", e.what());
    return nullptr;
  }
}

std::unique_ptr<Params> tBDEMan::GetQueryParams(const std::string& sql) {
  try {
    Query q(DB);
    q.SetSQL(sql);
    q.Prepare();
    return std::make_unique<Params>(q.Parameters());
  } catch (const std::exception& e) {
    LogError("GetQueryParams", e.what());
    return nullptr;
  }
}

std::string tBDEMan::GetDSSql(const std::string& name) {
  Query* q = FindDS(name);
  return q ? q->SQL() : std::string();
}

void tBDEMan::CloseDSOf(Query* dataSet) {
  for (auto& [n, q] : dataSets_) {
    if (q.get() == dataSet) q->Close();
  }
}

void tBDEMan::CloseDS(const std::string& name) {
  if (Query* q = FindDS(name)) q->Close();
}

void tBDEMan::FreeDS(const std::string& name) {
  std::erase_if(dataSets_, [&](const auto& item) { return SameName(item.first, name); });
}

// The result tells a nested caller whether the transaction is its own to end: false means one was
// already open. Errors are raised whatever RaiseErrors says.
bool tBDEMan::StartTransaction() {
  TraceAction("DBMan StartTransaction ", taEnter);
  bool started = false;
  try {
    if (!DB.Connected()) DB.Connect();
    if (!DB.InTransaction()) {
      DB.StartTransaction();
      started = true;
    }
  } catch (const std::exception& e) {
    TraceException("TbdeMan.StartTransaction", e);
    throw;
  }
  TraceAction("DBMan StartTransaction", taExit);
  return started;
}

// Commits or rolls back an open transaction, traced under name.
void tBDEMan::EndTransaction(const char* name, bool commit) {
  TraceAction(name, taEnter);
  if (DB.InTransaction()) {
    commit ? DB.Commit() : DB.Rollback();
    TraceMsg(std::string(name) + " done!");
  }
  TraceAction(name, taExit);
}

void tBDEMan::Commit() { EndTransaction("DBMan Commit", true); }

void tBDEMan::Rollback() { EndTransaction("DBMan rollback", false); }

bool tBDEMan::OpenDB() {
  try {
    if (!DB.Connected()) DB.Connect();
  } catch (const std::exception&) {
    TraceAction("DBMan OpenDB ", taError);
    throw;
  }
  TraceAction("DBMan OpenDB ", taSuccess);
  return true;
}

void tBDEMan::CloseDB() {
  if (!DB.Connected()) return;
  // Disconnect rolls back an open transaction, so the work is committed first.
  if (DB.InTransaction()) DB.Commit();
  DB.Disconnect();
}

// The three texts go in as they stand, so a string literal must bring its own quotes: ID, 1 and 9
// give " ID between 1 and 9 ", both ends included.
std::string tBDEMan::BetweenClause(const std::string& field, const std::string& low,
                                   const std::string& high) {
  return " " + field + " between " + low + " and " + high + " ";
}

// Runs an action on a named query; an unknown name or an error gives false.
template <typename Fn>
bool tBDEMan::OnNamed(const std::string& name, Fn action) {
  Query* q = FindDS(name);
  if (!q) return false;
  try {
    action(*q);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    if (RaiseErrors) throw;
    return false;
  }
}

bool tBDEMan::ExecDS(const std::string& name) {
  return OnNamed(name, [](Query& q) { q.ExecSQL(); });
}

bool tBDEMan::OpenDS(const std::string& name) {
  return OnNamed(name, [](Query& q) { q.Open(); });
}

Params* tBDEMan::GetDSParams(const std::string& name) {
  Query* q = FindDS(name);
  return q ? &q->Parameters() : nullptr;
}

void tBDEMan::SetDSDataSource(const std::string& name, const Query* dataSource) {
  if (Query* q = FindDS(name)) q->SetMaster(dataSource);
}

void CopyParams(const Params& source, Params& target) {
  for (const Param& p : source) {
    Param* t = target.Find(p.Name);
    if (!t) continue;
    t->Type = p.Type;
    t->Val = p.Val;  // a blob travels as its raw text
  }
}

}  // namespace orgtree
