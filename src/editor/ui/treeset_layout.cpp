#include "editor/ui/treeset_layout.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QDialog>
#include <QFont>
#include <QFontInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QTabBar>

#include "support/i18n.h"
#include "ui_treeset.h"

// The images are compiled into a static library, whose resource object no
// symbol pulls in: register it by hand, from the global namespace.
static void RegisterOrgtreeResources() { Q_INIT_RESOURCE(orgtree); }

namespace orgtree {

namespace {

// The static's initialiser runs once however often this is called, so TreeImages and the
// constructor can each call it without caring which comes first.
void EnsureResources() {
  static const bool registered = (RegisterOrgtreeResources(), true);
  (void)registered;
}

// TreeImages keeps this order, so a position here is the image's index in the list: 0 is
// glasses.xpm, 4 is check.xpm.
constexpr const char* kTreeImageFiles[kTreeImageCount] = {
    ":/orgtree/images/glasses.xpm",    ":/orgtree/images/building.xpm",
    ":/orgtree/images/bust_tie.xpm",   ":/orgtree/images/bust.xpm",
    ":/orgtree/images/check.xpm",      ":/orgtree/images/bust_ring.xpm",
    ":/orgtree/images/bust_cross.xpm", ":/orgtree/images/red_cross.xpm",
};

constexpr int kStatusPanelWidths[2] = {200, 250};

QString Translated(const QString& text) {
  if (text.isEmpty()) return text;
  return QString::fromStdString(TrUtf8(text.toUtf8().constData()));
}

// What QAction::toolTip() answers for an action without a tip of its own.
QString DefaultActionTip(QString text) {
  // After a removal the next character moves to i and is stepped over, so a doubled ampersand
  // leaves one: "Save && E&xit..." gives "Save & Exit".
  text.remove(QStringLiteral("..."));
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == u'&') text.remove(i, 1);
  }
  return text.trimmed();
}

// An action can be attached to several widgets; done, shared over the whole walk, keeps its text
// from being translated twice.
void TranslateActions(const QWidget& widget, QSet<QAction*>& done) {
  for (QAction* action : widget.actions()) {
    if (done.contains(action)) continue;
    done.insert(action);
    const QString tip = action->toolTip();
    // Must be decided before setText, since a derived tip changes with the text. "Изтриване " has
    // the derived tip "Изтриване", so it counts as having none of its own and follows the new
    // text.
    const bool ownTip = tip != DefaultActionTip(action->text());
    action->setText(Translated(action->text()));
    if (ownTip) action->setToolTip(Translated(tip));
  }
}

void TranslateCaptions(QWidget& widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    button->setText(Translated(button->text()));
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    label->setText(Translated(label->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
    group->setTitle(Translated(group->title()));
  } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
    // A QTabWidget keeps its tab texts in its QTabBar: translated here only.
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setTabText(i, Translated(tabs->tabText(i)));
      tabs->setTabToolTip(i, Translated(tabs->tabToolTip(i)));
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
    // Text already in the field is looked up too, so the translation belongs before the field is
    // filled with data.
    if (!edit->text().isEmpty()) edit->setText(Translated(edit->text()));
    edit->setPlaceholderText(Translated(edit->placeholderText()));
  }
}

// uic drops carriage returns; the hints keep the CR LF line breaks that are
// part of their catalogue keys.
void RestoreHintLineBreaks(QWidget& root) {
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* widget : widgets) {
    QString tip = widget->toolTip();
    // A hint that already holds a carriage return is left alone, so a second run cannot double it.
    if (!tip.contains(u'\n') || tip.contains(u'\r')) continue;
    widget->setToolTip(tip.replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
  }
}

// Message boxes, input and file dialogs and menus made over the window are
// windows of their own, which take no font from their parent unless told:
// they take the window's.
class WindowFontFollower final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // ChildAdded can arrive while the child is still being constructed, so only its QWidget part
      // is relied on here.
      if (child->isWidgetType())
        static_cast<QWidget*>(child)->setAttribute(Qt::WA_WindowPropagation);
    }
    return QObject::eventFilter(watched, event);
  }
};

// At the window's first size the pages are as designed, the tree has the
// rest; room the window gains goes to both alike.
void ShareTheExtraRoom(QSplitter& splitter) {
  splitter.setStretchFactor(0, 1);
  splitter.setStretchFactor(1, 1);
  const int pages = splitter.widget(1)->minimumWidth();
  const int window = splitter.window()->width();
  splitter.setSizes({window - pages - splitter.handleWidth(), pages});
}

// Shown beside the items; a shortcut of a menu item counts only while the
// menu is open, so the window's keys cannot fire twice.
void ShowKeys(const TreePopupMenu& popup) {
  const std::pair<QAction*, QKeySequence> keys[] = {
      {popup.Delete_MI, QKeySequence(Qt::Key_Delete)},
      {popup.miSetName, QKeySequence(Qt::Key_F2)},
      {popup.miNewDest, QKeySequence(Qt::Key_Insert)},
      {popup.miSeek, QKeySequence(Qt::CTRL | Qt::Key_F)},
      {popup.miReload, QKeySequence(Qt::Key_F5)}};
  for (const auto& [action, key] : keys) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
  }
}

