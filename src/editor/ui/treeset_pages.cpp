// The handlers of the bulk commands, the missing-users page and the search.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>
#include <algorithm>

#include "data/query.h"
#include "editor/core/bulk_build.h"
#include "editor/core/missing_users.h"
#include "editor/core/tree_search.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/widgets/drop_down_edit.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

constexpr int kLogPage = 1;  // the import page, with the log memo
constexpr int kMissingUsersPage = 2;
// The most captions the search field offers.
constexpr std::size_t kSeekOffers = 200;

// A typed character that Windows-1251 cannot hold matches nothing.
bool AnyOffer(const Tree& tree, const QString& text) {
  try {
    return !MatchingNodes(tree, FromQ(text), 1).empty();
  } catch (const EncodingError&) {
    return false;
  }
}

SearchOffers SeekOffers(const Tree& tree, const QString& text) {
  try {
    return OffersFor(tree, FromQ(text), kSeekOffers);
  } catch (const EncodingError&) {
    return {};
  }
}

// The search's normalised text for a field that holds a character no caption
// can hold: the other characters as ClearStr gives them, that one as typed.
QString ForeignNeedle(const QString& typed) {
  QString needle;
  for (const char32_t c : typed.toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    try {
      needle += ToQ(ClearStr(FromQ(one)));
    } catch (const EncodingError&) {
      needle += one.toUpper();
    }
  }
  return needle;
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
// Who was left out is told after it, with the full list on the log's page.
void TtreeSet_f::RunBulkCommand(BulkOutcome (BulkBuild::*command)()) {
  BulkOutcome out;
  {
    const LongWorkPaint::Work work(longWork_);
    BulkBuild bulk(Parts());
    out = (bulk.*command)();
  }
  if (out.Failed) return;  // the user was told why
  Status(BulkStatus(out));
  if (out.LeftOut.size() > kLeftOutShown) ui().PageControl1->setCurrentIndex(kLogPage);
  TellLeftOut(lists_, out);
}

void TtreeSet_f::ReCr_SBClick() {
  if (!Dialogs().Confirm(NewHierarchyQuestion(h_.TV.Count()), DefaultAnswer::No)) return;
  RunBulkCommand(&BulkBuild::BuildHierarchyFromTables);
}

void TtreeSet_f::sbAutoAddClick() {
  if (!ConfirmBulkCommand(kAutoAddQuestion)) return;
  RunBulkCommand(&BulkBuild::AddMissingActiveUsers);
}

void TtreeSet_f::sbAddNoActiveClick() {
  if (!ConfirmBulkCommand(kAddInactiveQuestion)) return;
  RunBulkCommand(&BulkBuild::AddInactiveUsers);
}

void TtreeSet_f::sbaDelNoActiveClick() {
  if (!ConfirmBulkCommand(kDeleteInactiveQuestion, DefaultAnswer::No)) return;
  RunBulkCommand(&BulkBuild::DeleteInactiveUsers);
}

void TtreeSet_f::PageControl1Change(int index) {
  if (index != kMissingUsersPage) return;
  // The search reads every user of the database: a long command like the others.
  RunBusy("Търсене на липсващите потребители …", [this] {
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
  });
}

void TtreeSet_f::lbActMissDblClick() {
  const QListWidgetItem* item = ui().lbActMiss->currentItem();
  if (!item || !item->isSelected()) return;
  DragDrop(Parts()).PlaceUser(item->data(Qt::UserRole).toInt(), FromQ(item->text()));
}

void TtreeSet_f::SetUpDefDestDropDown() {
  TDropDownEdit* dest = ui().edDefDest;
  dest->setCursorPosition(0);     // a name longer than the field shows its start
  dest->Core().FFreeText = true;  // a new department can still be typed
  dest->OnDropDown = [this, dest] { dest->SetItems(ActiveDepartmentNames(dm_.db_data)); };
}

// The offers are remade from the whole text after each pause in the typing,
// over every caption; Enter searches unless the user moved to an offer.
void TtreeSet_f::SetUpSeekDropDown() {
  Ui::TtreeSet_f& u = ui();
  TDropDownEdit* seek = u.edSeek;
  TDropDownCore& core = seek->Core();
  core.FFreeText = true;  // the search takes any text
  seek->FFilterFromText = true;
  // Made afresh for each text, so they never outlive a change of the tree.
  auto matches = std::make_shared<std::vector<TreeNode*>>();
  const auto makeOffers = [this, seek, matches] {
    SearchOffers offers = SeekOffers(h_.TV, seek->text());
    *matches = std::move(offers.Shown);
    std::vector<std::string> captions;
    for (const TreeNode* node : *matches) captions.push_back(node->Text());
    const std::string more =
        offers.More > 0 ? Tr("… и още") + " " + std::to_string(offers.More) : std::string();
    seek->SetItems(std::move(captions), more);
  };
  seek->OnDropDown = makeOffers;
  seek->OnRemake = [matches, makeOffers](int current) {
    const bool known = current >= 0 && current < static_cast<int>(matches->size());
    const TreeNode* was = known ? (*matches)[current] : nullptr;
    makeOffers();
    const auto at = std::find(matches->begin(), matches->end(), was);
    return was != nullptr && at != matches->end() ? static_cast<int>(at - matches->begin()) : -1;
  };
  core.OnSelect = [this, seek, matches] {
    const int chosen = seek->Core().FItemIndex;
    if (chosen < 0 || chosen >= static_cast<int>(matches->size())) return;
    ShowFound((*matches)[chosen]);
  };
  connect(seek, &QLineEdit::textEdited, this, [seek, this] {
    if (!seek->DroppedDown() && AnyOffer(h_.TV, seek->text())) seek->DropDown();
  });
}

void TtreeSet_f::ShowFound(TreeNode* node) {
  h_.TV.SetSelected(node);
  SearchResult found;
  found.Ran = true;
  found.Needle = ClearStr(node->Text());
  found.Found = node;
  layout_.statusPanel(0)->setText(ToQ(found.Status()));
  ui().TV->scrollTo(treeModel_->indexOf(node));
}

void TtreeSet_f::sbseekClick() {
  const QString typed = ui().edSeek->text();
  std::string text;
  try {
    text = FromQ(typed);
  } catch (const EncodingError&) {
    // No caption holds such a character.
    layout_.statusPanel(0)->setText("\"" + ForeignNeedle(typed) + "\" " + ToQ(SNotFound));
    return;
  }
  const SearchResult result = SearchTree(h_.TV, text);
  if (!result.Ran) return;
  layout_.statusPanel(0)->setText(ToQ(result.Status()));
  // The selection opens the found node's parents; the focus stays in the field.
  if (result.Found) ui().TV->scrollTo(treeModel_->indexOf(result.Found));
}

}  // namespace orgtree
