/*
 * Builds a dialog that lists the difference between two tree shapes under one heading per kind of
 * change, and reports the node behind the line the user moves to. The constructor lays out the
 * widgets, fills the list and only then connects the selection signal, so filling it reports
 * nothing. Headings and change lines carry a number under kAfterRole, the index of a node in the
 * new tree or -1 for none, which Selected() reads back. ShowWritten() can add one more top-level
 * group afterwards.
 */
#include "editor/ui/changes_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "support/i18n.h"
#include "support/widgets/qt_text.h"

namespace orgtree {

namespace {

constexpr const char* kAlwaysReviewKey = "editor/alwaysReviewOnExit";
constexpr int kAfterRole = Qt::UserRole;

// QSettings can be neither copied nor moved; the return works because the object is built directly
// in the caller.
QSettings Settings() { return QSettings(QStringLiteral("orgtree"), QStringLiteral("orgtree")); }

QString Q(const char* msgid) { return QString::fromStdString(TrUtf8(msgid)); }

// The order of the headings in the list. Fill() looks only for these kinds, so a kind missing here
// would not be shown at all.
constexpr std::array kGroups = {ChangeKind::Removed,          ChangeKind::Added,
                                ChangeKind::SecondDepartment, ChangeKind::Moved,
                                ChangeKind::Renamed,          ChangeKind::KindChanged};

}  // namespace

bool AlwaysReviewOnExit() { return Settings().value(kAlwaysReviewKey, false).toBool(); }

void SetAlwaysReviewOnExit(bool always) { Settings().setValue(kAlwaysReviewKey, always); }

ChangesDialog::ChangesDialog(const TreeShape& before, const TreeShape& after,
                             const TreeDifference& difference, Mode mode,
                             const std::string& warning, QWidget* parent)
    : QDialog(parent), before_(before), after_(after), difference_(difference) {
  setObjectName(QStringLiteral("ChangesDialog"));
  setWindowTitle(Q("Промени"));
  auto* layout = new QVBoxLayout(this);
  if (!warning.empty()) {
    auto* text = new QLabel(ToQ(warning), this);
    text->setObjectName(QStringLiteral("Warning"));
    text->setWordWrap(true);
    layout->addWidget(text);
  }
  lines_ = new QTreeWidget(this);
  lines_->setObjectName(QStringLiteral("ChangeLines"));
  lines_->setHeaderHidden(true);
  lines_->setUniformRowHeights(true);
  layout->addWidget(lines_);
  always_ = new QCheckBox(Q("&Преглед на промените при всеки изход"), this);
  always_->setObjectName(QStringLiteral("AlwaysReview"));
  // Set before the signal is connected, so that showing the stored choice does not write it back.
  always_->setChecked(AlwaysReviewOnExit());
  connect(always_, &QCheckBox::toggled, this, [](bool on) { SetAlwaysReviewOnExit(on); });
  layout->addWidget(always_);

  auto* buttons = new QDialogButtonBox(this);
  if (mode == Mode::BeforeSave) {
    QPushButton* save = buttons->addButton(Q("&Запиши"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("Save"));
    // Push buttons in a dialog are auto-default, so with the focus on Save the Enter key would
    // press it. With this off, Enter goes to the default button, which keeps editing.
    save->setAutoDefault(false);
    QPushButton* keep =
        buttons->addButton(Q("Продължи &редактирането"), QDialogButtonBox::RejectRole);
    keep->setObjectName(QStringLiteral("KeepEditing"));
    keep->setDefault(true);  // the safe answer
  } else {
    // The standard Close button has the reject role, so it ends the dialog through the rejected
    // connection below.
    buttons->addButton(QDialogButtonBox::Close)->setObjectName(QStringLiteral("Close"));
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  Fill();
  connect(lines_, &QTreeWidget::currentItemChanged, this, [this] { Selected(); });
  resize(640, 420);
}

void ChangesDialog::Fill() {
  if (difference_.Empty()) {
    lines_->addTopLevelItem(new QTreeWidgetItem(QStringList(Q("Няма промени."))));
    return;
  }
  // Goes through the changes once per kind, so lines keep the order of Changes within their group.
  // Two removals and one move give two headings, with (2) and (1), and nothing for the other
  // kinds.
  for (ChangeKind kind : kGroups) {
    const std::size_t count = difference_.Count(kind);
    if (count == 0) continue;
    auto* group = new QTreeWidgetItem(
        QStringList(ToQ(ChangeKindName(kind)) + QStringLiteral(" (%1)").arg(count)));
    group->setData(0, kAfterRole, -1);
    for (const TreeChange& c : difference_.Changes) {
      if (c.What != kind) continue;
      auto* line = new QTreeWidgetItem(group, QStringList(ToQ(ChangeLine(before_, after_, c))));
      // A removed node's line selects the nearest old ancestor that stays.
      line->setData(0, kAfterRole, NodeAfter(before_, difference_, c));
    }
    lines_->addTopLevelItem(group);
    group->setExpanded(true);
  }
}

// The top heading counts names, not groups: groups of 3 and 2 names show (5). Each call appends
// another top-level item, so a second call would list the writes twice.
void ChangesDialog::ShowWritten(const WrittenChanges& written) {
  const std::vector<WrittenGroup> groups = WrittenGroups(written);
  if (groups.empty()) return;
  std::size_t count = 0;
  for (const WrittenGroup& g : groups) count += g.Names.size();
  auto* top = new QTreeWidgetItem(
      QStringList(Q("Записано в базата данни") + QStringLiteral(" (%1)").arg(count)));
  top->setData(0, kAfterRole, -1);
  for (const WrittenGroup& g : groups) {
    auto* kind = new QTreeWidgetItem(top, QStringList(ToQ(g.Title)));
    kind->setData(0, kAfterRole, -1);
    for (const std::string& name : g.Names)  // no node of the tree
      (new QTreeWidgetItem(kind, QStringList(ToQ(name))))->setData(0, kAfterRole, -1);
  }
  lines_->addTopLevelItem(top);
  // Only an item in the view opens.
  top->setExpanded(true);
  for (int i = 0; i < top->childCount(); ++i) top->child(i)->setExpanded(true);
}

void ChangesDialog::Selected() {
  const QTreeWidgetItem* item = lines_->currentItem();
  if (!item || !SelectNode) return;
  const int after = item->data(0, kAfterRole).toInt();
  if (after >= 0) SelectNode(after);
}

}  // namespace orgtree
