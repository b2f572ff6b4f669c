/*
 * Declares an abstract manager of named queries and its implementation over a Database. Callers
 * get Query pointers by name from GetDS or GetDSWithParams; the manager keeps ownership, and the
 * same name later serves to reopen, execute, close or free the query. Statement errors show in
 * return values or the query's state and in LastError, and many calls raise them as well when
 * RaiseErrors is set.
 */
#pragma once
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/params.h"
#include "data/query.h"

namespace orgtree {

// Runs named statements and stored procedures on one connection, turning
// database errors into a false or empty result plus LastError.
class TDBBaseMan {
 public:
  virtual ~TDBBaseMan() = default;

  std::string ParamPrefix;
  std::string NowLiteral;
  std::string DBServerName;
  // Set on a failure and not cleared by a later success, so old text here does not mean that the
  // latest call failed.
  std::string LastError;
  // In tBDEMan this governs the calls that open or execute statements and procedures. RefreshDS,
  // GetParamList and GetQueryParams give null on an error either way, while StartTransaction and
  // OpenDB raise either way.
  bool RaiseErrors = false;
  // False leaves an open transaction to the Database's owner when the manager is destroyed.
  bool CommitOnDestroy = true;

  virtual void InitDialect() = 0;
  virtual Query* GetDS(const std::string& name, const std::string& sql, bool active,
                       bool fetchAll) = 0;
  virtual Query* FindDS(const std::string& name) = 0;
  virtual Query* GetDSWithParams(const std::string& name, const std::string& sql,
                                 const Params& params, bool active, bool fetchAll) = 0;
  virtual Query* RefreshDS(const std::string& name) = 0;
  virtual bool ExecSql(const std::string& name, const std::string& sql) = 0;
  virtual bool ExecSqlWithParams(const std::string& name, const std::string& sql,
                                 const Params& params) = 0;
  virtual bool ExecProc(const std::string& procName, Params& params) = 0;
  // The returned set belongs to the caller; none when nothing could be made.
  virtual std::unique_ptr<Params> GetParamList(const std::string& procName) = 0;
  virtual std::unique_ptr<Params> GetQueryParams(const std::string& sql) = 0;
  virtual std::string GetDSSql(const std::string& name) = 0;
  virtual void CloseDSOf(Query* dataSet) = 0;
  virtual void CloseDS(const std::string& name) = 0;
  // Destroys the query, so pointers obtained earlier under this name must not be used afterwards.
  virtual void FreeDS(const std::string& name) = 0;
  virtual bool StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool OpenDB() = 0;
  virtual void CloseDB() = 0;
  virtual Database& GetDatabase() = 0;
  virtual std::string BetweenClause(const std::string& field, const std::string& low,
                                    const std::string& high) = 0;
  virtual bool ExecDS(const std::string& name) = 0;
  // Points at the query's own parameters, not a copy, so it is valid only as long as the query;
  // null for an unknown name.
  virtual Params* GetDSParams(const std::string& name) = 0;
  virtual void SetDSDataSource(const std::string& name, const Query* dataSource) = 0;
  virtual bool OpenDS(const std::string& name) = 0;
};

class tBDEMan : public TDBBaseMan {
 public:
  explicit tBDEMan(Database& database);
  ~tBDEMan() override;

  // Held by reference: it has to outlive the manager, whose destructor still uses it.
  Database& DB;
  bool OwnsDatabase = false;

  void InitDialect() override;
  Query* GetDS(const std::string& name, const std::string& sql, bool active,
               bool fetchAll) override;
  Query* FindDS(const std::string& name) override;
  Query* GetDSWithParams(const std::string& name, const std::string& sql, const Params& params,
                         bool active, bool fetchAll) override;
  Query* RefreshDS(const std::string& name) override;
  bool ExecSql(const std::string& name, const std::string& sql) override;
  bool ExecSqlWithParams(const std::string& name, const std::string& sql,
                         const Params& params) override;
  bool ExecProc(const std::string& procName, Params& params) override;
  std::unique_ptr<Params> GetParamList(const std::string& procName) override;
  std::unique_ptr<Params> GetQueryParams(const std::string& sql) override;
  std::string GetDSSql(const std::string& name) override;
  void CloseDSOf(Query* dataSet) override;
  void CloseDS(const std::string& name) override;
  void FreeDS(const std::string& name) override;
  bool StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool OpenDB() override;
  void CloseDB() override;
  Database& GetDatabase() override { return DB; }
  std::string BetweenClause(const std::string& field, const std::string& low,
                            const std::string& high) override;
  bool ExecDS(const std::string& name) override;
  Params* GetDSParams(const std::string& name) override;
  void SetDSDataSource(const std::string& name, const Query* dataSource) override;
  bool OpenDS(const std::string& name) override;

  // Finds the named query (letter case ignored) or creates it.
  Query& GetNamedQuery(const std::string& name);
  // Records and traces only; raising is left to Caught.
  void LogError(const std::string& where, const std::string& text);

 private:
  // Gives false whenever it returns at all, so a catch block can end by returning its result.
  bool Caught(const char* where, const std::string& text, std::exception_ptr error);
  // Defined in the source file, so it can be instantiated only there.
  template <typename Fn>
  bool OnNamed(const std::string& name, Fn action);
  void EndTransaction(const char* name, bool commit);
  Query* Activate(Query& q, const std::string& sql, bool active);
  // The unique_ptr keeps a Query at a fixed address while the vector grows or shrinks, so pointers
  // handed out stay valid until FreeDS or the manager's end.
  std::vector<std::pair<std::string, std::unique_ptr<Query>>> dataSets_;
};

// Copies parameter values by name; parameters of source without a namesake in
// target are skipped.
void CopyParams(const Params& source, Params& target);

}  // namespace orgtree
