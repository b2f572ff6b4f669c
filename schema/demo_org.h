#pragma once
// The demo organisation as plain rows, built before anything is written so
// that the generator can be checked without a database.
#include <cstdint>
#include <string>
#include <vector>

#include "schema/schema.h"

namespace orgtree::demo {

// splitmix64: small, fast and the same on every platform, so a seed always
// gives the same organisation.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  int Below(int n);                // 0 .. n-1
  int Between(int low, int high);  // low .. high
  bool Chance(int percent);

 private:
  std::uint64_t state_;
};

// Department types (DSTNT_ID) the schema defines.
inline constexpr int kTypeDirectorate = 1;
inline constexpr int kTypeDepartment = 2;
inline constexpr int kTypeSector = 3;

// Texts are Windows-1251.
struct SubDivision {
  int Id = 0;
  std::string Text;
};

struct Department {
  int Id = 0;
  std::string Name;
  bool Active = true;
  int Type = kTypeDepartment;
};

struct User {
  int Id = 0;
  std::string Name;
  bool Active = true;
  int Group = 0;
  bool Chief = false;
  int SubDivision = 1;
  std::string Post, Email, Gsm, Room, Tel;
};

// One row of IGROUP, in pre-order.
struct Node {
  std::string Key;
  int ResId = 0;
  int DestId = 0;
  char Type = 'G';
  std::string Caption;
  int Depth = 0;
};

struct Organisation {
  std::vector<SubDivision> SubDivisions;
  std::vector<Department> Departments;
  std::vector<User> Users;
  std::vector<Node> Nodes;
};

// The organisation of options.Users users under a root captioned rootCaption.
Organisation BuildOrganisation(const DemoOptions& options, const std::string& rootCaption);

// The character that the key scheme gives to the child at index (0-based) of
// a node: # & ( ) * . / then 0x30..0xFF without ^ and _.
char ChildKeyChar(int index);
inline constexpr int kMaxChildren = 213;

}  // namespace orgtree::demo
