/*
 * Drives the application's modal dialogs the way a user would and checks both what they show and
 * what the calls give back. Dialog calls block in an event loop of their own, so a test first arms
 * WhenShown with an action, then makes the call; the action inspects the open dialog and closes
 * it, and only then does the call return for the final check. Text crosses the interface as
 * Windows-1251 bytes and is compared inside the dialogs as QString. A few tests need no dialog and
 * check the helpers for text, filters and line breaks directly.
 */
#include "support/widgets/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QValidator>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/temp_dir.h"
#include "support/text.h"
#include "support/widgets/qt_text.h"

namespace orgtree {
namespace {

// Literals here are UTF-8 while the dialog calls take Windows-1251, so Cyrillic arguments and
// expected answers go through this; plain ASCII is the same in both and is passed as it is.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// Runs act on the modal dialog as soon as the dialog's own event loop runs.
template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> act) {
  // Must be called before the blocking dialog call, since nothing after that call runs until the
  // dialog closes. The timer belongs to qApp because this function returns long before the timer
  // fires.
  auto* timer = new QTimer(qApp);
  // The timer and act are captured by value as the locals here are gone at the first timeout. The
  // callers' own actions may capture by reference: their locals outlive the blocking call that
  // runs the action.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    // No modal dialog yet, or one of another type: the timer keeps repeating and tries again on
    // the next pass of the event loop.
    if (dialog == nullptr) return;
    // Stopped before act runs, because act can enter another event loop, as accepting a file
    // dialog does when it asks a question; a live timer would then call act a second time.
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  // An interval of zero fires whenever the event loop is idle. No loop runs at this point, so the
  // first timeout comes from the dialog's own.
  timer->start(0);
}

TEST(QtText, ConvertsAtTheQtBoundary) {
  EXPECT_EQ(ToQ(W("Грешка")), QString::fromUtf8("Грешка"));
  EXPECT_EQ(FromQ(QString::fromUtf8("Отдел №1 „Юг“")), W("Отдел №1 „Юг“"));
  // Byte 0x98 has no character assigned in Windows-1251, yet it must survive the round trip
  // unchanged, like 0xFF, the last byte of the table.
  EXPECT_EQ(FromQ(ToQ("\x98\xFF")), "\x98\xFF");
  // A character with no Windows-1251 byte throws instead of turning into a substitute such as a
  // question mark.
  EXPECT_THROW(FromQ(QString::fromUtf8("中")), EncodingError);
}

TEST(QtNameFilters, FromDescriptionPatternPairs) {
  // Pieces between the bars alternate between description and pattern, so eight pieces make four
  // filters. Patterns come out in both letter cases, except *.*, which has no letters to change.
  EXPECT_EQ(QtNameFilters("Text Files|*.txt|Comma Separated|*.csv|Excel|*.xls|All|*.*"),
            (QStringList{"Text Files (*.txt *.TXT)", "Comma Separated (*.csv *.CSV)",
                         "Excel (*.xls *.XLS)", "All (*.*)"}));
  // The spelling given comes first and the other case second: *.IGT yields *.IGT *.igt, where
  // *.txt above yields *.txt *.TXT.
  EXPECT_EQ(QtNameFilters(W("Инф. за йерархия|*.IGT")),
            QStringList{QString::fromUtf8("Инф. за йерархия (*.IGT *.igt)")});
  // A semicolon separates patterns inside one filter; each gets its two cases before the next
  // pattern follows.
  EXPECT_EQ(QtNameFilters("Pictures|*.png;*.jpg"),
            QStringList{"Pictures (*.png *.PNG *.jpg *.JPG)"});
  EXPECT_TRUE(QtNameFilters("").isEmpty());
}

struct ConfirmCase {
  QMessageBox::StandardButton press;
  bool expected;
};

TEST(QtDialogs, ConfirmHasYesAndNo) {
  for (const ConfirmCase c : {ConfirmCase{QMessageBox::Yes, true}, {QMessageBox::No, false}}) {
    QWidget window;
    QtDialogs dialogs(&window);
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      EXPECT_EQ(box->text(), QString::fromUtf8("Сигурни ли сте ?"));
      EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(box->parentWidget(), &window);
      // The click ends the box's event loop, which lets Confirm return with the answer being
      // checked.
      box->button(c.press)->click();
    });
    EXPECT_EQ(dialogs.Confirm(W("Сигурни ли сте ?")), c.expected);
  }
}

