/*
 * Checks how the workstation description is gathered, formatted, registered in the database and
 * referred to by audit records. Parsing functions get hand-made link entries, route tables, mount
 * texts and label directories, while live results are compared with what /proc, /sys, the id
 * program and the socket layer report. Environment variables are process-wide, so tests swap them
 * through a scope guard that restores them at the end of the scope. Cases that need another host
 * name or no network run a separate probe program and are skipped when the system refuses a
 * namespace. The database tests start from a fresh database and read the stored rows back through
 * the same query object.
 */
#include "data/workstation.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "data/db_man.h"
#include "data/network_info.h"
#include "data/volume_label.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;
using testing::ScopedScriptedDialogs;

// Literals in this source are UTF-8 while the description is Windows-1251, so expected Cyrillic
// text passes through here. It takes a C string, which is why std::string arguments come with
// c_str().
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// Nothing checks the length, so the list must not hold more items than MacAddress has room for. A
// shorter list leaves zeros at the end.
MacAddress Mac(std::initializer_list<int> bytes) {
  MacAddress mac{};
  std::transform(bytes.begin(), bytes.end(), mac.begin(), [](int b) { return b; });
  return mac;
}

// Appending one char at a time keeps zero bytes, at which a plain C string literal would end:
// Bytes({0, 0, 0, 0, 0, 1}) is six bytes long.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// Removes every spelling of an environment variable for one scope, sets it
// under one spelling when a value is given, and puts the old ones back.
class ScopedEnvironment {
 public:
  // Works in three passes: save the matching variables, unset them, then set the new value.
  // Unsetting inside the first loop would change environ while it is being walked.
  ScopedEnvironment(const std::string& name, const std::optional<std::string>& value) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text(*entry);
      std::string key = text.substr(0, text.find('='));
      // The size test comes first because std::equal reads as many characters of name as key has.
      // The lambda takes unsigned char because std::tolower is undefined for negative values,
      // which bytes of non-Latin text can give.
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](unsigned char a, unsigned char b) {
            return std::tolower(a) == std::tolower(b);
          })) {
        // Skips the key and the equals sign; the rest is kept whole, even when the value has an
        // equals sign of its own.
        saved_[key] = text.substr(key.size() + 1);
      }
    }
    for (const auto& [key, old] : saved_) unsetenv(key.c_str());
    // An empty string still sets the variable, so "set but empty" and "not set" (nullopt) are
    // different states for the tests.
    if (value) setenv(name.c_str(), value->c_str(), 1);
    name_ = name;
  }
  // Drops the guard's own spelling before restoring, since it may be one that did not exist
  // earlier. Nested guards unwind in reverse order, so an inner one gives back the outer one's
  // value first.
  ~ScopedEnvironment() {
    unsetenv(name_.c_str());
    for (const auto& [key, old] : saved_) setenv(key.c_str(), old.c_str(), 1);
  }

 private:
  std::string name_;
  // Keyed by the exact spelling, so COMPUTERNAME and ComputerName set side by side are both saved
  // and both come back.
  std::map<std::string, std::string> saved_;
};

// ---- Network adapters -------------------------------------------------------

struct AdapterCase {
  const char* what;
  // Each entry gives the interface index, the hardware type, the raw address bytes and, where a
  // test needs it, the interface name.
  std::vector<LinkEntry> entries;
  std::vector<MacAddress> expected;
};

TEST(MacAddresses, SelectsEthernetAdaptersInIndexOrder) {
  const std::string a = Bytes({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
  const std::string b = Bytes({0xf0, 0xde, 0xbc, 0x9a, 0x78, 0x56});
  // Only ARPHRD_ETHER entries count, and an address is brought to six bytes before the all-zero
  // check: eight bytes 0,0,0,0,0,0,9,9 are dropped, while aa,bb becomes aa,bb,0,0,0,0. The
  // explicit length 6 in the "DEST" case keeps its embedded zero byte; without it the string would
  // stop after four letters and test something else.
  const std::vector<AdapterCase> cases = {
      {"nothing", {}, {}},
      {"loop-back and dial-up only",
       {{1, ARPHRD_LOOPBACK, Bytes({0, 0, 0, 0, 0, 0})}, {2, ARPHRD_PPP, ""}, {3, ARPHRD_NONE, a}},
       {}},
      {"ordered by index",
       {{7, ARPHRD_ETHER, b}, {3, ARPHRD_ETHER, a}},
       {Mac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), Mac({0xf0, 0xde, 0xbc, 0x9a, 0x78, 0x56})}},
      {"empty address skipped",
       {{1, ARPHRD_ETHER, ""}, {2, ARPHRD_ETHER, b}},
       {Mac({0xf0, 0xde, 0xbc, 0x9a, 0x78, 0x56})}},
      {"dial-up placeholder skipped",
       {{1, ARPHRD_ETHER, std::string("DEST\0\1", 6)}, {2, ARPHRD_ETHER, a}},
       {Mac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})}},
      {"DEST without the zero byte kept",
       {{1, ARPHRD_ETHER, "DEST01"}},
       {Mac({'D', 'E', 'S', 'T', '0', '1'})}},
      {"all-zero skipped",
       {{1, ARPHRD_ETHER, Bytes({0, 0, 0, 0, 0, 0})}, {2, ARPHRD_ETHER, Bytes({0, 0, 0, 0, 0, 1})}},
       {Mac({0, 0, 0, 0, 0, 1})}},
      {"longer address with zero first six bytes skipped",
       {{1, ARPHRD_ETHER, Bytes({0, 0, 0, 0, 0, 0, 9, 9})}},
       {}},
      {"first six bytes of a longer address",
       {{1, ARPHRD_ETHER, Bytes({1, 2, 3, 4, 5, 6, 7, 8})}},
       {Mac({1, 2, 3, 4, 5, 6})}},
      {"short address padded with zeros",
       {{1, ARPHRD_ETHER, Bytes({0xaa, 0xbb})}},
       {Mac({0xaa, 0xbb, 0, 0, 0, 0})}},
  };
  for (const AdapterCase& c : cases) {
    EXPECT_EQ(SelectEthernetAddresses(c.entries), c.expected) << c.what;
  }
}

