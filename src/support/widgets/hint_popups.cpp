#include "support/widgets/hint_popups.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "support/drop_down_core.h"
#include "support/i18n.h"
#include "support/widgets/drop_down_edit.h"
#include "support/widgets/menu.h"
#include "support/widgets/qt_text.h"

namespace orgtree {

TDropDownEdit* ActiveDropDown = nullptr;
bool CheckClicked = false;

namespace {

constexpr int kPopupWidth = 122;
constexpr int kPopupHeight = 100;
constexpr int kTextRole = Qt::UserRole + 1;  // the Windows-1251 text of an item

class QtFilterTimer : public FilterTimer {
 public:
  QtFilterTimer() {
    FTimer.setSingleShot(true);
    FTimer.setInterval(TListBoxFilterEngine::kDelayMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (OnExpire) OnExpire();
    });
  }
  // Starting a running QTimer restarts it, so each call puts the expiry off by the full delay.
  void Enable() override { FTimer.start(); }
  void Disable() override { FTimer.stop(); }

 private:
  QTimer FTimer;
};

void CloseActive(bool accept) {
  if (ActiveDropDown != nullptr) ActiveDropDown->CloseUp(accept);
}

// A key that types a character (one Windows-1251 may not hold).
bool TypedCharacter(const QKeyEvent* key) {
  const QString text = key->text();
  return !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0) != QChar(0x7F);
}

// The byte a typed key adds to the typed text; none for a control key or a
// character that Windows-1251 cannot hold.
bool TypedByte(const QKeyEvent* key, char& byte) {
  const QString text = key->text();
  // The size test drops keys without text and characters that take two UTF-16 units; the others
  // drop codes such as Backspace (8), Enter (13), Escape (27) and Delete (0x7F).
  if (text.size() != 1 || text.at(0).unicode() < 32 || text.at(0) == QChar(0x7F)) return false;
  try {
    const std::string bytes = FromQ(text);
    if (bytes.size() != 1) return false;
    byte = bytes[0];
    return true;
  } catch (const EncodingError&) {
    return false;
  }
}

// The press that closed a popup, to the widget under the pointer in the
// application's own windows; not to the popup's owner.
void PassClickOn(const QMouseEvent& press, const QWidget* owner) {
  const QPoint global = press.globalPosition().toPoint();
  QWidget* target = QApplication::widgetAt(global);
  if (target == nullptr || (owner != nullptr && (target == owner || owner->isAncestorOf(target))))
    return;
  QWindow* window = target->window()->windowHandle();
  if (window == nullptr) return;
  const QPointF local = window->mapFromGlobal(global);
  QMouseEvent replay(QEvent::MouseButtonPress, local, local, press.globalPosition(), press.button(),
                     press.buttons(), press.modifiers(), press.pointingDevice());
  QCoreApplication::sendEvent(window, &replay);
}

bool IsEnter(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Only the forms are owned here. The lists and the menu are children of their form and die with
// it, so the raw pointers must be cleared whenever the forms are reset.
struct Popups {
  std::unique_ptr<THookedForm> listForm;
  THintListBox* list = nullptr;
  std::unique_ptr<THookedForm> checkForm;
  THintCheckListBox* checkList = nullptr;
  QMenu* markMenu = nullptr;
};

Popups& ThePopups() {
  static Popups popups;
  return popups;
}

void ShowMarkMenu(THintCheckListBox* list, const QPoint& at) {
  MarkMenu()->popup(list->viewport()->mapToGlobal(at));
}

// The mark menu: each item carries its number (MarkCommand).
QMenu* MakeMarkMenu(THookedForm* form, THintCheckListBox* list) {
  auto* menu = new QMenu(form);  // the form owns it
  menu->setObjectName("MarkMenu");
  // Captions stand in the order of the command numbers: command 1 takes captions[0]. A new command
  // needs its caption at the matching place.
  const char* captions[] = {"Маркирай всички", "Отмаркирай всички", "Обърни маркери",
                            "Покажи само маркирани", "Покажи само немаркирани"};
  for (int number = kMarkAll; number <= kShowUnmarked; ++number) {
    AddMenuItem(menu, nullptr, QString::fromStdString(TrUtf8(captions[number - 1])), number,
                TGlobalWindow::MenuCommand);
  }
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QWidget::customContextMenuRequested, list,
                   [list](const QPoint& at) { ShowMarkMenu(list, at); });
  return menu;
}

