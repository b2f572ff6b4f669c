#include "data/prepared_statement.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace orgtree {

using namespace Firebird;

namespace {

constexpr unsigned kDialect = 1;
// Dates and other types without a native binding are sent as text.
constexpr unsigned kConvertedCapacity = 64;

// Maps a Firebird type to the layer's own. Integers with a negative scale are decimals, so a
// NUMERIC stored as SQL_LONG with scale -2 becomes ftFloat.
DataType KindOf(unsigned sqlType, int scale, unsigned subType) {
  switch (sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
      return DataType::ftString;
    case SQL_SHORT:
      return scale < 0 ? DataType::ftFloat : DataType::ftSmallint;
    case SQL_LONG:
      return scale < 0 ? DataType::ftFloat : DataType::ftInteger;
    case SQL_INT64:
      return scale < 0 ? DataType::ftFloat : DataType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return DataType::ftFloat;
    case SQL_TIMESTAMP:
      return DataType::ftDateTime;
    case SQL_TYPE_DATE:
      return DataType::ftDate;
    case SQL_TYPE_TIME:
      return DataType::ftTime;
    case SQL_BLOB:
      return subType == 1 ? DataType::ftMemo : DataType::ftBlob;
    case SQL_BOOLEAN:
      return DataType::ftBoolean;
    default:
      return DataType::ftUnknown;
  }
}

bool IsTextInput(unsigned sqlType) { return sqlType == SQL_TEXT || sqlType == SQL_VARYING; }
// Types without a direct form in Bind, such as dates, fail this test and are switched to VARCHAR
// in Describe. SQL_TEXT passes it, yet Describe converts it as well.
bool IsNativeInput(unsigned t) {
  return IsTextInput(t) || t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64 || t == SQL_FLOAT ||
         t == SQL_DOUBLE || t == SQL_D_FLOAT || t == SQL_BLOB;
}

// Gives the integer Firebird stores: 12.5 at scale -2 is 12.5 * 100 = 1250. Rounding rather than
// cutting matters because a product such as 0.29 * 100 falls just below 29 in binary floating
// point.
std::int64_t Scaled(const Value& v, int scale) {
  if (scale >= 0) return v.AsInt64();
  return static_cast<std::int64_t>(std::llround(v.AsFloat() * std::pow(10.0, -scale)));
}

// A VARCHAR in a message is a two-byte length followed by the bytes, with no terminator. The
// caller must have checked that text fits the slot.
void PutText(unsigned char* at, std::string_view text) {
  auto n = static_cast<ISC_USHORT>(text.size());
  std::memcpy(at, &n, sizeof n);
  std::memcpy(at + sizeof n, text.data(), n);
}

std::string DateText(unsigned sqlType, const unsigned char* at) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, frac = 0;
  char buf[40];
  if (sqlType == SQL_TYPE_TIME) {
    fb::Util()->decodeTime(*reinterpret_cast<const ISC_TIME*>(at), &h, &mi, &s, &frac);
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", h, mi, s);
    return buf;
  }
  if (sqlType == SQL_TYPE_DATE) {
    fb::Util()->decodeDate(*reinterpret_cast<const ISC_DATE*>(at), &y, &mo, &d);
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04u", d, mo, y);
    return buf;
  }
  auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(at);
  fb::Util()->decodeDate(ts->timestamp_date, &y, &mo, &d);
  fb::Util()->decodeTime(ts->timestamp_time, &h, &mi, &s, &frac);
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04u %02u:%02u:%02u", d, mo, y, h, mi, s);
  return buf;
}

}  // namespace

PreparedStatement::PreparedStatement(Database& db, const std::string& text) : db_(db) {
  fb::Guard([&] {
    fb::StatusHolder st;
    WithTransaction(db_, [&](ITransaction* tra) {
      stmt_ = fb::Ref<IStatement>(db_.Attachment()->prepare(
          st.get(), tra, 0, text.c_str(), kDialect, IStatement::PREPARE_PREFETCH_METADATA));
    });
    Describe(st.get());
  });
}

PreparedStatement::~PreparedStatement() {
  if (!stmt_) return;
  try {
    fb::StatusHolder st;
    stmt_->free(st.get());
    stmt_.release();  // the free has ended it
  } catch (...) {
    // A statement that cannot be freed is only released.
  }
}

