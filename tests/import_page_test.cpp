// The import page through the real window: a real text file chosen in the
// open dialog, the import button, the separator, the default department,
// the progress bar, the log and the file of rows not
// imported, down to the tree and the database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "editor/ui/treeset.h"
#include "support/file_io.h"
#include "support/text.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

using testing::EditorSession;
using testing::Outline;
using testing::ScopedScriptedDialogs;
using testing::TempDir;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// Opens the window on a database holding department 10 and two users, none of them in the tree
// yet: the root group stands alone, so Tree() starts as "Org". Answers to dialogs are queued
// before the click that raises them, because the dialogs run inside that click.
class ImportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.AddDepartment(10, W("Отдел Продажби"));
    s_.AddUser(1, W("Иван Петров"), 10);
    s_.AddUser(2, W("Мария Иванова"), 10);
    s_.Exec(
        "insert into IGROUP (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, "
        "IG_DEPTH) values (1, '###', 0, 0, 'G', 'Org', 0)");
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
    w_->show();
    QApplication::setActiveWindow(w_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  }

  // A staff list in UTF-8 chosen in the open dialog and loaded into mm.
  void ChooseTextFile(const std::string& utf8) {
    const std::string path = dir_.File("staff.txt");
    WriteWholeFile(path, utf8);
    dialogs_->ExpectOpenFiles({path});
    QTest::mouseClick(ui().sbFileSelect, Qt::LeftButton);
  }
  void ClickImport() { QTest::mouseClick(ui().sbImport, Qt::LeftButton); }
  Ui::TtreeSet_f& ui() { return w_->ui(); }
  std::string Tree() { return Win1251ToUtf8(Outline(w_->H().TV.First())); }
  std::string Logs() { return ui().mmLogs->toPlainText().toStdString(); }

  TempDir dir_;
  ScopedScriptedDialogs dialogs_;
  EditorSession s_;
  // Declared last, so destroyed first: the window goes while the session and the dialog script it
  // uses still exist.
  std::unique_ptr<TtreeSet_f> w_;
};

TEST_F(ImportPageTest, TextFileIsLoadedThenImportedWithReportAndRejectedRowsFile) {
  EXPECT_FALSE(ui().sbImport->isEnabled());
  ChooseTextFile(
      "ivanov;Иван Петров;;;;отдел продажби;Търговец\n"
      "x;Няма Такъв;;;;Склад;\n"
      "m;Мария Иванова;;;;;\n");
  ASSERT_TRUE(ui().sbImport->isEnabled());
  EXPECT_EQ(ui().mm->toPlainText().count('\n'), 2);
  ui().edDefDest->setText(QString::fromUtf8("Управление"));
  const std::string csv = dir_.File("rejected.csv");
  dialogs_->ExpectMessage();
  dialogs_->ExpectConfirm(true);
  dialogs_->ExpectSaveFile(csv);
  int maximum = -1, value = -1;  // the bar as the report shows
  dialogs_->OnShown([&](const testing::ShownDialog& d) {
    if (d.kind != testing::DialogKind::Message) return;
    maximum = ui().pb->maximum();
    value = ui().pb->value();
  });
  ClickImport();
  dialogs_->OnShown({});

  EXPECT_EQ(Tree(), "Org(отдел продажби(Иван Петров),Управление(Мария Иванова))");
  // Saved with the rows, its audit record with it: nothing waits for the exit.
  EXPECT_FALSE(w_->H().FModified);
  EXPECT_EQ(s_.Rows("igroup"), 5);
  EXPECT_EQ(s_.Rows("actlog"), 1);
  EXPECT_EQ(Win1251ToUtf8(s_.DestText(10)), "отдел продажби");
  const std::string logs = Logs();
  EXPECT_NE(logs.find("Updated Отдел Продажби to отдел продажби"), std::string::npos);
  EXPECT_NE(logs.find("Не е намерен Няма Такъв"), std::string::npos);
  EXPECT_NE(logs.find("Иван Петров се мести в отдел продажби"), std::string::npos);
  // The summary names the rejected row by its line.
  EXPECT_NE(logs.find("2: Няма Такъв"), std::string::npos);
  EXPECT_EQ(maximum, 3);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(ui().pb->value(), ui().pb->minimum() - 1);  // cleared when the import ended
  // In UTF-8 with LF line ends, as the file was.
  const std::string rejected = ReadWholeFile(csv);
  EXPECT_EQ(rejected.rfind("x;Няма Такъв;;;;Склад;;;;;;;", 0), 0u) << rejected;
  EXPECT_EQ(rejected.find('\r'), std::string::npos) << rejected;
  // The text stays for another run.
  EXPECT_FALSE(ui().mm->toPlainText().isEmpty());
  // The rows not imported are proposed beside the imported file, under a
  // translated filter; the next choice starts in that folder.
  const std::vector<testing::ShownDialog>& shown = dialogs_->Shown();
  EXPECT_EQ(shown.back().initial, csv);
  EXPECT_EQ(shown.back().text, W("Разделени със запетая") + "|*.csv");
  EXPECT_EQ(shown.front().text.rfind(W("Текстови файлове") + "|*.txt|", 0), 0u);
  dialogs_->ExpectOpenFiles({});
  QTest::mouseClick(ui().sbFileSelect, Qt::LeftButton);
  EXPECT_EQ(dialogs_->Shown().back().folder, dir_.Path().string());
}

