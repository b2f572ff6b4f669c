#pragma once
#include <memory>
#include <string>

#include "data/database.h"
#include "data/params.h"

namespace orgtree {

class PreparedStatement;

// A stored procedure whose parameters are learnt from the server.
class StoredProc {
 public:
  StoredProc(Database& db, std::string procName);
  ~StoredProc();

  const std::string& ProcName() const { return name_; }
  // Reads the procedure's parameters (inputs first, then outputs); raises
  // DbError when the procedure does not exist.
  void Prepare();
  bool Prepared() const { return prepared_; }
  Params& Parameters() { return params_; }
  Param& ParamByName(std::string_view name) { return params_.ByName(name); }
  // Runs EXECUTE PROCEDURE with the input values and stores the outputs.
  void ExecProc();

 private:
  Database& db_;
  std::string name_;
  Params params_;
  bool prepared_ = false;
  std::unique_ptr<PreparedStatement> stmt_;
};

}  // namespace orgtree
