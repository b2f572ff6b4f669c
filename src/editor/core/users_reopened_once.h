#pragma once
// The window's lists as a long command sees them: the user list, which each
// added or removed user would reload, is reloaded once when the command is
// done. Everything else passes through.
#include <string>
#include <utility>

#include "data/query.h"
#include "editor/core/editor_context.h"

namespace orgtree {

class UsersReopenedOnce final : public IEditorLists {
 public:
  explicit UsersReopenedOnce(IEditorLists& lists) : l_(lists) {}
  // The one reload, when any was asked for.
  void Finish() {
    if (std::exchange(pending_, false)) l_.ReopenUsers();
  }

  const EditorOptions& Options() const override { return l_.Options(); }
  Query& DestTable() override { return l_.DestTable(); }
  Query& Users() override { return l_.Users(); }
  void ReopenUsers() override { pending_ = true; }
  void ReopenDestTable(int destId) override { l_.ReopenDestTable(destId); }
  bool LocateDest(int destId) override { return l_.LocateDest(destId); }
  void Log(const std::string& line) override { l_.Log(line); }
  void ProcessEvents() override { l_.ProcessEvents(); }
  void Status(const std::string& text) override { l_.Status(text); }
  WrittenChanges& Written() override { return l_.Written(); }

 private:
  IEditorLists& l_;
  bool pending_ = false;
};

}  // namespace orgtree
