/*
 * Checks the proposed snapshot file name, the local clock reading, the file dialog filter and the
 * text form of a path for messages. The name cases feed fixed calendar times built by one helper,
 * so their results do not depend on the clock or time zone. Expected filter and path texts are
 * converted to Windows-1251 before comparison.
 */
#include "editor/core/snapshot_names.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/text.h"

namespace orgtree {
namespace {

// std::tm counts years from 1900 and months from 0, so At(2024, 3, 5, 14, 7) stores 124 and 2.
std::tm At(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = 59;  // seconds are not part of the name
  return t;
}

struct NameCase {
  const char* folder;
  std::tm time;
  std::string_view extension;
  const char* name;
};

TEST(ProposedSnapshotName, IsIGTreeWithTheLocalMinuteInTheFolder) {
  const NameCase cases[] = {
      {"/home/ana/Documents", At(2024, 3, 5, 14, 7), kHierarchyFileExtension,
       "/home/ana/Documents/IGTree20240305-1407.igt"},
      {"/home/ana/Documents/", At(2024, 3, 5, 14, 7), kOutlineFileExtension,
       "/home/ana/Documents/IGTree20240305-1407.txt"},
      {"/", At(1999, 12, 31, 23, 59), kHierarchyFileExtension, "/IGTree19991231-2359.igt"},
      {"", At(2030, 1, 1, 0, 0), kHierarchyFileExtension, "IGTree20300101-0000.igt"},
      {"/home/ана/Документи", At(2024, 11, 9, 8, 30), kOutlineFileExtension,
       "/home/ана/Документи/IGTree20241109-0830.txt"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(ProposedSnapshotName(c.folder, c.time, c.extension), c.name);
  }
}

TEST(ProposedSnapshotName, TwoSavesInOneMinuteProposeTheSameName) {
  // At() fills in second 59, so setting 0 here compares the two ends of the same minute.
  std::tm early = At(2024, 3, 5, 14, 7);
  early.tm_sec = 0;
  EXPECT_EQ(ProposedSnapshotName("/d", early, ".igt"),
            ProposedSnapshotName("/d", At(2024, 3, 5, 14, 7), ".igt"));
}

TEST(LocalTimeNow, IsTheLocalTimeOfNow) {
  const std::time_t before = std::time(nullptr);
  std::tm now = LocalTimeNow();
  const std::time_t after = std::time(nullptr);
  // mktime reads its argument as local time, so a UTC reading would land outside the bracket
  // wherever the zone has an offset. It may also normalise the fields, hence the non-const now.
  const std::time_t back = std::mktime(&now);
  EXPECT_GE(back, before);
  EXPECT_LE(back, after);
}

TEST(HierarchyFileFilter, IsTheDescriptionAndThePattern) {
  EXPECT_EQ(HierarchyFileFilter(), Utf8ToWin1251("Инф. за йерархия|*.IGT"));
  EXPECT_STREQ(kHierarchyFileDefaultExtension, "IGT");
}

TEST(PathInMessage, InWindows1251WithQuestionMarksForTheRest) {
  // shown holds Windows-1251 bytes. A well-formed character without a Windows-1251 code gives one
  // question mark however many bytes it takes, while FF FE gives two.
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/tmp/tree.igt", "/tmp/tree.igt"},
      {"/home/ана/дърво.igt", Utf8ToWin1251("/home/ана/дърво.igt")},
      {"/home/ана/树.igt", Utf8ToWin1251("/home/ана/?.igt")},
      {"/tmp/\xFF\xFEx.igt", "/tmp/??x.igt"},       // bytes that are not UTF-8
      {"/tmp/\xD0", "/tmp/?"},                      // a sequence cut short
      {"/tmp/\xE0x.igt", "/tmp/?x.igt"},            // a lead byte without its followers
      {"/tmp/\xF0\x9F\x98\x80.igt", "/tmp/?.igt"},  // outside the basic plane
  };
  for (const Case& c : cases) EXPECT_EQ(PathInMessage(c.path), c.shown) << c.path;
}

}  // namespace
}  // namespace orgtree