TEST(QtDialogs, EscapeAnswersNo) {
  QtDialogs dialogs;
  // With Yes and No as the only buttons, Qt takes the one with the No role as the escape button.
  WhenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_FALSE(dialogs.Confirm(W("Изход ?")));
}

// Enter used to answer Yes to every question, also to those that throw work
// away: a question asked with No as its default keeps the work on Enter.
struct EnterCase {
  DefaultAnswer defaultAnswer;
  int key;
  bool expected;
};

TEST(QtDialogs, EnterGivesTheDefaultAnswerAndEscapeNo) {
  // Key_Return is the main key and Key_Enter the one on the number pad; both have to respect a
  // default of No. Escape gives No whichever default is set.
  const EnterCase cases[] = {{DefaultAnswer::Yes, Qt::Key_Return, true},
                             {DefaultAnswer::No, Qt::Key_Return, false},
                             {DefaultAnswer::No, Qt::Key_Enter, false},
                             {DefaultAnswer::Yes, Qt::Key_Escape, false},
                             {DefaultAnswer::No, Qt::Key_Escape, false}};
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.key);
    QtDialogs dialogs;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      // The key goes to the focused child, as from a real keyboard, so that Enter reaches the
      // button holding the focus. The box itself gets it when no child has the focus.
      QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, static_cast<Qt::Key>(c.key));
    });
    EXPECT_EQ(dialogs.Confirm(W("Изход ?"), c.defaultAnswer), c.expected);
  }
}

// A question with answers of its own: the buttons carry them in order, Enter
// gives the default one and Escape the escape one.
TEST(QtDialogs, ChooseGivesTheAnswerOfTheKeyOrButton) {
  // An ampersand marks the letter after it as the button's mnemonic. The answers are told apart by
  // their index in this vector, which is what Choose gives back.
  const std::vector<std::string> answers{W("Изтриване, &неактивни"), W("Изтриване, &активни"),
                                         W("&Отказ")};
  struct Case {
    std::function<void(QMessageBox*)> act;
    std::size_t expected;
  };
  const Case cases[] = {
      {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 2},
      {[](QMessageBox* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Return); }, 2},
      // A message box takes a button's mnemonic letter alone: Cyrillic А.
      {[](QMessageBox* box) {
         QKeyEvent press(QEvent::KeyPress, 0x0410, Qt::NoModifier, QString::fromUtf8("а"));
         // sendEvent delivers the key straight to the box and returns once it is handled,
         // bypassing the focused button.
         QApplication::sendEvent(box, &press);
         // Without an answer from the mnemonic the box goes after a while: fails below.
         QTimer::singleShot(5000, box, &QMessageBox::reject);
       },
       1},
      {[](QMessageBox* box) { box->buttons().at(0)->click(); }, 0},
  };
  for (const Case& c : cases) {
    QtDialogs dialogs;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      QStringList texts;
      for (const QAbstractButton* b : box->buttons()) texts << b->text();
      EXPECT_EQ(texts.size(), 3);
      EXPECT_TRUE(texts.contains(QString::fromUtf8("&Отказ")));
      EXPECT_EQ(box->defaultButton()->text(), QString::fromUtf8("&Отказ"));
      EXPECT_EQ(box->escapeButton()->text(), QString::fromUtf8("&Отказ"));
      c.act(box);
    });
    // Both indexes are 2, the answer "&Отказ", so Return and Escape expect 2, while the mnemonic
    // gives 1 and the click on the first button 0.
    EXPECT_EQ(dialogs.Choose(W("Изтриване ?"), answers, 2, 2), c.expected);
  }
}

TEST(QtDialogs, MessageIconFollowsTheSeverity) {
  const std::pair<Severity, QMessageBox::Icon> cases[] = {
      {Severity::Information, QMessageBox::Information},
      {Severity::Warning, QMessageBox::Warning},
      {Severity::Error, QMessageBox::Critical}};
  // The display name belongs to the whole application, and the box is expected to take it as its
  // title.
  QApplication::setApplicationDisplayName(QStringLiteral("orgtree"));
  for (const auto& [severity, icon] : cases) {
    QtDialogs dialogs;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      EXPECT_EQ(box->icon(), icon);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("orgtree"));
      box->button(QMessageBox::Ok)->click();
    });
    dialogs.ShowMessage(W("Грешка"), severity);
  }
}

