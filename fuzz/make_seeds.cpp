// Writes the few seed files of the fuzz corpora into the folder given:
// an empty file, one record, one record with a torn tail, and two records
// of which the second repeats the first's IG_ID with length bytes above
// their capacities and a kind too long for the table.
#include <cstdio>
#include <fstream>
#include <string>

#include "hierarchy/hierarchy_file.h"

namespace {

using orgtree::EncodeIgtRecord;
using orgtree::IgtRecord;

std::string Bytes(const IgtRecord& r) {
  const auto bytes = EncodeIgtRecord(r);
  return std::string(bytes.data(), bytes.size());
}

void Write(const std::string& dir, const std::string& name, const std::string& contents) {
  std::ofstream(dir + "/" + name, std::ios::binary) << contents;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // "Организация" and "Отдел \"Продажби\"" in Windows-1251.
  const std::string root =
      Bytes({1, "###", 0, 0, "G", "\xCE\xF0\xE3\xE0\xED\xE8\xE7\xE0\xF6\xE8\xFF", 0});
  const std::string dept = Bytes(
      {2, "###!", 17, 3, "D", "\xCE\xF2\xE4\xE5\xEB \"\xCF\xF0\xEE\xE4\xE0\xE6\xE1\xE8\"", 1});
  std::string odd =
      Bytes({2, std::string(20, 'k'), -1, 2147483647, "R", std::string(150, '"'), -3});
  odd[4] = '\x15';   // key length 21 > 20
  odd[36] = '\xFF';  // kind length 255 > 5
  odd[42] = '\x97';  // comment length 151 > 150
  odd[26] = '\x5A';  // padding that means nothing

  Write(dir, "empty", "");
  Write(dir, "one_record", root);
  Write(dir, "torn_tail", dept + std::string(77, '\xA5'));
  Write(dir, "two_records", dept + odd);
  return 0;
}