// Offsets and null offsets are positions in the message buffer laid out by meta, so the slots are
// valid for that metadata alone.
std::vector<PreparedStatement::Slot> PreparedStatement::Slots(fb::Status* st,
                                                              IMessageMetadata* meta) {
  std::vector<Slot> slots(meta->getCount(st));
  for (unsigned i = 0; i < slots.size(); ++i) {
    Slot& s = slots[i];
    s.SqlType = meta->getType(st, i);
    s.SubType = meta->getSubType(st, i);
    s.Length = meta->getLength(st, i);
    s.Scale = meta->getScale(st, i);
    s.Offset = meta->getOffset(st, i);
    s.NullOffset = meta->getNullOffset(st, i);
    s.Type = KindOf(s.SqlType, s.Scale, s.SubType);
  }
  return slots;
}

void PreparedStatement::Describe(fb::Status* st) {
  unsigned type = stmt_->getType(st);
  isSelect_ = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;

  fb::Ref<IMessageMetadata> described(stmt_->getInputMetadata(st));
  unsigned n = described->getCount(st);
  std::vector<DataType> declared(n);
  bool coerce = false;
  for (unsigned i = 0; i < n; ++i) {
    unsigned t = described->getType(st, i);
    declared[i] = KindOf(t, described->getScale(st, i), described->getSubType(st, i));
    // A CHAR is coerced so that Bind can send the actual length instead of padding the value
    // itself.
    coerce = coerce || t == SQL_TEXT || !IsNativeInput(t);
  }
  // The statement's own metadata when every input binds natively: the server
  // then needs no conversion step per execution.
  if (!coerce) {
    inMeta_ = std::move(described);
  } else {
    fb::Ref<IMetadataBuilder> builder(described->getBuilder(st));
    for (unsigned i = 0; i < n; ++i) {
      unsigned t = described->getType(st, i);
      // Texts go as VARCHARs of the declared length; a longer value is
      // refused in Bind with the server's own words.
      if (t == SQL_TEXT || !IsNativeInput(t)) {
        unsigned length = t == SQL_TEXT ? described->getLength(st, i) : kConvertedCapacity;
        builder->setType(st, i, SQL_VARYING);
        builder->setLength(st, i, length);
      }
    }
    inMeta_ = fb::Ref<IMessageMetadata>(builder->getMetadata(st));
  }
  inputs_ = Slots(st, inMeta_.get());
  // Slots sees a coerced date as VARCHAR, so the declared type is put back; SqlType still tells
  // Bind how to write the value.
  for (unsigned i = 0; i < n; ++i) inputs_[i].Type = declared[i];
  // Sized from the final metadata, because coercion changes lengths and offsets.
  inBuf_.assign(inMeta_->getMessageLength(st), 0);

  outMeta_ = fb::Ref<IMessageMetadata>(stmt_->getOutputMetadata(st));
  outputSlots_ = Slots(st, outMeta_.get());
  outputs_.clear();
  for (unsigned i = 0; i < outputSlots_.size(); ++i) {
    const char* alias = outMeta_->getAlias(st, i);
    outputs_.push_back(FieldDef{alias ? alias : "", outputSlots_[i].Type});
  }
  outBuf_.assign(outMeta_->getMessageLength(st), 0);
}

