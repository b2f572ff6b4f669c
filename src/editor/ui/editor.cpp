/*
 * Opens the editor window on the global data module, either modally or just long enough to take
 * its picture. Both ways build an EditorScope, which owns the window and publishes it through
 * EditorWindow(), so that a return or an exception alike unregisters and frees it. The hooks are
 * shared by the whole process and stay until replaced.
 */
#include "editor/ui/editor.h"

#include <QApplication>
#include <QPixmap>
#include <QTreeView>
#include <memory>
#include <stdexcept>
#include <utility>

#include "data/data_module.h"
#include "editor/ui/qt_translation.h"
#include "editor/ui/treeset.h"
#include "editor/ui/window_state.h"
#include "support/error.h"
#include "support/i18n.h"
#include "ui_treeset.h"

namespace orgtree {

namespace {

EditorHooks& Hooks() {
  static EditorHooks hooks;
  return hooks;
}

TtreeSet_f* treeSet_f = nullptr;

// The window of one call, registered as the module's editor window for as
// long as it lives.
class EditorScope {
 public:
  EditorScope() {
    if (!DM || !DM->DBMan) throw Error(Tr("Редакторът се отваря само в отворена сесия"));
    window_ = std::make_unique<TtreeSet_f>(*DM);
    treeSet_f = window_.get();
  }
  ~EditorScope() {
    // Cleared before the window is destroyed, so code running during its destruction gets none
    // from EditorWindow() instead of a half-destroyed window.
    treeSet_f = nullptr;
    window_.reset();
  }
  EditorScope(const EditorScope&) = delete;
  EditorScope& operator=(const EditorScope&) = delete;

  TtreeSet_f& window() const { return *window_; }

 private:
  std::unique_ptr<TtreeSet_f> window_;
};

}  // namespace

EditorHooks SetEditorHooks(EditorHooks hooks) { return std::exchange(Hooks(), std::move(hooks)); }

TtreeSet_f* EditorWindow() { return treeSet_f; }

void SetNewUser(int userId) {
  const QtTranslationScope qtTexts;  // outlives the window and its dialogs
  EditorScope scope;
  TtreeSet_f& window = scope.window();
  window.PositionOnUser(userId);
  const KeptWindowParts kept{window, *window.ui().PageControl1, *window.ui().spTreeLists};
  RestoreWindowState(kept);
  if (Hooks().BeforeExec) Hooks().BeforeExec(window);
  window.exec();
  // Reached only when the modal loop returns normally; an error from the hook or the loop leaves
  // the stored window state as it was.
  SaveWindowState(kept);
}

bool RenderEditorScreenshot(int userId, const std::string& pngPath) {
  const QtTranslationScope qtTexts;
  EditorScope scope;
  TtreeSet_f& window = scope.window();
  window.PositionOnUser(userId);
  // The root's branches, and the first of them, open: every kind of node shows.
  QTreeView& tv = *window.ui().TV;
  tv.expandToDepth(0);
  tv.expand(tv.model()->index(0, 0, tv.model()->index(0, 0)));
  window.show();
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  const QPixmap picture = window.grab();
  window.hide();
  return !picture.isNull() && picture.save(QString::fromStdString(pngPath), "PNG");
}

}  // namespace orgtree