// "Само проверка": the same import reports what it would change and leaves
// the tables and the tree as they were.
TEST_F(ImportPageTest, CheckOnlyReportsAndChangesNothing) {
  ChooseTextFile("ivanov;Иван Петров;;;;отдел продажби;Търговец\nm;Мария Иванова;;;;Склад;\n");
  const int departments = s_.Rows("destination_nom");
  const std::string tree = Tree();
  ui().cbDryRun->setChecked(true);
  dialogs_->ExpectMessage();
  ClickImport();
  EXPECT_EQ(dialogs_->Pending(), 0u);
  EXPECT_EQ(s_.Rows("destination_nom"), departments);
  EXPECT_EQ(Win1251ToUtf8(s_.DestText(10)), "Отдел Продажби");
  EXPECT_EQ(Tree(), tree);
  EXPECT_FALSE(w_->H().FModified);
  const std::string logs = Logs();
  EXPECT_NE(logs.find("Само проверка: нищо не е записано."), std::string::npos) << logs;
  EXPECT_NE(logs.find("Склад"), std::string::npos) << logs;
  // What the tree would become: the log lists it, the message counts it.
  EXPECT_NE(logs.find("Промени в дървото:"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Добавен: отдел „Склад“"), std::string::npos) << logs;
  EXPECT_NE(Win1251ToUtf8(dialogs_->Shown().back().text).find("Промени в дървото:"),
            std::string::npos);
}

TEST_F(ImportPageTest, SpreadsheetIsImportedAtOnceAfterTheQuestionWithItsContacts) {
  // This user is named in the sheet and must exist for that row to be matched; the name the log
  // reports at the end has no such user.
  s_.AddUser(3, W("Мария Колева"), 10);
  const std::string sheet = ORGTREE_SOURCE_DIR "/tests/data/import/staff.xlsx";
  dialogs_->ExpectOpenFiles({sheet});
  dialogs_->ExpectConfirm(true);
  dialogs_->ExpectMessage();
  dialogs_->ExpectConfirm(false);  // the rows not imported stay unsaved
  // Turned on by hand, so that finding it off later shows that the spreadsheet path turned it off.
  ui().sbImport->setEnabled(true);
  QTest::mouseClick(ui().sbFileSelect, Qt::LeftButton);

  // Dialog 0 is the open dialog, dialog 1 the question asked before importing.
  EXPECT_NE(dialogs_->Shown().at(1).text.find(sheet), std::string::npos);
  EXPECT_FALSE(ui().sbImport->isEnabled());
  EXPECT_TRUE(ui().mm->toPlainText().isEmpty());
  EXPECT_EQ(Tree(), "Org(Финанси(Счетоводство(Иван Петров)),Ръководство(Мария Колева))");
  auto res = [&](const char* column, int id) {
    return Win1251ToUtf8(s_.Scalar(std::string("select ") + column +
                                   " from resolutors_nom where res_id = " + std::to_string(id)));
  };
  EXPECT_EQ(res("res_tel", 1), "888123456");
  EXPECT_EQ(res("res_email", 1), "ivanov@example.bg");
  EXPECT_EQ(res("res_room", 1), "12");
  // The sheet holds "Главен експерт по финансово-счетоводните въпроси и контрола"; only its first
  // 39 characters are stored.
  EXPECT_EQ(res("res_post", 1), "Главен експерт по финансово-счетоводнит");
  EXPECT_NE(Logs().find("Не е намерен Петър Иванов"), std::string::npos);
}

// The first line reads like a heading: the window asks, and Yes skips it.
TEST_F(ImportPageTest, HeadingLineIsAskedAboutAndSkippedOnYes) {
  for (const bool heading : {true, false}) {
    SCOPED_TRACE(heading ? "heading" : "data");
    ui().mmLogs->clear();
    ChooseTextFile("Портр. име;Име;Парола;Район;Дирекция;Отдел;Пост\nm;Мария Иванова;;;;Склад;\n");
    const std::size_t question = dialogs_->Shown().size();
    dialogs_->ExpectConfirm(heading);
    dialogs_->ExpectMessage();
    if (!heading) dialogs_->ExpectConfirm(false);  // the rejected heading is not saved
    ClickImport();
    EXPECT_EQ(
        dialogs_->Shown().at(question).text.rfind(W("Първият ред прилича на заглавен ред:"), 0),
        0u);
    EXPECT_EQ(Logs().find("Не е намерен Име") == std::string::npos, heading) << Logs();
    EXPECT_EQ(s_.Rows("destination_nom"), 2);  // Склад, never "Отдел"
  }
}

// "Прекъсни" while the rows go in: every table and the window's tree stay as
// they were, and the log says so.
TEST_F(ImportPageTest, StopButtonRollsEverythingBack) {
  std::string list;
  for (int i = 0; i < 50; ++i) list += "m;Мария Иванова;;Район " + std::to_string(i) + ";;Склад;\n";
  ChooseTextFile(list);
  const std::string tree = Tree();
  const int departments = s_.Rows("destination_nom");
  // Clicks the button as soon as the import lets it be clicked.
  // The page's other controls are held as long work holds them, the stop
  // button not (a disabled page disabled it too), and the pointer says that
  // this work takes a click.
  QTimer clicker;
  int clicks = 0;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    if (!ui().sbStop->isEnabled()) return;
    EXPECT_FALSE(ui().sbFileSelect->isEnabled());
    EXPECT_FALSE(ui().mm->isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QTest::mouseClick(ui().sbStop, Qt::LeftButton);
    ++clicks;
    clicker.stop();
  });
  clicker.start(0);
  dialogs_->ExpectMessage(W("Въвеждането е прекъснато: нищо не е записано."));
  ClickImport();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(ui().sbStop->isEnabled());
  EXPECT_TRUE(ui().sbFileSelect->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Tree(), tree);
  EXPECT_FALSE(w_->H().FModified);
  EXPECT_EQ(s_.Rows("destination_nom"), departments);
  EXPECT_EQ(s_.Rows("subdev"), 0);
  EXPECT_EQ(s_.Rows("actlog"), 0);
  EXPECT_EQ(s_.Rows("igroup"), 1);
  EXPECT_NE(Logs().find("Въвеждането е прекъснато"), std::string::npos) << Logs();
}

// A file longer than the memo shows is previewed read-only; the import reads
// the whole file itself, and its rows past the preview go in too.
TEST_F(ImportPageTest, LargeFileIsPreviewedAndImportedFromTheFile) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += ";\n";
  ChooseTextFile(text + "ivanov;Иван Петров;;;;Склад;\r\nm;Мария Иванова;;;;Склад;\n");
  ASSERT_TRUE(ui().sbImport->isEnabled());
  EXPECT_TRUE(ui().mm->isReadOnly());
  EXPECT_EQ(ui().mm->blockCount(), 1000);
  EXPECT_EQ(ui().mm->toPlainText().indexOf(QString::fromUtf8("Иван")), -1);
  EXPECT_NE(Logs().find("Показани са първите 1000 от 1502 реда на файла"), std::string::npos)
      << Logs();
  dialogs_->ExpectMessage();
  ClickImport();
  EXPECT_EQ(Tree(), "Org(Склад(Иван Петров,Мария Иванова))");
  // A small file after it is the memo's again, to edit.
  ChooseTextFile("ivanov;Иван Петров;;;;Склад;\n");
  EXPECT_FALSE(ui().mm->isReadOnly());
}

