#include "support/widgets/drop_down_edit.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "support/widgets/hint_popups.h"
#include "support/widgets/qt_text.h"

namespace orgtree {
namespace {

constexpr int kMaxVisibleItems = 12;

// The owner's text for the list's filter; empty when Windows-1251 cannot
// hold it.
std::string FilterText(const QString& text) {
  try {
    return FromQ(text);
  } catch (const EncodingError&) {
    return {};
  }
}

}  // namespace

TDropDownEdit::TDropDownEdit(QWidget* parent) : QLineEdit(parent) {
  FButton = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  FButton->setObjectName("DropDownButton");
  connect(FButton, &QAction::triggered, this, &TDropDownEdit::DropDown);
}

TDropDownEdit::~TDropDownEdit() {
  if (ActiveDropDown != this) return;
  ActiveDropDown = nullptr;  // its popup must not call back into a dead owner
  if (FPopup != nullptr) FPopup->hide();
}

void TDropDownEdit::SetItems(std::vector<std::string> items, std::string lastLine) {
  FCore.FItems = std::move(items);
  FLastLine = std::move(lastLine);
  FCore.FItemIndex = -1;
  FCore.FMarked.clear();
}

void TDropDownEdit::keyPressEvent(QKeyEvent* event) {
  const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
  if (altDown || event->key() == Qt::Key_F4) return DropDown();
  // Enter in the edit itself takes its text as it stands.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && FCore.FDroppedDown) CloseUp(false);
  QLineEdit::keyPressEvent(event);
}

void TDropDownEdit::DropDown() {
  if (FCore.FDroppedDown) return CloseUp(false);
  if (ActiveDropDown != nullptr) ActiveDropDown->CloseUp(false);
  FPopup = FCore.FMultiSelect ? HintCheckListForm() : HintListForm();
  FList = FCore.FMultiSelect ? static_cast<THintListBox*>(HintCheckList()) : HintList();
  if (FPopup == nullptr) return;
  if (OnDropDown) OnDropDown();
  FPopup->setFont(font());  // a window of its own: it would not inherit the owner's
  FList->Reset();
  FList->Filter().FMode = FMode;
  FillList(FCore.FItemIndex);
  // What is typed into the list becomes the owner's text: it continues the
  // text, or replaces it.
  if (FFilterFromText)
    FList->FTypedText = FilterText(text());
  else
    selectAll();
  PlacePopup();
  ActiveDropDown = this;
  FCore.FDroppedDown = true;
  FPopup->show();
  FPopup->raise();
  FList->setFocus(Qt::PopupFocusReason);
}

// The items, with current (an item index or kOwnEnterLine; -1 for none)
// selected.
void TDropDownEdit::FillList(int current) {
  FList->Filter().OnRemake = nullptr;
  // The pause may end after this owner is gone.
  if (OnRemake)
    FList->Filter().OnRemake = [self = QPointer<TDropDownEdit>(this)] {
      if (self) self->Remake();
    };
  FList->BeginUpdate();
  for (int i = 0; i < static_cast<int>(FCore.FItems.size()); ++i) FList->Add(FCore.FItems[i], i);
  if (!FLastLine.empty()) FList->SetLastLine(FLastLine);
  if (FCore.FMultiSelect) SetCheckedFromList(*FList, FCore.FMarked);
  FList->EndUpdate();
  const int row = current == -1 ? -1 : RowOfObject(*FList, current);
  FList->SetItemIndex(row);
  // The shared list would keep the scrolling of its last use.
  if (row < 0) FList->scrollToTop();
}

void TDropDownEdit::Remake() {
  if (!FCore.FDroppedDown || !OnRemake) return;
  const int row = FList->ItemIndex();
  const int current = row < 0 ? -1 : FList->Object(row);
  const int kept = OnRemake(current == kOwnEnterLine ? -1 : current);
  FList->ClearItems();
  FillList(current == kOwnEnterLine && !FLastLine.empty() ? kOwnEnterLine : kept);
  if (FList->Count() == 0) return FCore.ListEmptied();
  PlacePopup();
}

// Under the edit, as wide as the edit or the widest item (up to half the
// screen; wider items show a hint), as high as the items (at most a dozen),
// within the screen: above the edit when there is no room below.
void TDropDownEdit::PlacePopup() {
  const QRect screen =
      (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
  int widest = 0;
  for (int row = 0; row < FList->Count(); ++row)
    widest = std::max(widest, FList->fontMetrics().horizontalAdvance(FList->item(row)->text()));
  const int extra = FList->verticalScrollBar()->sizeHint().width() + 2 + 24;
  const int rowHeight = std::max(FList->sizeHintForRow(0), FList->fontMetrics().height());
  const int rows = std::clamp(FList->Count(), 1, kMaxVisibleItems);
  const int width = std::max(this->width(), std::min(widest + extra, screen.width() / 2));
  int height = std::min(rows * rowHeight + 2, screen.height() / 2);
  QPoint at = mapToGlobal(QPoint(0, this->height()));
  if (at.y() + height > screen.bottom())
    at.setY(std::max(screen.top(), mapToGlobal(QPoint(0, 0)).y() - height));
  at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - width)));
  FPopup->setGeometry(QRect(at, QSize(width, height)));
}

void TDropDownEdit::HidePopup() {
  if (FPopup != nullptr) FPopup->hide();  // its hide starts a close-up, which returns at once
  if (ActiveDropDown == this) ActiveDropDown = nullptr;
}

void TDropDownEdit::TakeText(const std::string& text) {
  setText(ToQ(text));
  setModified(true);
  setCursorPosition(0);
}

void TDropDownEdit::ClearText() { clear(); }

FilterableList* TDropDownEdit::List() { return FList; }

CheckableList* TDropDownEdit::CheckList() { return FCore.FMultiSelect ? FList : nullptr; }

TListBoxFilterEngine* TDropDownEdit::Engine() { return FList ? &FList->Filter() : nullptr; }

void TDropDownEdit::OwnEnter() {
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(this, &enter);
}

}  // namespace orgtree
