// The window's review of its changes ("Промени") and the exit's guard
// against accidental deletions, on real databases.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "data/db_man.h"
#include "editor/core/hierarchy_snapshot.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_difference.h"
#include "editor/core/tree_store.h"
#include "editor/ui/changes_dialog.h"
#include "editor/ui/list_models.h"
#include "editor/ui/treeset.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_node_kind.h"
#include "support/text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// What a review showed: its warning and its group lines.
struct Shown {
  bool Appeared = false;
  QString Warning;
  QStringList Groups;
};

class ChangesReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The remembered option goes to a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings_.Path().string()));
    SetAlwaysReviewOnExit(false);
    DM = std::make_unique<TDM>();
    fresh_.Connect(DM->db_data);
    DM->DBMan = std::make_unique<tBDEMan>(DM->db_data);
  }
  void TearDown() override { DM.reset(); }

  // The root, departments of users users each, saved by the window's save.
  void StoreOrganisation(int departments, int users) {
    Hierarchy h;
    h.AddNode(NodeKind::Department, true, W("Фирма"), "", 0, 0);
    h.TV.SetImageIndex(h.TV.First(), NodeImage::Root);
    for (int d = 0; d < departments; ++d) {
      h.TV.SetSelected(h.TV.First());
      h.AddNode(NodeKind::Department, true, W("Отдел ") + std::to_string(d), "", 0, 10 + d);
      for (int u = 0; u < users; ++u)
        h.AddNode(NodeKind::User, false, W("Служител ") + std::to_string(d * 1000 + u), "",
                  d * 1000 + u + 1, 10 + d);
    }
    Query q(DM->db_data);
    ASSERT_EQ(SaveTree(h.TV, h.Pool, q, DM->db_data), SaveResult::Written);
  }
  // The departments and users of StoreOrganisation in their tables, so that
  // a load gives each user the department the tree stores.
  void StoreItsPeople(int departments, int users) {
    for (int d = 0; d < departments; ++d) {
      testing::InsertDepartment(DM->db_data, 10 + d, W("Отдел ") + std::to_string(d));
      for (int u = 0; u < users; ++u)
        testing::InsertUser(
            DM->db_data, {d * 1000 + u + 1, W("Служител ") + std::to_string(d * 1000 + u), 10 + d});
    }
  }
  std::vector<IgtRecord> Igroup() {
    Query q(DM->db_data);
    return ReadIgroupRecords(q);
  }
  int IgroupRows() {
    return std::stoi(testing::ScalarText(DM->db_data, "select count(*) from IGROUP"));
  }
  // Deletes the first n user nodes, as the Delete key does to the tree.
  static void DeleteUsers(TtreeSet_f& w, int n) {
    for (int i = 0; i < n; ++i) {
      for (TreeNode* node : w.H().TV.Items()) {
        if (IsActiveUser(node)) {
          w.H().TV.Delete(node);
          break;
        }
      }
    }
    w.H().FModified = true;
  }
  // The chief marks of the window's user nodes in the tree's order
  // ("1F 1001T …", by RES_ID), and RES_CHEF of the same users.
  static std::string TreeChiefs(TtreeSet_f& w) {
    std::string out;
    for (const TreeNode* n : w.H().TV.Items())
      if (IsUser(n))
        out += (out.empty() ? "" : " ") + std::to_string(w.H().Info(n).ResId) +
               (w.H().Info(n).IsChief ? "T" : "F");
    return out;
  }
  std::string RowChiefs(TtreeSet_f& w) {
    std::string out;
    for (const TreeNode* n : w.H().TV.Items()) {
      if (!IsUser(n)) continue;
      Query q(DM->db_data);
      q.SetSQL("select res_chef from RESOLUTORS_NOM where RES_ID = :id");
      q.ParamByName("id").SetInteger(w.H().Info(n).ResId);
      q.Open();
      out += (out.empty() ? "" : " ") + std::to_string(w.H().Info(n).ResId) +
             (!q.Fields(0).IsNull() && q.Fields(0).AsString() == "T" ? "T" : "F");
    }
    return out;
  }
  // The writes the close question names, as it names them (UTF-8).
  std::string CloseQuestion(TtreeSet_f& w) {
    dialogs_->ExpectConfirm(false);
    EXPECT_FALSE(w.FormCloseQuery());
    return Win1251ToUtf8(dialogs_->Texts().back());
  }
  // Arms an answer for the next review: it records what the review shows
  // and presses button (by objectName). A review that never comes leaves
  // Appeared false.
  static void AnswerReview(Shown& shown, const char* button,
                           std::function<void(ChangesDialog&)> also = {}) {
    QTimer::singleShot(0, [&shown, button, also] {
      auto* review = qobject_cast<ChangesDialog*>(QApplication::activeModalWidget());
      if (!review) return;
      shown.Appeared = true;
      if (auto* warning = review->findChild<QLabel*>(QStringLiteral("Warning")))
        shown.Warning = warning->text();
      for (int i = 0; i < review->Lines()->topLevelItemCount(); ++i)
        shown.Groups << review->Lines()->topLevelItem(i)->text(0);
      if (also) also(*review);
      review->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
  }

  std::unique_ptr<TDM> DM;
  testing::TempDir settings_;
  testing::FreshDatabase fresh_;
  testing::ScopedScriptedDialogs dialogs_;
};

// The guard counts the removed nodes against the tree the save replaces.
TEST(RemovalGuard, AsksAboveAHundredOrATenthOfTheTree) {
  struct Case {
    std::size_t removed, nodes;
    bool asks;
  } cases[] = {{100, 1500, false}, {101, 1500, true}, {10, 100, false},
               {11, 100, true},    {9, 50, false},    {0, 0, false}};
  for (const Case& c : cases) {
    TreeDifference d;
    d.Changes.assign(c.removed, {ChangeKind::Removed, 0, -1});
    d.Changes.push_back({ChangeKind::Added, -1, 0});
    EXPECT_EQ(RemovesTooMuch(d, c.nodes), c.asks) << c.removed << " of " << c.nodes;
  }
}

TEST_F(ChangesReviewTest, ExitSavesAHundredRemovedNodesUnasked) {
  StoreOrganisation(15, 100);  // 1516 nodes: a tenth is 151
  TtreeSet_f w(*DM);
  DeleteUsers(w, 100);
  Shown shown;
  AnswerReview(shown, "KeepEditing");
  w.Exit_SBClick();
  QApplication::processEvents();
  EXPECT_FALSE(shown.Appeared);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(IgroupRows(), 1416);
}

TEST_F(ChangesReviewTest, ExitShowsTheReviewAt101RemovedNodesAndKeepsEditingByDefault) {
  StoreOrganisation(15, 100);
  TtreeSet_f w(*DM);
  DeleteUsers(w, 101);
  Shown shown;
  AnswerReview(shown, "KeepEditing", [](ChangesDialog& review) {
    EXPECT_TRUE(review.findChild<QPushButton*>(QStringLiteral("KeepEditing"))->isDefault());
  });
  w.Exit_SBClick();
  ASSERT_TRUE(shown.Appeared);
  EXPECT_TRUE(shown.Warning.contains(U("101 от 1516"))) << shown.Warning.toStdString();
  EXPECT_EQ(shown.Groups, QStringList{U("Премахнати (101)")});
  EXPECT_NE(w.result(), QDialog::Accepted);
  EXPECT_TRUE(w.H().FModified);
  EXPECT_TRUE(w.ui().Exit_SB->isEnabled());
  EXPECT_EQ(IgroupRows(), 1516);

  Shown again;
  AnswerReview(again, "Save");
  w.Exit_SBClick();
  EXPECT_TRUE(again.Appeared);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(IgroupRows(), 1415);
}

// A deleted branch of 500 nodes in a tree of 1516 is a third of it.
TEST_F(ChangesReviewTest, ADeletedBranchOfFiveHundredNodesIsReviewed) {
  StoreOrganisation(15, 100);
  TtreeSet_f w(*DM);
  for (const char* name : {"Отдел 1", "Отдел 2", "Отдел 3", "Отдел 4", "Отдел 5"})
    w.H().TV.Delete(FindNodeByText(w.H().TV, W(name)));
  w.H().FModified = true;
  Shown shown;
  AnswerReview(shown, "KeepEditing");
  w.Exit_SBClick();
  ASSERT_TRUE(shown.Appeared);
  EXPECT_EQ(shown.Groups, QStringList{U("Премахнати (505)")});
  EXPECT_EQ(IgroupRows(), 1516);
}

TEST_F(ChangesReviewTest, AlwaysReviewIsRememberedAndAsksForASmallChange) {
  StoreOrganisation(2, 3);
  {
    TtreeSet_f w(*DM);
    Shown shown;
    AnswerReview(shown, "Close", [](ChangesDialog& review) { review.AlwaysReview()->click(); });
    w.Popup().miChanges->trigger();
    ASSERT_TRUE(shown.Appeared);
    EXPECT_EQ(shown.Groups, QStringList{U("Няма промени.")});
  }
  EXPECT_TRUE(AlwaysReviewOnExit());
  EXPECT_TRUE(QSettings(QStringLiteral("orgtree"), QStringLiteral("orgtree"))
                  .value(QStringLiteral("editor/alwaysReviewOnExit"))
                  .toBool());
  TtreeSet_f w(*DM);
  w.H().TV.SetText(FindNodeByText(w.H().TV, W("Отдел 1")), W("Склад"));
  w.H().FModified = true;
  Shown shown;
  AnswerReview(shown, "Save",
               [](ChangesDialog& review) { EXPECT_TRUE(review.AlwaysReview()->isChecked()); });
  w.Exit_SBClick();
  ASSERT_TRUE(shown.Appeared);
  EXPECT_TRUE(shown.Warning.isEmpty());
  EXPECT_EQ(shown.Groups, QStringList{U("Преименувани (1)")});
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

// Each line selects its node; a removed node's line its old parent.
TEST_F(ChangesReviewTest, EachLineSelectsItsNode) {
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  TreeNode* moved = FindNodeByText(w.H().TV, W("Служител 1"));
  w.H().TV.MoveToLastChild(moved, FindNodeByText(w.H().TV, W("Отдел 1")));
  w.H().TV.Delete(FindNodeByText(w.H().TV, W("Служител 1001")));
  w.H().TV.SetSelected(w.H().TV.First());
  std::vector<std::string> selected;
  Shown shown;
  AnswerReview(shown, "Close", [&](ChangesDialog& review) {
    for (int g = 0; g < review.Lines()->topLevelItemCount(); ++g) {
      QTreeWidgetItem* group = review.Lines()->topLevelItem(g);
      review.Lines()->setCurrentItem(group->child(0));
      selected.push_back(Win1251ToUtf8(w.H().TV.Selected()->Text()));
    }
  });
  w.ui().sbChanges->click();
  ASSERT_TRUE(shown.Appeared);
  EXPECT_EQ(shown.Groups, (QStringList{U("Премахнати (1)"), U("Преместени (1)")}));
  EXPECT_EQ(selected, (std::vector<std::string>{"Отдел 1", "Служител 1"}));
}

// Another workstation saved after this window loaded: before the question
// whether to overwrite, the window offers what that save changed.
TEST_F(ChangesReviewTest, AnotherWorkstationsSaveCanBeSeenBeforeChoosing) {
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  w.H().TV.SetText(FindNodeByText(w.H().TV, W("Служител 2")), W("Мой"));
  w.H().FModified = true;
  {
    Database other;
    fresh_.Connect(other);
    Query q(other);
    q.SetSQL("update IGROUP set IG_COMENT = :c where IG_COMENT = :o");
    q.ParamByName("c").SetString(W("Логистика"));
    q.ParamByName("o").SetString(W("Отдел 1"));
    q.ExecSQL();
    q.SetSQL("delete from IGROUP where IG_COMENT = :o");
    q.ParamByName("o").SetString(W("Служител 1001"));
    q.ExecSQL();
  }
  dialogs_->ExpectConfirm(true);  // the offer
  dialogs_->ExpectConfirm(false, ChangedElsewhereQuestion());
  Shown shown;
  AnswerReview(shown, "Close");
  w.Exit_SBClick();
  ASSERT_TRUE(shown.Appeared);
  EXPECT_EQ(shown.Groups, (QStringList{U("Премахнати (1)"), U("Преименувани (1)")}));
  EXPECT_NE(w.result(), QDialog::Accepted);
  EXPECT_TRUE(w.H().FModified);
  EXPECT_EQ(IgroupRows(), 8);

  // Declined, the offer shows nothing and the question follows.
  dialogs_->ExpectConfirm(false);
  dialogs_->ExpectConfirm(true, ChangedElsewhereQuestion());
  Shown none;
  AnswerReview(none, "Close");
  w.Exit_SBClick();
  QApplication::processEvents();
  EXPECT_FALSE(none.Appeared);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(IgroupRows(), 9);
}

// A department with its 50 users dragged to a wrong place, then Ctrl+Z's
// action, then the exit: IGROUP holds what was loaded.
TEST_F(ChangesReviewTest, AWrongDragUndoneLeavesIgroupAsLoaded) {
  StoreItsPeople(3, 50);
  StoreOrganisation(3, 50);
  TtreeSet_f w(*DM);
  const std::vector<IgtRecord> loaded = Igroup();
  const TreeShape shape = ShapeOf(w.H().TV, w.H().Pool);
  EXPECT_FALSE(w.UndoAction()->isEnabled());
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Отдел 0")));
  w.Recorded(U("преместване на „Отдел 0“"),
             [&] { w.TVDragDrop(DragSource::Tree, FindNodeByText(w.H().TV, W("Служител 2010"))); });
  ASSERT_NE(ShapeOf(w.H().TV, w.H().Pool).Nodes, shape.Nodes) << "the drop moved nothing";
  EXPECT_EQ(w.UndoAction()->text(), U("Отмени преместване на „Отдел 0“"));
  EXPECT_EQ(w.UndoAction()->shortcut(), QKeySequence(QKeySequence::Undo));
  EXPECT_EQ(w.RedoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  const TreeShape dragged = ShapeOf(w.H().TV, w.H().Pool);
  w.UndoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, shape.Nodes);
  EXPECT_EQ(w.RedoAction()->text(), U("Повтори преместване на „Отдел 0“"));
  w.RedoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, dragged.Nodes);
  w.UndoAction()->trigger();
  w.Exit_SBClick();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(Igroup(), loaded);
}

// The menu's commands are steps too, in order; a change made outside them
// starts the stack anew rather than undo onto a tree it no longer fits.
TEST_F(ChangesReviewTest, MenuCommandsUndoInOrderAndAnUnrecordedChangeClearsTheStack) {
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  const TreeShape shape = ShapeOf(w.H().TV, w.H().Pool);
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Отдел 1")));
  dialogs_->ExpectInput(W("Комисия"));
  w.Popup().N1->trigger();
  dialogs_->ExpectInput(W("Съвет"));
  w.Popup().N1->trigger();
  ASSERT_EQ(w.UndoStack().count(), 2);
  const TreeShape two = ShapeOf(w.H().TV, w.H().Pool);
  w.UndoAction()->trigger();
  EXPECT_EQ(FindNodeByText(w.H().TV, W("Съвет")), nullptr);
  EXPECT_NE(FindNodeByText(w.H().TV, W("Комисия")), nullptr);
  w.UndoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, shape.Nodes);
  w.RedoAction()->trigger();
  w.RedoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, two.Nodes);

  w.H().TV.SetText(FindNodeByText(w.H().TV, W("Отдел 0")), W("Друго"));
  dialogs_->ExpectInput(W("Трета"));
  w.Popup().N1->trigger();
  EXPECT_EQ(w.UndoStack().count(), 1);
  w.UndoAction()->trigger();
  EXPECT_EQ(FindNodeByText(w.H().TV, W("Трета")), nullptr);
  EXPECT_NE(FindNodeByText(w.H().TV, W("Друго")), nullptr);
}