template <class List>
List* PlaceList(THookedForm* form, const char* name) {
  auto* list = new List(form);  // the form owns it
  list->setObjectName(name);
  auto* fill = new QVBoxLayout(form);
  fill->setContentsMargins(1, 1, 1, 1);  // inside the painted frame
  fill->addWidget(list);
  return list;
}

}  // namespace

THookedForm::THookedForm() {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The click that closes the popup is passed on here, the same on every
  // platform (Qt passes it on only where the platform asks for it).
  setAttribute(Qt::WA_NoMouseReplay);
  resize(kPopupWidth, kPopupHeight);
}

void THookedForm::mousePressEvent(QMouseEvent* event) {
  const bool outside = !rect().contains(event->position().toPoint());
  const QPointer<TDropDownEdit> owner = ActiveDropDown;
  QWidget::mousePressEvent(event);  // a press outside closes the popup
  if (outside && !isVisible()) PassClickOn(*event, owner);
}

void THookedForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws the right and bottom edges one pixel past the rectangle. At 122 by 100
  // the reduced rectangle puts them on column 121 and row 99, the last ones inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void THookedForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Losing the activation (a click elsewhere, another window) closes the
  // popup: the check list keeps its marks, the plain list cancels. A close-up
  // under way returns at once.
  if (ActiveDropDown != nullptr && ActiveDropDown->Popup() == this)
    CloseActive(ActiveDropDown->Core().FMultiSelect);
}

THintListBox::THintListBox(QWidget* parent)
    : QListWidget(parent), FFilter(*this, std::make_unique<QtFilterTimer>()) {
  // Without tracking, move events come only while a button is held, and DecideHint would not run
  // on hovering.
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Captures no owner, because the list is shared: the active one is looked up when the filter
  // reports.
  FFilter.OnEmptied = [] {
    if (ActiveDropDown != nullptr) ActiveDropDown->Core().ListEmptied();
  };
}

THintListBox::~THintListBox() { HideHint(); }

void THintListBox::Reset() {
  ClearItems();
  FTypedText.clear();
  FFilter.FPendingText.clear();
  FFilter.FJumpText.clear();
  FFilter.FJumpFound = false;
}

void THintListBox::ClearItems() {
  HideHint();
  FHintIndex = -1;
  FFilter.FHidden.clear();
  clear();
}

void THintListBox::SetLastLine(const std::string& text) {
  auto item = std::make_unique<QListWidgetItem>(ToQ(text));
  item->setData(kTextRole, QByteArray::fromStdString(text));
  item->setData(Qt::UserRole, kOwnEnterLine);
  QFont italic = font();
  italic.setItalic(true);
  item->setFont(italic);
  addItem(item.release());  // the list owns it
}

bool THintListBox::HasLastLine() const {
  return count() > 0 && Object(count() - 1) == kOwnEnterLine;
}

// Returns the stored bytes, with no conversion back from the displayed text. index must be an
// existing row, since item() gives null for any other.
std::string THintListBox::Text(int index) const {
  return item(index)->data(kTextRole).toByteArray().toStdString();
}

int THintListBox::Object(int index) const { return item(index)->data(Qt::UserRole).toInt(); }

// takeItem hands ownership to the caller, so the item must be deleted here; a row out of range
// gives null, and deleting that does nothing.
void THintListBox::Delete(int index) { delete takeItem(index); }

void THintListBox::Add(const std::string& text, int object) {
  int low = 0;
  int high = count() - (HasLastLine() ? 1 : 0);
  while (low < high) {
    const int mid = (low + high) / 2;
    if (ListTextLess(text, Text(mid)))
      high = mid;
    else
      low = mid + 1;
  }
  auto item = std::make_unique<QListWidgetItem>(ToQ(text));
  item->setData(kTextRole, QByteArray::fromStdString(text));
  item->setData(Qt::UserRole, object);
  if (Checkable()) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  insertItem(low, item.release());  // the list owns it
}

// An item can be current without being selected, for instance through focus; that counts as
// nothing chosen.
int THintListBox::ItemIndex() const {
  const QListWidgetItem* current = currentItem();
  return current != nullptr && current->isSelected() ? currentRow() : -1;
}

void THintListBox::SetItemIndex(int index) {
  setCurrentRow(index);
  if (index >= 0) scrollToItem(item(index));
}

bool THintListBox::Checked(int index) const { return item(index)->checkState() == Qt::Checked; }

// itemChanged is tied to CheckClick, so the list's signals are blocked while code, not the user,
// sets a mark.
void THintListBox::SetChecked(int index, bool checked) {
  const QSignalBlocker quiet(this);  // not a check click
  item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  viewport()->update();
}

