#pragma once
// A list opened at a place in its order (the user list opened at a name)
// fetches the rows before its first one when its top comes into sight, and
// keeps in sight the row that was at the top, so that scrolling goes on
// smoothly up to the list's real beginning. Rows that join above by other
// means (opening at a place, a search) leave the current row in sight.
#include <QObject>
#include <QTimer>

class QListView;

namespace orgtree {

class QueryListModel;

class EarlierRowsAtTop final : public QObject {
 public:
  // Owned by view.
  EarlierRowsAtTop(QListView& view, QueryListModel& model);

 private:
  void Check();
  void Joined(int first);

  QListView& view_;
  QueryListModel& model_;
  QTimer check_;  // after the view has laid out the change
  bool fetching_ = false;
};

}  // namespace orgtree
