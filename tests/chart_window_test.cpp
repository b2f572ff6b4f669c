// The chart and the staff list from the window's tree menu: the preview's
// zoom, fit and files, the cancelled layout, the staff list saved as PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/chart_fixture.h"
#include "common/child_process.h"
#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "editor/ui/chart_preview.h"
#include "editor/ui/treeset.h"
#include "editor/ui/treeset_layout.h"
#include "support/file_io.h"
#include "support/text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

template <typename W>
W* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
  return nullptr;
}

// Runs check on the first modal dialog of type W once it shows; the test
// fails when none shows.
template <typename W>
class WhenShown {
 public:
  explicit WhenShown(std::function<void(W&)> check) : check_(std::move(check)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (W* w = FindTopLevel<W>()) {
        timer_.stop();
        seen_ = true;
        check_(*w);
      }
    });
    timer_.start();
  }
  bool Seen() const { return seen_; }

 private:
  std::function<void(W&)> check_;
  QTimer timer_;
  bool seen_ = false;
};

std::string PdfText(const std::string& pdf) {
  return testing::RunProcess({"/usr/bin/pdftotext", "-layout", pdf, "-"}).Out;
}

class ChartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StoreChartFixture(s_.Db());
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
  }
  void Select(const char* caption) {
    w_->H().TV.SetSelected(FindNodeByText(w_->H().TV, Utf8ToWin1251(caption)));
  }

  testing::EditorSession s_;
  testing::ScopedScriptedDialogs dialogs_;
  testing::TempDir dir_;
  std::unique_ptr<TtreeSet_f> w_;
};

TEST_F(ChartWindowTest, TheBranchsChartZoomsFitsAndSavesInEachFormat) {
  Select("Отдел Бюджет");
  const std::string svg = dir_.File("бюджет.svg"), pdf = dir_.File("бюджет.pdf"),
                    png = dir_.File("бюджет.png");
  WhenShown<ChartPreview> preview([&](ChartPreview& p) {
    EXPECT_TRUE(p.windowTitle().contains(QStringLiteral("Отдел Бюджет")));
    auto* canvas = p.findChild<QWidget*>(QStringLiteral("chartCanvas"));
    ASSERT_NE(canvas, nullptr);
    const int width = canvas->width();
    p.ZoomBy(2.0);
    EXPECT_NEAR(canvas->width(), 2 * width, 2);
    p.Fit();
    const QSize room = p.findChild<QScrollArea*>(QStringLiteral("chartScroll"))->viewport()->size();
    EXPECT_LE(canvas->width(), room.width());
    EXPECT_LE(canvas->height(), room.height());
    EXPECT_TRUE(canvas->width() >= room.width() - 6 || canvas->height() >= room.height() - 6);
    // Zoomed in far enough to scroll, on a point off the middle: zooming
    // keeps that point in the middle of the view.
    p.ZoomBy(4.0);
    auto* scroll = p.findChild<QScrollArea*>(QStringLiteral("chartScroll"));
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() / 3);
    const QPointF centre = p.ViewCentre();
    p.ZoomBy(1.25);
    EXPECT_NEAR(p.ViewCentre().x(), centre.x(), 0.01);
    EXPECT_NEAR(p.ViewCentre().y(), centre.y(), 0.01);
    EXPECT_TRUE(p.SaveTo(svg));
    EXPECT_TRUE(p.SaveTo(pdf));
    EXPECT_TRUE(p.SaveTo(png));
    p.accept();
  });
  w_->Popup().miChart->trigger();
  ASSERT_TRUE(preview.Seen());
  const std::string text = ReadRegularFile(svg, 1 << 24);
  EXPECT_NE(text.find(">Отдел Бюджет<"), std::string::npos);
  EXPECT_NE(text.find(">Борис Колев<"), std::string::npos);
  EXPECT_EQ(text.find("Организация"), std::string::npos);
  EXPECT_NE(PdfText(pdf).find("Борис Колев"), std::string::npos);
  EXPECT_EQ(ReadRegularFile(png, 1 << 24).substr(0, 4), "\x89PNG");
  EXPECT_EQ(dialogs_->Pending(), 0u);
}