bool THintListBox::FocusKey(const QKeyEvent* event) {
  const bool ctrlOrAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  return !ctrlOrAlt && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab);
}

void THintListBox::CloseAndMoveFocus(const QKeyEvent* event) {
  const QPointer<TDropDownEdit> owner = ActiveDropDown;
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
  CloseActive(owner->Core().FMultiSelect);
  if (owner) QCoreApplication::sendEvent(owner, &copy);  // the owner's window moves the focus
}

// With nothing chosen yet, Down, Home and Page Down take the first item, Up,
// End and Page Up the last, not the neighbours of the item the focus made
// current.
bool THintListBox::FirstChoiceByKey(const QKeyEvent* event) {
  const int key = event->key();
  const bool toFirst = key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_PageDown;
  const bool toLast = key == Qt::Key_Up || key == Qt::Key_End || key == Qt::Key_PageUp;
  if (!(toFirst || toLast) || ItemIndex() >= 0 || count() == 0) return false;
  SetItemIndex(toFirst ? 0 : count() - 1);
  return true;
}

void THintListBox::keyPressEvent(QKeyEvent* event) {
  if (FocusKey(event) && ActiveDropDown != nullptr) return CloseAndMoveFocus(event);
  const bool typing = event->key() == Qt::Key_Backspace || TypedCharacter(event);
  char byte = 0;
  if (event->key() == Qt::Key_Backspace) {
    if (!FTypedText.empty()) FTypedText.pop_back();
  } else if (TypedByte(event, byte)) {
    FTypedText += byte;
  }
  if (event->key() == Qt::Key_Escape) {
    FTypedText.clear();
    CloseActive(false);
    return;
  }
  // Only typing filters: an arrow key's choice is not undone by a filter
  // that would select the first item again.
  if (!IsEnter(event) && typing) FilterBy(FTypedText);
  if (FirstChoiceByKey(event)) return;
  // Typed characters go to the owner instead of the list's own search; a
  // space is text, except that it ticks an item of the check list.
  const bool tick = event->key() == Qt::Key_Space && Checkable();
  if (event->text().isEmpty() || tick) QListWidget::keyPressEvent(event);
  TGlobalWindow::KeyForward(this, event);
}

void THintListBox::mousePressEvent(QMouseEvent* event) {
  CheckClicked = false;
  // The right button opens the mark menu on the ticks; it chooses no item.
  if (event->button() == Qt::RightButton) return event->accept();
  QListWidget::mousePressEvent(event);
}

void THintListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);  // toggles a check box first
  TGlobalWindow::MouseUpClose(event->button());
}

void THintListBox::mouseMoveEvent(QMouseEvent* event) {
  QListWidget::mouseMoveEvent(event);
  DecideHint(event->position().toPoint());
}

// FHintIndex remembers the last row decided on, even one whose text fits, so moving within a row
// costs nothing more.
void THintListBox::DecideHint(const QPoint& pos) {
  const QModelIndex under = indexAt(pos);
  if (!under.isValid() || under.row() == FHintIndex) return;
  HideHint();
  FHintIndex = under.row();
  const QString text = item(under.row())->text();
  const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The 8 pixels are slack beside the scroll bar. With a list 200 wide and a bar of 16, text up to
  // 176 gets no hint and 177 does.
  if (fontMetrics().horizontalAdvance(text) <= width() - thumb - 8) return;
  if (FHintWindow.isNull()) {
    FHintWindow = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);  // the list owns it
    FHintWindow->setObjectName("HintWindow");
    FHintWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    FHintWindow->setForegroundRole(QPalette::ToolTipText);
    FHintWindow->setBackgroundRole(QPalette::ToolTipBase);
    FHintWindow->setAutoFillBackground(true);
    FHintWindow->setMargin(1);
  }
  QRect r = visualRect(under);
  const int height = r.height();
  // Places the hint 5 pixels below the row: a row at 40 with height 18 gives a top of 63.
  r.moveTop(r.top() + height + 5);
  r.setHeight(height);
  r.setWidth(FHintWindow->fontMetrics().horizontalAdvance(text) + 10);
  FHintWindow->setText(text);
  FHintWindow->setGeometry(QRect(viewport()->mapToGlobal(r.topLeft()), r.size()));
  FHintWindow->show();
  FHintWindow->raise();
}

void THintListBox::HideHint() {
  if (!FHintWindow.isNull()) FHintWindow->hide();
}

bool THintListBox::HintShown() const { return !FHintWindow.isNull() && FHintWindow->isVisible(); }

QString THintListBox::HintText() const {
  return FHintWindow.isNull() ? QString() : FHintWindow->text();
}

