#include "module/session.h"

#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/connection.h"
#include "data/data_module.h"
#include "editor/core/snapshot_names.h"
#include "editor/ui/editor.h"
#include "editor/ui/treeset.h"
#include "module/application.h"
#include "module/host_window.h"
#include "module/login_bridge.h"
#include "module/module_error.h"
#include "support/secret.h"
#include "support/text.h"
#include "support/widgets/hint_popups.h"
#include "support/widgets/qt_dialogs.h"

namespace orgtree {

namespace {

uint32_t hostWindow = 0;
QtDialogs* qtDialogs = nullptr;  // owned by the module-wide dialogs

// Message boxes of the session stay above the host's window; without a
// QApplication they go to the terminal, since a widget would abort the host.
void InstallDialogs() {
  if (!WidgetsAvailable()) return;
  auto dialogs = std::make_unique<QtDialogs>();
  dialogs->SetWindowBinding([](QWidget& dialog) { BindToHostWindow(dialog, hostWindow); });
  qtDialogs = dialogs.get();
  SetDialogs(std::move(dialogs));
}

std::string Text(const char* s) { return s ? s : ""; }

// A length byte beyond the field's capacity counts as the capacity, so the
// user name never reaches into the password field.
std::string RecordText(const unsigned char* field, std::size_t capacity) {
  return std::string(veklogin::ReadText(field, capacity));
}

// The connection error is "DataBase Connection Error: (server)" in
// Windows-1251, a CR, and Firebird's text, which spells file names as the
// system does (UTF-8): that part is converted, unless it is not UTF-8.
std::string ConnectionErrorText(const std::string& error) {
  const std::size_t cr = error.find('\r');
  if (cr == std::string::npos) return error;
  try {
    return error.substr(0, cr + 1) + Utf8ToWin1251(error.substr(cr + 1));
  } catch (const EncodingError&) {
    return error;
  }
}

}  // namespace

uint32_t HostWindow() { return hostWindow; }

bool OpenSession(uint32_t appHandle, const char* loginArg, const char* userName,
                 const char* password) {
  EnsureApplication();
  CreatePopups();  // when the load found no application to make them with
  hostWindow = appHandle;
  SetLoginHostWindow(appHandle);
  InstallDialogs();

  TLogInfoRec& rec = LoginRecord();
  StoreLoginText(rec.UserName, Text(userName), veklogin::kUserNameCapacity);
  StoreLoginText(rec.Password, Text(password), veklogin::kPasswordCapacity);
  if (!ExternalLoginCall("Quarvelin", loginArg, 0, false)) return false;

  DM = std::make_unique<TDM>();
  std::string error;
  // The connection keeps its own copy for a reattach; this one goes at once.
  const SecretText recordPassword(RecordText(rec.Password, veklogin::kPasswordCapacity));
  ConnectDatabase(*DM, RecordText(rec.UserName, veklogin::kUserNameCapacity), recordPassword.Text(),
                  RecordText(rec.ServerName, veklogin::kServerNameCapacity), error);
  if (!error.empty()) throw ModuleError(ConnectionErrorText(error));
  return true;
}

void OpenEditor(int userId) {
  RequireWidgets();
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
  // Unlike the rest of the record, the password is not kept for the next
  // login: nothing reads it after the connection.
  WipeLoginPassword();
  hostWindow = 0;
  SetLoginHostWindow(0);
  SetDialogs(nullptr);
  qtDialogs = nullptr;
  ReleaseHostWindow();
  ReleaseOwnApplication();
}

}  // namespace orgtree