// The button beside the tree: the same preview as the menu's item, of the
// branch selected, and a button a screen reader and a keyboard can name.
TEST_F(ChartWindowTest, TheChartButtonOpensThePreviewOfTheSelectedBranch) {
  QPushButton* button = w_->ui().sbChart;
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_FALSE(button->toolTip().isEmpty());
  EXPECT_FALSE(button->accessibleName().isEmpty());
  EXPECT_TRUE(button->text().contains('&'));
  Select("Отдел Бюджет");
  WhenShown<ChartPreview> preview([&](ChartPreview& p) {
    EXPECT_TRUE(p.windowTitle().contains(QStringLiteral("Отдел Бюджет")));
    EXPECT_FALSE(p.windowTitle().contains(QStringLiteral("Организация")));
    p.accept();
  });
  button->click();
  EXPECT_TRUE(preview.Seen());
}

TEST_F(ChartWindowTest, ANameOfAnotherFormatIsRefusedAndNothingWritten) {
  WhenShown<ChartPreview> preview([&](ChartPreview& p) {
    dialogs_->ExpectMessage();
    EXPECT_FALSE(p.SaveTo(dir_.File("схема.jpeg")));
    p.accept();
  });
  w_->Popup().miChart->trigger();
  ASSERT_TRUE(preview.Seen());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("схема.jpeg")));
  ASSERT_EQ(dialogs_->Texts().size(), 1u);
  EXPECT_NE(dialogs_->Texts()[0].find(".svg"), std::string::npos);
}

// The fault it guards against: a layout the user stopped went on, and its
// preview opened after all.
TEST_F(ChartWindowTest, CancellingALongLayoutOpensNoPreview) {
  Hierarchy& h = w_->H();
  h.TV.SetSelected(h.TV.First());
  {
    const TreeUpdateScope once(h.TV);
    for (int i = 0; i < 20000; ++i)
      h.AddNode(NodeKind::VirtualGroup, false, "group " + std::to_string(i), "", 0, 0);
  }
  // As the user does: the dialog's own button (cancel() itself tells no one).
  WhenShown<QProgressDialog> progress(
      [](QProgressDialog& d) { d.findChild<QPushButton*>()->click(); });
  bool previewed = false;
  WhenShown<ChartPreview> preview([&](ChartPreview& p) {
    previewed = true;
    p.reject();
  });
  w_->Popup().miChart->trigger();
  EXPECT_TRUE(progress.Seen());
  QApplication::processEvents();
  EXPECT_FALSE(previewed);
}

TEST_F(ChartWindowTest, TheStaffListIsSavedAsPdfWithTheUsersInOrder) {
  const std::string pdf = dir_.File("служители.pdf");
  dialogs_->ExpectSaveFile(pdf);
  WhenShown<QMessageBox> choice([](QMessageBox& box) {
    box.findChild<QPushButton*>(QStringLiteral("staffListSave"))->click();
  });
  w_->Popup().miStaffList->trigger();
  ASSERT_TRUE(choice.Seen());
  const std::string text = PdfText(pdf);
  const std::size_t chief = text.find("Иван Петров — шеф"), anna = text.find("Анна Иванова"),
                    boris = text.find("Борис Колев"), vera = text.find("Вера Димова");
  ASSERT_NE(chief, std::string::npos) << text;
  EXPECT_LT(chief, anna);
  EXPECT_LT(anna, boris);
  EXPECT_LT(boris, vera);
  EXPECT_NE(text.find("Страница 1 от 1"), std::string::npos) << text;
  const std::string database = s_.Db().Params().Get("SERVER NAME");
  ASSERT_FALSE(database.empty());
  EXPECT_NE(text.find(database), std::string::npos) << text;
}

}  // namespace
}  // namespace orgtree
