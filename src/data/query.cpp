#include "data/query.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "data/prepared_statement.h"

namespace orgtree {

namespace {

bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Values compare as numbers when both are numbers, otherwise as text.
bool SameValue(const Value& cell, const Value& wanted) {
  if (cell.IsNull() || wanted.IsNull()) return cell.IsNull() && wanted.IsNull();
  bool cellNumber = cell.IsInteger() || cell.IsFloat();
  bool wantedNumber = wanted.IsInteger() || wanted.IsFloat();
  if (cellNumber && wantedNumber) return cell.AsFloat() == wanted.AsFloat();
  return cell.AsString() == wanted.AsString();
}

const Value kNull;

}  // namespace

namespace {

// DDL takes no parameters, and the bodies of procedures, triggers and
// functions use ":name" for their own variables.
bool IsDdl(std::string_view sql) {
  std::size_t b = 0;
  while (b < sql.size() && std::isspace(static_cast<unsigned char>(sql[b]))) ++b;
  std::size_t e = b;
  while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e]))) ++e;
  std::string_view word = sql.substr(b, e - b);
  return SameName(word, "create") || SameName(word, "alter") || SameName(word, "recreate") ||
         SameName(word, "drop");
}

}  // namespace

// Scans once from left to right, copying literals and comments whole so that a colon inside them
// never becomes a marker. For example "a = :id and b = ':x'" gives the text "a = ? and b = ':x'"
// and the single name id. A name used twice is listed twice, since each "?" needs its own value.
ParsedSql ParseParameters(std::string_view sql) {
  ParsedSql out;
  if (IsDdl(sql)) {
    out.Text = sql;
    return out;
  }
  out.Text.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {  // both quote characters delimit literals in dialect 1
      std::size_t j = i + 1;
      while (j < sql.size()) {
        // A doubled quote is part of the literal, so both characters are skipped: 'it''s' is one
        // literal, not two.
        if (sql[j] == c && j + 1 < sql.size() && sql[j + 1] == c) {
          j += 2;
        } else if (sql[j] == c) {
          break;
        } else {
          ++j;
        }
      }
      // Steps past the closing quote; in an unterminated literal j is already the end, and the
      // clamp keeps it there.
      j = std::min(j + 1, sql.size());
      out.Text.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t j = sql.find('\n', i);
      j = j == std::string_view::npos ? sql.size() : j;
      out.Text.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      std::size_t j = sql.find("*/", i + 2);
      j = j == std::string_view::npos ? sql.size() : j + 2;
      out.Text.append(sql.substr(i, j - i));
      i = j;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      // Both colons are consumed together, otherwise the second could start a parameter name.
      out.Text.append("::");
      i += 2;
    } else if (c == ':' && i + 1 < sql.size() && NameStart(sql[i + 1])) {
      std::size_t j = i + 1;
      while (j < sql.size() && NameChar(sql[j])) ++j;
      out.Names.emplace_back(sql.substr(i + 1, j - i - 1));
      out.Text.push_back('?');
      i = j;
    } else {
      out.Text.push_back(c);
      ++i;
    }
  }
  return out;
}

// ---- Field ----

const std::string& Field::Name() const { return q_.FieldDefs()[index_].Name; }
DataType Field::Type() const { return q_.FieldDefs()[index_].Type; }
const Value& Field::AsValue() const { return q_.CellAt(index_); }

// ---- Query ----

Query::Query(Database& db, std::string name) : Name(std::move(name)), db_(db) {
  db_.Register(this);
}

// Releases the statement before unregistering. Close is not called, so AfterClose is not raised.
Query::~Query() {
  Unprepare();
  db_.Unregister(this);
}

// Closes even when the text is unchanged, but in that case keeps the prepared statement and the
// parameters for the next Open.
void Query::SetSQL(std::string text) {
  Close();
  if (text == sql_) return;
  Unprepare();
  sql_ = std::move(text);
  RebuildParams();
}

void Query::RebuildParams() {
  Params old = std::move(params_);
  params_.Clear();
  markers_.clear();
  // Repeated names share one parameter: ":x, :x, :y" gives markers_ 0, 0, 1. When the search finds
  // nothing, index equals the count, which is the position the new parameter takes.
  for (const std::string& name : ParseParameters(sql_).Names) {
    int index = 0;
    while (index < params_.Count() && !SameName(params_[index].Name, name)) ++index;
    markers_.push_back(index);
    if (index < params_.Count()) continue;
    Param& p = params_.Add(name);
    if (const Param* prev = old.Find(name)) {
      p.Type = prev->Type;
      p.Val = prev->Val;
    }
  }
}