// The fault: the MAC was that of the first adapter by index (a virtual
// device), while the IP came from the interface of the default route.
TEST(MacAddresses, TheDefaultRouteInterfaceComesFirst) {
  const std::string bridge = Bytes({0x02, 0x42, 0xac, 0x11, 0x00, 0x02});
  const std::string wired = Bytes({0x3c, 0x52, 0x82, 0x01, 0x02, 0x03});
  // Listed as 4, 2, 7 so that keeping the input order cannot pass for sorting by index. The wg0
  // entry has a full six-byte address but is not Ethernet, so it appears in no expected list.
  const std::vector<LinkEntry> entries = {{4, ARPHRD_ETHER, wired, "enp3s0"},
                                          {2, ARPHRD_ETHER, bridge, "docker0"},
                                          {7, ARPHRD_NONE, Bytes({1, 2, 3, 4, 5, 6}), "wg0"}};
  struct Case {
    // Name of the default-route interface, or empty when there is none. With "enp3s0" the wired
    // card (index 4) goes ahead of the bridge (index 2); with the empty name the bridge leads by
    // its index.
    const char* routed;
    std::vector<MacAddress> expected;
  } cases[] = {
      {"enp3s0", {Mac({0x3c, 0x52, 0x82, 0x01, 0x02, 0x03}), Mac({0x02, 0x42, 0xac, 0x11, 0, 2})}},
      {"docker0", {Mac({0x02, 0x42, 0xac, 0x11, 0, 2}), Mac({0x3c, 0x52, 0x82, 0x01, 0x02, 0x03})}},
      // A route through a device without an Ethernet address: index order.
      {"wg0", {Mac({0x02, 0x42, 0xac, 0x11, 0, 2}), Mac({0x3c, 0x52, 0x82, 0x01, 0x02, 0x03})}},
      {"", {Mac({0x02, 0x42, 0xac, 0x11, 0, 2}), Mac({0x3c, 0x52, 0x82, 0x01, 0x02, 0x03})}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectEthernetAddresses(entries, c.routed), c.expected) << c.routed;
}

// Bytes below 0x10 keep their leading zero: 0x0b gives "0b", so the text has a fixed width of 17
// characters.
TEST(MacAddresses, FormatIsLowerCaseHexJoinedByDashes) {
  EXPECT_EQ(FormatMac(Mac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})), "00-1a-2b-3c-4d-5e");
  EXPECT_EQ(FormatMac(Mac({0xff, 0xa0, 0x0b, 0x01, 0x10, 0xcd})), "ff-a0-0b-01-10-cd");
}

// Files under /proc and /sys end their value with a newline, which getline removes. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The interface of the default route, as the route table names it.
std::string RoutedInterface() {
  std::ifstream routes("/proc/net/route");
  std::stringstream table;
  table << routes.rdbuf();
  // Without a default route this gives an empty name, which equals no device's file name, so the
  // caller falls back to plain index order.
  return DefaultRouteInterface(table.str()).value_or(std::string());
}

// The Ethernet adapters the kernel lists under /sys/class/net, by index, that
// of the default route first.
std::vector<std::string> SysfsEthernetAddresses() {
  const std::string routed = RoutedInterface();
  // The map does the sorting: false comes before true, so the routed device leads whatever its
  // index. With the route on index 4 and another card at index 2, the keys {false, 4} and {true,
  // 2} put index 4 first.
  std::map<std::pair<bool, int>, std::string> ordered;
  for (const auto& dev : fs::directory_iterator("/sys/class/net")) {
    // An entry without a readable type file yields an empty line and is skipped here, before
    // std::stoi could throw on an empty ifindex.
    if (ReadLine(dev.path() / "type") != std::to_string(ARPHRD_ETHER)) continue;
    std::string address = ReadLine(dev.path() / "address");
    // Mirrors the rule of SelectEthernetAddresses that an all-zero address is no adapter.
    if (address == "00:00:00:00:00:00") continue;
    // The kernel writes colons where FormatMac writes dashes.
    std::replace(address.begin(), address.end(), ':', '-');
    const bool later = dev.path().filename() != routed;
    ordered[{later, std::stoi(ReadLine(dev.path() / "ifindex"))}] = address;
  }
  std::vector<std::string> result;
  for (const auto& [key, address] : ordered) result.push_back(address);
  return result;
}