// A question asked during long work shows the ordinary pointer, and the
// wait cursor comes back after it.
TEST(QtDialogs, QuestionDuringLongWorkShowsTheOrdinaryPointer) {
  // Qt keeps override cursors on a stack. This pushes the wait cursor that the question must cover
  // and then uncover again.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QtDialogs dialogs;
  // Starts as the wait cursor, so the check for the arrow fails if the action never stores a
  // shape.
  Qt::CursorShape during = Qt::WaitCursor;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    during = QApplication::overrideCursor()->shape();
    box->button(QMessageBox::No)->click();
  });
  dialogs.Confirm(W("Изход ?"));
  EXPECT_EQ(during, Qt::ArrowCursor);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QApplication::restoreOverrideCursor();
  // One restore must empty the stack; a cursor left behind by Confirm would still show here.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDialogs, MessageShowsTheText) {
  QtDialogs dialogs;
  QString shown;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    // The text is copied out because the box is no longer there to ask once ShowMessage has
    // returned.
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.ShowMessage(W("Грешка : файлът не е въведен"));
  EXPECT_EQ(shown, QString::fromUtf8("Грешка : файлът не е въведен"));
}

TEST(QtDialogs, ParentThatIsDestroyedIsDropped) {
  QtDialogs dialogs;
  {
    QWidget window;
    // The window dies at the end of the inner block while dialogs lives on, so Parent() has to
    // turn null by itself and not keep a dangling pointer.
    dialogs.SetParent(&window);
    EXPECT_EQ(dialogs.Parent(), &window);
  }
  EXPECT_EQ(dialogs.Parent(), nullptr);
}

TEST(QtDialogs, InputBoxGivesTheTypedText) {
  QtDialogs dialogs;
  WhenShown<QInputDialog>([](QInputDialog* d) {
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Нова група"));
    EXPECT_EQ(d->labelText(), QString::fromUtf8("Име на групата"));
    EXPECT_EQ(d->textValue(), QString::fromUtf8("старо"));
    d->setTextValue(QString::fromUtf8("Склад №2"));
    d->accept();
  });
  EXPECT_EQ(dialogs.InputBox(W("Нова група"), W("Име на групата"), W("старо"), 150), W("Склад №2"));
}

// Cancel used to give back the default text, which a command could not tell
// from the user typing it.
TEST(QtDialogs, CancelledInputBoxGivesNothing) {
  QtDialogs dialogs;
  WhenShown<QInputDialog>([](QInputDialog* d) {
    d->setTextValue("typed");
    d->reject();
  });
  // Neither the typed text nor the default "Отдел" may come back, so the empty optional is
  // distinct from an answer that is an empty string.
  EXPECT_EQ(dialogs.InputBox("c", "p", W("Отдел"), 150), std::nullopt);
}

// The edit takes no more than the column holds, however the text comes in:
// typed, pasted or as a long default.
TEST(QtDialogs, InputBoxTakesAtMostTheLimitAndNoNul) {
  QtDialogs dialogs;
  const QString cyrillic160 = QString(160, QChar(0x0416));  // Ж, one byte in Windows-1251
  WhenShown<QInputDialog>([&](QInputDialog* d) {
    auto* edit = d->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 150);
    EXPECT_EQ(edit->text().size(), 150);  // the long default, cut
    QString exact(150, QChar(0x0416)), over(151, QChar(0x0416));
    // The NUL is joined on as a QChar, since a C string would end at it and the validator would
    // see only "a".
    QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // validate takes the cursor position by reference, so it needs a variable even though the
    // tests don't look at it.
    int pos = 0;
    EXPECT_EQ(edit->validator()->validate(exact, pos), QValidator::Acceptable);
    EXPECT_EQ(edit->validator()->validate(over, pos), QValidator::Invalid);
    EXPECT_EQ(edit->validator()->validate(nul, pos), QValidator::Invalid);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Dept "));
    // "Dept " fills 5 places, so only 145 of the 160 pasted letters fit below the limit of 150.
    edit->insert(cyrillic160);  // as a paste arrives
    EXPECT_EQ(edit->text().size(), 150);
    edit->insert(QStringLiteral("x"));  // typing at the limit changes nothing
    EXPECT_EQ(edit->text().size(), 150);
    d->accept();
  });
  const std::optional<std::string> answer =
      dialogs.InputBox("c", "p", Utf8ToWin1251(cyrillic160.toStdString()), 150);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->size(), 150u);
  // Ж is byte 0xC6 in Windows-1251, so the first six bytes are the five of "Dept " and the first
  // pasted letter.
  EXPECT_EQ(answer->substr(0, 6), "Dept \xc6");
}

