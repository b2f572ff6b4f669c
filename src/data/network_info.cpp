#include "data/network_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/error.h"

namespace orgtree {

namespace {

// Dial-up adapters report this placeholder instead of a hardware address.
constexpr std::string_view kDialUpPlaceholder("DEST\0", 5);

// Short addresses are padded with zeros and long ones cut: bytes 01 02 become 01 02 00 00 00 00.
MacAddress FirstSixBytes(const std::string& address) {
  MacAddress mac{};
  std::copy_n(address.begin(), std::min(mac.size(), address.size()), mac.begin());
  return mac;
}

// The placeholder counts five bytes with its NUL, so an address must match that whole prefix to be
// dropped for it.
bool Skipped(const LinkEntry& entry) {
  return entry.HardwareType != ARPHRD_ETHER || entry.Address.empty() ||
         entry.Address.starts_with(kDialUpPlaceholder) ||
         FirstSixBytes(entry.Address) == MacAddress{};
}

struct IfAddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

LinkEntry EntryOf(const sockaddr_ll& link) {
  // sll_halen can state more than the eight bytes sll_addr holds, so the copy is capped.
  std::size_t length = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
  return {link.sll_ifindex, link.sll_hatype,
          std::string(reinterpret_cast<const char*>(link.sll_addr), length)};
}

std::string FormatIPv4(const in_addr& address) {
  // s_addr is in network byte order, so its bytes in memory are already in dotted order whatever
  // the machine's own order.
  const auto* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

constexpr std::string_view kLoopback = "127.0.0.1";
constexpr unsigned long kRouteUp = 0x1;  // RTF_UP

// One line of /proc/net/route: "Iface Destination Gateway Flags RefCnt Use
// Metric Mask ...", the numbers in hexadecimal except the counts and metric.
struct RouteLine {
  std::string Interface;
  unsigned long Destination = 0, Flags = 0, Metric = 0, Mask = 0;
};

// A short line, a field that is no number or one out of range gives false, and r may then be
// partly filled. A mask of 000000FF is read as 255, while a metric of 100 is decimal and stays
// 100.
bool ParseRouteLine(const std::string& line, RouteLine& r) {
  std::istringstream in(line);
  std::string destination, gateway, flags, refCount, use, metric, mask;
  if (!(in >> r.Interface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
    return false;
  try {
    r.Destination = std::stoul(destination, nullptr, 16);
    r.Flags = std::stoul(flags, nullptr, 16);
    r.Metric = std::stoul(metric);
    r.Mask = std::stoul(mask, nullptr, 16);
  } catch (const std::logic_error&) {
    return false;
  }
  return true;
}

bool IsDefaultRoute(const RouteLine& r) {
  // Destination 0 with a non-zero mask covers just part of the address range, so the mask must be
  // 0 as well.
  return r.Destination == 0 && r.Mask == 0 && (r.Flags & kRouteUp) != 0;
}

// The kernel's IPv4 route table; empty when it cannot be read.
std::string RouteTable() {
  std::ifstream in("/proc/net/route");
  std::ostringstream table;
  table << in.rdbuf();
  return table.str();
}

}  // namespace

std::vector<MacAddress> SelectEthernetAddresses(std::vector<LinkEntry> entries,
                                                std::string_view first) {
  std::stable_sort(entries.begin(), entries.end(), [first](const LinkEntry& a, const LinkEntry& b) {
    const bool aFirst = !first.empty() && a.Name == first;
    const bool bFirst = !first.empty() && b.Name == first;
    return aFirst != bFirst ? aFirst : a.Index < b.Index;
  });
  std::vector<MacAddress> result;
  for (const LinkEntry& entry : entries) {
    if (!Skipped(entry)) result.push_back(FirstSixBytes(entry.Address));
  }
  return result;
}

std::vector<LinkEntry> ReadLinkEntries() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) {
    throw Error(std::string("getifaddrs: ") + std::strerror(errno));
  }
  std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
  std::vector<LinkEntry> entries;
  for (const ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_PACKET) {
      entries.push_back(EntryOf(*reinterpret_cast<const sockaddr_ll*>(a->ifa_addr)));
      entries.back().Name = a->ifa_name ? a->ifa_name : "";
    }
  }
  return entries;
}

std::vector<MacAddress> GetMacAddresses() {
  const std::optional<std::string> routed = DefaultRouteInterface(RouteTable());
  return SelectEthernetAddresses(ReadLinkEntries(), routed.value_or(std::string()));
}

std::string FormatMac(const MacAddress& a) {
  char text[18];
  std::snprintf(text, sizeof text, "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", a[0], a[1], a[2], a[3], a[4],
                a[5]);
  return text;
}

bool ResolveHostAddress(const std::string& name, std::string& hostName, std::string& ip) {
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the sockaddr_in cast below valid.
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* raw = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &raw) != 0 || raw == nullptr) return false;
  std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
  const auto* first = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  ip = FormatIPv4(first->sin_addr);
  hostName = list->ai_canonname != nullptr ? list->ai_canonname : name;
  return true;
}

std::optional<std::string> DefaultRouteInterface(std::string_view routeTable) {
  std::istringstream in{std::string(routeTable)};
  std::string line;
  std::getline(in, line);  // the column titles
  std::optional<std::string> best;
  unsigned long bestMetric = 0;
  for (RouteLine r; std::getline(in, line);) {
    if (!ParseRouteLine(line, r) || !IsDefaultRoute(r)) continue;
    // The strict comparison keeps the earlier of two equal metrics: of 100, 50, 50 the second line
    // wins.
    if (!best || r.Metric < bestMetric) {
      best = r.Interface;
      bestMetric = r.Metric;
    }
  }
  return best;
}

std::string InterfaceAddress(const std::string& interfaceName) {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return {};
  std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
  for (const ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
        interfaceName == a->ifa_name) {
      return FormatIPv4(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr);
    }
  }
  return {};
}

std::string LocalIpAddress() {
  std::optional<std::string> interfaceName = DefaultRouteInterface(RouteTable());
  std::string address = interfaceName ? InterfaceAddress(*interfaceName) : std::string();
  return address.empty() ? std::string(kLoopback) : address;
}

std::string LocalHostName() {
  char name[256] = {};
  // The last byte is held back and stays zero, so a truncated name is still terminated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool GetLocalAddress(std::string& hostName, std::string& ip) {
  std::string name = LocalHostName();
  if (name.empty()) return false;
  std::string resolvedIp;
  // The resolved address is dropped, as ip comes from the default route instead.
  if (!ResolveHostAddress(name, hostName, resolvedIp)) hostName = name;
  ip = LocalIpAddress();
  return true;
}

}  // namespace orgtree