void PreparedStatement::Bind(fb::Status* st, ITransaction* tra,
                             const std::vector<const Value*>& inputs) {
  if (inputs.size() != inputs_.size()) {
    throw DbError("The statement expects " + std::to_string(inputs_.size()) +
                  " parameter values, " + std::to_string(inputs.size()) + " given");
  }
  unsigned char* buf = inBuf_.data();
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const Slot& s = inputs_[i];
    const Value& v = *inputs[i];
    auto* null = reinterpret_cast<short*>(buf + s.NullOffset);
    *null = v.IsNull() ? -1 : 0;
    if (v.IsNull()) continue;
    unsigned char* at = buf + s.Offset;
    switch (s.SqlType) {
      case SQL_VARYING: {
        std::string converted;
        const std::string& text = v.IsText() ? *v.Text() : (converted = v.AsString());
        if (text.size() > s.Length) {
          throw DbError(
              "arithmetic exception, numeric overflow, or string truncation\n"
              "-string right truncation\n-expected length " +
                  std::to_string(s.Length) + ", actual " + std::to_string(text.size()),
              -802, gds::ArithExcept);
        }
        PutText(at, text);
        break;
      }
      case SQL_SHORT:
        *reinterpret_cast<ISC_SHORT*>(at) = static_cast<ISC_SHORT>(Scaled(v, s.Scale));
        break;
      case SQL_LONG:
        *reinterpret_cast<ISC_LONG*>(at) = static_cast<ISC_LONG>(Scaled(v, s.Scale));
        break;
      case SQL_INT64:
        *reinterpret_cast<ISC_INT64*>(at) = Scaled(v, s.Scale);
        break;
      case SQL_FLOAT:
        *reinterpret_cast<float*>(at) = static_cast<float>(v.AsFloat());
        break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        *reinterpret_cast<double*>(at) = v.AsFloat();
        break;
      case SQL_BLOB: {
        std::string text = v.AsString();
        auto* id = reinterpret_cast<ISC_QUAD*>(at);
        fb::Ref<IBlob> blob(db_.Attachment()->createBlob(st, tra, id, 0, nullptr));
        for (std::size_t pos = 0; pos < text.size(); pos += 32768) {
          std::size_t n = std::min<std::size_t>(32768, text.size() - pos);
          blob->putSegment(st, static_cast<unsigned>(n), text.data() + pos);
        }
        blob->close(st);
        blob.release();  // the close has ended it
        break;
      }
      default:
        break;
    }
  }
}

Value PreparedStatement::Decode(fb::Status* st, ITransaction* tra, const Slot& s,
                                const unsigned char* row) const {
  if (*reinterpret_cast<const short*>(row + s.NullOffset)) return Value();
  const unsigned char* at = row + s.Offset;
  switch (s.SqlType) {
    case SQL_TEXT: {
      std::string text(reinterpret_cast<const char*>(at), s.Length);
      text.erase(text.find_last_not_of(' ') + 1);
      return Value(std::move(text));
    }
    case SQL_VARYING: {
      ISC_USHORT n;
      std::memcpy(&n, at, sizeof n);
      return Value(std::string(reinterpret_cast<const char*>(at + sizeof n), n));
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      std::int64_t raw = s.SqlType == SQL_SHORT  ? *reinterpret_cast<const ISC_SHORT*>(at)
                         : s.SqlType == SQL_LONG ? *reinterpret_cast<const ISC_LONG*>(at)
                                                 : *reinterpret_cast<const ISC_INT64*>(at);
      if (s.Scale >= 0) return Value(raw);
      return Value(static_cast<double>(raw) / std::pow(10.0, -s.Scale));
    }
    case SQL_FLOAT:
      return Value(static_cast<double>(*reinterpret_cast<const float*>(at)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return Value(*reinterpret_cast<const double*>(at));
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      return Value(DateText(s.SqlType, at));
    case SQL_BOOLEAN:
      return Value(static_cast<int>(*at != 0));
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, at, sizeof id);
      fb::Ref<IBlob> blob(db_.Attachment()->openBlob(st, tra, &id, 0, nullptr));
      std::string text;
      char chunk[32768];
      for (;;) {
        unsigned got = 0;
        int r = blob->getSegment(st, sizeof chunk, chunk, &got);
        if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
        text.append(chunk, got);
      }
      blob->close(st);
      blob.release();  // the close has ended it
      return Value(std::move(text));
    }
    default:
      return Value();
  }
}

void PreparedStatement::Execute(const std::vector<const Value*>& inputs,
                                std::vector<Value>* outputRow) {
  fb::Guard([&] {
    fb::StatusHolder& st = status_;
    // The status object is reused between runs, so what the last one left is cleared first.
    st.get()->init();
    WithTransaction(db_, [&](ITransaction* tra) {
      Bind(st.get(), tra, inputs);
      // Covers statements that return a single row without a cursor, such as EXECUTE PROCEDURE;
      // rows of a select come through FetchAll.
      bool withOutputs = !outputSlots_.empty() && !isSelect_;
      stmt_->execute(st.get(), tra, inMeta_.get(), inBuf_.data(),
                     withOutputs ? outMeta_.get() : nullptr,
                     withOutputs ? outBuf_.data() : nullptr);
      if (withOutputs && outputRow) {
        outputRow->clear();
        for (const Slot& s : outputSlots_) {
          // Decoded before the transaction callback returns, since reading a blob needs tra.
          outputRow->push_back(Decode(st.get(), tra, s, outBuf_.data()));
        }
      }
    });
  });
}

