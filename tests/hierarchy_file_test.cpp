// The hierarchy file's records and the text outline, checked against the
// byte layout itself rather than against the codec's own reader.
#include "hierarchy/hierarchy_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hierarchy/tree.h"
#include "hierarchy/tree_outline.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Written from the layout alone: offsets, little-endian integers, a length
// byte in front of each text area.
std::int32_t IntAt(const std::string& b, std::size_t at) {
  // Starts at the highest byte and shifts down, so 04 03 02 01 gives 0x01020304. The unsigned
  // casts prevent a byte above 127 from spreading its sign; the last cast brings back negative
  // values such as -7.
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<std::int32_t>(u);
}
std::string TextAt(const std::string& b, std::size_t at) {
  // Read as unsigned because a caption length of 150 would be negative in a signed char.
  return b.substr(at + 1, static_cast<unsigned char>(b[at]));
}

std::string Bytes(const IgtRecord& r) {
  const IgtRecordBytes bytes = EncodeIgtRecord(r);
  return std::string(bytes.data(), bytes.size());
}

// s must hold at least kIgtRecordSize bytes, since copy_n does not check the length.
IgtRecordBytes ToRecord(const std::string& s) {
  IgtRecordBytes bytes{};
  std::copy_n(s.data(), kIgtRecordSize, bytes.begin());
  return bytes;
}

TEST(HierarchyFileRecord, FieldsStandWhereTheLayoutPutsThem) {
  // A negative id tests the sign, and four different bytes in the destination expose a wrong byte
  // order.
  const IgtRecord r{-7, "###&", 1234567, 0x01020304, "R", Utf8ToWin1251("Иван \"Шефа\""), 17};
  const std::string b = Bytes(r);
  ASSERT_EQ(b.size(), 200u);
  EXPECT_EQ(IntAt(b, 0), -7);
  EXPECT_EQ(TextAt(b, 4), "###&");
  EXPECT_EQ(IntAt(b, 28), 1234567);
  EXPECT_EQ(IntAt(b, 32), 0x01020304);
  EXPECT_EQ(b.substr(32, 4), std::string("\x04\x03\x02\x01", 4));  // little-endian
  EXPECT_EQ(TextAt(b, 36), "R");
  EXPECT_EQ(TextAt(b, 42), r.Comment);
  EXPECT_EQ(IntAt(b, 196), 17);
  // The bytes that carry no meaning are written as zeros.
  for (std::size_t i : {25u, 26u, 27u, 193u, 194u, 195u}) EXPECT_EQ(b[i], '\0') << i;
  // The four key characters fill bytes 5 to 8, so 9 to 24 are the unused rest of the 20-byte area.
  EXPECT_EQ(b.substr(9, 16), std::string(16, '\0'));
}

TEST(HierarchyFileRecord, LongTextsAreCutToTheirCapacity) {
  // 170 bytes, so the cut at 150 falls among the \xFF bytes and keeps 70 of them.
  const std::string caption = std::string(80, 'a') + std::string(90, '\xFF');  // 'я'
  const IgtRecord r{1, std::string(25, '#'), 0, 0, "GGGGGGG", caption, 0};
  const std::string b = Bytes(r);
  EXPECT_EQ(TextAt(b, 4), std::string(20, '#'));
  EXPECT_EQ(TextAt(b, 36), "GGGGG");
  EXPECT_EQ(TextAt(b, 42), caption.substr(0, 150));
  const IgtRecord back = DecodeIgtRecord(ToRecord(b));
  EXPECT_EQ(back.Comment, caption.substr(0, 150));
  EXPECT_EQ(back.Key, std::string(20, '#'));
}

TEST(HierarchyFileRecord, RoundTripKeepsEveryValue) {
  // Covers the integer extremes, bytes above 127 and text areas filled to their limits of 20, 5
  // and 150. The smallest integer is written as a subtraction because 2147483648 does not fit an
  // int.
  const std::vector<IgtRecord> cases = {
      {},
      {1, "###", 0, 0, "G", "Org", 0},
      {2147483647, std::string("\xFF\x80###", 5), -1, -2147483647 - 1, "X", "\"\"", 3},
      {5, std::string(20, 'k'), 9, 9, "VVVVV", std::string(150, '"'), -3},
  };
  for (const IgtRecord& r : cases) EXPECT_EQ(DecodeIgtRecord(EncodeIgtRecord(r)), r) << r.Id;
}

TEST(HierarchyFileRecord, ALengthByteAboveTheCapacityIsCapped) {
  IgtRecordBytes bytes{};
  // With the same letter everywhere, only the length of each decoded text shows where reading
  // stopped: 255 must shrink to 20, 5 and 150.
  for (char& c : bytes) c = 'z';
  bytes[4] = static_cast<char>(255);   // key
  bytes[36] = static_cast<char>(255);  // type
  bytes[42] = static_cast<char>(255);  // caption
  const IgtRecord r = DecodeIgtRecord(bytes);
  EXPECT_EQ(r.Key, std::string(20, 'z'));
  EXPECT_EQ(r.Type, std::string(5, 'z'));
  EXPECT_EQ(r.Comment, std::string(150, 'z'));
}

TEST(HierarchyFile, OnlyWholeRecordsAreRead) {
  const std::vector<IgtRecord> records = {{1, "###", 0, 0, "G", "Org", 0},
                                          {2, "####", 5, 10, "R", "Ann", 1},
                                          {3, "###&", 0, 0, "V", "Team", 1}};
  const std::string contents = EncodeIgtFile(records);
  ASSERT_EQ(contents.size(), 600u);
  struct Case {
    std::size_t size, records;
  } cases[] = {{0, 0}, {77, 0}, {199, 0}, {200, 1}, {477, 2}, {600, 3}};
  // Sizes on both sides of a record boundary: 199 bytes give no record, 200 give one, and 477 give
  // two with 77 bytes left over.
  for (const Case& c : cases) {
    std::string part = contents.substr(0, c.size);
    // The third record starts at 400; its partial bytes are overwritten so that any use of them
    // would show.
    if (c.size == 477) part.replace(400, 77, std::string(77, '\xFF'));  // a torn last record
    const std::vector<IgtRecord> read = DecodeIgtFile(part);
    ASSERT_EQ(read.size(), c.records) << c.size;
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], records[i]);
  }
}

TEST(TreeOutline, OneLinePerNodeIndentedByLevel) {
  Tree tree;
  TreeNode* root = tree.AddChild(nullptr, Utf8ToWin1251("Фирма"));
  TreeNode* sales = tree.AddChild(root, Utf8ToWin1251("Продажби"));
  tree.AddChild(sales, "Ann \"A\"");
  tree.AddChild(sales, "Bob");
  tree.AddChild(root, "Team");
  const std::string expected =
      Utf8ToWin1251("Фирма\r\n\tПродажби\r\n") + "\t\tAnn \"A\"\r\n\t\tBob\r\n\tTeam\r\n";
  EXPECT_EQ(TreeOutline(tree), expected);
  // An empty tree gives no line at all, not even a line break.
  EXPECT_EQ(TreeOutline(Tree()), "");
}

}  // namespace
}  // namespace orgtree