// The fault, on a machine whose default-route interface is not the first by
// index: the description took a virtual device's MAC with the route's IP.
TEST(MacAddresses, ThisMachineAgreesWithSysfs) {
  std::vector<std::string> formatted;
  for (const MacAddress& mac : GetMacAddresses()) formatted.push_back(FormatMac(mac));
  // Compares whole lists, so the number of adapters and their order must agree, not just the first
  // address. On a machine without Ethernet adapters both sides are empty.
  EXPECT_EQ(formatted, SysfsEthernetAddresses());
}

// MacText takes the source of addresses as a callable, which lets the test supply an empty list or
// an exception. An empty list gives an empty text, while an exception is caught and gives the
// fixed text.
TEST(MacAddresses, MacTextTakesTheFirstAndFallsBack) {
  EXPECT_EQ(MacText([] { return std::vector<MacAddress>{}; }), "");
  EXPECT_EQ(MacText([] {
              return std::vector{Mac({1, 2, 3, 4, 5, 6}), Mac({7, 8, 9, 10, 11, 12})};
            }),
            "01-02-03-04-05-06");
  EXPECT_EQ(MacText([]() -> std::vector<MacAddress> { throw std::runtime_error("no adapters"); }),
            "-Win95-");
}

// ---- Host name and address -------------------------------------------------

TEST(LocalAddress, ResolvesNamesAndLeavesTextsOnFailure) {
  // Both outputs start with marker texts, so a failed lookup that wrote to either would show. The
  // .invalid domain is reserved and never resolves.
  std::string host = "kept", ip = "kept too";
  EXPECT_FALSE(ResolveHostAddress("", host, ip));
  EXPECT_FALSE(ResolveHostAddress("no-such-host.invalid", host, ip));
  EXPECT_EQ(host, "kept");
  EXPECT_EQ(ip, "kept too");

  ASSERT_TRUE(ResolveHostAddress("127.0.0.1", host, ip));
  EXPECT_EQ(ip, "127.0.0.1");
  // A numeric address has no name to look up here, so the same text comes back as the host too.
  ASSERT_TRUE(ResolveHostAddress("10.20.255.7", host, ip));
  EXPECT_EQ(ip, "10.20.255.7");
  EXPECT_EQ(host, "10.20.255.7");
}

TEST(LocalAddress, ThisMachineResolvesToItsOfficialName) {
  std::string host, ip;
  ASSERT_TRUE(GetLocalAddress(host, ip)) << "the test machine has a host name";
  in_addr parsed{};
  // inet_pton returns 1 only for a valid IPv4 text; the pattern below also asks for four groups of
  // digits.
  EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
  EXPECT_TRUE(std::regex_match(ip, std::regex(R"(\d{1,3}(\.\d{1,3}){3})"))) << ip;
  ASSERT_FALSE(host.empty());
  // Resolving the returned name must give the same name again, which shows that it was already the
  // official one and not an alias.
  std::string again, againIp;
  ASSERT_TRUE(ResolveHostAddress(host, again, againIp));
  EXPECT_EQ(again, host);
}