void Query::Prepare() {
  if (stmt_) return;
  stmt_ = std::make_unique<PreparedStatement>(db_, ParseParameters(sql_).Text);
  fields_ = stmt_->Outputs();
}

// An open cursor goes first: it reads through the statement.
void Query::Unprepare() {
  cursor_.reset();
  stmt_.reset();
  earlierCursor_.reset();
  earlierStmt_.reset();
}

void Query::SetEarlierSQL(std::string text) {
  Close();
  if (text == earlierSql_) return;
  earlierCursor_.reset();
  earlierStmt_.reset();
  earlierSql_ = std::move(text);
}

std::string Query::Plan() {
  Prepare();
  return stmt_->Plan();
}

// The pointers refer into params_, so they hold only until the parameter list is rebuilt.
std::vector<const Value*> Query::InputValues() const {
  std::vector<const Value*> values;
  values.reserve(markers_.size());
  for (int index : markers_) values.push_back(&params_[index].Val);
  return values;
}

void Query::BindMaster() {
  if (!master_ || !master_->Active()) return;
  for (Param& p : params_) {
    int f = master_->FindField(p.Name);
    // An empty master yields null rather than the parameter's previous value, so a detail query
    // does not keep the key of an earlier master row.
    if (f >= 0) p.Val = master_->IsEmpty() ? Value() : master_->CellAt(f);
  }
}

void Query::Open() {
  if (active_) return;
  Prepare();
  BindMaster();
  try {
    if (stmt_->IsSelect() && mode_ != FetchMode::All &&
        !(mode_ == FetchMode::AsNeeded && db_.InTransaction())) {
      OpenCursor();
    } else if (stmt_->IsSelect()) {
      stmt_->FetchAll(InputValues(), rows_);
    } else if (!stmt_->Outputs().empty()) {
      rows_.assign(1, {});
      stmt_->Execute(InputValues(), &rows_[0]);
    } else {
      throw DbError("The statement returns no result set");
    }
  } catch (...) {
    cursor_.reset();
    rows_.clear();  // a fetch that failed part-way leaves nothing behind
    throw;
  }
  active_ = true;
  row_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
  earlierLeft_ = !earlierSql_.empty() && mode_ == FetchMode::AsNeeded && stmt_->IsSelect();
  // The end of the open transaction would close the earlier rows' cursor.
  if (earlierLeft_ && db_.InTransaction()) {
    try {
      while (PrependEarlier(65536, false) > 0) {
      }
    } catch (...) {
      Close();
      throw;
    }
  }
  if (AfterOpen) AfterOpen(*this);
  Scrolled();
}

void Query::OpenEarlierCursor() {
  if (!earlierStmt_) {
    const ParsedSql parsed = ParseParameters(earlierSql_);
    earlierMarkers_.clear();
    for (const std::string& name : parsed.Names) {
      int index = 0;
      while (index < params_.Count() && !SameName(params_[index].Name, name)) ++index;
      if (index == params_.Count())
        throw DbError("The earlier rows' statement has a parameter of its own: " + name);
      earlierMarkers_.push_back(index);
    }
    earlierStmt_ = std::make_unique<PreparedStatement>(db_, parsed.Text);
    if (earlierStmt_->Outputs().size() != fields_.size())
      throw DbError("The earlier rows' statement returns other columns");
  }
  std::vector<const Value*> values;
  for (int index : earlierMarkers_) values.push_back(&params_[index].Val);
  earlierCursor_ =
      std::make_unique<RowCursor>(*earlierStmt_, values, RowCursor::Reading::LongLived);
}

int Query::FetchEarlier(int count) { return PrependEarlier(count, true); }

