/*
 * Works out which IPv4 address of this machine to show and which to list beside it. localAddress()
 * copies the system's interfaces into plain structs and reads the routing table's text;
 * defaultRouteInterface() reduces that text to an interface name, and chooseLocalAddress()
 * combines the two. Both helpers work only on their arguments. An empty interface name means no
 * route is known and leads to the fallback.
 */
#include "localaddress.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace pm::netui {

QString defaultRouteInterface(const QString& routeTable)
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...,
    // hexadecimal; the default route goes to 00000000 with mask 00000000.
    constexpr unsigned kRouteUp = 0x1;
    const QStringList lines = routeTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Row 0 holds the column headings; empty text gives no rows at all.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // cols[7], the mask, is read below, so a shorter row must be skipped first.
        if (cols.size() < 8)
            continue;
        bool okFlags = false;
        const unsigned flags = cols[3].toUInt(&okFlags, 16);
        // Flags "0003" parse as 3, and 3 & 1 is set, so that row counts; the first match wins.
        if (cols[1] == QLatin1String("00000000") && cols[7] == QLatin1String("00000000") && okFlags
            && (flags & kRouteUp))
            return cols[0];
    }
    return {};
}

LocalAddress chooseLocalAddress(const QList<InterfaceAddresses>& interfaces, const QString& routeInterface)
{
    LocalAddress result;
    QStringList all;
    QString viaRoute;
    for (const InterfaceAddresses& itf : interfaces) {
        if (!itf.up || itf.loopback)
            continue;
        for (const QHostAddress& a : itf.addresses) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback())
                continue;
            all << a.toString();
            // Without the routeInterface check, an unnamed interface would match when no route is
            // known.
            if (viaRoute.isEmpty() && !routeInterface.isEmpty() && itf.name == routeInterface)
                viaRoute = a.toString();
        }
    }
    result.shown = !viaRoute.isEmpty() ? viaRoute : all.value(0, QStringLiteral("127.0.0.1"));
    all.removeOne(result.shown);
    result.others = all;
    return result;
}

LocalAddress localAddress()
{
    QList<InterfaceAddresses> interfaces;
    const auto flagsUp = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface& itf : QNetworkInterface::allInterfaces()) {
        InterfaceAddresses one;
        one.name = itf.name();
        // Comparing with the whole mask demands both bits; a plain non-zero test would accept
        // either.
        one.up = (itf.flags() & flagsUp) == flagsUp;
        one.loopback = itf.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& e : itf.addressEntries())
            one.addresses << e.ip();
        interfaces << one;
    }
    // Only Linux keeps its routing table there; elsewhere the first address
    // of a working interface is the best guess.
    QString routeInterface;
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly | QIODevice::Text))
        routeInterface = defaultRouteInterface(QString::fromLatin1(routes.readAll()));
    return chooseLocalAddress(interfaces, routeInterface);
}

} // namespace pm::netui
