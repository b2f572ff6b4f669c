#pragma once
// Narrowing a drop-down's sorted list as the user types. Texts are
// Windows-1251 bytes; each item carries the index of the owner's item it
// shows (its object value).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orgtree {

// Upper case by the letter rules of Windows-1251: Latin, Cyrillic (ё/Ё and
// the other Cyrillic letters of the code page included).
std::string UpperWin1251(std::string_view text);
// The order of a sorted list: case-blind (Ё beside Е), then by bytes.
bool ListTextLess(std::string_view a, std::string_view b);

struct ListItem {
  std::string Text;
  int Object = 0;
  bool Checked = false;  // its check box, in a check list
  bool operator==(const ListItem&) const = default;
};

// The list a filter works on. Add puts an item at its sorted place; the
// selected item stays selected when others are added or deleted. The bulk
// forms may be overridden by a list that can do them faster.
class FilterableList {
 public:
  virtual ~FilterableList() = default;
  virtual int Count() const = 0;
  virtual std::string Text(int index) const = 0;
  virtual int Object(int index) const = 0;
  virtual void Delete(int index) = 0;
  virtual void Add(const std::string& text, int object) = 0;
  virtual int ItemIndex() const = 0;  // -1 for none
  virtual void SetItemIndex(int index) = 0;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  // A list without check boxes has every item unchecked.
  virtual bool Checked(int) const { return false; }
  virtual void SetChecked(int, bool) {}
  // Rows in descending order.
  virtual void DeleteRows(const std::vector<int>& rows) {
    for (int row : rows) Delete(row);
  }
  virtual void AddItems(const std::vector<ListItem>& items);
};

// The row of the item with this object value; -1 when none has it.
int RowOfObject(const FilterableList& list, int object);

// A list whose items have check boxes.
class CheckableList : public FilterableList {
 public:
  bool Checked(int index) const override = 0;
  void SetChecked(int index, bool checked) override = 0;
};

// The object value of every checked item, in list order, appended to list.
void GetCheckedObjects(const CheckableList& from, std::vector<int>& list);
// Checks exactly the items whose object value is in list.
void SetCheckedFromList(CheckableList& to, const std::vector<int>& list);

// The delay of the substring filter; OnExpire runs on its expiry.
class FilterTimer {
 public:
  virtual ~FilterTimer() = default;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  std::function<void()> OnExpire;
};

class TListBoxFilterEngine {
 public:
  static constexpr int kDelayMs = 300;

  using Item = ListItem;

  TListBoxFilterEngine(FilterableList& list, std::unique_ptr<FilterTimer> timer);
  TListBoxFilterEngine(const TListBoxFilterEngine&) = delete;
  TListBoxFilterEngine& operator=(const TListBoxFilterEngine&) = delete;

  void SetText(const std::string& text);
  void TimerTick();
  void FilterContaining(const std::string& text);
  void FilterStarting(const std::string& text);
  void JumpToLetter();
  // Keep is consumed: pass a list made for the call.
  void ShowOnly(std::vector<int> keep);

  std::vector<Item> FHidden;  // taken out by the filter, in their former order
  std::string FJumpText;
  unsigned char FMode = 0;  // 0 letter jump, 1 prefix at once, other: delayed substring
  bool FJumpFound = false;
  std::string FPendingText;
  // Runs when the substring filter leaves the list empty.
  std::function<void()> OnEmptied;
  // Set by an owner that makes its items afresh for each text: the delayed
  // filter runs it instead of narrowing the list.
  std::function<void()> OnRemake;

 private:
  using Match = std::function<bool(const std::string& upperText)>;
  void Filter(const std::string& text, const Match& match);
  void RestoreHidden();
  void HideWhere(const Match& hide);
  void BringBack(const Match& match, std::size_t from);
  // The first item, or the one the user stood on when it is still shown.
  void SelectAfterFilter(int keptObject, bool kept);

  FilterableList& FListBox;
  std::unique_ptr<FilterTimer> FTimer;
};

}  // namespace orgtree