TEST(LocalAddress, DefaultRouteInterfaceFromTheRouteTable) {
  const std::string head =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* what;
    std::string table;
    std::optional<std::string> expected;
  };
  // A default route has both destination and mask zero and its up bit set. Flags 0003 pass, 0002
  // is a gateway route that is down. Of two usable routes the lower metric wins, 100 over 600,
  // though it stands second in the table. A line that cannot be parsed is passed over.
  const std::vector<Case> cases = {
      {"no table", "", std::nullopt},
      {"no routes", head, std::nullopt},
      {"local network only", head + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       std::nullopt},
      {"default route",
       head + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
              "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       "wlan0"},
      {"lowest metric wins",
       head + "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
              "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "enp3s0"},
      {"a route that is down",
       head + "eth1\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
      {"a broken line", head + "eth1\t0000zz00\t010200C0\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultRouteInterface(c.table), c.expected) << c.what;
}

// The default route's interface and its address, read as the kernel lists
// them and asked of the socket layer, apart from the code under test.
std::optional<std::string> KernelDefaultRouteAddress() {
  std::ifstream in("/proc/net/route");
  std::string line, interfaceName, destination, gateway, flags, skip, mask;
  // Drops the heading line.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // The three skipped columns are RefCnt, Use and Metric, which stand between Flags and Mask.
    fields >> interfaceName >> destination >> gateway >> flags >> skip >> skip >> skip >> mask;
    // Flags are hexadecimal text: "0003" & 1 is 1, so the route is up; "0002" & 1 is 0, so the
    // line is passed over.
    if (destination != "00000000" || mask != "00000000" || !(std::stoul(flags, nullptr, 16) & 1))
      continue;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    // The request is zeroed and one byte is left out of the copy, so the name stays terminated
    // even at full length.
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    int done = ioctl(s, SIOCGIFADDR, &request);
    close(s);
    // An interface without an IPv4 address fails the request, and the search goes on with the next
    // route.
    if (done != 0) continue;
    // inet_ntoa returns a static buffer that its next call overwrites; building the returned
    // string copies it at once.
    return inet_ntoa(reinterpret_cast<sockaddr_in*>(&request.ifr_addr)->sin_addr);
  }
  return std::nullopt;
}

// Regression: the address was that of the host name, which the hosts file
// gives as the loopback on most machines.
TEST(LocalAddress, AddressOfTheInterfaceThatCarriesTheDefaultRoute) {
  std::optional<std::string> expected = KernelDefaultRouteAddress();
  std::string host, ip;
  ASSERT_TRUE(GetLocalAddress(host, ip));
  // The right answer depends on the machine: the interface's own address when there is a default
  // route, the loopback address when there is none.
  if (expected) {
    EXPECT_EQ(ip, *expected);
    EXPECT_NE(ip, "127.0.0.1");
  } else {
    EXPECT_EQ(ip, "127.0.0.1");
  }
  EXPECT_EQ(LocalIpAddress(), ip);
}

// ---- Environment -------------------------------------------------------------

TEST(Environment, NamesCompareWithoutCase) {
  for (const char* spelling : {"COMPUTERNAME", "computername", "ComputerName"}) {
    // Clears whatever spellings the machine has. The second guard is destroyed first, so its
    // spelling is gone before these come back.
    ScopedEnvironment env("ComputerNAME", std::nullopt);
    ScopedEnvironment set(spelling, W("Работна-7"));
    EXPECT_EQ(EnvironmentValue("ComputerNAME"), W("Работна-7")) << spelling;
    EXPECT_EQ(WorkstationComputerName(), W("Работна-7")) << spelling;
  }
  ScopedEnvironment user("username", "ivan");
  EXPECT_EQ(WorkstationUserName(), "ivan");
  // This guard also removes the lower-case "username" set above, so the lookup can find only the
  // empty value. EnvironmentValue returns it as it is; the fallback belongs to
  // WorkstationUserName.
  ScopedEnvironment empty("USERNAME", "");
  EXPECT_EQ(EnvironmentValue("UserNAME"), "");
}

// Without a newline, find gives npos and substr returns the whole text.
std::string FirstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

// The machine's names as other programs read them.
std::string KernelHostName() { return ReadLine("/proc/sys/kernel/hostname"); }
std::string LoginNameById() {
  // Asks a separate program, so the expected name does not come from the code under test. A failed
  // run gives an empty name.
  testing::ProcessResult r = testing::RunProcess({"/usr/bin/id", "-un"});
  return r.ExitCode == 0 ? FirstLineOf(r.Out) : std::string();
}

// Regression: with the variables missing (as on every Linux machine) the
// description named "UnkComputer" and "UnkUser"; a variable set but empty
// gave an empty field.
TEST(Environment, MissingOrEmptyVariablesGiveTheHostAndTheLoginName) {
  const std::string host = KernelHostName(), login = LoginNameById();
  // Empty expected names would let an empty field pass, so the test stops here instead.
  ASSERT_FALSE(host.empty());
  ASSERT_FALSE(login.empty());
  // The first pass leaves the variables unset and the second sets them to an empty text; both must
  // lead to the same fallback names.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), {""}}) {
    SCOPED_TRACE(value ? "set but empty" : "not set");
    ScopedEnvironment computer("ComputerNAME", value);
    ScopedEnvironment user("UserNAME", value);
    EXPECT_EQ(WorkstationComputerName(), SystemTextToWin1251(host));
    EXPECT_EQ(WorkstationUserName(), SystemTextToWin1251(login));
  }
}

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Regression: the value was cut to 100 bytes of UTF-8 and converted after,
// so 60 Cyrillic letters were stored as 50, a cut inside a letter left the
// UTF-8 bytes in the description, and one character outside Windows-1251 did
// the same to the whole name.
TEST(Environment, NamesAreConvertedBeforeTheyAreCut) {
  struct Case {
    const char* what;
    std::string value;
    std::string expected;
  };
  // The limit is 100 characters counted after conversion. Sixty Cyrillic letters are 120 bytes of
  // UTF-8 but 60 in Windows-1251, so they stay whole; "x" and 120 letters make 121 characters, cut
  // to "x" and 99. A character outside the code page becomes one question mark, whether it took
  // four bytes or three. Text already in Windows-1251 is not converted twice.
  const std::vector<Case> cases = {
      {"60 Cyrillic letters", Repeat("Ж", 60), W(Repeat("Ж", 60).c_str())},
      {"130 Cyrillic letters", Repeat("Щ", 130), W(Repeat("Щ", 100).c_str())},
      {"a cut after an odd number of bytes", "x" + Repeat("я", 120),
       "x" + W(Repeat("я", 99).c_str())},
      {"130 Latin letters", std::string(130, 'x'), std::string(100, 'x')},
      {"characters outside Windows-1251", "Сървър\xF0\x9F\x98\x80-\xE4\xB8\xAD",
       W("Сървър") + "?-?"},
      {"already Windows-1251", W("Работна-7"), W("Работна-7")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment computer("COMPUTERNAME", c.value);
    ScopedEnvironment user("username", c.value);
    EXPECT_EQ(WorkstationComputerName(), c.expected);
    EXPECT_EQ(WorkstationUserName(), c.expected);
  }
}

// Runs the probe, which prints the description's fields from inside the
// namespaces that args ask for; nullopt when the system refuses them.
std::optional<std::map<std::string, std::string>> ProbeFields(std::vector<std::string> args) {
  // The program goes first and its arguments follow. A separate process is used because unshare
  // changes the process that calls it, which here would affect the tests that run afterwards.
  args.insert(args.begin(), WORKSTATION_PROBE);
  testing::ProcessResult r = testing::RunProcess(args);
  // 77 is kRefused in workstation_probe.cpp; the two must be changed together, or a refusal would
  // count as a failure instead of a skip.
  if (r.ExitCode == 77) return std::nullopt;
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::map<std::string, std::string> fields;
  std::istringstream in(r.Out);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first equals sign, so a value may contain others.
    fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  }
  return fields;
}

// Regression: a host name that does not resolve (a Cyrillic one never does)
// left the host and the address empty, and the computer name unknown.
TEST(Environment, CyrillicHostNameOfTheMachineNamesTheComputerAndTheHost) {
  // With both variables cleared, the computer name has to come from the host name given to the
  // probe.
  ScopedEnvironment computer("ComputerNAME", std::nullopt);
  ScopedEnvironment user("UserNAME", std::nullopt);
  // The kernel takes host names of up to 64 bytes: 32 Cyrillic letters.
  const std::string name = Repeat("Ю", 32);
  std::optional<std::map<std::string, std::string>> fields = ProbeFields({"--host", name});
  if (!fields) GTEST_SKIP() << "the system refuses a UTS namespace";
  // The 64 bytes of UTF-8 become 32 in Windows-1251, well under the limit of 100, so the name must
  // arrive whole.
  EXPECT_EQ((*fields)["computer"], W(name.c_str()));
  EXPECT_EQ((*fields)["host"], W(name.c_str()));
  // The login name must not change even when the probe needs a user namespace, because it maps the
  // user's id to itself there.
  EXPECT_EQ((*fields)["user"], SystemTextToWin1251(LoginNameById()));
  // The probe changes only the host name here, so the address depends on the machine and can be
  // checked only for being present.
  EXPECT_FALSE((*fields)["ip"].empty());
}

TEST(LocalAddress, LoopbackWhenThereIsNoRoute) {
  std::optional<std::map<std::string, std::string>> fields = ProbeFields({"--no-network"});
  if (!fields) GTEST_SKIP() << "the system refuses a network namespace";
  EXPECT_EQ((*fields)["ip"], "127.0.0.1");
}

// ---- Volume label ------------------------------------------------------------

TEST(VolumeLabel, RootMountFromMountInfo) {
  // Two lines mount "/": 8:2 and, later, 254:16. The later mount covers the earlier, so the last
  // one wins. The optional fields before the lone dash vary (none, shared:1, master:3), so the
  // source has to be found from the dash and not by a fixed column. Spaces in it are written as
  // \040.
  const std::string text =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "29 28 0:26 / /mnt/a\\040b ro - tmpfs tmpfs ro\n"
      "31 28 254:16 / / rw master:3 - btrfs /dev/disk\\040one rw\n";
  std::optional<RootMount> mount = FindRootMount(text);
  ASSERT_TRUE(mount.has_value());
  EXPECT_EQ(mount->Device, makedev(254, 16));
  EXPECT_EQ(mount->Source, "/dev/disk one");

  // A table without a "/" mount, like an empty one, gives no result.
  EXPECT_EQ(FindRootMount("22 28 0:21 / /proc rw - proc proc rw\n"), std::nullopt);
  EXPECT_EQ(FindRootMount(""), std::nullopt);
}

// Each \x with two hexadecimal digits becomes one character, so \x2f is a slash. An escape that is
// cut short or has other letters stays as written.
TEST(VolumeLabel, LabelsAreUnescaped) {
  EXPECT_EQ(UnescapeLabel("SYSTEM"), "SYSTEM");
  EXPECT_EQ(UnescapeLabel("Data\\x20Disk"), "Data Disk");
  EXPECT_EQ(UnescapeLabel("a\\x2fb\\x5c"), "a/b\\");
  EXPECT_EQ(UnescapeLabel("odd\\x2"), "odd\\x2");
  EXPECT_EQ(UnescapeLabel("odd\\xzz"), "odd\\xzz");
}

// Block devices of this machine, to stand behind label links.
std::vector<fs::path> BlockDevices() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator("/dev")) {
    struct stat st {};
    if (stat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode)) found.push_back(entry.path());
  }
  // Directory order is not specified; sorting makes the choice of the first two devices
  // repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(VolumeLabel, FoundByDeviceNumber) {
  std::vector<fs::path> devices = BlockDevices();
  if (devices.size() < 2) GTEST_SKIP() << "needs two block devices in /dev";
  testing::TempDir labels;
  fs::create_symlink(devices[0], labels.Path() / "Other");
  // The link name carries the escaped form, while the expected label below has a real space.
  fs::create_symlink(devices[1], labels.Path() / "Data\\x20Disk");
  struct stat st {};
  ASSERT_EQ(stat(devices[1].c_str(), &st), 0);

  // The source "none" is no device path, so the match can come only from the device number behind
  // the link, which must pick the second link and not "Other".
  EXPECT_EQ(LabelOf({st.st_rdev, "none"}, labels.Path()), "Data Disk");
  EXPECT_EQ(LabelOf({makedev(0, 999), "none"}, labels.Path()), "");
  // A missing label directory gives an empty label and does not throw.
  EXPECT_EQ(LabelOf({st.st_rdev, "none"}, labels.Path() / "missing"), "");
}

