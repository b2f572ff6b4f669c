#pragma once
// What the tree commands need of the editor window, without Qt: the options
// of the bottom panel, the two data-bound lists and the log memo. The window
// implements it; tests can drive the commands through the real window.
#include <string>

#include "data/query.h"
#include "editor/core/written_changes.h"

namespace orgtree {

struct EditorOptions {
  bool DelDeActive = true;  // cbDelDeActive
  bool OneDest = true;      // cbOneDest
  bool DragRes = true;      // cbDragRes
  int DDMode = 0;           // rgDDMode: 0 insert before, 1 insert into
  // The options of the inactive users' adding (group gb1).
  bool InspecDest = true;  // cbInspecDest: into the inactive-users group
  bool InDest = false;     // cbInDest: into their own departments
  bool RemDest = true;     // cbRemDest: moves placed ones into the group
};

class IEditorLists {
 public:
  virtual ~IEditorLists() = default;
  virtual const EditorOptions& Options() const = 0;
  // Dest_TBL: the active departments; its current row is the list's selection.
  virtual Query& DestTable() = 0;
  // qrRes: the users shown in the user list; its current row is the selection.
  virtual Query& Users() = 0;
  // Closes and reopens qrRes (keeping its filter and current department) and
  // stays on its user (ReopenKeepingPlace).
  virtual void ReopenUsers() = 0;
  // Closes and reopens Dest_TBL and locates destId in it (when found).
  virtual void ReopenDestTable(int destId) = 0;
  // Locates destId in Dest_TBL; the user list follows on the department tab.
  virtual bool LocateDest(int destId) = 0;
  // Appends one line to the log memo mmLogs.
  virtual void Log(const std::string& line) = 0;
  // Lets the window process pending messages during long work.
  virtual void ProcessEvents() = 0;
  // Tells in the status line, in a few words, what the last action came to.
  virtual void Status(const std::string& text) = 0;
  // What the commands wrote to the tables at once, since the window opened.
  virtual WrittenChanges& Written() = 0;
};

}  // namespace orgtree
