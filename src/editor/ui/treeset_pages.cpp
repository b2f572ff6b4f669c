// The handlers of the bulk commands, the missing-users page and the search.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTreeView>

#include "editor/core/bulk_build.h"
#include "editor/core/missing_users.h"
#include "editor/core/tree_search.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
#include "support/i18n.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

constexpr int kMissingUsersPage = 2;
// The window repaints after this many users of the missing-users page.
constexpr int kStepsPerPaint = 500;

std::string BulkStatus(const BulkOutcome& out) {
  std::string text = Tr("Добавени потребители:") + " " + std::to_string(out.Added);
  if (out.Removed > 0) text += ", " + Tr("премахнати:") + " " + std::to_string(out.Removed);
  if (!out.LeftOut.empty())
    text += ", " + Tr("пропуснати:") + " " + std::to_string(out.LeftOut.size());
  return text;
}

void Fill(QListWidget& list, const std::vector<MissingUser>& users) {
  list.setUpdatesEnabled(false);
  for (const MissingUser& u : users) {
    auto* item = new QListWidgetItem(ToQ(u.Name), &list);  // owned by the list
    item->setData(Qt::UserRole, u.ResId);
  }
  list.setUpdatesEnabled(true);
}

}  // namespace

void TtreeSet_f::ReCr_SBClick() {
  if (!ConfirmBulkCommand(kNewHierarchyQuestion)) return;
  Status(BulkStatus(BulkBuild(Parts()).BuildHierarchyFromTables()));
}

void TtreeSet_f::sbAutoAddClick() {
  if (!ConfirmBulkCommand(kAutoAddQuestion)) return;
  Status(BulkStatus(BulkBuild(Parts()).AddMissingActiveUsers()));
}

void TtreeSet_f::sbAddNoActiveClick() {
  if (!ConfirmBulkCommand(kAddInactiveQuestion)) return;
  Status(BulkStatus(BulkBuild(Parts()).AddInactiveUsers()));
}

void TtreeSet_f::sbaDelNoActiveClick() {
  if (!ConfirmBulkCommand(kDeleteInactiveQuestion)) return;
  Status(BulkStatus(BulkBuild(Parts()).DeleteInactiveUsers()));
}

void TtreeSet_f::PageControl1Change(int index) {
  if (index != kMissingUsersPage) return;
  const auto& u = ui();
  u.lbActMiss->clear();
  u.lbNotActMiss->clear();
  QProgressBar& pb = *u.pb;
  int steps = 0;
  const MissingUsersProgress progress{[&pb](int total) {
                                        pb.setRange(0, total);
                                        pb.setValue(0);
                                      },
                                      [&] {
                                        pb.setValue(pb.value() + 1);
                                        if (++steps % kStepsPerPaint == 0) ProcessEvents();
                                      }};
  const MissingUsers missing = FindMissingUsers(dm_.db_data, h_.TV, progress);
  Fill(*u.lbActMiss, missing.Active);
  Fill(*u.lbNotActMiss, missing.Inactive);
}

void TtreeSet_f::lbActMissDblClick() {
  const QListWidgetItem* item = ui().lbActMiss->currentItem();
  if (!item || !item->isSelected()) return;
  DragDrop(Parts()).PlaceUser(item->data(Qt::UserRole).toInt(), FromQ(item->text()));
}

void TtreeSet_f::sbseekClick() {
  const SearchResult result = SearchTree(h_.TV, FromQ(ui().edSeek->text()));
  if (!result.Ran) return;
  layout_.statusPanel(0)->setText(ToQ(result.Status()));
  // The selection opens the found node's parents; the focus stays in the field.
  if (result.Found) ui().TV->scrollTo(treeModel_->indexOf(result.Found));
}

}  // namespace orgtree
