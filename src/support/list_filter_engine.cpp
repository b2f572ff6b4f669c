/*
 * Narrows a list to the rows that fit a typed text or a set of objects, moving the others with
 * their ticks into FHidden and back. SetText chooses by FMode between a jump to a letter, an
 * immediate filter on the start of the text, and a filter on any part of it when the timer fires,
 * unless OnRemake takes over. Both filters go through Filter, which hides, brings back and then
 * settles the selection.
 */
#include "support/list_filter_engine.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace orgtree {
namespace {

// Lower-case byte first, its upper case second: the pairs that do not lie 32 apart, so subtraction
// cannot give them.
constexpr std::array<std::pair<unsigned char, unsigned char>, 15> kCyrillicUpper{{
    {0x90, 0x80},
    {0x83, 0x81},
    {0x9A, 0x8A},
    {0x9C, 0x8C},
    {0x9D, 0x8D},
    {0x9E, 0x8E},
    {0x9F, 0x8F},
    {0xA2, 0xA1},
    {0xBC, 0xA3},
    {0xB4, 0xA5},
    {0xB8, 0xA8},
    {0xBA, 0xAA},
    {0xBF, 0xAF},
    {0xB3, 0xB2},
    {0xBE, 0xBD},
}};

constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> table{};
  // Bytes without an upper case stand for themselves. The counter is an int because an unsigned
  // char would never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b);
  for (int b = 'a'; b <= 'z'; ++b) table[b] = static_cast<unsigned char>(b - 32);
  for (int b = 0xE0; b <= 0xFF; ++b) table[b] = static_cast<unsigned char>(b - 32);
  for (auto [lower, upper] : kCyrillicUpper) table[lower] = upper;
  return table;
}

constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

unsigned char UpperByte(char c) { return kUpper[static_cast<unsigned char>(c)]; }

// The upper case of text in a buffer kept between calls: no allocation per item.
const std::string& UpperBuffer(std::string_view text) {
  // The returned reference holds its text only until the next call in the same thread; a text that
  // must last longer goes through UpperWin1251.
  thread_local std::string buffer;
  buffer.assign(text);
  for (char& c : buffer) c = static_cast<char>(UpperByte(c));
  return buffer;
}

// Ё sorts right after Е, as the alphabet has it.
int Rank(char c) {
  const unsigned char upper = UpperByte(c);
  // Doubling leaves a free odd number after each byte: 0xC5 gives 394, 0xC6 gives 396, and 0xA8
  // takes 395 between them.
  return upper == 0xA8 ? 0xC5 * 2 + 1 : upper * 2;
}

}  // namespace

std::string UpperWin1251(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(UpperByte(c));
  return upper;
}

bool ListTextLess(std::string_view a, std::string_view b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Rank(x) == Rank(y); });
  if (ia != a.end() && ib != b.end()) return Rank(*ia) < Rank(*ib);
  if (ia != a.end() || ib != b.end()) return ib != b.end();
  const auto bytes = [](std::string_view s) {
    return std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                                 s.size());
  };
  // Texts that differ only in case are ordered by their bytes, so only identical texts compare as
  // equal.
  return bytes(a) < bytes(b);
}

void FilterableList::AddItems(const std::vector<ListItem>& items) {
  for (const ListItem& item : items) {
    Add(item.Text, item.Object);
    // The row is looked up by its object, as its place after Add is not assumed; the tick goes to
    // the first row with that object.
    if (item.Checked) SetChecked(RowOfObject(*this, item.Object), true);
  }
}

int RowOfObject(const FilterableList& list, int object) {
  for (int row = 0; row < list.Count(); ++row)
    if (list.Object(row) == object) return row;
  return -1;
}

void GetCheckedObjects(const CheckableList& from, std::vector<int>& list) {
  for (int i = 0; i < from.Count(); ++i)
    if (from.Checked(i)) list.push_back(from.Object(i));
}

void SetCheckedFromList(CheckableList& to, const std::vector<int>& list) {
  for (int i = 0; i < to.Count(); ++i)
    to.SetChecked(i, std::find(list.begin(), list.end(), to.Object(i)) != list.end());
}

TListBoxFilterEngine::TListBoxFilterEngine(FilterableList& list, std::unique_ptr<FilterTimer> timer)
    : FListBox(list), FTimer(std::move(timer)) {
  FTimer->Disable();
  FTimer->OnExpire = [this] { TimerTick(); };
}

void TListBoxFilterEngine::SetText(const std::string& text) {
  switch (FMode) {
    case 0:
      // The typed text feeds the letter jump.
      FJumpText = text;
      JumpToLetter();
      break;
    case 1:
      FilterStarting(text);
      break;
    default:
      FPendingText = text;
      // Off and on again, so that the wait starts anew with each text and the filter uses the
      // latest one.
      FTimer->Disable();
      FTimer->Enable();
  }
}

void TListBoxFilterEngine::TimerTick() {
  FTimer->Disable();
  if (OnRemake)
    OnRemake();
  else
    FilterContaining(FPendingText);
}

void TListBoxFilterEngine::RestoreHidden() {
  // From the last hidden item to the first.
  std::vector<Item> back(std::make_move_iterator(FHidden.rbegin()),
                         std::make_move_iterator(FHidden.rend()));
  FHidden.clear();
  FListBox.AddItems(back);
}