// A new hierarchy hands the pool's slots out again from the start: undoing
// an earlier step then would put nodes into slots new nodes hold, so the
// stack starts anew, however often the command runs.
TEST_F(ChangesReviewTest, ANewHierarchyStartsTheStackAnew) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // A node of a slot the new hierarchy will not reach.
    w.H().TV.SetSelected(w.H().TV.First());
    dialogs_->ExpectInput(W("Комисия"));
    w.Popup().N1->trigger();
    ASSERT_EQ(w.UndoStack().count(), 1);
    dialogs_->ExpectConfirm(true);
    w.ui().ReCr_SB->click();
    ASSERT_EQ(dialogs_->Pending(), 0u);
    EXPECT_GT(w.H().TV.Count(), 1);
    EXPECT_EQ(w.UndoStack().count(), 0);
  }
}

// A department's rename wrote DEST_TXT at once: its undo writes the old
// name back, its redo the new one, and the status line says so.
TEST_F(ChangesReviewTest, UndoOfARenameGivesTheDepartmentRowItsNameBack) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  const auto destText = [&] {
    return Win1251ToUtf8(testing::ScalarText(
        DM->db_data, "select DEST_TXT from DESTINATION_NOM where DEST_ID = 11"));
  };
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Отдел 1")));
  dialogs_->ExpectInput(W("Склад"));
  w.Popup().miSetName->trigger();
  ASSERT_EQ(destText(), "Склад");
  EXPECT_EQ(w.UndoAction()->text(), U("Отмени Промяна име на група „Отдел 1“"));
  w.UndoAction()->trigger();
  EXPECT_EQ(destText(), "Отдел 1");
  EXPECT_NE(FindNodeByText(w.H().TV, W("Отдел 1")), nullptr);
  EXPECT_TRUE(
      w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text().contains(U("и в базата данни")));
  // Written back, the rename no longer stays for the close question.
  EXPECT_TRUE(w.Lists().Written().RenamedDepartments.empty());
  w.RedoAction()->trigger();
  EXPECT_EQ(destText(), "Склад");
  EXPECT_NE(FindNodeByText(w.H().TV, W("Склад")), nullptr);
  EXPECT_EQ(w.Lists().Written().RenamedDepartments, std::vector<std::string>{W("Склад")});
}

