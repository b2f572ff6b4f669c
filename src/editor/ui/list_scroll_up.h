#pragma once
// A list opened at a place in its order (the user list opened at a name)
// fetches the rows before its first one when its top comes into sight, and
// keeps in sight the row that was at the top, so that scrolling goes on
// smoothly up to the list's real beginning. Rows that join above by other
// means (opening at a place, a search) leave the current row in sight.
// Home goes to the list's real first row at once: the list is opened again
// from its start instead of fetching every row before.
#include <QObject>
#include <QTimer>
#include <functional>

class QListView;

namespace orgtree {

class QueryListModel;

class EarlierRowsAtTop final : public QObject {
 public:
  // Owned by view; reopenFromStart opens the model's query from its first row.
  EarlierRowsAtTop(QListView& view, QueryListModel& model, std::function<void()> reopenFromStart);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Check();
  void Joined(int first);

  QListView& view_;
  QueryListModel& model_;
  std::function<void()> reopenFromStart_;
  QTimer check_;  // after the view has laid out the change
  bool fetching_ = false;
};

}  // namespace orgtree
