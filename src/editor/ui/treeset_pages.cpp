// The handlers of the bulk commands, the missing-users page and the search.
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>

#include "data/query.h"
#include "editor/core/bulk_build.h"
#include "editor/core/missing_users.h"
#include "editor/core/tree_search.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
#include "support/i18n.h"
#include "support/widgets/drop_down_edit.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

constexpr int kMissingUsersPage = 2;
// The most captions the search field offers.
constexpr std::size_t kSeekOffers = 200;

// A typed character that Windows-1251 cannot hold matches nothing.
std::vector<TreeNode*> Offers(const Tree& tree, const QString& text, std::size_t limit) {
  try {
    return MatchingNodes(tree, FromQ(text), limit);
  } catch (const EncodingError&) {
    return {};
  }
}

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

// Puts a drop-down edit in the place of the form's edit, with its name,
// texts and sizes; the field then points at it.
TDropDownEdit* ReplaceByDropDown(QLineEdit*& field) {
  auto* drop = new TDropDownEdit(field->parentWidget());  // the parent owns it
  drop->setObjectName(field->objectName());
  drop->setText(field->text());
  drop->setCursorPosition(0);  // a name longer than the field shows its start
  drop->setToolTip(field->toolTip());
  drop->setMinimumSize(field->minimumSize());
  drop->setMaximumSize(field->maximumSize());
  drop->setSizePolicy(field->sizePolicy());
  drop->setGeometry(field->geometry());
  if (QLayout* layout = field->parentWidget()->layout()) delete layout->replaceWidget(field, drop);
  delete field;
  field = drop;
  return drop;
}

// The names of the active departments, by name; none when the database
// cannot give them (the field still takes a typed name).
std::vector<std::string> ActiveDepartmentNames(Database& db) {
  std::vector<std::string> names;
  try {
    Query q(db);
    q.SetSQL("select dest_txt from destination_nom where dest_state = \"T\" order by dest_txt");
    for (q.Open(); !q.Eof(); q.Next()) names.push_back(q.FieldByName("DEST_TXT").AsString());
  } catch (const Error&) {
    names.clear();
  }
  return names;
}

}  // namespace

// The bulk commands are long work: their log lines are appended together.
void TtreeSet_f::ReCr_SBClick() {
  if (!ConfirmBulkCommand(kNewHierarchyQuestion, DefaultAnswer::No)) return;
  const LongWorkPaint::Work work(longWork_);
  Status(BulkStatus(BulkBuild(Parts()).BuildHierarchyFromTables()));
}

void TtreeSet_f::sbAutoAddClick() {
  if (!ConfirmBulkCommand(kAutoAddQuestion)) return;
  const LongWorkPaint::Work work(longWork_);
  Status(BulkStatus(BulkBuild(Parts()).AddMissingActiveUsers()));
}

void TtreeSet_f::sbAddNoActiveClick() {
  if (!ConfirmBulkCommand(kAddInactiveQuestion)) return;
  const LongWorkPaint::Work work(longWork_);
  Status(BulkStatus(BulkBuild(Parts()).AddInactiveUsers()));
}

void TtreeSet_f::sbaDelNoActiveClick() {
  if (!ConfirmBulkCommand(kDeleteInactiveQuestion, DefaultAnswer::No)) return;
  const LongWorkPaint::Work work(longWork_);
  Status(BulkStatus(BulkBuild(Parts()).DeleteInactiveUsers()));
}

void TtreeSet_f::PageControl1Change(int index) {
  if (index != kMissingUsersPage) return;
  const auto& u = ui();
  u.lbActMiss->clear();
  u.lbNotActMiss->clear();
  MissingUsers missing;
  {
    const LongWorkPaint::Work work(longWork_);
    int steps = 0;
    const MissingUsersProgress progress{[this](int total) { longWork_.Start(total); },
                                        [this, &steps] { longWork_.SetPosition(++steps); }};
    missing = FindMissingUsers(dm_.db_data, h_.TV, progress);
  }
  Fill(*u.lbActMiss, missing.Active);
  Fill(*u.lbNotActMiss, missing.Inactive);
}

void TtreeSet_f::lbActMissDblClick() {
  const QListWidgetItem* item = ui().lbActMiss->currentItem();
  if (!item || !item->isSelected()) return;
  DragDrop(Parts()).PlaceUser(item->data(Qt::UserRole).toInt(), FromQ(item->text()));
}

void TtreeSet_f::SetUpDefDestDropDown() {
  TDropDownEdit* dest = ReplaceByDropDown(ui().edDefDest);
  dest->Core().FFreeText = true;  // a new department can still be typed
  dest->OnDropDown = [this, dest] { dest->SetItems(ActiveDepartmentNames(dm_.db_data)); };
}

void TtreeSet_f::SetUpSeekDropDown() {
  Ui::TtreeSet_f& u = ui();
  TDropDownEdit* seek = ReplaceByDropDown(u.edSeek);
  QWidget::setTabOrder(seek, u.sbseek);
  TDropDownCore& core = seek->Core();
  core.FFreeText = true;  // the search takes any text
  seek->FFilterFromText = true;
  // Made afresh at each drop-down, so they never outlive a change of the tree.
  auto matches = std::make_shared<std::vector<TreeNode*>>();
  seek->OnDropDown = [this, seek, matches] {
    *matches = Offers(h_.TV, seek->text(), kSeekOffers);
    std::vector<std::string> captions;
    for (const TreeNode* node : *matches) captions.push_back(node->Text());
    seek->SetItems(std::move(captions));
  };
  core.OnSelect = [this, seek, matches] {
    const int chosen = seek->Core().FItemIndex;
    if (chosen < 0 || chosen >= static_cast<int>(matches->size())) return;
    h_.TV.SetSelected((*matches)[chosen]);
    ui().TV->scrollTo(treeModel_->indexOf((*matches)[chosen]));
  };
  connect(seek, &QLineEdit::textEdited, this, [seek, this] {
    if (!seek->DroppedDown() && !Offers(h_.TV, seek->text(), 1).empty()) seek->DropDown();
  });
}

void TtreeSet_f::sbseekClick() {
  const SearchResult result = SearchTree(h_.TV, FromQ(ui().edSeek->text()));
  if (!result.Ran) return;
  layout_.statusPanel(0)->setText(ToQ(result.Status()));
  // The selection opens the found node's parents; the focus stays in the field.
  if (result.Found) ui().TV->scrollTo(treeModel_->indexOf(result.Found));
}

}  // namespace orgtree
