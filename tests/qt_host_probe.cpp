// A host of the real liborgtree.so, in a process of its own. The first
// argument names what kind of host it is:
//   core      a QCoreApplication
//   gui       a QGuiApplication
//   widgets   a QApplication with a shown main window
//   x11       no Qt application (the module makes its own) and a main window
//             made with plain xcb, as a host on another toolkit has
// With widgets and x11 the main window's X11 id goes to InitDLL.
// The rest are commands, run in order (texts print with CR shown as "\r"):
//   init LOGINARG USER PASSWORD   prints init=0|1 or init.error=TEXT
//   editor ID                     SetNewUser(ID); prints editor=done or editor.error=TEXT
//   free                          FreeDLL(); prints free=done
//   popups                        prints popups=N, the hidden drop-down popups
// With widgets and x11, each window the module shows is reported once it
// shows, as "shown=CLASS transient=ID host=ID" (the X11 ids of its transient
// parent, 0 for none, and of the main window), and then closed.
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\r' ? std::string("\\r") : std::string(1, c);
  return out;
}

unsigned long WindowId(const QWindow* w) { return w ? static_cast<unsigned long>(w->winId()) : 0; }

// Reports and closes every window but the host's own as it shows.
class ShownWindows final : public QObject {
 public:
  ShownWindows(uint32_t hostId, const QWidget* hostWidget, QObject* parent)
      : QObject(parent), hostId_(hostId), hostWidget_(hostWidget) {}
  bool eventFilter(QObject* object, QEvent* event) override {
    // A filter of the whole application sees every event of every object;
    // only the receivers of Show events are looked at.
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || widget == hostWidget_ || seen_.contains(widget))
      return false;
    seen_.insert(widget);
    QTimer::singleShot(0, this, [this, shown = QPointer<QWidget>(widget)] { Report(shown); });
    return false;
  }

 private:
  void Report(QWidget* shown) {
    if (!shown) return;
    const QWindow* handle = shown->windowHandle();
    std::printf("shown=%s transient=%lu host=%lu\n", shown->metaObject()->className(),
                WindowId(handle ? handle->transientParent() : nullptr),
                static_cast<unsigned long>(hostId_));
    std::fflush(stdout);
    shown->close();
  }

  uint32_t hostId_;
  const QWidget* hostWidget_;
  QSet<QObject*> seen_;
};

struct Module {
  void* lib = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  bool (*init)(uint32_t, const char*, const char*, const char*) = nullptr;
  void (*setNewUser)(int32_t) = nullptr;
  void (*freeDll)() = nullptr;
  Module() {
    if (!lib) return;
    init = reinterpret_cast<decltype(init)>(dlsym(lib, "InitDLL"));
    setNewUser = reinterpret_cast<decltype(setNewUser)>(dlsym(lib, "SetNewUser"));
    freeDll = reinterpret_cast<decltype(freeDll)>(dlsym(lib, "FreeDLL"));
  }
  ~Module() {
    if (lib) dlclose(lib);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
};

// A mapped top-level window on DISPLAY's default screen, made without Qt.
class XcbWindow {
 public:
  XcbWindow() : connection_(xcb_connect(nullptr, &screenNumber_), xcb_disconnect) {
    if (xcb_connection_has_error(connection_.get())) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&it);
    id_ = xcb_generate_id(connection_.get());
    xcb_create_window(connection_.get(), XCB_COPY_FROM_PARENT, id_, it.data->root, 0, 0, 320, 200,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, 0, nullptr);
    xcb_map_window(connection_.get(), id_);
    xcb_flush(connection_.get());
  }
  uint32_t Id() const { return id_; }

 private:
  int screenNumber_ = 0;
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
  uint32_t id_ = 0;
};

uint32_t foreignHost = 0;

// Runs in the constructor of the application the module makes.
void WatchTheModulesApplication() {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new ShownWindows(foreignHost, nullptr, app));
}

std::unique_ptr<QCoreApplication> MakeApplication(const std::string& kind, int& argc, char** argv) {
  if (kind == "core") return std::make_unique<QCoreApplication>(argc, argv);
  if (kind == "gui") return std::make_unique<QGuiApplication>(argc, argv);
  if (kind == "widgets") return std::make_unique<QApplication>(argc, argv);
  return nullptr;
}

// The module's drop-down popups, made hidden when it loads; 0 without a
// QApplication.
int HiddenPopups() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  int hidden = 0;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    const QString name = w->objectName();
    if ((name == "HintListForm" || name == "HintCheckListForm") && !w->isVisible()) ++hidden;
  }
  return hidden;
}

// Runs the commands from argv[first]; 2 on a wrong command.
int RunCommands(Module& module, uint32_t hostWindow, int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    const std::string cmd = argv[i];
    try {
      if (cmd == "init" && i + 3 < argc) {
        i += 3;
        bool ok = module.init(hostWindow, argv[i - 2], argv[i - 1], argv[i]);
        std::printf("init=%d\n", ok ? 1 : 0);
      } else if (cmd == "editor" && i + 1 < argc) {
        module.setNewUser(std::atoi(argv[++i]));
        std::printf("editor=done\n");
      } else if (cmd == "free") {
        module.freeDll();
        std::printf("free=done\n");
      } else if (cmd == "popups") {
        std::printf("popups=%d\n", HiddenPopups());
      } else {
        std::printf("usage.error=%s\n", cmd.c_str());
        return 2;
      }
    } catch (const std::exception& e) {
      std::printf("%s.error=%s\n", cmd.c_str(), Visible(e.what()).c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string kind = argv[1];
  int qtArgc = 1;
  std::unique_ptr<QCoreApplication> app = MakeApplication(kind, qtArgc, argv);
  Module module;
  if (!module.lib) {
    std::printf("load.error=%s\n", dlerror());
    return 2;
  }
  if (kind == "x11") {
    XcbWindow host;
    foreignHost = host.Id();
    qAddPreRoutine(WatchTheModulesApplication);
    return RunCommands(module, host.Id(), argc, argv, 2);
  }
  if (kind != "widgets") return RunCommands(module, 0, argc, argv, 2);
  QWidget host;
  host.setWindowTitle("host");
  host.resize(320, 200);
  host.show();
  const auto hostId = static_cast<uint32_t>(host.winId());
  app->installEventFilter(new ShownWindows(hostId, &host, app.get()));
  return RunCommands(module, hostId, argc, argv, 2);
}
