#include "module/session.h"

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/connection.h"
#include "data/data_module.h"
#include "editor/ui/editor.h"
#include "editor/ui/treeset.h"
#include "module/host_window.h"
#include "module/login_bridge.h"
#include "module/module_error.h"
#include "support/widgets/qt_dialogs.h"

namespace orgtree {

namespace {

uint32_t hostWindow = 0;
QtDialogs* qtDialogs = nullptr;  // owned by the module-wide dialogs

// The module's own QApplication, made only when the host has none.
std::unique_ptr<QApplication>& OwnApplication() {
  static std::unique_ptr<QApplication> app;
  return app;
}

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "orgtree";
  static char* argv[] = {name, nullptr};
  OwnApplication() = std::make_unique<QApplication>(argc, argv);
}

std::string Text(const char* s) { return s ? s : ""; }

// A length byte beyond the field's capacity counts as the capacity, so the
// user name never reaches into the password field.
std::string RecordText(const unsigned char* field, std::size_t capacity) {
  return std::string(veklogin::ReadText(field, capacity));
}

}  // namespace

uint32_t HostWindow() { return hostWindow; }

bool OpenSession(uint32_t appHandle, const char* loginArg, const char* userName,
                 const char* password) {
  hostWindow = appHandle;
  SetLoginHostWindow(appHandle);
  EnsureApplication();
  auto dialogs = std::make_unique<QtDialogs>();
  qtDialogs = dialogs.get();
  SetDialogs(std::move(dialogs));

  TLogInfoRec& rec = LoginRecord();
  StoreLoginText(rec.UserName, Text(userName), veklogin::kUserNameCapacity);
  StoreLoginText(rec.Password, Text(password), veklogin::kPasswordCapacity);
  if (!ExternalLoginCall("Quarvelin", loginArg, 0, false, rec)) return false;

  DM = std::make_unique<TDM>();
  std::string error;
  ConnectDatabase(*DM, RecordText(rec.UserName, veklogin::kUserNameCapacity),
                  RecordText(rec.Password, veklogin::kPasswordCapacity),
                  RecordText(rec.ServerName, veklogin::kServerNameCapacity), error);
  if (!error.empty()) throw ModuleError(error);
  return true;
}

void OpenEditor(int userId) {
  // The host's screenshot mode: render the editor to a PNG instead of
  // running it modally.
  if (const char* png = std::getenv("ORGTREE_SCREENSHOT"); png && *png) {
    if (!RenderEditorScreenshot(userId, png)) throw ModuleError(std::string("cannot write ") + png);
    return;
  }
  // Message boxes stay above the editor, and the editor above the host.
  struct ScopedHooks {
    EditorHooks previous;
    ~ScopedHooks() { SetEditorHooks(std::move(previous)); }
  } scoped{SetEditorHooks(EditorHooks{[](TtreeSet_f& window) {
    if (qtDialogs) qtDialogs->SetParent(&window);
    BindToHostWindow(window, hostWindow);
  }})};
  SetNewUser(userId);
}

void CloseSession() {
  DM.reset();
  hostWindow = 0;
  SetLoginHostWindow(0);
  SetDialogs(nullptr);
  qtDialogs = nullptr;
  ReleaseHostWindow();
  OwnApplication().reset();
}

}  // namespace orgtree
