#pragma once
// Which addresses players on the Internet can reach. A router or an
// interface may hand us anything; only a public unicast address may ever be
// offered to others as a way in. The blocks are the special-purpose ones
// the address registries list (private, shared, loopback, link-local,
// documentation, benchmarking, multicast, reserved, and their IPv6
// counterparts).
#include <QHostAddress>
#include <QList>

namespace pm::portmap {

enum class AddressScope {
    Public,      // reachable from the Internet, as far as the address tells
    Shared,      // 100.64.0.0/10: inside a provider's NAT
    Private,     // 10/8, 172.16/12, 192.168/16, IPv6 unique-local fc00::/7
    LinkLocal,   // 169.254/16, fe80::/10
    Loopback,    // 127/8, ::1
    Unspecified, // 0.0.0.0, ::, a null address
    Reserved,    // anything else no Internet router carries to a host
};

AddressScope addressScope(const QHostAddress& address);
inline bool reachableFromInternet(const QHostAddress& address)
{
    return addressScope(address) == AddressScope::Public;
}

// The machine's own addresses, on interfaces that are up and not loopback;
// stable ones first (a temporary privacy IPv6 address goes away within
// hours, while a game may be joined later).
QList<QHostAddress> machineAddresses();

// The public IPv6 addresses among these (temporary privacy addresses
// included), in the order given.
QList<QHostAddress> publicIpv6(const QList<QHostAddress>& addresses);

// "203.0.114.1", "203.0.114.1:29761", "[2001:470::5]", "[2001:470::5]:29761":
// the port is shown only when it is not the default one, in the form the
// server dialog reads back.
QString joinAddressText(const QHostAddress& address, quint16 port, quint16 defaultPort);

} // namespace pm::portmap
