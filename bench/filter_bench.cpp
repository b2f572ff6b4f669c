// The drop-down's substring filter over 10,000 items and back, against a
// plain pass over the same strings that upper-cases each and looks for the
// text.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "support/list_filter_engine.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

constexpr int kItems = 10000;

// A sorted list in memory whose bulk forms merge and compact in one pass.
class VectorList : public FilterableList {
 public:
  int Count() const override { return static_cast<int>(rows_.size()); }
  std::string Text(int i) const override { return rows_[i].Text; }
  int Object(int i) const override { return rows_[i].Object; }
  void Delete(int i) override { rows_.erase(rows_.begin() + i); }
  // Goes through the merge in AddItems, so the item lands at its sorted place rather than at the
  // end, and the whole vector is rebuilt for it.
  void Add(const std::string& text, int object) override { AddItems({ListItem{text, object}}); }
  int ItemIndex() const override { return selected_; }
  void SetItemIndex(int i) override { selected_ = i; }
  void DeleteRows(const std::vector<int>& rows) override {
    // The marks let row numbers arrive in any order or twice, but each must lie within the list,
    // since the index is not checked.
    std::vector<bool> gone(rows_.size());
    for (int row : rows) gone[row] = true;
    std::size_t out = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (!gone[i]) rows_[out++] = std::move(rows_[i]);
    rows_.resize(out);
  }
  void AddItems(const std::vector<ListItem>& items) override {
    // Only the text takes part in the order; items with equal text but different Object values
    // count as equal.
    const auto less = [](const ListItem& a, const ListItem& b) {
      return ListTextLess(a.Text, b.Text);
    };
    // Items come back from the last to the first: usually in reverse order.
    std::vector<ListItem> sorted(items.rbegin(), items.rend());
    if (!std::is_sorted(sorted.begin(), sorted.end(), less))
      std::stable_sort(sorted.begin(), sorted.end(), less);
    std::vector<ListItem> merged;
    merged.reserve(rows_.size() + sorted.size());
    // The comparison sees references, so a string is moved only when it is written to the output.
    // On equal texts std::merge puts the rows already in the list before the new ones.
    std::merge(std::make_move_iterator(rows_.begin()), std::make_move_iterator(rows_.end()),
               std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()),
               std::back_inserter(merged), less);
    rows_ = std::move(merged);
  }

 private:
  std::vector<ListItem> rows_;
  int selected_ = -1;
};

// Never fires, so filtering happens only where the benchmark calls the engine directly.
class IdleTimer : public FilterTimer {
 public:
  void Enable() override {}
  void Disable() override {}
};

std::vector<std::string> Names() {
  const std::string dept = Utf8ToWin1251("Отдел „Информационно обслужване“ № ");
  std::vector<std::string> names;
  // 7919 shares no factor with 10000, so the numbers are 0 to 9999, each once, in scattered order:
  // 0, 7919, 5838 and so on.
  for (int i = 0; i < kItems; ++i) names.push_back(dept + std::to_string((i * 7919) % kItems));
  return names;
}

}  // namespace

ORGTREE_BENCH(FilterBench) {
  const std::vector<std::string> names = Names();
  // The text reaches into the number, so it fits only names whose number starts with 12: 12
  // itself, 120 to 129 and 1200 to 1299, 111 in all.
  const std::string needle = Utf8ToWin1251("обслужване“ № 12");
  VectorList list;
  for (int i = 0; i < kItems; ++i) list.Add(names[i], i);
  TListBoxFilterEngine engine(list, std::make_unique<IdleTimer>());
  std::size_t kept = 0;
  Compare(
      report, "filter_10k_items", 7, [] {},
      [&] {
        engine.FilterContaining(needle);
        kept = static_cast<std::size_t>(list.Count());
        engine.FilterContaining("");
      },
      [&] {
        const std::string upperNeedle = UpperWin1251(needle);
        std::vector<int> matches;
        for (int i = 0; i < kItems; ++i)
          if (UpperWin1251(names[i]).find(upperNeedle) != std::string::npos) matches.push_back(i);
        kept = matches.size();
      });
  // The count must be back at kItems, which shows that the empty filter restored what the needle
  // had removed.
  if (kept == 0 || list.Count() != kItems) report.Note("filter_10k_items: wrong result");
}

}  // namespace orgtree::bench