// Guards against the window freezing for a quarter of an hour on a file of
// one 100 MB line: it is refused at the line limit, naming the line, and the
// memo never receives it.
TEST_F(ImportPageTest, HundredMegabyteLineIsRefusedAndNeverShown) {
  const std::string path = dir_.File("one_line.csv");
  {
    ReplacingFile file(path);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) file.Write(block);
    file.Commit();
  }
  dialogs_->ExpectOpenFiles({path});
  dialogs_->ExpectMessage(path + W(": ред 1 е по-дълъг от 65536 байта"));
  QTest::mouseClick(ui().sbFileSelect, Qt::LeftButton);
  EXPECT_EQ(dialogs_->Pending(), 0u);
  EXPECT_TRUE(ui().mm->toPlainText().isEmpty());
  EXPECT_FALSE(ui().sbImport->isEnabled());
}

// A character Windows-1251 cannot hold, typed into the memo, is refused with
// a message naming its line; nothing is imported.
TEST_F(ImportPageTest, MemoCharacterOutsideWindows1251NamesItsLine) {
  ChooseTextFile("ivanov;Иван Петров;;;;Склад;\n");
  ui().mm->setPlainText(QString::fromUtf8("ivanov;Иван Петров;;;;Склад;\nl;Łukasz;;;;Склад;"));
  dialogs_->ExpectMessage(W("Ред 2: знак извън Windows-1251: U+0141"));
  ClickImport();
  EXPECT_EQ(dialogs_->Pending(), 0u);
  EXPECT_EQ(Tree(), "Org");
  EXPECT_EQ(s_.Rows("destination_nom"), 1);
}