// Here the device number 0:999 fits nothing and the targets are ordinary files, so the label must
// be found by comparing the link's target with the mount source.
TEST(VolumeLabel, FoundByMountSourcePath) {
  testing::TempDir dir;
  fs::create_directory(dir.Path() / "by-label");
  std::ofstream(dir.File("disk1")) << "x";
  std::ofstream(dir.File("disk2")) << "x";
  // Relative targets count from the directory of the link: ../disk1 in by-label is disk1 in the
  // temporary directory.
  fs::create_symlink("../disk1", dir.Path() / "by-label" / "FIRST");
  fs::create_symlink("../disk2", dir.Path() / "by-label" / "\\x20second");

  EXPECT_EQ(LabelOf({makedev(0, 999), dir.File("disk2")}, dir.Path() / "by-label"), " second");
  EXPECT_EQ(LabelOf({makedev(0, 999), dir.File("disk3")}, dir.Path() / "by-label"), "");
  EXPECT_EQ(LabelOf({makedev(0, 999), "overlay"}, dir.Path() / "by-label"), "");
}

// ---- Description ------------------------------------------------------------

TEST(Description, FieldsInPlace) {
  // Values go in by position: computer, MAC, address, user, volume, host. An empty one keeps its
  // label in the text, as in "MAC=;", so the later fields can still be found.
  WorkstationInfo info{W("ПК-1"), "", "10.0.0.5", "ivan", "SYS", "pc1.example"};
  EXPECT_EQ(FormatDescription(info),
            W("ПК-1") + " :MAC=;IP=10.0.0.5;WL:ivan;Vol=SYS;Host=pc1.example");
  info.Mac = "00-1a-2b-3c-4d-5e";
  info.Volume = "";
  EXPECT_EQ(FormatDescription(info),
            W("ПК-1") + " :MAC=00-1a-2b-3c-4d-5e;IP=10.0.0.5;WL:ivan;Vol=;Host=pc1.example");
}

