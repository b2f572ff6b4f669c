#pragma once
// A tree row's whole caption as its tool tip, shown only when the view cuts
// the caption: a deep or long one reaching past the viewport's edge.
#include <QObject>

class QModelIndex;
class QTreeView;

namespace orgtree {

class TreeCaptionTips final : public QObject {
 public:
  // Owned by view; watches its viewport.
  explicit TreeCaptionTips(QTreeView& view);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Whether the row of index shows less than its whole caption as the view
  // now stands.
  static bool IsCut(const QTreeView& view, const QModelIndex& index);

 private:
  QTreeView& view_;
  QObject* viewport_;
};

}  // namespace orgtree