// A department deleted with its users made inactive: the review lists the
// writes with their counts; Ctrl+Z's action makes the users and the
// department active again in their tables and says so, its redo inactive
// again; undone, the exit leaves IGROUP as loaded.
TEST_F(ChangesReviewTest, UndoOfADeleteMakesItsUsersActiveAgain) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  w.ui().cbDelDeActive->setChecked(true);
  const std::vector<IgtRecord> loaded = Igroup();
  const TreeShape shape = ShapeOf(w.H().TV, w.H().Pool);
  const auto inactive = [&] {
    Query q(DM->db_data);
    q.SetSQL(
        "select (select count(*) from RESOLUTORS_NOM where RES_STATE = 'F'), "
        "(select count(*) from DESTINATION_NOM where DEST_STATE = 'F') from RDB$DATABASE");
    q.Open();
    return std::pair{q.Fields(0).AsInteger(), q.Fields(1).AsInteger()};
  };
  const auto status = [&] { return w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(); };
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Отдел 1")));
  dialogs_->ExpectChoice(0);  // the users become inactive
  w.Popup().Delete_MI->trigger();
  ASSERT_EQ(inactive(), std::pair(3, 1));

  Shown shown;
  AnswerReview(shown, "Close", [](ChangesDialog& review) {
    QTreeWidgetItem* written =
        review.Lines()->topLevelItem(review.Lines()->topLevelItemCount() - 1);
    ASSERT_EQ(written->childCount(), 2);
    EXPECT_EQ(written->child(0)->text(0), U("Потребители, направени неактивни (3)"));
    EXPECT_EQ(written->child(0)->child(0)->text(0), U("Служител 1002"));
    EXPECT_TRUE(written->child(0)->isExpanded()) << "the names are shown";
    EXPECT_EQ(written->child(1)->text(0), U("Отдели, направени неактивни (1)"));
  });
  w.ui().sbChanges->click();
  ASSERT_TRUE(shown.Appeared);
  EXPECT_EQ(shown.Groups, (QStringList{U("Премахнати (4)"), U("Записано в базата данни (4)")}));

  w.UndoAction()->trigger();
  EXPECT_EQ(inactive(), std::pair(0, 0));
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, shape.Nodes);
  EXPECT_TRUE(status().contains(U("и в базата данни"))) << status().toStdString();
  EXPECT_TRUE(status().contains(U("Отново активни: \"Служител 1002\""))) << status().toStdString();
  EXPECT_TRUE(w.Lists().Written().Empty()) << "the close question would name them still";
  w.RedoAction()->trigger();
  EXPECT_EQ(inactive(), std::pair(3, 1));
  EXPECT_TRUE(status().contains(U("Отново неактивни"))) << status().toStdString();
  EXPECT_EQ(w.Lists().Written().InactiveUsers.size(), 3u);
  w.UndoAction()->trigger();
  EXPECT_EQ(inactive(), std::pair(0, 0));
  w.Exit_SBClick();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(Igroup(), loaded);
}