// The rows come nearest first; they join the cache in the query's order.
// While the query opens, no view is told: its opening tells of every row.
int Query::PrependEarlier(int count, bool tell) {
  if (!CanFetchEarlier() || count <= 0) return 0;
  std::vector<std::vector<Value>> fresh;
  std::vector<Value> row;
  try {
    if (!earlierCursor_) OpenEarlierCursor();
    while (static_cast<int>(fresh.size()) < count && earlierCursor_->Fetch(row))
      fresh.push_back(std::move(row));
  } catch (...) {
    earlierCursor_.reset();  // the rows cached so far stay; no more come
    earlierLeft_ = false;
    throw;
  }
  if (earlierCursor_->AtEnd()) {
    earlierCursor_.reset();
    earlierLeft_ = false;
  }
  if (fresh.empty()) return 0;
  const int n = static_cast<int>(fresh.size());
  const bool wasEmpty = rows_.empty();
  if (tell && BeforeRowsPrepended) BeforeRowsPrepended(*this, n);
  rows_.insert(rows_.begin(), std::make_move_iterator(fresh.rbegin()),
               std::make_move_iterator(fresh.rend()));
  // Opened past the last row: the row before that place becomes current.
  row_ = wasEmpty ? n - 1 : row_ + n;
  if (wasEmpty) eof_ = bof_ = false;
  if (tell && AfterRowsPrepended) AfterRowsPrepended(*this);
  if (tell && wasEmpty) Scrolled();
  return n;
}

// The first row is fetched at once, so that an empty result shows as one;
// AsNeeded fetches a first page, which holds the whole of a short list.
void Query::OpenCursor() {
  const bool asNeeded = mode_ == FetchMode::AsNeeded;
  cursor_ = std::make_unique<RowCursor>(
      *stmt_, InputValues(),
      asNeeded ? RowCursor::Reading::LongLived : RowCursor::Reading::Snapshot);
  forwardRow_ = 0;
  std::vector<Value> row;
  const int first = asNeeded ? kFetchPageRows : 1;
  while (static_cast<int>(rows_.size()) < first && cursor_->Fetch(row))
    rows_.push_back(std::move(row));
  if (cursor_->AtEnd()) cursor_.reset();
}

int Query::FetchMore(int count) {
  if (!CanFetchMore() || count <= 0) return 0;
  std::vector<std::vector<Value>> fresh;
  fresh.reserve(static_cast<std::size_t>(count));
  std::vector<Value> row;
  try {
    while (static_cast<int>(fresh.size()) < count && cursor_->Fetch(row))
      fresh.push_back(std::move(row));
  } catch (...) {
    cursor_.reset();  // the rows cached so far stay; no more come
    throw;
  }
  if (cursor_->AtEnd()) cursor_.reset();
  if (fresh.empty()) return 0;
  const int first = static_cast<int>(rows_.size());
  const int n = static_cast<int>(fresh.size());
  if (BeforeRowsFetched) BeforeRowsFetched(*this, first, n);
  rows_.insert(rows_.end(), std::make_move_iterator(fresh.begin()),
               std::make_move_iterator(fresh.end()));
  if (AfterRowsFetched) AfterRowsFetched(*this);
  return n;
}

// In growing steps, so that a view told of each step is not told row by row.
void Query::FetchLaterRows() {
  for (int step = kFetchPageRows; CanFetchMore(); step = std::min(step * 2, 65536)) FetchMore(step);
}

void Query::FetchAllRows() {
  FetchLaterRows();
  for (int step = kFetchPageRows; CanFetchEarlier(); step = std::min(step * 2, 65536))
    FetchEarlier(step);
}

// Growing steps here too: a Locate far down a long list would otherwise
// tell a view of every page.
bool Query::Reach(int index) {
  while (index >= static_cast<int>(rows_.size()) && CanFetchMore()) {
    const int cached = static_cast<int>(rows_.size());
    FetchMore(std::max({kFetchPageRows, index + 1 - cached, std::min(cached, 65536)}));
  }
  return index < static_cast<int>(rows_.size());
}

void Query::ExecSQL() {
  Close();
  Prepare();
  BindMaster();
  stmt_->Execute(InputValues(), nullptr);
}

void Query::Close() {
  const bool wasActive = active_;
  active_ = false;
  cursor_.reset();
  earlierCursor_.reset();
  earlierLeft_ = false;
  rows_.clear();
  forwardRow_ = 0;
  row_ = 0;
  eof_ = bof_ = true;
  if (wasActive && AfterClose) AfterClose(*this);
}

void Query::CheckActive() const {
  if (!active_) throw DbError("Cannot perform this operation on a closed dataset");
}

void Query::CheckScrollable() const {
  if (mode_ == FetchMode::Forward && active_)
    throw DbError("Operation not allowed on a unidirectional dataset");
}

void Query::Scrolled() {
  if (AfterScroll) AfterScroll(*this);
}

