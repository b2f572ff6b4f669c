#include "editor_screenshot.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>

namespace orgtree::host {

EditorScreenshot::EditorScreenshot(std::string pngPath) : path_(std::move(pngPath)) {
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(20);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { TakeWhenShown(); });
  timer_->start();
}

EditorScreenshot::~EditorScreenshot() = default;

void EditorScreenshot::OffscreenPlatform() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

// Runs in the editor's modal loop: the window of the loop is the editor.
void EditorScreenshot::TakeWhenShown() {
  auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (!editor || !editor->isVisible()) return;
  timer_->stop();
  // The root's branches, and the first of them, open: every kind of node shows.
  if (auto* tv = editor->findChild<QTreeView*>(QStringLiteral("TV")); tv && tv->model()) {
    tv->expandToDepth(0);
    tv->expand(tv->model()->index(0, 0, tv->model()->index(0, 0)));
  }
  QApplication::processEvents();
  const QPixmap picture = editor->grab();
  saved_ = !picture.isNull() && picture.save(QString::fromStdString(path_), "PNG");
  editor->reject();
}

}  // namespace orgtree::host
