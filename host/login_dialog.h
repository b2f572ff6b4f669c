#pragma once
// The login dialog of a desktop start: the database, the user, the password
// and the language of the window. Texts are UTF-8, as the fields hold them.
#include <QDialog>
#include <optional>
#include <string>

#include "support/secret.h"

class QComboBox;
class QLineEdit;

namespace orgtree::host {

struct LoginFields {
  std::string Server;  // a Firebird connection string or a database file
  std::string User;
  SecretText Password;
  std::string Language;  // "bg", "en", or empty for the system's
};

class LoginDialog : public QDialog {
 public:
  // Filled from fields, the password left empty; the first empty field has
  // the focus.
  explicit LoginDialog(const LoginFields& fields, QWidget* parent = nullptr);

  // Shows the dialog until the user logs in or cancels; none when cancelled.
  // The password field is emptied before it returns.
  std::optional<LoginFields> Ask();

 private:
  void FocusFirstEmpty();

  QLineEdit* server_;
  QLineEdit* user_;
  QLineEdit* password_;
  QComboBox* language_;
};

}  // namespace orgtree::host