TEST(QtDialogs, InputBoxRefusesCharactersOutsideWindows1251) {
  QtDialogs dialogs;
  WhenShown<QInputDialog>([](QInputDialog* d) {
    auto* edit = d->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->validator(), nullptr);
    QString bad = QString::fromUtf8("Отдел 中"), good = QString::fromUtf8("Отдел „Юг“");
    int pos = 0;
    EXPECT_EQ(edit->validator()->validate(bad, pos), QValidator::Invalid);
    EXPECT_EQ(edit->validator()->validate(good, pos), QValidator::Acceptable);
    d->reject();
  });
  // The limit is 0 here, yet the validator must exist and accept the ten characters of "Отдел
  // „Юг“": zero does not mean that no text fits.
  dialogs.InputBox("c", "p", "", 0);
}

// The default extension comes from the options, else from the filter; the
// overwrite question is on unless the options turn it off.
struct SaveDialogCase {
  std::string defaultExtension;
  bool askBeforeOverwrite;
  QString expectedSuffix;
};

TEST(QtDialogs, SaveDialogProposesANameAndAddsTheExtension) {
  const SaveDialogCase cases[] = {
      {"", true, "IGT"},
      {"igt", true, "igt"},
      {"IGT", false, "IGT"},
  };
  for (const SaveDialogCase& c : cases) {
    SCOPED_TRACE(c.defaultExtension + (c.askBeforeOverwrite ? " asks" : " does not ask"));
    // A new empty directory for each case means that the chosen tree file does not exist yet and
    // no overwrite question can appear.
    testing::TempDir dir;
    QtDialogs dialogs;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
      EXPECT_EQ(d->nameFilters(), QStringList{QString::fromUtf8("Инф. за йерархия (*.IGT *.igt)")});
      EXPECT_EQ(d->defaultSuffix(), c.expectedSuffix);
      // Qt's option is worded the other way round, hence the negation.
      EXPECT_EQ(d->testOption(QFileDialog::DontConfirmOverwrite), !c.askBeforeOverwrite);
      EXPECT_EQ(d->selectedFiles(), QStringList{QString::fromStdString(dir.File("proposed.igt"))});
      // Replaces the proposed name by one without an extension, so the suffix in the result can
      // only come from the dialog's default.
      d->selectFile(QString::fromStdString(dir.File("tree")));
      static_cast<QDialog*>(d)->accept();  // public as a QDialog
    });
    const FileDialogOptions options{.Filter = W("Инф. за йерархия|*.IGT"),
                                    .DefaultExtension = c.defaultExtension,
                                    .FileName = dir.File("proposed.igt"),
                                    .AskBeforeOverwrite = c.askBeforeOverwrite};
    // The three cases give tree.IGT from the filter, tree.igt from an option that overrides the
    // filter's spelling, and tree.IGT again.
    EXPECT_EQ(dialogs.SaveFileName("save", options),
              dir.File("tree." + c.expectedSuffix.toStdString()));
  }
}

// Choosing an existing file: the dialog asks first when told to; No keeps the
// dialog open on the question's side, so the file is not given back.
struct OverwriteCase {
  bool ask;
  std::optional<QMessageBox::StandardButton> answer;  // none: no question expected
  bool chosen;
};

