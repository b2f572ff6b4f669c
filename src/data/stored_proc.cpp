/*
 * Runs a stored procedure whose parameter list is read from Firebird's system tables. ExecProc
 * calls Prepare, which on first use fills params_ with inputs before outputs and prepares an
 * EXECUTE PROCEDURE statement; it then passes the input values by position and copies the returned
 * row into the output parameters.
 */
#include "data/stored_proc.h"

#include "data/prepared_statement.h"
#include "data/query.h"

namespace orgtree {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

}  // namespace

StoredProc::StoredProc(Database& db, std::string procName) : db_(db), name_(std::move(procName)) {}

StoredProc::~StoredProc() = default;

void StoredProc::Prepare() {
  if (prepared_) return;
  // Firebird stores unquoted names in upper case, so the catalogue lookup needs the same form.
  std::string name = Upper(name_);
  Query q(db_);
  q.SetSQL("select count(*) from rdb$procedures where rdb$procedure_name = :name");
  q.ParamByName("name").SetString(name);
  q.Open();
  if (q.Fields(0).AsInteger() == 0) throw DbError("Procedure " + name_ + " does not exist");

  q.SetSQL(
      "select rdb$parameter_name, rdb$parameter_type from rdb$procedure_parameters "
      "where rdb$procedure_name = :name order by rdb$parameter_type, rdb$parameter_number");
  q.ParamByName("name").SetString(name);
  q.Open();
  params_.Clear();
  int inputs = 0;
  for (; !q.Eof(); q.Next()) {
    bool output = q.Fields(1).AsInteger() == 1;
    params_.Add(q.Fields(0).AsString(), DataType::ftUnknown,
                output ? ParamDirection::Output : ParamDirection::Input);
    inputs += output ? 0 : 1;
  }

  std::string text = "EXECUTE PROCEDURE " + name;
  // Two inputs give "(?,?)"; none gives no parentheses.
  for (int i = 0; i < inputs; ++i) text += i == 0 ? "(?" : ",?";
  if (inputs > 0) text += ")";
  stmt_ = std::make_unique<PreparedStatement>(db_, text);
  // Inputs come first, so i is also the input's marker index, while outputs need their own
  // counter.
  for (int i = 0, out = 0; i < params_.Count(); ++i) {
    Param& p = params_[i];
    p.Type =
        p.Direction == ParamDirection::Input ? stmt_->InputType(i) : stmt_->Outputs()[out++].Type;
  }
  // Set last, so a Prepare that threw runs again in full.
  prepared_ = true;
}

void StoredProc::ExecProc() {
  Prepare();
  std::vector<const Value*> inputs;
  for (const Param& p : params_) {
    if (p.Direction == ParamDirection::Input) inputs.push_back(&p.Val);
  }
  std::vector<Value> outputs;
  stmt_->Execute(inputs, &outputs);
  std::size_t out = 0;
  for (Param& p : params_) {
    if (p.Direction != ParamDirection::Input && out < outputs.size()) p.Val = outputs[out++];
  }
}

}  // namespace orgtree