int PreparedStatement::AffectedRecords() {
  return fb::Guard([&] {
    fb::StatusHolder st;
    return static_cast<int>(stmt_->getAffectedRecords(st.get()));
  });
}

void PreparedStatement::FetchAll(const std::vector<const Value*>& inputs,
                                 std::vector<std::vector<Value>>& rows) {
  rows.clear();
  fb::Guard([&] {
    fb::StatusHolder st;
    WithTransaction(db_, [&](ITransaction* tra) {
      Bind(st.get(), tra, inputs);
      fb::Ref<IResultSet> rs(
          stmt_->openCursor(st.get(), tra, inMeta_.get(), inBuf_.data(), outMeta_.get(), 0));
      unsigned char* buf = outBuf_.data();
      while (rs->fetchNext(st.get(), buf) == IStatus::RESULT_OK) {
        std::vector<Value>& row = rows.emplace_back();
        row.reserve(outputSlots_.size());
        for (const Slot& s : outputSlots_) row.push_back(Decode(st.get(), tra, s, buf));
      }
      rs->close(st.get());
      rs.release();  // the close has ended it
    });
  });
}

std::string PreparedStatement::Plan() {
  return fb::Guard([&] {
    fb::StatusHolder st;
    // false asks for the short form of the plan; a null answer becomes empty text.
    const char* plan = stmt_->getPlan(st.get(), false);
    return std::string(plan ? plan : "");
  });
}

}  // namespace orgtree

namespace orgtree {

namespace {

// A read-only transaction of its own for a cursor.
fb::Ref<ITransaction> StartReading(fb::Status* st, IAttachment* att, RowCursor::Reading reading) {
  const fb::Ref<IXpbBuilder> tpb = fb::TransactionParameters(st);
  if (reading == RowCursor::Reading::LongLived) {
    tpb->insertTag(st, isc_tpb_read_committed);
    tpb->insertTag(st, isc_tpb_rec_version);
  } else {
    tpb->insertTag(st, isc_tpb_concurrency);
  }
  tpb->insertTag(st, isc_tpb_read);
  tpb->insertTag(st, isc_tpb_wait);
  return fb::StartTransaction(st, att, tpb.get());
}

}  // namespace

RowCursor::RowCursor(PreparedStatement& stmt, const std::vector<const Value*>& inputs,
                     Reading reading)
    : stmt_(stmt) {
  fb::Guard([&] {
    fb::Status* st = status_.get();
    if (stmt_.db_.InTransaction()) {
      tra_ = stmt_.db_.Transaction();
    } else {
      own_ = StartReading(st, stmt_.db_.Attachment(), reading);
      tra_ = own_.get();
    }
    try {
      stmt_.Bind(st, tra_, inputs);
      rs_ = fb::Ref<IResultSet>(stmt_.stmt_->openCursor(
          st, tra_, stmt_.inMeta_.get(), stmt_.inBuf_.data(), stmt_.outMeta_.get(), 0));
    } catch (...) {
      Finish();
      throw;
    }
  });
}

namespace {
// Ends a handle with end (a close, a commit), which disposes of it; when
// that fails, the handle is let go of instead.
template <class Handle, class End>
void EndOrLetGo(Handle& handle, End end) {
  if (!handle) return;
  try {
    end();
    handle.release();
  } catch (...) {
    handle.reset();
  }
}
}  // namespace

RowCursor::~RowCursor() { Finish(); }

// Closing is tidying up: a failure leaves nothing to report.
void RowCursor::Finish() {
  fb::StatusHolder st;
  EndOrLetGo(rs_, [&] { rs_->close(st.get()); });
  EndOrLetGo(own_, [&] { own_->commit(st.get()); });
  tra_ = nullptr;
}

bool RowCursor::Fetch(std::vector<Value>& row) {
  if (!rs_) return false;
  return fb::Guard([&] {
    fb::Status* st = status_.get();
    unsigned char* buf = stmt_.outBuf_.data();
    if (rs_->fetchNext(st, buf) != IStatus::RESULT_OK) {
      Finish();
      return false;
    }
    row.clear();
    row.reserve(stmt_.outputSlots_.size());
    for (const PreparedStatement::Slot& s : stmt_.outputSlots_)
      row.push_back(stmt_.Decode(st, tra_, s, buf));
    return true;
  });
}

}  // namespace orgtree