// A department's type and a chief mark are written at once: the review
// lists them by kind, each undo writes its rows back as they were and says
// so, each redo as the command left them, and the close question's list
// follows.
TEST_F(ChangesReviewTest, UndoOfADepartmentsTypeAndOfAChiefWritesTheRowsBack) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  testing::ExecSql(DM->db_data, "update RESOLUTORS_NOM set RES_CHEF = 'T' where RES_ID = 1001");
  TtreeSet_f w(*DM);
  const auto rows = [&] {
    return testing::ScalarText(
        DM->db_data,
        "select coalesce((select DEST_TYPE from DESTINATION_NOM where DEST_ID = 11), 0) || ' ' "
        "|| (select list(RES_CHEF, '') from (select RES_CHEF from RESOLUTORS_NOM where "
        "RES_GROUP = 11 order by RES_ID)) from RDB$DATABASE");
  };
  const auto status = [&] { return w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(); };
  ASSERT_EQ(rows(), "0 TFF");
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Отдел 1")));
  QAction* sector = nullptr;
  for (QAction* item : w.findChild<QActionGroup*>(QStringLiteral("miDesttypeGroup"))->actions())
    if (item->text() == U("Сектор")) sector = item;
  ASSERT_NE(sector, nullptr);
  sector->trigger();
  ASSERT_EQ(rows(), "3 TFF");
  EXPECT_EQ(w.UndoAction()->text(), U("Отмени Вид отдел Сектор „Отдел 1“"));
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Служител 1002")));
  w.Popup().miDestChef->trigger();
  ASSERT_EQ(rows(), "3 FFT");

  Shown shown;
  AnswerReview(shown, "Close", [](ChangesDialog& review) {
    QTreeWidgetItem* written =
        review.Lines()->topLevelItem(review.Lines()->topLevelItemCount() - 1);
    ASSERT_EQ(written->childCount(), 2);
    EXPECT_EQ(written->child(0)->text(0), U("Потребители с променена отметка за шеф (2)"));
    EXPECT_EQ(written->child(0)->child(0)->text(0), U("Служител 1002"));
    EXPECT_EQ(written->child(0)->child(1)->text(0), U("Служител 1000"));
    EXPECT_EQ(written->child(1)->text(0), U("Отдели с променен вид (1)"));
    EXPECT_EQ(written->child(1)->child(0)->text(0), U("Отдел 1"));
  });
  w.ui().sbChanges->click();
  ASSERT_TRUE(shown.Appeared);
  EXPECT_TRUE(shown.Groups.contains(U("Записано в базата данни (3)")))
      << shown.Groups.join(',').toStdString();

  w.UndoAction()->trigger();
  EXPECT_EQ(rows(), "3 TFF");
  EXPECT_TRUE(status().contains(U("и в базата данни"))) << status().toStdString();
  w.UndoAction()->trigger();
  EXPECT_EQ(rows(), "0 TFF");
  EXPECT_TRUE(status().contains(U("Върнати са предишните стойности на: \"Отдел 1\"")))
      << status().toStdString();
  EXPECT_TRUE(w.Lists().Written().Empty()) << "the close question would name them still";
  w.RedoAction()->trigger();
  w.RedoAction()->trigger();
  EXPECT_EQ(rows(), "3 FFT");
  EXPECT_EQ(w.Lists().Written().Values.size(), 3u);
}