void Query::First() {
  CheckActive();
  if (mode_ == FetchMode::Forward) {
    // Still on its first row, nothing is lost by starting there.
    if (forwardRow_ > 0) CheckScrollable();
  }
  while (FetchEarlier(65536) > 0) {
  }
  row_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
  Scrolled();
}

void Query::Last() {
  CheckActive();
  CheckScrollable();
  FetchLaterRows();
  row_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
  Scrolled();
}

// Forward: the one row held is replaced by the next.
void Query::NextForward() {
  if (rows_.empty() || eof_) {
    eof_ = true;
    return;
  }
  // The row let go is the buffer of the next one: no allocation per row.
  if (!cursor_ || !cursor_->Fetch(spare_)) {
    cursor_.reset();
    eof_ = true;
    return;
  }
  if (cursor_->AtEnd()) cursor_.reset();
  rows_[0].swap(spare_);
  ++forwardRow_;
  bof_ = false;
  Scrolled();
}

int Query::MoveBy(int distance) {
  CheckActive();
  if (mode_ == FetchMode::Forward) {
    if (distance != 1) throw DbError("Operation not allowed on a unidirectional dataset");
    const int before = forwardRow_;
    NextForward();
    return forwardRow_ - before;
  }
  if (distance > 0) Reach(row_ + distance);
  int n = static_cast<int>(rows_.size());
  if (n == 0) {
    eof_ = bof_ = true;
    return 0;
  }
  int target = row_ + distance;
  eof_ = target > n - 1;
  bof_ = target < 0;
  target = std::clamp(target, 0, n - 1);
  int moved = target - row_;
  row_ = target;
  if (moved != 0) Scrolled();
  return moved;
}

void Query::Next() { MoveBy(1); }
void Query::Prior() { MoveBy(-1); }
bool Query::Eof() const { return !active_ || eof_; }
bool Query::Bof() const { return !active_ || bof_; }
int Query::RecNo() const {
  if (!active_ || rows_.empty()) return 0;
  return mode_ == FetchMode::Forward ? forwardRow_ + 1 : row_ + 1;
}
int Query::RecordCount() const {
  if (!active_) return 0;
  const int cached = static_cast<int>(rows_.size());
  return mode_ == FetchMode::Forward ? forwardRow_ + cached : cached;
}

void Query::SetRecNo(int recNo) {
  CheckActive();
  if (mode_ == FetchMode::Forward) {
    if (recNo != RecNo() + 1) CheckScrollable();
    if (recNo == RecNo()) return;
  }
  MoveBy(recNo - RecNo());
}

bool Query::Locate(std::string_view field, const Value& value) {
  CheckActive();
  CheckScrollable();
  int f = FindField(field);
  if (f < 0) throw DbError("Field '" + std::string(field) + "' not found");
  for (std::size_t i = 0; i < rows_.size() || Reach(static_cast<int>(i)); ++i) {
    if (SameValue(rows_[i][f], value)) {
      row_ = static_cast<int>(i);
      eof_ = bof_ = false;
      Scrolled();
      return true;
    }
  }
  return LocateEarlier(f, value);
}

bool Query::LocateEarlier(int field, const Value& value) {
  for (int step = kFetchPageRows; CanFetchEarlier(); step = std::min(step * 2, 65536)) {
    const int n = FetchEarlier(step);
    for (int i = n - 1; i >= 0; --i) {
      if (SameValue(rows_[i][field], value)) {
        row_ = i;
        eof_ = bof_ = false;
        Scrolled();
        return true;
      }
    }
  }
  return false;
}

int Query::FindField(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (SameName(fields_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

Field Query::Fields(int index) const {
  CheckActive();
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range");
  return Field(*this, index);
}

Field Query::FieldByName(std::string_view name) const {
  CheckActive();
  int f = FindField(name);
  if (f < 0) throw DbError("Field '" + std::string(name) + "' not found");
  return Field(*this, f);
}

int Query::RowsAffected() { return stmt_ ? stmt_->AffectedRecords() : 0; }

// An empty result reads as null; kNull is shared so that the returned reference stays valid after
// the call.
const Value& Query::CellAt(int field) const {
  CheckActive();
  if (rows_.empty()) return kNull;
  return rows_[row_][field];
}

const Value& Query::CellAt(int recNo, int field) const {
  CheckActive();
  if (recNo < 1 || recNo > static_cast<int>(rows_.size()))
    throw DbError("Record number out of range");
  if (field < 0 || field >= FieldCount()) throw DbError("Field index out of range");
  return rows_[recNo - 1][field];
}

}  // namespace orgtree