// ---- Registration and audit log on a real database ---------------------------

class WorkstationDbTest : public ::testing::Test {
 protected:
  // The connection is opened first, and DBMan is then built on it; Run and the registration calls
  // depend on both.
  void SetUp() override {
    db_.Connect(dm_.db_data);
    dm_.DBMan = std::make_unique<tBDEMan>(dm_.db_data);
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  void Run(const std::string& sql) {
    ASSERT_TRUE(dm_.DBMan->ExecSql("wq", sql)) << dm_.DBMan->LastError;
  }
  // Returns the shared dm_.WQ, so the next Select replaces the rows behind an earlier reference.
  // Read what is needed before calling again.
  Query& Select(const std::string& sql) {
    EXPECT_TRUE(RunStatement(dm_.WQ, sql, false)) << sql;
    return dm_.WQ;
  }
  std::string StoredDescription(int id) {
    Query& q = Select("select cd_str from compdescr where cd_id = " + std::to_string(id));
    EXPECT_EQ(q.RecordCount(), 1);
    // The row count above is checked without stopping, so an empty result is caught here before
    // its first field is read.
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
  }
  // The table name is pasted into the statement, so it must be a plain identifier.
  int Count(const std::string& table) {
    return Select("select count(*) from " + table).Fields(0).AsInteger();
  }

  // Declared before dm_ and so destroyed after it: the data module is gone before the database it
  // is connected to.
  testing::FreshDatabase db_;
  TDM dm_;
};

TEST_F(WorkstationDbTest, RegistersTheDescription) {
  ScopedScriptedDialogs dialogs;  // no message expected
  ScopedEnvironment computer("computername", W("Работна-7"));
  ScopedEnvironment user("USERNAME", "ivan");

  std::string text = RegisterWorkstation(dm_);

  // The id selects the stored row below, so there is no point in going on without one.
  ASSERT_GT(dm_.WorkstationId, 0);
  std::string stored = StoredDescription(dm_.WorkstationId);
  const std::string prefix = W("Работна-7") + " :MAC=";
  ASSERT_TRUE(stored.starts_with(prefix)) << Win1251ToUtf8(stored);
  std::smatch m;
  // The match results point into this string, so it must be a named variable that outlives them.
  std::string rest = stored.substr(prefix.size());
  // The MAC and the address may be missing, which gives an empty group; the volume runs to the
  // next semicolon and the host takes the rest.
  ASSERT_TRUE(std::regex_match(
      rest, m,
      std::regex(
          R"(((?:[0-9a-f]{2}-){5}[0-9a-f]{2})?;IP=(\d{1,3}(?:\.\d{1,3}){3})?;WL:ivan;Vol=([^;]*);Host=(.*))")))
      << rest;
  // Both sides are empty on a machine without an Ethernet adapter, as MacText gives an empty text
  // then.
  EXPECT_EQ(m[1].str(), MacText(GetMacAddresses));
  std::string host, ip;
  GetLocalAddress(host, ip);
  EXPECT_EQ(m[2].str(), ip);
  EXPECT_EQ(m[3].str(), RootVolumeLabel());
  EXPECT_EQ(m[4].str(), host);

  // The returned text is the id and the stored description cut to 100 characters together; the
  // table keeps the full length.
  EXPECT_EQ(text, ("CD_ID=" + std::to_string(dm_.WorkstationId) + ";" + stored).substr(0, 100));
  EXPECT_EQ(dialogs->Pending(), 0u);
}

TEST_F(WorkstationDbTest, MissingVariablesGiveTheHostAndTheUser) {
  ScopedScriptedDialogs dialogs;
  ScopedEnvironment computer("ComputerNAME", std::nullopt);
  ScopedEnvironment user("UserNAME", std::nullopt);

  std::string text = RegisterWorkstation(dm_);

  std::string stored = StoredDescription(dm_.WorkstationId);
  const std::string computerName = SystemTextToWin1251(KernelHostName());
  EXPECT_TRUE(stored.starts_with(computerName + " :MAC=")) << stored;
  EXPECT_NE(stored.find(";WL:" + SystemTextToWin1251(LoginNameById()) + ";Vol="), std::string::npos)
      << stored;
  // The cut at 100 does not reach this prefix: a host name has at most 64 bytes, and "CD_ID=1;"
  // and " :MAC=" add 14.
  EXPECT_TRUE(text.starts_with("CD_ID=" + std::to_string(dm_.WorkstationId) + ";" + computerName +
                               " :MAC="))
      << text;
}

// Regression: 60 Cyrillic letters were stored as the first 50.
TEST_F(WorkstationDbTest, SixtyLetterCyrillicComputerNameIsStoredWhole) {
  ScopedScriptedDialogs dialogs;
  // 120 bytes of UTF-8 but 60 of Windows-1251, so the limit of 100 must not touch it.
  const std::string name = Repeat("Ш", 60);
  ScopedEnvironment computer("ComputerNAME", name);
  RegisterWorkstation(dm_);
  std::string stored = StoredDescription(dm_.WorkstationId);
  EXPECT_TRUE(stored.starts_with(W(name.c_str()) + " :MAC=")) << Win1251ToUtf8(stored);
}

TEST_F(WorkstationDbTest, SystemNamesInUtf8AreStoredInWindows1251) {
  ScopedScriptedDialogs dialogs;
  ScopedEnvironment computer("ComputerNAME", std::string("Сървър-1"));  // as the system gives it
  ScopedEnvironment user("UserNAME", W("Иван"));  // already Windows-1251: kept as it is
  RegisterWorkstation(dm_);
  std::string stored = StoredDescription(dm_.WorkstationId);
  EXPECT_TRUE(stored.starts_with(W("Сървър-1") + " :MAC=")) << stored;
  EXPECT_NE(stored.find(";WL:" + W("Иван") + ";Vol="), std::string::npos) << stored;
}

TEST_F(WorkstationDbTest, LongDescriptionCutInTheTextOnly) {
  ScopedScriptedDialogs dialogs;
  ScopedEnvironment computer("COMPUTERNAME", std::string(130, 'N'));

  std::string text = RegisterWorkstation(dm_);

  std::string stored = StoredDescription(dm_.WorkstationId);
  EXPECT_TRUE(stored.starts_with(std::string(100, 'N') + " :MAC=")) << stored;
  // The name alone fills 100 characters, so a greater size shows that the stored description
  // itself was not cut there.
  EXPECT_GT(stored.size(), 100u);
  std::string head = "CD_ID=" + std::to_string(dm_.WorkstationId) + ";";
  EXPECT_EQ(text.size(), 100u);
  // The id takes its share of the 100 characters: with "CD_ID=1;" (8) only the first 92 of the
  // description fit.
  EXPECT_EQ(text, head + stored.substr(0, 100 - head.size()));
}

TEST_F(WorkstationDbTest, FailedRegistrationShowsOneMessageAndKeepsZero) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;
    const char* errorPart;
  };
  // One case makes the call impossible, the other lets it start and raises inside. The altered
  // procedure keeps its parameters, so only its body is at work.
  const std::vector<Case> cases = {
      {"procedure missing", {"drop procedure ADDCOMPDESCR"}, "ADDCOMPDESCR"},
      {"procedure raises",
       {"create exception e_refused 'Registration refused'",
        "alter procedure ADDCOMPDESCR (CDESCR varchar(1024)) returns (CDID integer) as "
        "begin exception e_refused; end"},
       "Registration refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own database, because the first one drops the procedure that the second
    // one alters.
    testing::FreshDatabase db;
    TDM dm;
    db.Connect(dm.db_data);
    dm.DBMan = std::make_unique<tBDEMan>(dm.db_data);
    for (const std::string& sql : c.setup) ASSERT_TRUE(dm.DBMan->ExecSql("wq", sql)) << sql;
    dm.WorkstationId = 5;  // a failure must put it back to 0
    ScopedScriptedDialogs dialogs;
    dialogs->ExpectMessage();

    std::string text = RegisterWorkstation(dm);

    EXPECT_EQ(dm.WorkstationId, 0);
    EXPECT_TRUE(text.starts_with("CD_ID=0;")) << text;
    EXPECT_NE(dm.DBMan->LastError.find(c.errorPart), std::string::npos) << dm.DBMan->LastError;
    // The list must hold exactly one text: the fixed sentence followed directly by the database
    // error.
    EXPECT_EQ(dialogs->Texts(),
              std::vector<std::string>{W("Грешка при определяне на информация за компютър") +
                                       dm.DBMan->LastError});
    // Uses the local dm; the fixture's Select would query the other database. No row may be left
    // after a failure.
    ASSERT_TRUE(RunStatement(dm.WQ, "select count(*) from compdescr", false));
    EXPECT_EQ(dm.WQ.Fields(0).AsInteger(), 0);
  }
}