// Regression: the chief command cleared the replaced chief's RES_CHEF only,
// and the window's tree kept both users chiefs until the next load. Its
// undo and redo give the tree the marks the rows get.
TEST_F(ChangesReviewTest, AReplacedChiefIsNoLongerChiefInTheTreeBeforeOrAfterUndo) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  testing::ExecSql(DM->db_data, "update RESOLUTORS_NOM set RES_CHEF = 'T' where RES_ID = 1001");
  TtreeSet_f w(*DM);
  const std::string before = "1F 2F 3F 1001T 1002F 1003F";
  ASSERT_EQ(TreeChiefs(w), before);
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Служител 1002")));
  w.Popup().miDestChef->trigger();
  const std::string after = "1F 2F 3F 1001F 1002F 1003T";
  EXPECT_EQ(TreeChiefs(w), after);
  EXPECT_EQ(RowChiefs(w), after);
  w.UndoAction()->trigger();
  EXPECT_EQ(TreeChiefs(w), before);
  EXPECT_EQ(RowChiefs(w), before);
  w.RedoAction()->trigger();
  EXPECT_EQ(TreeChiefs(w), after);
  EXPECT_EQ(RowChiefs(w), after);
}

// Regression: a command after an undo cleared the whole stack. Only the
// steps undone go: the step before them still undoes the tree and writes
// its rows back, nothing is left to redo, and the close question names the
// writes that stand.
TEST_F(ChangesReviewTest, ACommandAfterAnUndoDropsOnlyTheStepsUndone) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  testing::ExecSql(DM->db_data, "update RESOLUTORS_NOM set RES_CHEF = 'T' where RES_ID = 1");
  TtreeSet_f w(*DM);
  w.ui().cbDelDeActive->setChecked(true);
  const auto cell = [&](const char* sql) {
    return Win1251ToUtf8(testing::ScalarText(DM->db_data, sql));
  };
  const auto state = [&] {
    return cell("select RES_STATE from RESOLUTORS_NOM where RES_ID = 1002") + " " +
           cell("select DEST_TXT from DESTINATION_NOM where DEST_ID = 10");
  };
  const TreeShape loaded = ShapeOf(w.H().TV, w.H().Pool);
  const std::string chiefsLoaded = TreeChiefs(w);
  // A: a user deleted and made inactive.
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Служител 1001")));
  dialogs_->ExpectConfirm(true);
  w.Popup().Delete_MI->trigger();
  ASSERT_EQ(state(), "F Отдел 0");
  const TreeShape afterA = ShapeOf(w.H().TV, w.H().Pool);
  // B: a department renamed, then undone.
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Отдел 0")));
  dialogs_->ExpectInput(W("Склад"));
  w.Popup().miSetName->trigger();
  ASSERT_EQ(state(), "F Склад");
  w.UndoAction()->trigger();
  ASSERT_EQ(state(), "F Отдел 0");
  ASSERT_TRUE(w.RedoAction()->isEnabled());
  // C: another chief of Отдел 0.
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Служител 1")));
  w.Popup().miDestChef->trigger();
  ASSERT_EQ(RowChiefs(w), "1F 2T 3F 1001F 1003F");
  EXPECT_EQ(w.UndoStack().count(), 2);
  EXPECT_FALSE(w.RedoAction()->isEnabled()) << "the rename came back to redo";
  EXPECT_EQ(w.UndoAction()->text(), U("Отмени Шеф на отдел „Служител 1“"));
  std::string question = CloseQuestion(w);
  EXPECT_NE(question.find("неактивни: \"Служител 1001\""), std::string::npos) << question;
  EXPECT_NE(question.find("отметка за шеф остават с нея: \"Служител 1\""), std::string::npos)
      << question;
  EXPECT_EQ(question.find("Склад"), std::string::npos) << question;

  w.UndoAction()->trigger();  // C
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, afterA.Nodes);
  EXPECT_EQ(RowChiefs(w), "1T 2F 3F 1001F 1003F");
  EXPECT_EQ(TreeChiefs(w), RowChiefs(w));
  question = CloseQuestion(w);
  EXPECT_NE(question.find("\"Служител 1001\""), std::string::npos) << question;
  EXPECT_EQ(question.find("шеф"), std::string::npos) << question;
  ASSERT_TRUE(w.UndoAction()->isEnabled()) << "the step before the undone one is gone";
  EXPECT_EQ(w.UndoAction()->text(), U("Отмени Изтриване „Служител 1001“"));
  w.UndoAction()->trigger();  // A
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, loaded.Nodes);
  EXPECT_EQ(TreeChiefs(w), chiefsLoaded);
  EXPECT_EQ(state(), "T Отдел 0");
  EXPECT_TRUE(w.Lists().Written().Empty());
  EXPECT_FALSE(w.UndoAction()->isEnabled());

  w.RedoAction()->trigger();
  w.RedoAction()->trigger();
  EXPECT_FALSE(w.RedoAction()->isEnabled());
  EXPECT_EQ(state(), "F Отдел 0");
  EXPECT_EQ(RowChiefs(w), "1F 2T 3F 1001F 1003F");
  EXPECT_EQ(TreeChiefs(w), RowChiefs(w));
}