// The list's items for which hide holds go to the front of FHidden, in their
// list order (as if each, from the last, were put in front).
void TListBoxFilterEngine::HideWhere(const Match& hide) {
  std::vector<Item> hidden;
  std::vector<int> rows;
  for (int i = FListBox.Count() - 1; i >= 0; --i) {
    std::string text = FListBox.Text(i);
    if (!hide(UpperBuffer(text))) continue;
    hidden.push_back(Item{std::move(text), FListBox.Object(i), FListBox.Checked(i)});
    rows.push_back(i);
  }
  // Deleted after the loop, so the indexes stay right while rows are read. With rows a, b, c, d
  // and b, d to hide, rows is 3, 1 and FHidden then starts with b, d.
  FListBox.DeleteRows(rows);
  FHidden.insert(FHidden.begin(), std::make_move_iterator(hidden.rbegin()),
                 std::make_move_iterator(hidden.rend()));
}

// The hidden items from `from` on that match go back, from the last to the
// first.
void TListBoxFilterEngine::BringBack(const Match& match, std::size_t from) {
  std::vector<Item> back;
  const auto stays = [&](Item& item) {
    if (!match(UpperBuffer(item.Text))) return true;
    back.push_back(std::move(item));
    return false;
  };
  const auto first = FHidden.begin() + static_cast<std::ptrdiff_t>(from);
  // stable_partition calls stays exactly once per item, which matters because stays moves the
  // matching ones out; their emptied places gather at the end and are erased.
  FHidden.erase(std::stable_partition(first, FHidden.end(), stays), FHidden.end());
  std::reverse(back.begin(), back.end());
  FListBox.AddItems(back);
}

void TListBoxFilterEngine::Filter(const std::string& text, const Match& match) {
  if (text.empty()) {
    RestoreHidden();  // the selection stays where it was
    return;
  }
  const int current = FListBox.ItemIndex();
  // The object is remembered, not the row, because hiding shifts the rows.
  const int currentObject = current < 0 ? 0 : FListBox.Object(current);
  FListBox.BeginUpdate();
  // The items hidden now fail the match: only those hidden before can come
  // back.
  const std::size_t before = FHidden.size();
  HideWhere([&match](const std::string& upper) { return !match(upper); });
  // With 2 items hidden before and 3 more now, the search starts at 5 - 2 = 3 and skips the new
  // ones at the front.
  BringBack(match, FHidden.size() - before);
  FListBox.EndUpdate();
  SelectAfterFilter(currentObject, current >= 0);
}

// A key the user pressed to reach an item is never undone by the filter
// that the typing before it started.
void TListBoxFilterEngine::SelectAfterFilter(int keptObject, bool kept) {
  const int row = kept ? RowOfObject(FListBox, keptObject) : -1;
  FListBox.SetItemIndex(row >= 0 ? row : FListBox.Count() > 0 ? 0 : -1);
}

void TListBoxFilterEngine::FilterContaining(const std::string& text) {
  const std::string wanted = UpperWin1251(text);
  Filter(text,
         [&wanted](const std::string& upper) { return upper.find(wanted) != std::string::npos; });
  // Comes last, when the update is closed and the selection settled, so the handler meets the list
  // in its final state.
  if (!text.empty() && FListBox.Count() == 0 && OnEmptied) OnEmptied();
}

void TListBoxFilterEngine::FilterStarting(const std::string& text) {
  const std::string wanted = UpperWin1251(text);
  Filter(text, [&wanted](const std::string& upper) { return upper.starts_with(wanted); });
}

void TListBoxFilterEngine::JumpToLetter() {
  if (FJumpText.empty()) return;
  FJumpText.erase(0, FJumpText.size() - 1);
  const unsigned char letter = UpperByte(FJumpText[0]);
  const auto startsWith = [&](int i) {
    const std::string text = FListBox.Text(i);
    return !text.empty() && UpperByte(text[0]) == letter;
  };
  // After a hit the search starts one row further, so repeating a letter walks through its rows:
  // with Ana, Boris, Anton and row 0 selected, A finds row 2, then wraps to row 0. After a miss
  // the current row is tried too.
  const int start = std::max(FListBox.ItemIndex(), 0) + (FJumpFound ? 1 : 0);
  int found = -1;
  for (int i = start; i < FListBox.Count() && found < 0; ++i)
    if (startsWith(i)) found = i;
  for (int i = 0; i < FListBox.Count() && found < 0; ++i)
    if (startsWith(i)) found = i;
  if (found >= 0) FListBox.SetItemIndex(found);
  FJumpFound = found >= 0;
}

void TListBoxFilterEngine::ShowOnly(std::vector<int> keep) {
  if (keep.empty()) return;
  FListBox.BeginUpdate();
  // Items hidden earlier must be back in the list first, or those named in keep could not show.
  RestoreHidden();
  std::vector<Item> hidden;
  std::vector<int> rows;
  for (int i = FListBox.Count() - 1; i >= 0; --i) {
    const auto found = std::find(keep.rbegin(), keep.rend(), FListBox.Object(i));
    if (found != keep.rend()) {
      // Each entry keeps one row and is then used up. The base of next(found) is the forward
      // iterator to the found element itself; found.base() would point one past it.
      keep.erase(std::next(found).base());
      continue;
    }
    hidden.push_back(Item{FListBox.Text(i), FListBox.Object(i), FListBox.Checked(i)});
    rows.push_back(i);
  }
  FListBox.DeleteRows(rows);
  FHidden.insert(FHidden.begin(), std::make_move_iterator(hidden.rbegin()),
                 std::make_move_iterator(hidden.rend()));
  FListBox.EndUpdate();
  // The earlier selection is not kept here, unlike in Filter.
  FListBox.SetItemIndex(FListBox.Count() > 0 ? 0 : -1);
}

}  // namespace orgtree
