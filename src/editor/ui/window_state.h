#pragma once
// What the editor window keeps between sessions with QSettings: its size and
// position, the page it showed and the place of the splitter between the
// tree and the lists. The login keeps its last server and user there too.
#include <QSettings>
#include <memory>

class QSplitter;
class QTabWidget;
class QWidget;

namespace orgtree {

// The module's settings: $XDG_CONFIG_HOME/orgtree/orgtree.ini (~/.config by default).
std::unique_ptr<QSettings> ModuleSettings();

// The parts of the window whose state is kept.
struct KeptWindowParts {
  QWidget& Window;
  QTabWidget& Pages;
  QSplitter& Splitter;
};

// Gives the window what was kept, when something was; a size is never below
// the window's minimum, and a place off every screen is left to the window
// manager.
void RestoreWindowState(const KeptWindowParts& parts);
void SaveWindowState(const KeptWindowParts& parts);

}  // namespace orgtree
