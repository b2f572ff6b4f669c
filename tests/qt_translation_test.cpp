// Qt's own texts in the editor's language, and the window's font on the
// message boxes, input boxes and menus made over it.
#include "editor/ui/qt_translation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/fresh_database.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "editor/ui/editor.h"
#include "editor/ui/treeset.h"
#include "editor/ui/treeset_layout.h"
#include "support/i18n.h"

namespace orgtree {
namespace {

// The text of a standard button as a message box made now shows it.
QString ButtonText(QMessageBox::StandardButton which) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), which);
  return box.button(which)->text().remove(u'&');
}

struct ButtonCase {
  QMessageBox::StandardButton button;
  const char* bulgarian;
  const char* english;
};

const ButtonCase kButtons[] = {
    {QMessageBox::Yes, "Да", "Yes"},
    {QMessageBox::No, "Не", "No"},
    {QMessageBox::Cancel, "Отказ", "Cancel"},
};

// Fault: the message boxes of a Bulgarian window answered "Yes" and "No":
// Qt's own catalogue was never loaded.
TEST(QtTranslationTest, StandardButtonsAreBulgarianWhileTheScopeLives) {
  ASSERT_EQ(EditorLanguage(), QStringLiteral("bg"));  // no catalogue under the C locale
  {
    const QtTranslationScope outer;
    ASSERT_TRUE(QtTranslationScope::Installed());
    {
      const QtTranslationScope inner;  // nested: installed once
    }
    EXPECT_TRUE(QtTranslationScope::Installed());
    for (const ButtonCase& c : kButtons) {
      SCOPED_TRACE(c.english);
      EXPECT_EQ(ButtonText(c.button), QString::fromUtf8(c.bulgarian));
    }
  }
  EXPECT_FALSE(QtTranslationScope::Installed());
  EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("Yes"));  // the host's own again
}

// Under the English catalogue the editor speaks English, Qt's buttons too.
TEST(QtTranslationTest, EnglishCatalogueKeepsQtEnglish) {
  setenv("LANGUAGE", "en", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  InitCatalogue();
  EXPECT_EQ(EditorLanguage(), QStringLiteral("en"));
  {
    const QtTranslationScope scope;
    for (const ButtonCase& c : kButtons) {
      SCOPED_TRACE(c.english);
      EXPECT_EQ(ButtonText(c.button), QString::fromUtf8(c.english));
    }
  }
  unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C");
  InitCatalogue();
  EXPECT_EQ(EditorLanguage(), QStringLiteral("bg"));
}

// The editor opened by SetNewUser has Qt's Bulgarian texts for as long as
// it runs, and takes them away when it closes.
TEST(QtTranslationTest, SetNewUserHoldsQtTextsForItsWindow) {
  testing::FreshDatabase fresh;
  DM = std::make_unique<TDM>();
  fresh.Connect(DM->db_data);
  DM->DBMan = std::make_unique<tBDEMan>(DM->db_data);
  QString yes;
  EditorHooks hooks;
  hooks.BeforeExec = [&yes](TtreeSet_f& w) {
    yes = ButtonText(QMessageBox::Yes);
    QTimer::singleShot(0, &w, [&w] { w.accept(); });
  };
  SetEditorHooks(hooks);
  SetNewUser(0);
  SetEditorHooks({});
  DM.reset();
  EXPECT_EQ(yes, QString::fromUtf8("Да"));
  EXPECT_FALSE(QtTranslationScope::Installed());
}

// Fault: message boxes, input boxes and the popup menu are windows of
// their own and showed the application's font, not the window's.
TEST(QtTranslationTest, BoxesAndMenusOverTheWindowTakeItsFont) {
  const QFont appFont = QApplication::font();
  QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 14));
  {
    QDialog window;
    TreeSetLayout layout(window);
    ASSERT_NE(window.font().pointSize(), QApplication::font().pointSize());
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No, &window);
    QInputDialog input(&window);
    EXPECT_EQ(box.font(), window.font());
    EXPECT_EQ(box.button(QMessageBox::Yes)->font(), window.font());
    EXPECT_EQ(input.font(), window.font());
    EXPECT_EQ(layout.popup().TV_PP->font(), window.font());
    EXPECT_EQ(layout.popup().miDesttype->font(), window.font());
  }
  QApplication::setFont(appFont);
}

}  // namespace
}  // namespace orgtree
