/*
 * Maps LoginFields to the login/ keys of a per-user INI file and back, both functions opening it
 * through Settings and sharing the key names.
 */
#include "login_settings.h"

#include <QSettings>

namespace orgtree::host {

namespace {

// The same file as the editor's own settings.
QSettings Settings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orgtree"),
                   QStringLiteral("orgtree"));
}

const QString kServer = QStringLiteral("login/server");
const QString kUser = QStringLiteral("login/user");
const QString kLanguage = QStringLiteral("login/language");

}  // namespace

LoginFields RememberedLogin() {
  const QSettings settings = Settings();
  LoginFields fields;
  // A missing key gives an invalid QVariant, whose toString is empty, so a first start needs no
  // special case.
  fields.Server = settings.value(kServer).toString().toStdString();
  fields.User = settings.value(kUser).toString().toStdString();
  fields.Language = settings.value(kLanguage).toString().toStdString();
  return fields;
}

void RememberLogin(const LoginFields& fields) {
  QSettings settings = Settings();
  // The changes are written out at the latest when settings is destroyed on return.
  settings.setValue(kServer, QString::fromStdString(fields.Server));
  settings.setValue(kUser, QString::fromStdString(fields.User));
  settings.setValue(kLanguage, QString::fromStdString(fields.Language));
}

}  // namespace orgtree::host
