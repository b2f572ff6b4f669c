/*
 * Takes the editor's language from the gettext catalogue header and keeps the matching qtbase
 * translation installed while the scope that loaded it lives. The file-level depth and installed
 * pointer are shared by all scopes without locking.
 */
#include "editor/ui/qt_translation.h"

#include <libintl.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "support/i18n.h"

namespace orgtree {

namespace {

int depth = 0;
QTranslator* installed = nullptr;

}  // namespace

QString EditorLanguage() {
  // gettext answers the empty msgid with the header of the catalogue it
  // found, and with "" when it found none.
  const QString header = QString::fromUtf8(dgettext(kTextDomain, ""));
  for (const QString& line : header.split(u'\n')) {
    if (line.startsWith(QLatin1String("Language:"))) {
      // Skips the 9 characters of "Language:", so "Language: de" yields "de".
      const QString language = line.mid(9).trimmed();
      if (!language.isEmpty()) return language;
    }
  }
  return QStringLiteral("bg");
}

QtTranslationScope::QtTranslationScope() {
  // The count rises even on this early return, because the destructor lowers it unconditionally.
  if (depth++ > 0 || !QCoreApplication::instance()) return;
  auto translator = std::make_unique<QTranslator>();
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(EditorLanguage()), QStringLiteral("qtbase"), QStringLiteral("_"),
                        dir)) {
    return;
  }
  if (QCoreApplication::installTranslator(translator.get())) {
    translator_ = std::move(translator);
    installed = translator_.get();
  }
}

QtTranslationScope::~QtTranslationScope() {
  --depth;
  // Only the scope that installed the catalogue holds a translator; the others leave it alone.
  if (!translator_) return;
  QCoreApplication::removeTranslator(translator_.get());
  installed = nullptr;
}

bool QtTranslationScope::Installed() { return installed != nullptr; }

}  // namespace orgtree