TEST(QtDialogs, SaveDialogAsksBeforeOverwritingAnExistingFile) {
  const OverwriteCase cases[] = {
      {true, QMessageBox::Yes, true},
      {true, QMessageBox::No, false},
      {false, std::nullopt, true},
  };
  for (const OverwriteCase& c : cases) {
    testing::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // dialog opens.
    std::ofstream(dir.File("old.IGT")) << "earlier";
    QtDialogs dialogs;
    bool asked = false;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      // Chosen without its extension: the question must be about old.IGT, the name after the
      // suffix is added, or an existing file would be overwritten unasked.
      d->selectFile(QString::fromStdString(dir.File("old")));
      if (c.answer) {
        // Armed before accept(), which blocks while the question is open. Until the box appears,
        // the active modal dialog is the file dialog, which fails the cast, so the timer goes on
        // waiting.
        WhenShown<QMessageBox>([&](QMessageBox* box) {
          asked = true;
          EXPECT_NE(box->text().indexOf(QStringLiteral("old.IGT")), -1)
              << box->text().toStdString();
          box->button(*c.answer)->click();
        });
      }
      static_cast<QDialog*>(d)->accept();
      // After No the file dialog is still open and SaveFileName would keep blocking; rejecting it
      // gives the empty name expected below.
      if (d->isVisible()) d->reject();  // the answer was No
    });
    const FileDialogOptions options{
        .Filter = "IGT|*.IGT", .DefaultExtension = "IGT", .AskBeforeOverwrite = c.ask};
    EXPECT_EQ(dialogs.SaveFileName("save", options), c.chosen ? dir.File("old.IGT") : "");
    EXPECT_EQ(asked, c.answer.has_value());
  }
}

TEST(QtDialogs, OpenDialogForSeveralFilesStartsOnTheChosenFilter) {
  testing::TempDir dir;
  std::ofstream(dir.File("staff.xls")) << "x";
  QtDialogs dialogs;
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
    // The filter index 3 passed to the call counts from one: Text Files, Comma Separated, Excel.
    EXPECT_EQ(d->selectedNameFilter(), "Excel (*.xls *.XLS)");
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Избор на файл за въвеждане"));
    d->selectFile(QString::fromStdString(dir.File("staff.xls")));
    static_cast<QDialog*>(d)->accept();
  });
  EXPECT_EQ(
      dialogs.OpenFileNames(W("Избор на файл за въвеждане"),
                            "Text Files|*.txt|Comma Separated|*.csv|Excel|*.xls|All|*.*", 3, ""),
      std::vector<std::string>{dir.File("staff.xls")});
}

TEST(QtDialogs, CancelledOpenDialogGivesNoFile) {
  QtDialogs dialogs;
  WhenShown<QFileDialog>([](QFileDialog* d) {
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    d->reject();
  });
  // Cancelling gives an empty string here, not an empty optional as InputBox does.
  EXPECT_EQ(dialogs.OpenFileName("open", {.Filter = "All|*.*"}), "");
}

// A name typed without an extension opens the file with the default one.
TEST(QtDialogs, OpenDialogAddsTheDefaultExtension) {
  testing::TempDir dir;
  // The file has to exist, as opening accepts existing files only; "tree" alone matches nothing
  // until the extension is added.
  std::ofstream(dir.File("tree.IGT")) << "x";
  QtDialogs dialogs;
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(d->nameFilters(), QStringList{QString::fromUtf8("Инф. за йерархия (*.IGT *.igt)")});
    EXPECT_EQ(d->defaultSuffix(), "IGT");
    d->selectFile(QString::fromStdString(dir.File("tree")));
    static_cast<QDialog*>(d)->accept();
  });
  const FileDialogOptions options{.Filter = W("Инф. за йерархия|*.IGT"), .DefaultExtension = "IGT"};
  EXPECT_EQ(dialogs.OpenFileName("open", options), dir.File("tree.IGT"));
}

}  // namespace
}  // namespace orgtree

namespace orgtree {
namespace {

// A CR LF pair counts as one break, but two CRs in a row make two line feeds, so blank lines are
// kept. Other characters stay, such as the space before the CR in "first \rsecond".
TEST(MessageTextTest, EveryLineBreakBecomesALineFeed) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"one line", "one line"},
      {"first \rsecond", "first \nsecond"},
      {"first\r\nsecond", "first\nsecond"},
      {"a\nb\r\rc", "a\nb\n\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageText(c.text), QString(c.shown)) << c.text;
}

}  // namespace
}  // namespace orgtree
