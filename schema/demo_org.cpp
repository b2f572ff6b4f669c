/*
 * Generates an organisation with exactly the requested number of users, in memory: sub-divisions,
 * departments, users and hierarchy rows. Builder grows a tree of items linked by index while it
 * appends departments and users to the result, then walks the finished tree once to give the rows
 * their keys and depths. One Random feeds all the choices, so adding, removing or reordering a
 * draw shifts every draw after it.
 */
#include "schema/demo_org.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "schema/demo_names.h"
#include "support/error.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree::demo {

// SplitMix64: the state advances by a fixed odd step and the output is a scrambled copy of it, so
// the starting state alone determines the sequence.
std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Gives 0 to n - 1. For n of 0 or less it returns 0 without drawing, so the sequence does not
// advance.
int Random::Below(int n) {
  return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<unsigned>(n));
}
// Both ends are included: Between(1, 2) is 1 + Below(2), so 1 or 2.
int Random::Between(int low, int high) { return low + Below(high - low + 1); }
bool Random::Chance(int percent) { return Below(100) < percent; }

// Character codes rise with the index, so siblings' keys compare in sibling order. Index 7 gives
// '0' and index 52 gives ']'; index 53 would be '^' and becomes '`', and later ones stay shifted
// by two.
char ChildKeyChar(int index) {
  static constexpr char kFirst[] = "#&()*./";
  if (index < 7) return kFirst[index];
  int b = 0x30 + (index - 7);
  if (b >= '^') b += 2;  // ^ and _ are skipped
  return static_cast<char>(b);
}

namespace {

template <typename T>
int Size(const std::vector<T>& v) {
  return static_cast<int>(v.size());
}

constexpr int kMaxDirectorates = 200;
constexpr int kMaxUnitsPerDirectorate = 200;  // leaves room for the directorate's own staff
constexpr int kMaxUsersPerUnit = 200;         // leaves room for sectors
// With 200 directorates (reached from about 490,000 users on) every one of
// them still fits its share into its departments.
static_assert(kMaxDemoUsers / kMaxDirectorates <= kMaxUnitsPerDirectorate * kMaxUsersPerUnit);
// Counted in bytes, which are whole characters in Windows-1251, so cutting a caption here cannot
// split one.
constexpr std::size_t kCaptionCapacity = 150;
// The root's key takes three characters and each level adds one, which leaves room for 17 levels
// below the root.
constexpr std::size_t kMaxKeyLength = 20;
constexpr const char* kMailDomain = "@naao.bg";

// Where a directorate works: its sub-division, telephone area code and the
// suffix that tells its departments from those of other regions.
struct Place {
  // The defaults describe the head office: AddSubDivisions gives it number 1 by adding it first.
  int SubDivision = 1;
  std::string AreaCode{kCapitalAreaCode};
  std::string Suffix;
};

// A node under construction. Children holds indices into Builder::items_, since pointers would
// break when that vector grows; the row's key and depth are set only by AssignKeys.
struct TreeItem {
  Node Row;
  std::vector<int> Children;
};

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

class Builder {
 public:
  Builder(const DemoOptions& options, const std::string& rootCaption)
      : random_(options.Seed), users_(options.Users) {
    // The root must be item 0: directorates and the working groups' parent are attached to that
    // index.
    items_.push_back({Node{"", 0, 0, 'G', rootCaption.substr(0, kCaptionCapacity), 0}, {}});
  }

