#pragma once
// A list opened at a place in its order (the user list opened at a name)
// fetches the rows before its first one when its top comes into sight, and
// keeps in sight the row that was at the top, so that scrolling goes on
// smoothly up to the list's real beginning. Rows that join above by other
// means (opening at a place, a search) leave the current row in sight.
// Home and End go to the list's real first and last rows at once (see
// ListEndKeys).
#include <QObject>
#include <QTimer>
#include <functional>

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

// Home and End (with Ctrl or Shift too) in a list fetched as needed. Home in a list that
// lacks its earlier rows opens it again from its start; End in a list with
// rows left to fetch goes to its last row through toEnd, instead of Qt's
// End, which takes the last row fetched so far for the end and fetches one
// page more per press. Otherwise the keys are Qt's own.
class ListEndKeys final : public QObject {
 public:
  // Owned by view; toStart (none: Qt's Home always) opens the model's query
  // from its first row, toEnd makes its last row current.
  ListEndKeys(QListView& view, QueryListModel& model, std::function<void()> toStart,
              std::function<void()> toEnd);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Home();
  bool End();

  QListView& view_;
  QueryListModel& model_;
  std::function<void()> toStart_, toEnd_;
};

}  // namespace orgtree
