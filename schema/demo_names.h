#pragma once
// Word lists of the demo organisation, as Windows-1251 texts.
#include <string>
#include <string_view>
#include <vector>

#include "schema/demo_org.h"

namespace orgtree::demo {

struct PersonName {
  std::string First, Father, Surname;  // Windows-1251
  std::string Full() const { return First + ' ' + Father + ' ' + Surname; }
};
// A first name, father's name and surname in the male or female forms.
PersonName RandomPerson(Random& random);

struct City {
  std::string Name;      // Windows-1251
  std::string AreaCode;  // with the leading 0
};
const std::vector<City>& Cities();
inline constexpr std::string_view kCapitalAreaCode = "02";

const std::vector<std::string>& CentralDirectorates();  // "Дирекция „…“"
const std::vector<std::string>& UnitTopics();           // the part between the quotes
const std::vector<std::string>& StaffPosts();
const std::vector<std::string>& WorkingGroups();

// The Latin form of a Windows-1251 name (Bulgarian official transliteration),
// lower case; bytes that are not letters are left out.
std::string Transliterate(std::string_view win1251);

}  // namespace orgtree::demo
