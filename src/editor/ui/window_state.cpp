/*
 * Keeps the window's geometry, splitter state and current page in a per-user INI file and reads
 * them back. Saving and restoring each open their own settings object through ModuleSettings and
 * share the three keys below. A value missing from the file leaves that part of the window as it
 * is.
 */
#include "editor/ui/window_state.h"

#include <QSplitter>
#include <QTabWidget>
#include <QWidget>

namespace orgtree {

namespace {

const QString kGeometry = QStringLiteral("editor/geometry");
const QString kPage = QStringLiteral("editor/page");
const QString kSplitter = QStringLiteral("editor/splitter");

}  // namespace

std::unique_ptr<QSettings> ModuleSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     QStringLiteral("orgtree"), QStringLiteral("orgtree"));
}

void RestoreWindowState(const KeptWindowParts& parts) {
  const std::unique_ptr<QSettings> settings = ModuleSettings();
  if (const QByteArray geometry = settings->value(kGeometry).toByteArray(); !geometry.isEmpty())
    parts.Window.restoreGeometry(geometry);
  // The kept geometry may be smaller than the present minimum; width and height are raised
  // separately, so 500x700 under a 640x480 minimum becomes 640x700.
  parts.Window.resize(parts.Window.size().expandedTo(parts.Window.minimumSize()));
  if (const QByteArray splitter = settings->value(kSplitter).toByteArray(); !splitter.isEmpty())
    parts.Splitter.restoreState(splitter);
  // toInt gives 0 for a missing or unreadable value, and 0 is also a real page; known tells them
  // apart.
  bool known = false;
  const int page = settings->value(kPage).toInt(&known);
  if (known && page >= 0 && page < parts.Pages.count()) parts.Pages.setCurrentIndex(page);
}

void SaveWindowState(const KeptWindowParts& parts) {
  const std::unique_ptr<QSettings> settings = ModuleSettings();
  settings->setValue(kGeometry, parts.Window.saveGeometry());
  settings->setValue(kSplitter, parts.Splitter.saveState());
  settings->setValue(kPage, parts.Pages.currentIndex());
}

}  // namespace orgtree