// index must be 0 or 1, as it picks the width. Panels stand from left to right in the order of the
// calls, and the bar owns them.
QLabel* AddStatusPanel(QStatusBar& bar, int index) {
  auto* panel = new QLabel(&bar);
  panel->setObjectName(QStringLiteral("StatusPanel%1").arg(index));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setFixedWidth(kStatusPanelWidths[index]);
  bar.addWidget(panel);
  return panel;
}

}  // namespace

QList<QPixmap> TreeImages() {
  EnsureResources();
  QList<QPixmap> images;
  for (const char* file : kTreeImageFiles) images.append(QPixmap(QString::fromLatin1(file)));
  return images;
}

// QFontInfo tells which family the system really found, whereas the QFont itself would only repeat
// the one requested.
QFont WindowFont() {
  const QString designed = QStringLiteral("MS Sans Serif");
  QFont font;
  font.setFamilies({designed, QStringLiteral("DejaVu Sans")});
  font.setPointSize(8);
  // The fixed widths of the layout are made for MS Sans Serif; the fallback
  // runs about a third wider, condensed it comes close.
  if (QFontInfo(font).family() != designed) font.setStretch(QFont::Condensed);
  return font;
}

TreePopupMenu BuildTreePopupMenu(QWidget& parent) {
  TreePopupMenu popup;
  popup.TV_PP = new QMenu(&parent);
  popup.TV_PP->setObjectName(QStringLiteral("TV_PP"));
  popup.TV_PP->setToolTipsVisible(true);
  auto add = [&popup](const char* name, const QString& text) {
    QAction* action = popup.TV_PP->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  popup.N1 = add("N1", QStringLiteral("Нова група - Виртуална"));
  popup.N1->setToolTip(
      QStringLiteral("Добавя нова група(от резолиращи и/или отдели),която не съществува  в "
                     "таблицата на отделите"));
  popup.Delete_MI = add("Delete_MI", QStringLiteral("Изтриване "));
  popup.miSetName = add("miSetName", QStringLiteral("Промяна име на група"));
  popup.miNewDest = add("miNewDest", QStringLiteral("Нов Отдел"));
  popup.TV_PP->addSeparator();
  popup.miDestChef = add("miDestChef", QStringLiteral("Шеф на отдел"));
  popup.miPlaceinDest = add("miPlaceinDest", QStringLiteral("Вмъкване в отдела"));
  popup.TV_PP->addSeparator();
  popup.miDesttype = popup.TV_PP->addMenu(QStringLiteral("Вид отдел"));
  popup.miDesttype->setObjectName(QStringLiteral("miDesttype"));
  popup.miDesttype->menuAction()->setObjectName(QStringLiteral("miDesttype"));
  popup.TV_PP->addSeparator()->setObjectName(QStringLiteral("chartSeparator"));
  popup.miChart = add("miChart", QStringLiteral("Схема на клона …"));
  popup.miStaffList = add("miStaffList", QStringLiteral("Списък на служителите …"));
  popup.TV_PP->addSeparator();
  popup.miSeek = add("miSeek", QStringLiteral("Търсене в дървото"));
  popup.miReload = add("miReload", QStringLiteral("Презареждане от базата данни"));
  popup.TV_PP->addSeparator();
  popup.miChanges = add("miChanges", QStringLiteral("Промени"));
  ShowKeys(popup);
  popup.TV_PP->setAttribute(Qt::WA_WindowPropagation);  // the window's font
  popup.miDesttype->setAttribute(Qt::WA_WindowPropagation);
  return popup;
}

void TranslateWidgetTexts(QWidget* root) {
  if (root == nullptr) return;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  QSet<QAction*> doneActions;
  for (QWidget* widget : widgets) {
    if (!widget->windowTitle().isEmpty()) {
      widget->setWindowTitle(Translated(widget->windowTitle()));
    }
    if (!widget->toolTip().isEmpty()) widget->setToolTip(Translated(widget->toolTip()));
    if (!widget->accessibleName().isEmpty())
      widget->setAccessibleName(Translated(widget->accessibleName()));
    TranslateCaptions(*widget);
    TranslateActions(*widget, doneActions);
  }
}

TreeSetLayout::TreeSetLayout(QDialog& window) : ui_(std::make_unique<Ui::TtreeSet_f>()) {
  EnsureResources();
  ui_->setupUi(&window);
  window.setFont(WindowFont());
  window.installEventFilter(new WindowFontFollower(&window));
  RestoreHintLineBreaks(window);
  ui_->tcPerGroup->addTab(QStringLiteral("По отдели"));
  ui_->tcPerGroup->addTab(QStringLiteral("По име(азбучен ред)"));
  ui_->tcPerGroup->setCurrentIndex(0);
  ShareTheExtraRoom(*ui_->spTreeLists);
  window.setWindowIcon(QIcon(QStringLiteral(":/orgtree/images/building.xpm")));
  ui_->BitBtn1->setIcon(QIcon(QStringLiteral(":/orgtree/images/nesting.xpm")));
  ui_->BitBtn1->setAccessibleName(QStringLiteral("Попълване на вложеността на отделите"));
  for (int i = 0; i < 2; ++i) panels_[i] = AddStatusPanel(*ui_->StatusBar, i);
  ui_->StatusBar->addWidget(ui_->pb, 1);
  popup_ = BuildTreePopupMenu(window);
}

// Defined here because destroying ui_ needs the complete type from ui_treeset.h.
TreeSetLayout::~TreeSetLayout() = default;

}  // namespace orgtree
