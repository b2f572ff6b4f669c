#include "data/batch_insert.h"

#include <algorithm>

#include "data/prepared_statement.h"

namespace orgtree {

namespace {

// Each insert of a block is a statement context of its own, and a request
// holds fewer than 256; an UPDATE OR INSERT takes three.
constexpr std::size_t kMaxInsertsPerBlock = 250;
constexpr std::size_t kMaxReplacementsPerBlock = 80;
// Firebird 3 takes statement texts and input messages of at most 64 KB.
constexpr std::size_t kMaxStatementBytes = 65535;
constexpr std::size_t kMaxMessageBytes = 65535;
// A block's message aligns each row's values again: room for that per row.
constexpr std::size_t kRowAlignmentSlack = 16;

std::string InputName(std::size_t index) { return "P" + std::to_string(index); }

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& c : columns) list += (list.empty() ? "" : ",") + c;
  return list;
}

// The declarations of one row's inputs.
void AppendDeclarations(std::string& sql, std::string_view table,
                        const std::vector<std::string>& columns, std::size_t row) {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (row + c > 0) sql += ",";
    sql += InputName(row * columns.size() + c);
    sql += " type of column ";
    sql += table;
    sql += ".";
    sql += columns[c];
    sql += "=?";
  }
}

std::string InsertHead(std::string_view table, const std::string& columnList,
                       std::string_view matching) {
  return std::string(matching.empty() ? "insert into " : "update or insert into ") +
         std::string(table) + "(" + columnList + ")values(";
}

std::string InsertTail(std::string_view matching) {
  return matching.empty() ? ")" : ")matching(" + std::string(matching) + ")";
}

void AppendInsert(std::string& sql, const std::string& head, const std::string& tail,
                  std::size_t width, std::size_t row) {
  sql += head;
  for (std::size_t c = 0; c < width; ++c) {
    if (c > 0) sql += ",";
    sql += ":" + InputName(row * width + c);
  }
  sql += tail + ";\n";
}

// The most rows whose block stays within the limits, at least one.
std::size_t FittingRows(std::string_view table, const std::vector<std::string>& columns,
                        std::string_view matching, std::size_t wanted,
                        std::size_t rowMessageBytes) {
  // The last row's text is the longest: its input numbers have the most digits.
  const std::size_t fixed = BatchInsertBlockSql(table, columns, 0, matching).size();
  const std::size_t perRow = BatchInsertBlockSql(table, columns, 1, matching).size() - fixed +
                             columns.size() * std::to_string(wanted * columns.size()).size() * 2;
  std::size_t rows =
      std::min(wanted, matching.empty() ? kMaxInsertsPerBlock : kMaxReplacementsPerBlock);
  rows = std::min(rows, (kMaxStatementBytes - fixed) / perRow);
  rows = std::min(rows, kMaxMessageBytes / (rowMessageBytes + kRowAlignmentSlack));
  return std::max<std::size_t>(rows, 1);
}

}  // namespace

std::string BatchInsertBlockSql(std::string_view table, const std::vector<std::string>& columns,
                                std::size_t rows, std::string_view matching) {
  const std::string head = InsertHead(table, ColumnList(columns), matching);
  const std::string tail = InsertTail(matching);
  std::string sql = "execute block(";
  for (std::size_t r = 0; r < rows; ++r) AppendDeclarations(sql, table, columns, r);
  sql += ")as begin\n";
  for (std::size_t r = 0; r < rows; ++r) AppendInsert(sql, head, tail, columns.size(), r);
  sql += "end";
  return sql;
}

std::string BatchInsertRowSql(std::string_view table, const std::vector<std::string>& columns,
                              std::string_view matching) {
  std::string sql = InsertHead(table, ColumnList(columns), matching);
  for (std::size_t c = 0; c < columns.size(); ++c) sql += c > 0 ? ",?" : "?";
  return sql + InsertTail(matching);
}

BatchInsert::BatchInsert(Database& db, std::string_view table,
                         const std::vector<std::string>& columns, std::size_t blockRows,
                         std::string_view matching)
    : db_(db), table_(table), columns_(columns), matching_(matching) {
  if (columns_.empty()) throw DbError("An insert needs at least one column");
  // Prepared first: it checks the table and columns, and its message tells
  // how large a block's may grow.
  single_ =
      std::make_unique<PreparedStatement>(db_, BatchInsertRowSql(table_, columns_, matching_));
  blockRows_ = FittingRows(table_, columns_, matching_, std::max<std::size_t>(blockRows, 1),
                           single_->InputMessageLength());
  pending_.reserve(blockRows_ * columns_.size());
}

BatchInsert::~BatchInsert() = default;

PreparedStatement& BatchInsert::BlockOf(std::size_t rows) {
  std::unique_ptr<PreparedStatement>& stmt = rows == blockRows_ ? full_ : remainder_;
  if (!stmt || stmt->InputCount() != rows * columns_.size())
    stmt = std::make_unique<PreparedStatement>(
        db_, BatchInsertBlockSql(table_, columns_, rows, matching_));
  return *stmt;
}

void BatchInsert::Add(std::span<const Value> row) {
  if (row.size() != columns_.size()) {
    throw DbError("The insert expects " + std::to_string(columns_.size()) + " values, " +
                  std::to_string(row.size()) + " given");
  }
  pending_.insert(pending_.end(), row.begin(), row.end());
  ++added_;
  if (pending_.size() == blockRows_ * columns_.size()) Write(blockRows_);
}

void BatchInsert::Finish() {
  if (!pending_.empty()) Write(pending_.size() / columns_.size());
}

std::vector<const Value*> BatchInsert::Inputs(std::size_t fromRow, std::size_t rows) const {
  std::vector<const Value*> inputs;
  inputs.reserve(rows * columns_.size());
  const std::size_t begin = fromRow * columns_.size();
  for (std::size_t i = begin; i < begin + rows * columns_.size(); ++i)
    inputs.push_back(&pending_[i]);
  return inputs;
}

void BatchInsert::Write(std::size_t rows) {
  struct ClearOnExit {
    std::vector<Value>& values;
    ~ClearOnExit() { values.clear(); }
  } clear{pending_};
  const std::size_t first = added_ - rows;
  if (BeforeBlock) BeforeBlock(first, rows);
  if (rows == 1 || !WriteBlock(rows)) WriteOneByOne(first, rows);
}

bool BatchInsert::WriteBlock(std::size_t rows) {
  PreparedStatement& block = BlockOf(rows);  // a failed prepare is no refusal: it raises
  try {
    block.Execute(Inputs(0, rows), nullptr);
    return true;
  } catch (const DbError&) {
    // The engine undid the block whole; one row at a time then finds the
    // refused row and gives its own error, not the block's.
    return false;
  }
}

void BatchInsert::WriteOneByOne(std::size_t first, std::size_t rows) {
  for (std::size_t r = 0; r < rows; ++r) {
    try {
      single_->Execute(Inputs(r, 1), nullptr);
    } catch (const DbError& e) {
      if (!OnRefused) throw;
      OnRefused(first + r,
                std::span<const Value>(pending_).subspan(r * columns_.size(), columns_.size()), e);
    }
  }
}

}  // namespace orgtree