void THintListBox::leaveEvent(QEvent* event) {
  HideHint();
  QListWidget::leaveEvent(event);
}

void THintListBox::focusOutEvent(QFocusEvent* event) {
  HideHint();
  QListWidget::focusOutEvent(event);
}

// The hint stays at a fixed place on the screen, so once rows move vertically it would stand
// beside the wrong one.
void THintListBox::scrollContentsBy(int dx, int dy) {
  QListWidget::scrollContentsBy(dx, dy);
  if (dy != 0) HideHint();
}

THintCheckListBox::THintCheckListBox(QWidget* parent) : THintListBox(parent) {
  connect(this, &QListWidget::itemChanged, this, [] { TGlobalWindow::CheckClick(); });
}

void THintCheckListBox::keyPressEvent(QKeyEvent* event) {
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier);
  if (!menuKey) return THintListBox::keyPressEvent(event);
  const QModelIndex current = currentIndex();
  ShowMarkMenu(this, current.isValid() ? visualRect(current).center() : QPoint(0, 0));
}

void TGlobalWindow::KeyForward(THintListBox* list, QKeyEvent* key) {
  if (ActiveDropDown == nullptr) return;
  QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
  if (IsEnter(key)) {
    // Enter without a chosen item is the free-text owner's own Enter.
    const QPointer<TDropDownEdit> owner = ActiveDropDown;
    const bool passOn = list->ItemIndex() < 0 && owner->Core().FFreeText;
    owner->CloseUp(true);
    if (passOn && owner) QCoreApplication::sendEvent(owner, &copy);
    return;
  }
  if (key->text().isEmpty()) return;  // only typed characters edit the owner's text
  QCoreApplication::sendEvent(ActiveDropDown, &copy);
}

// In a check list, a click that toggled a box keeps the popup open for further marks; one that
// toggled nothing accepts and closes. The plain list accepts at any release but the right
// button's.
void TGlobalWindow::MouseUpClose(Qt::MouseButton button) {
  if (ActiveDropDown == nullptr || button == Qt::RightButton) return;  // the menu's button
  if (ActiveDropDown->Core().FMultiSelect) {
    if (!CheckClicked) ActiveDropDown->CloseUp(true);
    CheckClicked = false;
    return;
  }
  ActiveDropDown->CloseUp(true);
}

void TGlobalWindow::CheckClick() { CheckClicked = true; }

void TGlobalWindow::MenuCommand(QAction* item) {
  if (ActiveDropDown == nullptr || !ActiveDropDown->Core().FMultiSelect) return;
  ActiveDropDown->Core().MenuCommand(ActionTag(item));
}

void CreatePopups() {
  Popups& p = ThePopups();
  // Also returns when there is no QApplication, as widgets cannot exist without one; the accessors
  // below then give null, which callers must test.
  if (p.listForm || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  p.listForm = std::make_unique<THookedForm>();
  p.listForm->setObjectName("HintListForm");
  p.list = PlaceList<THintListBox>(p.listForm.get(), "HintList");
  p.checkForm = std::make_unique<THookedForm>();
  p.checkForm->setObjectName("HintCheckListForm");
  p.checkList = PlaceList<THintCheckListBox>(p.checkForm.get(), "HintCheckList");
  p.markMenu = MakeMarkMenu(p.checkForm.get(), p.checkList);
  // Widgets must go before the application does.
  qAddPostRoutine(FreePopups);
}

// Can run early or as the application's post routine. Unregistering lets a later CreatePopups
// register it afresh without a duplicate, and the owner is cleared first so that events during
// destruction find none.
void FreePopups() {
  Popups& p = ThePopups();
  if (!p.listForm) return;
  qRemovePostRoutine(FreePopups);
  ActiveDropDown = nullptr;
  CheckClicked = false;
  p.listForm.reset();
  p.checkForm.reset();
  p = Popups{};
}

// Unlike the accessors below, this does not create the popups.
bool PopupsCreated() { return ThePopups().listForm != nullptr; }

THookedForm* HintListForm() {
  CreatePopups();
  return ThePopups().listForm.get();
}
THintListBox* HintList() {
  CreatePopups();
  return ThePopups().list;
}
THookedForm* HintCheckListForm() {
  CreatePopups();
  return ThePopups().checkForm.get();
}
THintCheckListBox* HintCheckList() {
  CreatePopups();
  return ThePopups().checkList;
}
QMenu* MarkMenu() {
  CreatePopups();
  return ThePopups().markMenu;
}

}  // namespace orgtree
