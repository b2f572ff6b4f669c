#include "module/application.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QThread>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "module/module_error.h"
#include "support/display_check.h"
#include "support/i18n.h"

namespace orgtree {

namespace {

// The application with the command line it was made with: Qt keeps argc and
// argv and takes the arguments it used out of them.
struct OwnApplication {
  std::string name = "orgtree";
  std::string option = "-platform";
  std::string platform;
  int argc = 0;
  std::array<char*, 4> argv{};
  std::unique_ptr<QApplication> app;

  std::optional<std::thread::id> madeOn;  // kept once made: Qt's main thread stays

  void Make(const std::string& chosen) {
    madeOn = std::this_thread::get_id();
    platform = chosen;
    argv = {name.data(), option.data(), platform.data(), nullptr};
    argc = 3;
    app = std::make_unique<QApplication>(argc, argv.data());
    // The desktop entry orgtree.desktop and the icon it names: the desktop
    // shows the window as the program the menu started. The built-in copy
    // stands in where the icon theme has none.
    QGuiApplication::setDesktopFileName(QStringLiteral("orgtree"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("orgtree"), QIcon(QStringLiteral(":/orgtree/images/orgtree.svg"))));
  }
};

OwnApplication& Own() {
  static OwnApplication own;
  return own;
}

// The folders Qt looks for platform plugins in.
QStringList PlatformPluginFolders() {
  QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms")};
  folders += qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QLatin1Char(':'));
  for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':')))
    if (!path.isEmpty()) folders << path + QLatin1String("/platforms");
  return folders;
}

// Whether the plugin file of platform is there: libqxcb.so for "xcb",
// libqwayland-generic.so for "wayland".
bool HasPlatformPlugin(std::string_view platform) {
  const QString key = QString::fromUtf8(platform.data(), static_cast<qsizetype>(platform.size()));
  const QStringList files{QLatin1String("libq") + key + QLatin1String(".so"),
                          QLatin1String("libq") + key + QLatin1String("-generic.so")};
  for (const QString& folder : PlatformPluginFolders()) {
    if (!folder.isEmpty() && !QDir(folder).entryList(files, QDir::Files).isEmpty()) return true;
  }
  return false;
}

}  // namespace

void RequireApplicationThread(const char* entry) {
  const QCoreApplication* app = QCoreApplication::instance();
  const std::optional<std::thread::id>& madeOn = Own().madeOn;
  const bool same = app ? app->thread() == QThread::currentThread()
                        : !madeOn || *madeOn == std::this_thread::get_id();
  if (same) return;
  throw ModuleError(std::string(entry) + ": " +
                    Tr("модулът се вика само от нишката, създала обекта на приложението "
                       "(нишката на потребителския интерфейс на хоста)"));
}

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  // Holds the check's connection until Qt has its own.
  const DisplayCheck check = CheckDisplay(HasPlatformPlugin);
  if (!check.Reachable()) throw ModuleError(NoDisplayMessage(check));
  const std::string key = check.Platform.substr(0, check.Platform.find(':'));
  // Qt aborts when the platform it was given fails; with a second one it
  // falls back instead, which is told apart and reported here.
  Own().Make(NeedsNoDisplay(key) ? check.Platform : check.Platform + ";offscreen");
  if (NeedsNoDisplay(key) || QGuiApplication::platformName() != QLatin1String("offscreen")) return;
  ReleaseOwnApplication();
  throw ModuleError(Tr("Няма графичен дисплей") + ": " + Tr("Qt не можа да отвори платформата") +
                    " " + key);
}

bool WidgetsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

void RequireWidgets() {
  if (WidgetsAvailable()) return;
  const QCoreApplication* app = QCoreApplication::instance();
  throw ModuleError(
      Tr("Редакторът не може да се отвори: приложението на хоста не е QApplication, а") + " " +
      (app ? app->metaObject()->className() : "(none)"));
}

void ReleaseOwnApplication() { Own().app.reset(); }

}  // namespace orgtree
