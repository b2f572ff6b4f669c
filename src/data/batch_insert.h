#pragma once
// Many rows of one table inserted a block at a time: each block is one
// parameterised EXECUTE BLOCK of single-row inserts, so a row costs no round
// trip of its own. Firebird 3 has no batch interface.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/db_error.h"
#include "data/value.h"

namespace orgtree {

class PreparedStatement;

// Rows per block unless a caller asks otherwise, chosen by measurement on
// the embedded engine and on a loopback server with forced writes.
inline constexpr std::size_t kDefaultBlockRows = 100;

// Inserts rows into table's columns in the order they are added, in the open
// transaction of db (or, without one, a transaction per block). The block
// statement is prepared once for full blocks and once for the remainder; its
// inputs are declared with the columns' own types, so texts keep their
// length and character set. A block is fewer than 256 inserts and keeps its
// text and its input message within Firebird's limits, whatever is asked.
//
// A block the database refuses is undone whole by the engine and its rows
// are inserted again one at a time with the single-row insert, so that the
// refused row raises the DbError it raises alone, and the rows before it
// stay. Rows still pending when the object goes are not written: a caller
// ends with Finish.
//
// With matching columns, each row replaces the row with the same values in
// them, or is inserted when there is none (UPDATE OR INSERT ... MATCHING).
class BatchInsert {
 public:
  BatchInsert(Database& db, std::string_view table, const std::vector<std::string>& columns,
              std::size_t blockRows = kDefaultBlockRows, std::string_view matching = {});
  ~BatchInsert();
  BatchInsert(const BatchInsert&) = delete;
  BatchInsert& operator=(const BatchInsert&) = delete;

  // One value per column; writes a block when it is full.
  void Add(std::span<const Value> row);
  // Writes the rows still pending.
  void Finish();

  std::size_t BlockRows() const { return blockRows_; }

  // Before each block is executed, with the number of the block's first row
  // (from 0, in the order added) and its row count: every row before it has
  // been handled.
  std::function<void(std::size_t first, std::size_t count)> BeforeBlock;
  // A refused row (its number from 0, its values) and the database's error.
  // Unset, the error is raised; set, the rows after it go on unless the
  // handler raises.
  std::function<void(std::size_t row, std::span<const Value> values, const DbError& error)>
      OnRefused;

 private:
  PreparedStatement& BlockOf(std::size_t rows);
  void Write(std::size_t rows);
  bool WriteBlock(std::size_t rows);  // false when the database refused it
  void WriteOneByOne(std::size_t first, std::size_t rows);
  std::vector<const Value*> Inputs(std::size_t fromRow, std::size_t rows) const;

  Database& db_;
  std::string table_;
  std::vector<std::string> columns_;
  std::string matching_;
  std::unique_ptr<PreparedStatement> single_;  // the one-row insert
  std::size_t blockRows_ = 1;
  std::vector<Value> pending_;  // the rows of the block being filled, column by column
  std::size_t added_ = 0;
  std::unique_ptr<PreparedStatement> full_, remainder_;
};

// The EXECUTE BLOCK text of one insert per row into table's columns for the
// given number of rows, inputs named P0, P1, ... row by row and declared with
// each column's type.
std::string BatchInsertBlockSql(std::string_view table, const std::vector<std::string>& columns,
                                std::size_t rows, std::string_view matching = {});
// The single-row insert of the same columns, with "?" markers.
std::string BatchInsertRowSql(std::string_view table, const std::vector<std::string>& columns,
                              std::string_view matching = {});

}  // namespace orgtree
