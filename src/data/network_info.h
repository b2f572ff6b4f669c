#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orgtree {

// A network adapter's hardware address.
using MacAddress = std::array<unsigned char, 6>;

// One link-layer entry of the interface list: interface index, hardware type
// (an ARPHRD_* number) and the hardware address bytes as the system gives them.
struct LinkEntry {
  int Index = 0;
  unsigned short HardwareType = 0;
  std::string Address;
  std::string Name{};  // the interface's name
};

// The Ethernet adapters' addresses in interface-index order, that of the
// interface named first (the one that carries the default route) before the
// others: other hardware types, empty addresses, the "DEST\0" placeholder of
// dial-up adapters and all-zero addresses are left out. Only the first six
// bytes of an address count (missing ones are zero).
std::vector<MacAddress> SelectEthernetAddresses(std::vector<LinkEntry> entries,
                                                std::string_view first = {});

// The link-layer entries of this machine; raises Error when the
// interface list cannot be read.
std::vector<LinkEntry> ReadLinkEntries();

// The Ethernet adapters of this machine (SelectEthernetAddresses of
// ReadLinkEntries), the default-route interface's first, so that the MAC
// and the IP of the description name the same adapter; raises when the
// interface list cannot be read.
std::vector<MacAddress> GetMacAddresses();

// The six bytes as two lower-case hexadecimal digits each, joined by "-".
std::string FormatMac(const MacAddress& address);

// Resolves name for IPv4: on success hostName receives the official name and
// ip the first address as "%d.%d.%d.%d"; on failure both stay unchanged.
bool ResolveHostAddress(const std::string& name, std::string& hostName, std::string& ip);

// The interface that carries the default IPv4 route in the text of
// /proc/net/route (the lowest metric wins); none when no route is up.
std::optional<std::string> DefaultRouteInterface(std::string_view routeTable);

// The first IPv4 address of the named interface as "%d.%d.%d.%d"; empty when
// it has none.
std::string InterfaceAddress(const std::string& interfaceName);

// The address of the interface that carries the default route; the loopback
// address when there is no such route (a name resolved through the hosts file
// would give the loopback on most machines).
std::string LocalIpAddress();

// The local host name as the system gives it; empty when it cannot be read.
std::string LocalHostName();

// hostName receives the official name of the local host (the host name itself
// when it does not resolve) and ip LocalIpAddress(); false, leaving both
// texts unchanged, when the host name cannot be read.
bool GetLocalAddress(std::string& hostName, std::string& ip);

}  // namespace orgtree