// The user id is no argument of AddLog; it travels through the global CurrentUserId, while the
// other values are passed in this order.
struct LogRecord {
  int userId, docId, resId, act;
  std::string flg, logTxt;
};

TEST_F(WorkstationDbTest, AddLogWritesOneRecordEach) {
  ScopedScriptedDialogs dialogs;
  RegisterWorkstation(dm_);
  ASSERT_GT(dm_.WorkstationId, 0);
  // Covers zero and negative ids, an empty flag, Cyrillic text, a line break, quotes and a text of
  // over 40000 characters, all of which must come back unchanged.
  const std::vector<LogRecord> records = {
      {0, 0, 2, 16, "", W("Промяна на йерархия ")},
      {12, 77, -3, 1, W("Т"), W("ред 1\r\nред 2 \"кавички\" ") + std::string(40000, 'z')},
  };
  for (const LogRecord& r : records) {
    CurrentUserId = r.userId;
    AddLog(dm_, r.docId, r.resId, r.act, r.flg, r.logTxt);
  }
  // The global outlives this test, and another test expects user id 0 in its record.
  CurrentUserId = 0;

  Query& q = Select(
      "select al_user_id, al_doc_id, al_res_id, al_cdescr_id, al_act, al_flg, al_logtxt "
      "from actlog order by al_id");
  // Stops on a wrong count, since the loop below pairs rows with records by position and relies on
  // al_id rising with each insertion.
  ASSERT_EQ(q.RecordCount(), static_cast<int>(records.size()));
  for (const LogRecord& r : records) {
    EXPECT_EQ(q.FieldByName("AL_USER_ID").AsInteger(), r.userId);
    EXPECT_EQ(q.FieldByName("AL_DOC_ID").AsInteger(), r.docId);
    EXPECT_EQ(q.FieldByName("AL_RES_ID").AsInteger(), r.resId);
    EXPECT_EQ(q.FieldByName("AL_CDESCR_ID").AsInteger(), dm_.WorkstationId);
    EXPECT_EQ(q.FieldByName("AL_ACT").AsInteger(), r.act);
    EXPECT_EQ(q.FieldByName("AL_FLG").AsString(), r.flg);
    EXPECT_EQ(q.FieldByName("AL_LOGTXT").AsString(), r.logTxt);
    q.Next();
  }
}

