/*
 * Builds the login form once and runs it modally as often as the caller asks. The constructor
 * fills the widgets from the given fields, and Ask turns them back into a LoginFields. Database,
 * user and language stay in the widgets between calls, so a retry after a refused login starts
 * from what was last entered.
 */
#include "login_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/i18n.h"

namespace orgtree::host {

namespace {

QString Ui(const char* msgid) { return QString::fromStdString(TrUtf8(msgid)); }
QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

LoginDialog::LoginDialog(const LoginFields& fields, QWidget* parent)
    : QDialog(parent),
      server_(new QLineEdit(FromUtf8(fields.Server), this)),
      user_(new QLineEdit(FromUtf8(fields.User), this)),
      password_(new QLineEdit(this)),
      language_(new QComboBox(this)) {
  setWindowTitle(Ui("Вход в orgtree"));
  server_->setPlaceholderText(Ui("СЪРВЪР:/път/база.fdb или файл на базата"));
  server_->setMinimumWidth(360);
  password_->setEchoMode(QLineEdit::Password);
  // The language names are each in their own language.
  language_->addItem(Ui("според системата"), QString());
  language_->addItem(QStringLiteral("Български"), QStringLiteral("bg"));
  language_->addItem(QStringLiteral("English"), QStringLiteral("en"));
  // findData gives -1 for a code that no entry carries, such as "de"; max turns that into 0, which
  // selects the first entry.
  language_->setCurrentIndex(std::max(0, language_->findData(FromUtf8(fields.Language))));

  auto* form = new QFormLayout;
  form->addRow(Ui("&База данни:"), server_);
  form->addRow(Ui("&Потребител:"), user_);
  form->addRow(Ui("П&арола:"), password_);
  form->addRow(Ui("&Език на прозореца:"), language_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Ui("&Вход"));
  buttons->button(QDialogButtonBox::Cancel)->setText(Ui("&Отказ"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  FocusFirstEmpty();
}

void LoginDialog::FocusFirstEmpty() {
  // The order is that of the form: with database and user filled in, the focus lands on the
  // password, which both callers leave empty.
  for (QLineEdit* field : {server_, user_, password_}) {
    if (field->text().isEmpty()) {
      field->setFocus();
      return;
    }
  }
  password_->setFocus();
}

std::optional<LoginFields> LoginDialog::Ask() {
  password_->clear();
  FocusFirstEmpty();
  if (exec() != QDialog::Accepted) return std::nullopt;
  LoginFields fields;
  fields.Server = server_->text().trimmed().toStdString();
  fields.User = user_->text().trimmed().toStdString();
  // Unlike the database and the user, the password is not trimmed, since blanks at its ends may
  // belong to it.
  fields.Password = SecretText(password_->text().toStdString());
  fields.Language = language_->currentData().toString().toStdString();
  password_->clear();
  return fields;
}

}  // namespace orgtree::host
