// The search field's offers remade for a three-letter text over 100,000
// captions (every match counted, the first ones kept), against a plain
// substring scan of the same captions that only counts.
#include <cstddef>
#include <string>

#include "bench_common.h"
#include "editor/core/tree_search.h"
#include "hierarchy/tree.h"
#include "schema/demo_names.h"
#include "support/text.h"

namespace orgtree::bench {
namespace {

constexpr int kUsers = 100000;
constexpr int kPerDepartment = 200;
constexpr std::size_t kShown = 200;

// Root, departments, and users with the demo's names under them.
void BuildNames(Tree& tree) {
  demo::Random random(20);
  TreeUpdateScope bulk(tree);
  TreeNode* root = tree.AddChild(nullptr, Utf8ToWin1251("Министерство"));
  TreeNode* dept = nullptr;
  for (int i = 0; i < kUsers; ++i) {
    if (i % kPerDepartment == 0)
      dept = tree.AddChild(root, Utf8ToWin1251("Отдел № ") + std::to_string(i / kPerDepartment));
    tree.AddChild(dept, demo::RandomPerson(random).Full());
  }
}

}  // namespace

ORGTREE_BENCH(SearchOffersBench) {
  Tree tree;
  BuildNames(tree);
  // As typed, in lower case: the ending of "Иванова" and of many more.
  const std::string typed = Utf8ToWin1251("ова");
  std::size_t ours = 0;
  std::size_t plain = 0;
  Compare(
      report, "offers_100k", 7, [] {},
      [&] {
        const SearchOffers offers = OffersFor(tree, typed, kShown);
        ours = offers.Shown.size() + offers.More;
      },
      [&] {
        plain = 0;
        for (const TreeNode* node : tree.Items())
          if (node->Text().find(typed) != std::string::npos) ++plain;
      });
  // Checked against ClearStr of every caption, untimed.
  std::size_t expected = 0;
  for (const TreeNode* node : tree.Items())
    if (ClearStr(node->Text()).find(ClearStr(typed)) != std::string::npos) ++expected;
  if (ours == 0 || ours != expected || plain > ours) report.Note("offers_100k: wrong result");
}

}  // namespace orgtree::bench