TEST_F(WorkstationDbTest, AddLogAfterFailedRegistrationCarriesZero) {
  ScopedScriptedDialogs dialogs;
  // Sets directly the value that a failed registration leaves, so the record must still be
  // written, with 0 as its workstation.
  dm_.WorkstationId = 0;
  AddLog(dm_, 0, 1, 16, "", W("Промяна на йерархия "));
  Query& q = Select("select al_cdescr_id, al_user_id from actlog");
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
  EXPECT_EQ(q.Fields(1).AsInteger(), 0);
}

TEST_F(WorkstationDbTest, FailedAddLogShowsTheMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;
    const char* errorPart;
  };
  // The cases share one database, so their order matters: the procedure has to be altered before
  // it is dropped.
  const std::vector<Case> cases = {
      {"procedure raises",
       {"create exception e_no_log 'Log refused'",
        "alter procedure ADDLOG (USER_ID integer, DOC_ID integer, RES_ID integer, "
        "CDESCR_ID integer, ACT integer, FLG varchar(50), LOGTXT blob sub_type text) as "
        "begin exception e_no_log; end"},
       "Log refused"},
      {"procedure missing", {"drop procedure ADDLOG"}, "ADDLOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& sql : c.setup) Run(sql);
    ScopedScriptedDialogs dialogs;
    dialogs->ExpectMessage();

    AddLog(dm_, 0, 0, 16, "", W("Промяна на йерархия "));

    EXPECT_NE(dm_.DBMan->LastError.find(c.errorPart), std::string::npos) << dm_.DBMan->LastError;
    // Unlike the registration message, this one has a carriage return between the sentence and the
    // database error.
    EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{W("Грешка при добавяне на лог ") + "\r" +
                                                         dm_.DBMan->LastError});
    EXPECT_EQ(Count("actlog"), 0);
  }
}

}  // namespace
}  // namespace orgtree
