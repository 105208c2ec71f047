/*
 * Sorts addresses by where they can be reached from, collects the machine's own, and writes one as
 * text for a joining player to type. addressScope() sends IPv4 through a table of blocks and IPv6
 * through a chain of prefix tests. IPv4 addresses in their IPv6-mapped form count as IPv4, both
 * when sorted and when written out. No state is kept between calls.
 */
#include "portmap/addressclass.h"

#include <QNetworkInterface>

#include <array>
#include <cstdint>

namespace pm::portmap {

namespace {

struct Block4 {
    quint32 net;
    int bits;
    AddressScope scope;
};

constexpr quint32 ip4(int a, int b, int c, int d)
{
    // Each part is widened before the shift, as a first part of 128 or more shifted by 24 would
    // not fit a signed int.
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

// Longest prefixes need no order here: the blocks do not overlap.
constexpr std::array<Block4, 16> kBlocks4{{
    {ip4(0, 0, 0, 0), 8, AddressScope::Reserved}, // "this network"
    {ip4(10, 0, 0, 0), 8, AddressScope::Private},
    {ip4(100, 64, 0, 0), 10, AddressScope::Shared},
    {ip4(127, 0, 0, 0), 8, AddressScope::Loopback},
    {ip4(169, 254, 0, 0), 16, AddressScope::LinkLocal},
    {ip4(172, 16, 0, 0), 12, AddressScope::Private},
    {ip4(192, 0, 0, 0), 24, AddressScope::Reserved},    // protocol assignments
    {ip4(192, 0, 2, 0), 24, AddressScope::Reserved},    // documentation
    {ip4(192, 31, 196, 0), 24, AddressScope::Reserved}, // AS112
    {ip4(192, 88, 99, 0), 24, AddressScope::Reserved},  // the old 6to4 relays
    {ip4(192, 168, 0, 0), 16, AddressScope::Private},
    {ip4(198, 18, 0, 0), 15, AddressScope::Reserved},   // benchmarking
    {ip4(198, 51, 100, 0), 24, AddressScope::Reserved}, // documentation
    {ip4(203, 0, 113, 0), 24, AddressScope::Reserved},  // documentation
    {ip4(224, 0, 0, 0), 4, AddressScope::Reserved},     // multicast
    {ip4(240, 0, 0, 0), 4, AddressScope::Reserved},     // future use, broadcast
}};

AddressScope scope4(quint32 a)
{
    // Must come before the table, whose first block would call the all-zero address reserved.
    if (a == 0)
        return AddressScope::Unspecified;
    for (const Block4& b : kBlocks4) {
        const quint32 mask = b.bits == 0 ? 0 : ~quint32(0) << (32 - b.bits);
        if ((a & mask) == b.net)
            return b.scope;
    }
    return AddressScope::Public;
}

// Compares only the first bits of the address, byte by byte. The list must hold enough bytes to
// cover them, since the loop ends with the list and would otherwise test a shorter prefix.
bool hasPrefix(const Q_IPV6ADDR& a, std::initializer_list<quint8> bytes, int bits)
{
    int i = 0;
    for (quint8 b : bytes) {
        const int left = bits - 8 * i;
        if (left <= 0)
            break;
        // The last byte may count in part. For 23 bits the third byte has 7 left and the mask
        // 0xfe, so 0x00 and 0x01 both match there, but 0x02 does not.
        const quint8 mask = left >= 8 ? 0xff : quint8(0xff << (8 - left));
        if ((a[i] & mask) != (b & mask))
            return false;
        ++i;
    }
    return true;
}

AddressScope scope6(const Q_IPV6ADDR& a)
{
    bool zero = true;
    for (int i = 0; i < 15; ++i)
        zero = zero && a[i] == 0;
    // The loop covers the first 15 bytes, so the last one alone tells the unspecified address from
    // the loopback.
    if (zero && a[15] == 0)
        return AddressScope::Unspecified;
    if (zero && a[15] == 1)
        return AddressScope::Loopback;
    if (hasPrefix(a, {0xfe, 0x80}, 10))
        return AddressScope::LinkLocal;
    // Seven bits take in fd as well as fc.
    if (hasPrefix(a, {0xfc}, 7))
        return AddressScope::Private;
    // Global unicast is 2000::/3; within it, the registry's special blocks.
    if (!hasPrefix(a, {0x20}, 3))
        return AddressScope::Reserved;
    if (hasPrefix(a, {0x20, 0x01, 0x0d, 0xb8}, 32) // documentation
        || hasPrefix(a, {0x3f, 0xff}, 20)          // documentation
        || hasPrefix(a, {0x20, 0x01, 0x00}, 23)    // protocol assignments, Teredo
        || hasPrefix(a, {0x20, 0x02}, 16))         // 6to4: an IPv4 address in disguise
        return AddressScope::Reserved;
    return AddressScope::Public;
}

} // namespace

AddressScope addressScope(const QHostAddress& address)
{
    if (address.isNull())
        return AddressScope::Unspecified;
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4); // IPv4-mapped IPv6 included
    if (v4)
        return scope4(a);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return AddressScope::Reserved;
    return scope6(address.toIPv6Address());
}

QList<QHostAddress> machineAddresses()
{
    QList<QHostAddress> stable, passing;
    const auto up = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface& itf : QNetworkInterface::allInterfaces()) {
        // Both flags are required: an interface switched on but without a working link offers no
        // address.
        if ((itf.flags() & up) != up || itf.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : itf.addressEntries())
            (e.isTemporary() ? passing : stable) << e.ip();
    }
    // Temporary addresses go last, so a caller that takes the first match prefers one that will
    // last.
    return stable + passing;
}

QList<QHostAddress> publicIpv6(const QList<QHostAddress>& addresses)
{
    QList<QHostAddress> out;
    for (const QHostAddress& a : addresses) {
        bool v4 = false;
        a.toIPv4Address(&v4);
        // The mapped form has the IPv6 protocol too, so it is ruled out by its conversion to IPv4.
        if (!v4 && a.protocol() == QAbstractSocket::IPv6Protocol && reachableFromInternet(a) && !out.contains(a))
            out << a;
    }
    return out;
}

QString joinAddressText(const QHostAddress& address, quint16 port, quint16 defaultPort)
{
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    // Rebuilt from the number, so a mapped address is written in plain dotted form.
    QString text = v4 ? QHostAddress(a).toString() : address.toString();
    if (!v4) {
        QHostAddress bare(address);
        bare.setScopeId(QString()); // a scope means nothing to someone elsewhere
        // The brackets keep the address's own colons apart from the port's, as
        // parseServerAddress() expects.
        text = QLatin1Char('[') + bare.toString() + QLatin1Char(']');
    }
    // The usual port is left out, because a reader of the address assumes it; 0 stands for no port
    // to name.
    if (port != 0 && port != defaultPort)
        text += QLatin1Char(':') + QString::number(port);
    return text;
}

} // namespace pm::portmap