// A tab cannot be typed into edSep; "\t" stands for it, and the file of rows
// not imported is cut with it too.
TEST_F(ImportPageTest, TabSeparatorWrittenAsBackslashT) {
  ChooseTextFile("ivanov\tИван Петров\t\t\t\tСклад\t\nx\tНяма Такъв\t\t\t\tСклад\t\n");
  ui().edSep->setText("\\t");
  const std::string csv = dir_.File("rejected.txt");
  dialogs_->ExpectMessage();
  dialogs_->ExpectConfirm(true);
  dialogs_->ExpectSaveFile(csv);
  ClickImport();
  EXPECT_EQ(Tree(), "Org(Склад(Иван Петров))");
  EXPECT_EQ(ReadWholeFile(csv).rfind("x\tНяма Такъв\t\t\t\tСклад\t\t\t\t\t\t\t", 0), 0u);
}

TEST_F(ImportPageTest, EmptySeparatorIsRefused) {
  ChooseTextFile("ivanov;Иван Петров;;;;Склад;\n");
  ui().edSep->clear();
  dialogs_->ExpectMessage(W("Не е зададен сепаратор; въвеждането е отказано."));
  ClickImport();
  EXPECT_EQ(Tree(), "Org");
  // Only department 10 from SetUp is there: "Склад" was not created before the refusal.
  EXPECT_EQ(s_.Rows("destination_nom"), 1);
}

}  // namespace
}  // namespace orgtree
