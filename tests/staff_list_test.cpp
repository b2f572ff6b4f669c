// The staff list of a branch from a tree loaded from a real database, and
// its encoding for the program that prints it.
#include "editor/core/staff_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/chart_fixture.h"
#include "common/fresh_database.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/department_states.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "support/text.h"

namespace orgtree {
namespace {

class StaffListTest : public testing::StoredChartTest {
 protected:
  StaffList Build(const char* branch = nullptr) const {
    const TreeNode* node = branch ? FindNodeByText(h_.TV, Utf8ToWin1251(branch)) : nullptr;
    return BuildStaffList(h_, node, [this](int id) { return Inactive(id); });
  }
};

TEST_F(StaffListTest, SectionsInTreeOrderChiefFirstThenUsersByName) {
  const StaffList list = Build();
  std::vector<std::string> headings;
  std::vector<int> levels;
  for (const StaffSection& s : list.Sections) {
    headings.push_back(s.Heading);
    levels.push_back(s.Level);
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"Организация", testing::kChartLongCaption,
                                                "Отдел Бюджет", "R&D <Анализи>", "Група Прогнози",
                                                "Комисия по качеството", "Стар отдел"}));
  // No depth limit: the fourth level is listed too.
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 3, 4, 1, 1}));
  const StaffSection& directorate = list.Sections[1];
  ASSERT_TRUE(directorate.Chief);
  EXPECT_EQ(directorate.Chief->Name, "Иван Петров");
  EXPECT_EQ(directorate.Members, (std::vector<StaffMember>{{"Анна Иванова", false}}));
  // Борис and Георги of the fixture stand in the tree in that order; the
  // budget department holds Борис only, the group Георги.
  EXPECT_EQ(list.Sections[2].Members, (std::vector<StaffMember>{{"Борис Колев", false}}));
  EXPECT_TRUE(list.Sections[5].Group);
  EXPECT_TRUE(list.Sections[6].Inactive);
  EXPECT_FALSE(list.Sections[1].Inactive);
  EXPECT_EQ(list.Sections[6].Members, (std::vector<StaffMember>{{"Димитър Старев", true}}));
}

TEST_F(StaffListTest, ABranchListsItselfAndBelowOnly) {
  const StaffList list = Build("R&D <Анализи>");
  ASSERT_EQ(list.Sections.size(), 2u);
  EXPECT_EQ(list.Sections[0].Level, 0);
  EXPECT_EQ(list.Sections[1].Heading, "Група Прогнози");
  EXPECT_EQ(list.Sections[1].Members, (std::vector<StaffMember>{{"Вера Димова", false}}));
}

TEST(StaffListOrder, UsersComeByNameWithoutCaseWhateverTheTreeOrder) {
  Hierarchy h;
  h.AddNode(NodeKind::Root, true, "root", "", 0, 0);
  for (const char* name : {"яна", "Борис", "ана", "Ана", "Zoe", "adam", "Вера"})
    h.AddNode(NodeKind::User, false, Utf8ToWin1251(name), "", 0, 0);
  const StaffList list = BuildStaffList(h, nullptr);
  std::vector<std::string> names;
  for (const StaffMember& m : list.Sections.at(0).Members) names.push_back(m.Name);
  // Latin before Cyrillic, as Windows-1251 orders them; equal names by bytes.
  EXPECT_EQ(names, (std::vector<std::string>{"adam", "Zoe", "Ана", "ана", "Борис", "Вера", "яна"}));
}

TEST_F(StaffListTest, TheEncodingGivesTheSameListBack) {
  const StaffList list = Build();
  EXPECT_EQ(DecodeStaffList(EncodeStaffList(list)), list);
  EXPECT_EQ(DecodeStaffList(EncodeStaffList({})), StaffList{});
}

TEST_F(StaffListTest, ADamagedEncodingIsRefused) {
  const std::string good = EncodeStaffList(Build());
  for (const std::string& bad : {good.substr(0, good.size() - 3), good + "1:x", std::string("x:"),
                                 std::string("99:ab"), std::string("1:9") + good.substr(3)})
    EXPECT_THROW(DecodeStaffList(bad), std::invalid_argument) << bad.substr(0, 40);
}

}  // namespace
}  // namespace orgtree
