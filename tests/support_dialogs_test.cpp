/*
 * Tests the process-wide dialogs that Dialogs() returns and SetDialogs() exchanges, and the
 * scripted double that stands in for them in tests. A script is filled with expected dialogs; a
 * matching call through IDialogs takes the next one, gives its answer and records what was shown.
 * Where the double itself must fail, the calls run inside FailuresOf, which turns the reported
 * failures into strings. Texts go in as Windows-1251, while stderr and failure messages are
 * searched in UTF-8.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/scripted_dialogs.h"
#include "support/dialogs.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::DialogKind;
using testing::ScopedScriptedDialogs;
using testing::ScriptedDialogs;

// Dialog texts are Windows-1251 and this source is UTF-8. Literals handed to a dialog without W
// are plain ASCII, the same bytes in both.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// The texts of the failures that statement reports, collected instead of
// failing this test.
template <typename Statement>
std::vector<std::string> FailuresOf(Statement statement) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The reporter catches failures only while its block lasts; its destructor puts the former
    // reporter back, so the caller's own assertions count again. Failures on another thread are
    // not caught and would fail the test.
    statement();
  }
  std::vector<std::string> texts;
  for (int i = 0; i < results.size(); ++i) texts.push_back(results.GetTestPartResult(i).message());
  return texts;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DefaultDialogs, WriteMessagesToStderrAndAnswerNo) {
  IDialogs& d = Dialogs();
  ::testing::internal::CaptureStderr();
  d.ShowMessage(W("Грешка : няма връзка"));
  const bool answer = d.Confirm(W("Сигурни ли сте ?"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The texts went in as Windows-1251 and are looked for as UTF-8, so this covers the conversion
  // on the way to stderr too.
  EXPECT_TRUE(Contains(err, "Грешка : няма връзка")) << err;
  EXPECT_TRUE(Contains(err, "Сигурни ли сте ?")) << err;
  EXPECT_FALSE(answer);
  ::testing::internal::CaptureStderr();
  // Without a window nobody types: the input is cancelled, not answered with
  // its default (which a command would take for the user's choice).
  EXPECT_EQ(d.InputBox(W("Нова група"), W("Име на групата"), W("Отдел"), 150), std::nullopt);
  // The file dialogs report a cancel as an empty path or an empty list. The save dialog does not
  // hand back the proposed name either, so nothing is written unasked.
  EXPECT_EQ(d.OpenFileName("open", {.Filter = "All|*.*"}), "");
  EXPECT_TRUE(d.OpenFileNames("open", "All|*.*", 1, "").empty());
  EXPECT_EQ(d.SaveFileName("save", {.Filter = "All|*.*", .FileName = "/tmp/x.igt"}), "");
  ::testing::internal::GetCapturedStderr();
}

TEST(SetDialogs, InstallsAndGivesBack) {
  // The address is kept to show at the end that the same default object serves again, not a new
  // one.
  IDialogs* fallback = &Dialogs();
  auto script = std::make_unique<ScriptedDialogs>();
  // The move below empties script; the raw pointer serves only to compare addresses while another
  // owner keeps the object alive.
  ScriptedDialogs* raw = script.get();
  EXPECT_EQ(SetDialogs(std::move(script)), nullptr);  // the default is not handed out
  EXPECT_EQ(&Dialogs(), raw);
  // A null argument takes the script out and returns its ownership. Without this call it would go
  // on serving as the module's dialogs after the test.
  std::unique_ptr<IDialogs> back = SetDialogs(nullptr);
  EXPECT_EQ(back.get(), raw);
  EXPECT_EQ(&Dialogs(), fallback);
}

TEST(ScopedScriptedDialogs, ServesAsTheModuleDialogsForItsScope) {
  IDialogs* before = &Dialogs();
  {
    ScopedScriptedDialogs script;
    // Code under test gets no reference to the script; it reaches it through Dialogs(), so the
    // address must be that of the object held here.
    EXPECT_EQ(&Dialogs(), &*script);
    script->ExpectConfirm(true);
    EXPECT_TRUE(Dialogs().Confirm(W("Да се продължи ли с операцията?")));
  }
  EXPECT_EQ(&Dialogs(), before);
}

TEST(ScriptedDialogs, AnswersInScriptOrderAndRecordsTexts) {
  ScriptedDialogs script;
  // The text is optional. Given, it must equal the dialog's text, which for an input box is the
  // prompt and not the caption; left out, as for the second input and the message, it lets any
  // text pass.
  script.ExpectConfirm(false, W("Изтриване ?"));
  script.ExpectInput(W("Склад"), W("Име на групата"));
  script.ExpectInput(std::nullopt);
  script.ExpectMessage();
  script.ExpectOpenFiles({"/data/a.xls", "/data/b.xls"});
  script.ExpectSaveFile("");
  script.ExpectOpenFile("/home/u/IGTree.igt");
  IDialogs& d = script;

  EXPECT_FALSE(d.Confirm(W("Изтриване ?")));
  EXPECT_EQ(d.InputBox(W("Нова група"), W("Име на групата"), "", 150), W("Склад"));
  EXPECT_EQ(d.InputBox(W("Име на отдел "), W("Отдел"), W("Стар"), 150), std::nullopt);
  d.ShowMessage(W("Файлът x беше въведен успешно"));
  EXPECT_EQ(d.OpenFileNames("choose", "Excel|*.xls", 3, ""),
            (std::vector<std::string>{"/data/a.xls", "/data/b.xls"}));
  EXPECT_EQ(d.SaveFileName("save", {.Filter = "IGT|*.IGT",
                                    .DefaultExtension = "IGT",
                                    .FileName = "/home/u/IGTree.igt"}),
            "");
  EXPECT_EQ(d.OpenFileName("open", {.Filter = "IGT|*.IGT", .DefaultExtension = "igt"}),
            "/home/u/IGTree.igt");

  EXPECT_EQ(script.Pending(), 0u);
  // An assertion that stops the test, since the lines below index up to 6. Entries stand in call
  // order: 0 confirmation, 1 and 2 inputs, 3 message, 4 to 6 file dialogs.
  ASSERT_EQ(script.Shown().size(), 7u);
  EXPECT_EQ(script.Shown()[1].kind, DialogKind::Input);
  EXPECT_EQ(script.Shown()[1].caption, W("Нова група"));
  EXPECT_EQ(script.Shown()[2].initial, W("Стар"));
  EXPECT_EQ(script.Shown()[2].maxBytes, 150u);
  EXPECT_EQ(script.Shown()[4].filterIndex, 3);
  // For a file dialog the initial value is the proposed file name; for an input box, as in entry
  // 2, it is the default text.
  EXPECT_EQ(script.Shown()[5].initial, "/home/u/IGTree.igt");
  EXPECT_EQ(script.Shown()[5].defaultExtension, "IGT");
  // Neither call sets this option: asking before overwriting is on by default for saving and off
  // for opening.
  EXPECT_TRUE(script.Shown()[5].askBeforeOverwrite);
  EXPECT_EQ(script.Shown()[6].kind, DialogKind::OpenFile);
  EXPECT_EQ(script.Shown()[6].defaultExtension, "igt");
  EXPECT_FALSE(script.Shown()[6].askBeforeOverwrite);
  // One text a dialog: the question or message itself, the prompt of an input box, the filter of a
  // file dialog.
  EXPECT_EQ(script.Texts(),
            (std::vector<std::string>{W("Изтриване ?"), W("Име на групата"), W("Отдел"),
                                      W("Файлът x беше въведен успешно"), "Excel|*.xls",
                                      "IGT|*.IGT", "IGT|*.IGT"}));
}

TEST(ScriptedDialogs, UnexpectedDialogFailsAndGetsTheHarmlessAnswer) {
  ScriptedDialogs script;
  // Both start as the opposite of the harmless answer, so the checks below prove that the calls
  // really returned "no" and a cancel.
  bool answer = true;
  std::optional<std::string> input = "typed";
  const std::vector<std::string> failures = FailuresOf([&] {
    answer = script.Confirm(W("Сигурни ли сте ?"));
    input = script.InputBox("c", "p", "default", 0);
  });
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_TRUE(Contains(failures[0], "unexpected confirmation: \"Сигурни ли сте ?\""))
      << failures[0];
  EXPECT_TRUE(Contains(failures[1], "unexpected input box")) << failures[1];
  EXPECT_FALSE(answer);
  EXPECT_EQ(input, std::nullopt);
  // A dialog that was not expected is recorded all the same.
  EXPECT_EQ(script.Texts(), (std::vector<std::string>{W("Сигурни ли сте ?"), "p"}));
}

TEST(ScriptedDialogs, DialogOfAnotherKindFails) {
  ScriptedDialogs script;
  script.ExpectConfirm(true);
  std::vector<std::string> failures = FailuresOf([&] { script.ShowMessage(W("Грешка")); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(Contains(failures[0], "unexpected message: \"Грешка\" (expected confirmation)"))
      << failures[0];
  // A dialog of the wrong kind does not use up the expectation. The Confirm below takes it; left
  // pending, it would be reported as never shown when the script is destroyed.
  EXPECT_EQ(script.Pending(), 1u);
  EXPECT_TRUE(script.Confirm("q"));
}

// An answer the real box would refuse must not reach the command under
// test: a script that types past the limit or a NUL fails and cancels.
TEST(ScriptedDialogs, AnswerTheBoxWouldRefuseFailsAndCancels) {
  // A maxBytes of 0 means no limit on the length.
  struct Case {
    std::string answer;
    std::size_t maxBytes;
    bool fits;
  };
  // At a limit of 150, 150 bytes fit and 151 do not; with no limit 151 fit, but a NUL is still
  // refused. The explicit length 3 keeps the bytes after the NUL, which a plain literal would
  // lose. An empty answer is a valid one, not a cancel.
  const Case cases[] = {
      {std::string(150, '\xc0'), 150, true}, {std::string(151, '\xc0'), 150, false},
      {std::string(151, 'a'), 0, true},      {std::string("a\0b", 3), 150, false},
      {std::string("a\0b", 3), 0, false},    {"", 150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer.size()) + " bytes, limit " + std::to_string(c.maxBytes));
    EXPECT_EQ(FitsInputBox(c.answer, c.maxBytes), c.fits);
    ScriptedDialogs script;
    // The script dies outside FailuresOf, so a refused answer must be used up as well: if it
    // stayed pending, its report would fail this test.
    script.ExpectInput(c.answer);
    std::optional<std::string> input;
    const std::vector<std::string> failures =
        FailuresOf([&] { input = script.InputBox("c", "p", "", c.maxBytes); });
    EXPECT_EQ(failures.size(), c.fits ? 0u : 1u);
    EXPECT_EQ(input, c.fits ? std::optional<std::string>(c.answer) : std::nullopt);
  }
}

TEST(ScriptedDialogs, DifferentTextFails) {
  ScriptedDialogs script;
  script.ExpectMessage(W("Грешка : x"));
  const std::vector<std::string> failures =
      FailuresOf([&] { script.ShowMessage(W("Грешка : y")); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(Contains(failures[0], "shows \"Грешка : y\", expected \"Грешка : x\""))
      << failures[0];
}

TEST(ScriptedDialogs, DialogNeverShownFailsAtTheEnd) {
  // The script is made inside the lambda because its destructor does the reporting and must run
  // while failures are being collected.
  const std::vector<std::string> failures = FailuresOf([] {
    ScriptedDialogs script;
    script.ExpectConfirm(true, W("Изход ?"));
    script.ExpectOpenFile("/tmp/a.igt");
  });
  // One failure for each unused expectation, in script order.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_TRUE(Contains(failures[0], "expected confirmation was never shown (text \"Изход ?\")"))
      << failures[0];
  EXPECT_TRUE(Contains(failures[1], "expected open dialog was never shown")) << failures[1];
}

}  // namespace
}  // namespace orgtree
