#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/params.h"
#include "data/value.h"

namespace orgtree {

class Query;
class PreparedStatement;
class RowCursor;

// The rows an AsNeeded query fetches when it opens, and the least it fetches
// at a time after that.
inline constexpr int kFetchPageRows = 256;

// How an open query holds its rows.
enum class FetchMode {
  All,       // Open fetches every row into the cache
  AsNeeded,  // rows join the cache as navigation, Locate or FetchMore reach them
  Forward,   // one row at a time: only Next moves, and no row is kept
};

struct FieldDef {
  std::string Name;
  DataType Type = DataType::ftUnknown;
};

// A column of the current row of a query; reading one of a closed query
// raises DbError.
class Field {
 public:
  Field(const Query& q, int index) : q_(q), index_(index) {}
  const std::string& Name() const;
  DataType Type() const;
  const Value& AsValue() const;
  bool IsNull() const { return AsValue().IsNull(); }
  std::string AsString() const { return AsValue().AsString(); }
  int AsInteger() const { return AsValue().AsInteger(); }
  std::int64_t AsInt64() const { return AsValue().AsInt64(); }
  double AsFloat() const { return AsValue().AsFloat(); }

 private:
  const Query& q_;
  int index_;
};

// A statement with ":name" parameters. Open fetches the whole result set into
// a client-side cache, so First/Last/RecNo/MoveBy/Locate work on the cache;
// another fetch mode fetches rows as they are reached or streams them (see
// FetchMode). The statement stays prepared while its text is unchanged.
class Query {
 public:
  explicit Query(Database& db, std::string name = {});
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Database& DB() const { return db_; }
  std::string Name;

  // Replacing the text closes the query and rebuilds the parameter list;
  // values of parameters whose names stay are kept.
  void SetSQL(std::string text);
  const std::string& SQL() const { return sql_; }
  Params& Parameters() { return params_; }
  const Params& Parameters() const { return params_; }
  Param& ParamByName(std::string_view name) { return params_.ByName(name); }

  // The master's current row supplies the values of same-named parameters
  // each time the query opens; null for none.
  void SetMaster(const Query* master) { master_ = master; }
  const Query* Master() const { return master_; }

  // Takes effect at the next Open. AsNeeded fetches every row at Open when
  // the database has a transaction open, whose end would close the cursor.
  void SetFetchMode(FetchMode mode) { mode_ = mode; }
  FetchMode Mode() const { return mode_; }
  // Whether rows remain to be fetched (AsNeeded only).
  bool CanFetchMore() const { return cursor_ != nullptr && mode_ == FetchMode::AsNeeded; }
  // Fetches up to count more rows into the cache; returns how many came.
  int FetchMore(int count);
  // Every row still to come, the earlier ones included.
  void FetchAllRows();

  // A query opened at a place in its order (its statement starts there)
  // reaches the rows before that place through this statement: the same
  // columns and parameters, the nearest row first. Takes effect at the next
  // Open (AsNeeded only); empty for none.
  void SetEarlierSQL(std::string text);
  const std::string& EarlierSQL() const { return earlierSql_; }
  // Whether rows before the first cached one remain.
  bool CanFetchEarlier() const { return active_ && earlierLeft_; }
  // Fetches up to count rows before the first cached one into the cache,
  // which the current row keeps to; returns how many came.
  int FetchEarlier(int count);

  void Prepare();
  void Unprepare();
  bool Prepared() const { return stmt_ != nullptr; }
  std::string Plan();  // the optimizer's plan of the prepared statement
  void Open();
  void ExecSQL();
  void Close();
  bool Active() const { return active_; }
  void SetActive(bool active) { active ? Open() : Close(); }
  int RowsAffected();  // of the last ExecSQL

  // Navigation over the cached rows, fetching the rows it reaches; RecNo is
  // 1-based, 0 when empty. A Forward query raises DbError on every move but
  // Next (and First while on its first row).
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);  // returns the distance actually moved
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const { return rows_.empty(); }
  int RecNo() const;
  void SetRecNo(int recNo);
  int RecordCount() const;  // the rows fetched so far (all of them unless AsNeeded)
  bool Locate(std::string_view field, const Value& value);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  Field Fields(int index) const;
  Field FieldByName(std::string_view name) const;
  int FindField(std::string_view name) const;  // -1 when absent
  const std::vector<FieldDef>& FieldDefs() const { return fields_; }

  std::function<void(Query&)> AfterScroll;  // after the current row changes
  // After the query becomes active (before the AfterScroll of its first row)
  // and after an active query is closed, so that a view can follow its rows.
  std::function<void(Query&)> AfterOpen;
  std::function<void(Query&)> AfterClose;
  // Around rows joining the cache of an AsNeeded query: first is the
  // 0-based index of the first new row.
  std::function<void(Query&, int first, int count)> BeforeRowsFetched;
  std::function<void(Query&)> AfterRowsFetched;
  // Around rows joining the cache before its first row.
  std::function<void(Query&, int count)> BeforeRowsPrepended;
  std::function<void(Query&)> AfterRowsPrepended;

  // A column of any cached row (recNo from 1) without moving the current row.
  const Value& CellAt(int recNo, int field) const;

  // Access-layer internals.
  const Value& CellAt(int field) const;

 private:
  void CheckActive() const;
  void CheckScrollable() const;
  bool Reach(int index);
  void FetchLaterRows();
  bool LocateEarlier(int field, const Value& value);
  void OpenEarlierCursor();
  int PrependEarlier(int count, bool tell);
  void NextForward();  // fetches until row index is cached; false if there is none
  void OpenCursor();
  void Scrolled();
  void BindMaster();
  void RebuildParams();
  std::vector<const Value*> InputValues() const;

  Database& db_;
  std::string sql_;
  Params params_;
  std::vector<int> markers_;  // the parameter of each "?" of the prepared text
  const Query* master_ = nullptr;
  std::unique_ptr<PreparedStatement> stmt_;
  std::vector<FieldDef> fields_;
  std::vector<std::vector<Value>> rows_;
  FetchMode mode_ = FetchMode::All;
  std::unique_ptr<RowCursor> cursor_;  // while rows remain unfetched
  std::string earlierSql_;
  std::unique_ptr<PreparedStatement> earlierStmt_;
  std::vector<int> earlierMarkers_;           // the parameter of each "?" of its text
  std::unique_ptr<RowCursor> earlierCursor_;  // opened by the first FetchEarlier
  bool earlierLeft_ = false;
  int forwardRow_ = 0;        // Forward: the rows passed before the current one
  std::vector<Value> spare_;  // Forward: the buffer the next row is fetched into
  int row_ = 0;
  bool eof_ = true, bof_ = true, active_ = false;
};

// While it lives the query streams its rows (FetchMode::Forward); it is left
// closed in its former mode. For a read whose rows go straight into
// something else, which a cache would hold a second time.
class StreamedReading {
 public:
  explicit StreamedReading(Query& query) : query_(query), mode_(query.Mode()) {
    query_.Close();
    query_.SetFetchMode(FetchMode::Forward);
  }
  ~StreamedReading() {
    query_.Close();
    query_.SetFetchMode(mode_);
  }
  StreamedReading(const StreamedReading&) = delete;
  StreamedReading& operator=(const StreamedReading&) = delete;

 private:
  Query& query_;
  FetchMode mode_;
};

// Splits statement text into Firebird's positional form: ":name" outside
// literals and comments becomes "?"; names lists the parameter of each "?".
struct ParsedSql {
  std::string Text;
  std::vector<std::string> Names;
};
ParsedSql ParseParameters(std::string_view sql);

}  // namespace orgtree
