#include "editor/ui/tree_drag_assist.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QWheelEvent>

#include "editor/ui/tree_model.h"
#include "hierarchy/tree_node_kind.h"

namespace orgtree {

namespace {

constexpr int kEdgeMargin = 16;  // pixels from the top or bottom edge that scroll
constexpr int kScrollIntervalMs = 50;

DropMark TreeDropMark(const TreeNode* dragged, const TreeNode* target, int ddMode) {
  if (!dragged || target->IsInBranchOf(dragged)) return {};
  if (IsRoot(target)) return {target, true};
  if (IsGroupLike(target)) return {target, ddMode == 1};
  if (IsUser(target)) return {target, false};
  return {};  // a node of no known kind takes nothing
}

// A user goes under the node dropped on, or under the parent of a user.
DropMark UserDropMark(const TreeNode* target) {
  const TreeNode* holder = IsUser(target) ? target->Parent() : target;
  if (!holder || IsRoot(holder)) return {};
  return {holder, true};
}

// The mark painted over the viewport: a frame round the row that takes the
// drop into it, a line over the row that a drop goes before.
class DropIndicator final : public QWidget {
 public:
  DropIndicator(QTreeView& view, TreeModel& model, const DropMark& mark)
      : QWidget(view.viewport()), view_(view), model_(model), mark_(mark) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("TVDropIndicator"));
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!mark_.node) return;
    const QRect row = view_.visualRect(model_.indexOf(mark_.node));
    if (!row.isValid()) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    if (mark_.into) {
      painter.drawRect(row.adjusted(1, 1, -1, -1));
    } else {
      painter.drawLine(row.left(), row.top() + 1, width(), row.top() + 1);
    }
  }

 private:
  QTreeView& view_;
  TreeModel& model_;
  const DropMark& mark_;
};

}  // namespace

DropMark DropMarkFor(DragSource source, const TreeNode* dragged, const TreeNode* target,
                     int ddMode) {
  if (!target) return {};
  switch (source) {
    case DragSource::Tree:
      return TreeDropMark(dragged, target, ddMode);
    case DragSource::UserList:
      return UserDropMark(target);
    case DragSource::Other:
      break;
  }
  return {};
}

TreeDragAssist::TreeDragAssist(QTreeView& view, TreeModel& model, std::function<int()> ddMode)
    : view_(view),
      model_(model),
      ddMode_(std::move(ddMode)),
      indicator_(new DropIndicator(view, model, mark_)) {
  scroll_.setInterval(kScrollIntervalMs);
  connect(&scroll_, &QTimer::timeout, this, [this] { ScrollStep(); });
  connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, indicator_,
          [this] { indicator_->update(); });
}

TreeDragAssist::~TreeDragAssist() {
  if (filtering_) qApp->removeEventFilter(this);
}

void TreeDragAssist::Moved(QPoint pos, DragSource source) {
  pos_ = pos;
  source_ = source;
  Remark();
  if (EdgeDirection() != 0) {
    if (!scroll_.isActive()) scroll_.start();
  } else {
    scroll_.stop();
  }
  // Installed during the drag, so that it comes before the drag loop's own
  // filter, which swallows the wheel.
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
}

void TreeDragAssist::Ended() {
  scroll_.stop();
  mark_ = {};
  indicator_->hide();
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
}

// -1 near the top edge, 1 near the bottom one, else 0.
int TreeDragAssist::EdgeDirection() const {
  const int height = view_.viewport()->height();
  if (pos_.y() < kEdgeMargin) return -1;
  if (pos_.y() >= height - kEdgeMargin) return 1;
  return 0;
}

void TreeDragAssist::ScrollStep() {
  // A drag that ended without telling the view (cancelled elsewhere).
  if (QGuiApplication::mouseButtons() == Qt::NoButton) {
    Ended();
    return;
  }
  QScrollBar& bar = *view_.verticalScrollBar();
  const int before = bar.value();
  bar.setValue(before + EdgeDirection() * bar.singleStep());
  if (bar.value() == before) scroll_.stop();  // at the end
  Remark();
}

void TreeDragAssist::Remark() {
  const TreeNode* target = model_.nodeOf(view_.indexAt(pos_));
  const TreeNode* dragged = source_ == DragSource::Tree ? model_.tree().Selected() : nullptr;
  mark_ = DropMarkFor(source_, dragged, target, ddMode_());
  indicator_->setGeometry(view_.viewport()->rect());
  indicator_->setVisible(mark_.node != nullptr);
  indicator_->raise();
  indicator_->update();
}

bool TreeDragAssist::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
  auto* wheel = static_cast<QWheelEvent*>(event);
  QWidget* viewport = view_.viewport();
  if (!viewport->rect().contains(viewport->mapFromGlobal(wheel->globalPosition().toPoint())))
    return false;
  QScrollBar& bar = *view_.verticalScrollBar();
  const int steps = wheel->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
  bar.setValue(bar.value() - steps * QApplication::wheelScrollLines() * bar.singleStep());
  Remark();
  return true;
}

}  // namespace orgtree
