#pragma once
// What the editor's commands need of the window when they run from the
// command line: the window's two lists on the tab by name (every active
// user), the default options, and the log on standard error.
#include <string>

#include "data/database.h"
#include "data/query.h"
#include "editor/core/editor_context.h"

namespace orgtree::admin {

class TerminalLists final : public IEditorLists {
 public:
  explicit TerminalLists(Database& db);
  const EditorOptions& Options() const override { return options_; }
  Query& DestTable() override { return dest_; }
  Query& Users() override { return users_; }
  void ReopenUsers() override;
  void ReopenDestTable(int destId) override;
  bool LocateDest(int destId) override;
  void Log(const std::string& line) override;
  void ProcessEvents() override {}
  void Status(const std::string&) override {}
  // The tool reports what it wrote itself.
  WrittenChanges& Written() override { return written_; }

 private:
  WrittenChanges written_;
  EditorOptions options_;
  Query dest_;
  Query users_;
};

}  // namespace orgtree::admin
