#pragma once
// Access-layer internals: one prepared Firebird statement with its message
// buffers, binding Values to "?" markers and decoding rows into Values.
#include <string>
#include <vector>

#include "data/database.h"
#include "data/fb_api.h"
#include "data/query.h"
#include "data/value.h"

namespace orgtree {

class RowCursor;

class PreparedStatement {
 public:
  // Prepares positional text (markers "?") in dialect 1.
  PreparedStatement(Database& db, const std::string& text);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  unsigned InputCount() const { return static_cast<unsigned>(inputs_.size()); }
  const std::vector<FieldDef>& Outputs() const { return outputs_; }
  bool IsSelect() const { return isSelect_; }
  // Type of the i-th input as the server describes it.
  DataType InputType(unsigned i) const { return inputs_[i].Type; }
  // Bytes of the input message the values are bound into.
  unsigned InputMessageLength() const { return static_cast<unsigned>(inBuf_.size()); }

  // Executes with one value per marker; a statement with outputs (EXECUTE
  // PROCEDURE) returns them as one row.
  void Execute(const std::vector<const Value*>& inputs, std::vector<Value>* outputRow);
  // The rows the last execution changed (asked of the server on demand).
  int AffectedRecords();
  // Opens the cursor and fetches every row.
  void FetchAll(const std::vector<const Value*>& inputs, std::vector<std::vector<Value>>& rows);
  std::string Plan();

 private:
  friend class RowCursor;
  struct Slot {
    unsigned SqlType = 0, SubType = 0, Length = 0, Offset = 0, NullOffset = 0;
    int Scale = 0;
    DataType Type = DataType::ftUnknown;
  };
  void Describe(fb::Status* st);
  static std::vector<Slot> Slots(fb::Status* st, Firebird::IMessageMetadata* meta);
  void Bind(fb::Status* st, Firebird::ITransaction* tra, const std::vector<const Value*>& inputs);
  Value Decode(fb::Status* st, Firebird::ITransaction* tra, const Slot& slot,
               const unsigned char* row) const;

  Database& db_;
  fb::StatusHolder status_;  // reused by every execution
  fb::Ref<Firebird::IStatement> stmt_;
  fb::Ref<Firebird::IMessageMetadata> inMeta_, outMeta_;
  std::vector<Slot> inputs_, outputSlots_;
  std::vector<FieldDef> outputs_;
  std::vector<unsigned char> inBuf_, outBuf_;
  bool isSelect_ = false;
};

// The rows of one execution of a prepared select, fetched one at a time as
// the reader asks for them. The cursor runs in the database's open
// transaction, or else in a read-only one of its own that ends with it: a
// snapshot for a short read, read committed for one that may stay open as
// long as a window (it then holds no collection back).
class RowCursor {
 public:
  enum class Reading { Snapshot, LongLived };
  RowCursor(PreparedStatement& stmt, const std::vector<const Value*>& inputs, Reading reading);
  ~RowCursor();
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  // The next row into row; false at the end, where the cursor and its own
  // transaction are closed.
  bool Fetch(std::vector<Value>& row);
  bool AtEnd() const { return !rs_; }

 private:
  void Finish();

  PreparedStatement& stmt_;
  fb::StatusHolder status_;
  fb::Ref<Firebird::ITransaction> own_;  // none when the database's is used
  Firebird::ITransaction* tra_ = nullptr;
  fb::Ref<Firebird::IResultSet> rs_;
};

}  // namespace orgtree
