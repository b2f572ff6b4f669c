#pragma once
// The tree's one column as wide as its widest shown caption, and never
// narrower than the view: deep captions that do not fit give the view a
// horizontal scroll bar, and a click right of a short caption still hits
// its row.
#include <QObject>
#include <QTimer>

class QTreeView;

namespace orgtree {

class TreeColumnFit final : public QObject {
 public:
  // Owned by view; follows its model, expansions, scrolling and size.
  explicit TreeColumnFit(QTreeView& view);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fit();

  QTreeView& view_;
  QObject* viewport_;  // the one this filter is installed on
  QTimer later_;       // one fit after any number of changes
};

}  // namespace orgtree