  Organisation Build() {
    AddSubDivisions();
    // The count grows with the square root of the users: 100 users give ceil(10 / 3.5) = 3
    // directorates, 10,000 give 29. About three fifths are central, as far as the list of names
    // reaches: (29 * 3 + 4) / 5 = 18.
    int directorates =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(users_)) / 3.5)), 2,
                   kMaxDirectorates);
    int central = std::min(Size(CentralDirectorates()), (directorates * 3 + 4) / 5);
    for (int d = 0; d < directorates; ++d) {
      // The first directorates take one user each of the remainder, so the quotas add up to
      // users_: 100 users over 3 directorates make 34, 33 and 33.
      int quota = users_ / directorates + (d < users_ % directorates ? 1 : 0);
      BuildDirectorate(d, central, quota);
    }
    // Must follow the directorates, because members are picked from placed_. Keys come last, when
    // no item can gain another child.
    BuildWorkingGroups();
    AssignKeys(0, "###", 0);
    return std::move(org_);
  }

 private:
  void AddSubDivisions() {
    org_.SubDivisions.push_back({1, W("Централно управление")});
    for (const City& city : Cities()) {
      org_.SubDivisions.push_back({Size(org_.SubDivisions) + 1, city.Name});
    }
  }

  Place PlaceOf(int regional) const {
    const auto& cities = Cities();
    int city = regional % Size(cities);
    // City number 0 has sub-division 2, as the head office holds 1. Once each city has had a
    // directorate the cities are used again, without a suffix; UniqueName then numbers department
    // names that repeat.
    Place place{city + 2, cities[city].AreaCode, {}};
    if (regional < Size(cities)) place.Suffix = W(" – ") + cities[city].Name;
    return place;
  }

  std::string DirectorateName(int d, int central) const {
    if (d < central) return CentralDirectorates()[d];
    int regional = d - central;
    int cities = Size(Cities());
    if (regional < cities) return W("Регионална дирекция – ") + Cities()[regional].Name;
    return W("Териториална дирекция № ") + std::to_string(regional - cities + 1);
  }

  void BuildDirectorate(int d, int central, int quota) {
    Place place = d < central ? Place{} : PlaceOf(d - central);
    int item = AddUnitNode(0, DirectorateName(d, central), kTypeDirectorate);
    int destId = items_[item].Row.DestId;

    int own = std::min(quota, random_.Between(1, 2));
    AddStaff(item, destId, own, W(d < central ? "Директор" : "Директор на регионална дирекция"),
             place);
    int rest = quota - own;
    std::vector<std::string> topics = ShuffledTopics();
    int used = 0;
    // The closed department's users come out of the same quota, so the total still holds.
    if (rest >= 3 && random_.Chance(15)) rest -= AddClosedDepartment(topics[used++], rest, place);
    for (int units = 0; rest > 0; ++units) {
      // A department takes at least its even share of what remains, so the users never outlast the
      // slots. With 2,400 users and 200 slots left the share is 12, and a drawn size of 5 is
      // raised to 12.
      int left = kMaxUnitsPerDirectorate - units;
      int size = std::max(random_.Between(5, 25), (rest + left - 1) / left);
      size = std::min({size, rest, kMaxUsersPerUnit});
      const std::string& topic = topics[used++ % topics.size()];
      BuildDepartment(item, W("Отдел „") + topic + W("“") + place.Suffix, size, place);
      rest -= size;
    }
  }

  // A department of size users; a large one may hand some of them to sectors.
  void BuildDepartment(int parent, const std::string& name, int size, const Place& place) {
    int item = AddUnitNode(parent, name, kTypeDepartment);
    int destId = items_[item].Row.DestId;
    // With 12 or more users and at most 4 kept by the department, at least 8 remain for up to 3
    // sectors, so no sector is empty.
    int sectors = size >= 12 && random_.Chance(30) ? random_.Between(1, 3) : 0;
    int own = sectors ? random_.Between(2, 4) : size;
    AddStaff(item, destId, own, W("Началник на отдел"), place);
    for (int s = 0, rest = size - own; s < sectors; ++s) {
      // Dividing by the sectors still to come leaves no remainder behind: 11 users over 3 sectors
      // become 3, 4 and 4.
      int share = rest / (sectors - s);
      const std::string& topic = UnitTopics()[random_.Below(Size(UnitTopics()))];
      int sector = AddUnitNode(item, W("Сектор „") + topic + W("“") + place.Suffix, kTypeSector);
      AddStaff(sector, items_[sector].Row.DestId, share, W("Началник на сектор"), place);
      rest -= share;
    }
  }

  // A department closed down: inactive, out of the hierarchy, with a few
  // inactive users. Returns how many users it took.
  int AddClosedDepartment(const std::string& topic, int available, const Place& place) {
    // Calls AddDepartment and AddUser directly, not AddUnitNode and AddStaff, so neither the
    // department nor its users get a tree item or enter placed_.
    int destId = AddDepartment(W("Отдел „") + topic + W("“ (закрит)") + place.Suffix,
                               kTypeDepartment, false);
    int count = random_.Between(1, std::min(3, available));
    for (int k = 0; k < count; ++k) {
      AddUser(destId, k == 0, false, k == 0 ? W("Началник на отдел") : RandomPost(), place);
    }
    return count;
  }

  // count users of a unit, the first its chief. A few of the others are
  // inactive, and a few active ones are missing from the hierarchy.
  void AddStaff(int item, int destId, int count, const std::string& chiefPost, const Place& place) {
    for (int k = 0; k < count; ++k) {
      bool chief = k == 0;
      bool active = chief || !random_.Chance(4);
      int user = AddUser(destId, chief, active, chief ? chiefPost : RandomPost(), place);
      // The user is already in org_.Users and counts towards the quota; only the hierarchy row is
      // left out.
      if (!active || (!chief && random_.Chance(1))) continue;
      const User& u = org_.Users[user];
      AddItem(item, Node{"", u.Id, destId, 'R', u.Name.substr(0, kCaptionCapacity), 0});
      placed_.push_back(user);
    }
  }

  // Groups that exist only in the hierarchy, holding users placed elsewhere too.
  void BuildWorkingGroups() {
    // Besides sparing small organisations, this guarantees enough distinct users for the member
    // loop below, which repeats until it has up to 5 different ones.
    if (placed_.size() < 30) return;
    int groups = AddItem(0, Node{"", 0, 0, 'V', W("Работни групи"), 0});
    std::vector<std::string> names = WorkingGroups();
    Shuffle(names);
    for (int g = 0, n = random_.Between(2, 3); g < n; ++g) {
      int group = AddItem(groups, Node{"", 0, 0, 'V', names[g], 0});
      std::unordered_set<int> members;
      for (int m = 0, count = random_.Between(3, 5); m < count;) {
        int user = placed_[random_.Below(Size(placed_))];
        if (!members.insert(user).second) continue;
        const User& u = org_.Users[user];
        // The row carries the user's own department, since a working group has none.
        AddItem(group, Node{"", u.Id, u.Group, 'R', u.Name.substr(0, kCaptionCapacity), 0});
        ++m;
      }
    }
  }

  // Growing items_ can move its elements, so callers keep the returned index and never a reference
  // across this call.
  int AddItem(int parent, Node row) {
    items_.push_back({std::move(row), {}});
    int index = static_cast<int>(items_.size()) - 1;
    items_[parent].Children.push_back(index);
    return index;
  }

  int AddUnitNode(int parent, const std::string& name, int type) {
    int destId = AddDepartment(name, type, true);
    // Read back from the record just added, because UniqueName may have put a number after the
    // requested name.
    const std::string& stored = org_.Departments.back().Name;
    return AddItem(parent, Node{"", 0, destId, 'G', stored.substr(0, kCaptionCapacity), 0});
  }

  int AddDepartment(const std::string& name, int type, bool active) {
    int id = static_cast<int>(org_.Departments.size()) + 1;
    org_.Departments.push_back({id, UniqueName(name), active, type});
    return id;
  }

  // Returns the index into org_.Users, which is one less than the user's Id.
  int AddUser(int group, bool chief, bool active, std::string post, const Place& place) {
    PersonName person = UniquePerson();
    User u;
    u.Id = static_cast<int>(org_.Users.size()) + 1;
    u.Name = person.Full();
    u.Active = active;
    u.Group = group;
    u.Chief = chief;
    u.SubDivision = place.SubDivision;
    u.Post = std::move(post);
    u.Email = UniqueEmail(person);
    if (chief || random_.Chance(60)) u.Gsm = MobileNumber();
    if (random_.Chance(90)) u.Tel = PhoneNumber(place.AreaCode);
    if (random_.Chance(85))
      u.Room = std::to_string(random_.Between(1, 6) * 100 + random_.Between(1, 40));
    org_.Users.push_back(std::move(u));
    return static_cast<int>(org_.Users.size()) - 1;
  }

  std::string RandomPost() { return StaffPosts()[random_.Below(Size(StaffPosts()))]; }

  std::vector<std::string> ShuffledTopics() {
    std::vector<std::string> topics = UnitTopics();
    Shuffle(topics);
    return topics;
  }

  // Fisher-Yates from the back: each slot swaps with itself or an earlier one.
  template <typename T>
  void Shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i > 1; --i)
      std::swap(v[i - 1], v[random_.Below(static_cast<int>(i))]);
  }

  // Department names are told apart by a number when they repeat.
  std::string UniqueName(const std::string& base) {
    if (departmentNames_.insert(base).second) return base;
    // k refers to the stored counter, so a later repeat resumes from the last number given. The
    // first name stays bare, the second gets 2; the third finds 2 taken and gets 3.
    for (int& k = repeats_.try_emplace(base, 2).first->second;; ++k) {
      std::string candidate = base + W(" № ") + std::to_string(k);
      if (departmentNames_.insert(candidate).second) return candidate;
    }
  }

  // Names repeat only once the combinations run short.
  PersonName UniquePerson() {
    PersonName person = RandomPerson(random_);
    // The tries are bounded so that a large organisation cannot loop forever. After eight names
    // already in use, the ninth is returned unchecked and may be a duplicate.
    for (int tries = 0; tries < 8 && !personNames_.insert(person.Full()).second; ++tries) {
      person = RandomPerson(random_);
    }
    return person;
  }

  std::string UniqueEmail(const PersonName& person) {
    std::string first = Transliterate(person.First), last = Transliterate(person.Surname);
    std::string local = first + "." + last;
    if (emails_.insert(local).second) return local + kMailDomain;
    local = first + "." + Transliterate(person.Father).substr(0, 1) + "." + last;
    // The forms tried are first.last, then first.f.last with the father's initial, then
    // first.last2, first.last3 and so on. The set holds them without the domain.
    for (int k = 2; !emails_.insert(local).second; ++k) {
      local = first + "." + last + std::to_string(k);
    }
    return local + kMailDomain;
  }

  std::string Digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + random_.Below(10)));
    return s;
  }

  std::string MobileNumber() {
    std::string prefix = "08" + std::string(1, "789"[random_.Below(3)]) + Digits(1);
    return prefix + " " + Digits(3) + " " + Digits(3);
  }

  // Nine digits in all, the area code's included.
  std::string PhoneNumber(const std::string& areaCode) {
    std::string local = std::to_string(random_.Between(2, 9)) + Digits(8 - areaCode.size());
    // Code 02 leaves seven digits, grouped 3 and 4; a three-digit code leaves six, grouped 3 and
    // 3. Shorter numbers keep three digits in the last group.
    std::size_t split = local.size() == 7 ? 3 : local.size() - 3;
    return areaCode + " " + local.substr(0, split) + " " + local.substr(split);
  }

  // Stores a parent before its children. Under the root "###" the first child is "####" and the
  // second "###&", whose eighth child is "###&0".
  void AssignKeys(int item, const std::string& key, int depth) {
    Node row = items_[item].Row;
    row.Key = key;
    row.Depth = depth;
    org_.Nodes.push_back(std::move(row));
    const std::vector<int>& children = items_[item].Children;
    // A node whose key is already at full length is accepted as long as it has no children.
    if (children.size() > static_cast<std::size_t>(kMaxChildren) ||
        (!children.empty() && key.size() >= kMaxKeyLength)) {
      throw Error(Tr("демонстрационната йерархия надхвърля границите на ключовете"));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
      AssignKeys(children[i], key + ChildKeyChar(static_cast<int>(i)), depth + 1);
    }
  }

  Random random_;
  int users_;
  Organisation org_;
  // Item 0 is the root; items are only appended, so indices stay valid.
  std::vector<TreeItem> items_;
  std::vector<int> placed_;  // users with a node under their department
  std::unordered_set<std::string> departmentNames_, personNames_, emails_;
  std::unordered_map<std::string, int> repeats_;
};

}  // namespace

Organisation BuildOrganisation(const DemoOptions& options, const std::string& rootCaption) {
  // The upper limit is what the size assertion near the top relies on. Zero is valid and gives two
  // directorates without staff or departments.
  if (options.Users < 0 || options.Users > kMaxDemoUsers) {
    throw std::invalid_argument("demo users must be between 0 and " +
                                std::to_string(kMaxDemoUsers));
  }
  return Builder(options, rootCaption).Build();
}

}  // namespace orgtree::demo