// Regression: F2 and Ins on the tree and Enter on a list ran their commands
// outside the steps: none could be undone, and the next undo refused and
// emptied the stack. Each is a step, as its menu item or double-click is.
TEST_F(ChangesReviewTest, TheTreesAndTheListsKeysAreStepsToUndo) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  w.ui().cbDelDeActive->setChecked(false);
  w.ui().tcPerGroup->setCurrentIndex(w.TabIndexByName(kTabByName));  // every active user
  const TreeShape loaded = ShapeOf(w.H().TV, w.H().Pool);
  const auto press = [](QWidget* on, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(on, &event);
  };
  const auto select = [&](const char* caption) {
    w.H().TV.SetSelected(FindNodeByText(w.H().TV, W(caption)));
  };
  const auto rows = [&] {
    return Win1251ToUtf8(testing::ScalarText(
        DM->db_data,
        "select (select DEST_TXT from DESTINATION_NOM where DEST_ID = 11) || ' ' || (select "
        "RES_GROUP from RESOLUTORS_NOM where RES_ID = 1002) || ' ' || (select count(*) from "
        "DESTINATION_NOM) from RDB$DATABASE"));
  };
  ASSERT_EQ(rows(), "Отдел 1 11 2");
  select("Служител 0");
  press(w.ui().TV, Qt::Key_Delete);
  select("Отдел 1");
  dialogs_->ExpectInput(W("Склад"));
  press(w.ui().TV, Qt::Key_F2);
  select("Отдел 0");
  dialogs_->ExpectInput(W("Архив"));
  press(w.ui().TV, Qt::Key_Insert);
  select("Отдел 0");
  QueryListModel& users = w.UsersListModel();
  for (int row = 0; row < users.rowCount(); ++row)
    if (users.index(row, 0).data().toString() == U("Служител 1001"))
      w.ui().dblResols->setCurrentIndex(users.index(row, 0));
  ASSERT_TRUE(w.ui().dblResols->currentIndex().isValid());
  press(w.ui().dblResols, Qt::Key_Return);
  ASSERT_EQ(dialogs_->Pending(), 0u);
  ASSERT_EQ(rows(), "Склад 10 3");
  EXPECT_EQ(w.UndoStack().count(), 4);
  EXPECT_EQ(w.UndoAction()->text(), U("Отмени поставяне на потребител"));
  for (int step = 0; step < 4; ++step) w.UndoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, loaded.Nodes);
  EXPECT_EQ(rows(), "Отдел 1 11 3");  // the new department's row stays
  EXPECT_EQ(dialogs_->Shown().size(), 2u) << "an undo was refused";
}

