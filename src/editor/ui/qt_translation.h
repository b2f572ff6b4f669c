#pragma once
// Qt's own texts (the standard buttons of message boxes, the input and file
// dialogs) in the language the editor's texts are in: Bulgarian, unless the
// message catalogue translates them into another language.
#include <QString>
#include <memory>

class QTranslator;

namespace orgtree {

// The language of the editor's texts: the "Language" of the catalogue that
// translates them, else "bg" (the texts are written in Bulgarian).
QString EditorLanguage();

// Installs Qt's catalogue for EditorLanguage() for as long as it lives.
// Scopes nest: only the outermost one installs, so the application's list
// of translators holds it once. Nothing is installed when Qt has no
// catalogue for the language.
class QtTranslationScope {
 public:
  QtTranslationScope();
  ~QtTranslationScope();
  QtTranslationScope(const QtTranslationScope&) = delete;
  QtTranslationScope& operator=(const QtTranslationScope&) = delete;

  // True while a scope's catalogue is installed.
  static bool Installed();

 private:
  std::unique_ptr<QTranslator> translator_;
};

}  // namespace orgtree