// A new department's row may already be used elsewhere: the undo takes the
// node out of the tree, and the status line says the row stays.
TEST_F(ChangesReviewTest, UndoOfANewDepartmentSaysItsRowStays) {
  StoreItsPeople(2, 3);
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  const auto rows = [&] {
    return std::stoi(testing::ScalarText(DM->db_data, "select count(*) from DESTINATION_NOM"));
  };
  const int before = rows();
  w.H().TV.SetSelected(w.H().TV.First());
  dialogs_->ExpectInput(W("Склад"));
  w.Popup().miNewDest->trigger();
  ASSERT_EQ(dialogs_->Pending(), 0u);
  ASSERT_NE(FindNodeByText(w.H().TV, W("Склад")), nullptr);
  w.UndoAction()->trigger();
  EXPECT_EQ(FindNodeByText(w.H().TV, W("Склад")), nullptr);
  EXPECT_EQ(rows(), before + 1);
  const QString status = w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
  EXPECT_TRUE(status.contains(U("Новият отдел остава в базата данни: \"Склад\"")))
      << status.toStdString();
  EXPECT_EQ(w.Lists().Written().NewDepartments, std::vector<std::string>{W("Склад")});
}

// A hierarchy file read replaces IGROUP and loads the tree anew; its undo
// is one step that gives back the tree before it, unsaved edits and earlier
// steps included, and the exit then writes that tree over the file's rows.
TEST_F(ChangesReviewTest, AFileReadIsUndoneAsOneStep) {
  StoreItsPeople(3, 3);
  StoreOrganisation(3, 2);
  const std::string file = (settings_.Path() / "other.igt").string();
  {
    Query q(DM->db_data);
    ExportHierarchyFile(q, file);
  }
  StoreOrganisation(2, 3);
  TtreeSet_f w(*DM);
  const std::vector<IgtRecord> loaded = Igroup();
  const TreeShape shape = ShapeOf(w.H().TV, w.H().Pool);
  w.H().TV.SetSelected(FindNodeByText(w.H().TV, W("Отдел 1")));
  dialogs_->ExpectInput(W("Комисия"));
  w.Popup().N1->trigger();
  const TreeShape edited = ShapeOf(w.H().TV, w.H().Pool);

  dialogs_->ExpectOpenFile(file);
  dialogs_->ExpectConfirm(true);
  dialogs_->ExpectMessage();  // read
  w.ui().sbReadtree->click();
  ASSERT_EQ(dialogs_->Pending(), 0u);
  ASSERT_NE(Igroup(), loaded) << "the read wrote nothing";
  const TreeShape read = ShapeOf(w.H().TV, w.H().Pool);
  ASSERT_NE(FindNodeByText(w.H().TV, W("Отдел 2")), nullptr);
  ASSERT_EQ(w.UndoStack().count(), 2);

  w.UndoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, edited.Nodes);
  const QString status = w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
  EXPECT_TRUE(status.contains(U("Йерархията от файла остава"))) << status.toStdString();
  w.RedoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, read.Nodes);
  w.UndoAction()->trigger();
  w.UndoAction()->trigger();
  EXPECT_EQ(ShapeOf(w.H().TV, w.H().Pool).Nodes, shape.Nodes);
  w.Exit_SBClick();
  EXPECT_EQ(dialogs_->Pending(), 0u);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(Igroup(), loaded);
}

}  // namespace
}  // namespace orgtree
