#pragma once
// The address the player tells friends who want to connect: the one on the
// interface that carries the default route, which is the one the others can
// usually reach; the machine's other addresses go in the tool tip.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace pm::netui {

struct InterfaceAddresses {
    QString name;
    bool up = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

struct LocalAddress {
    QString shown;      // dotted IPv4, "127.0.0.1" when the machine has no other
    QStringList others; // the remaining IPv4 addresses of interfaces that are up
};

// The default route's interface from the text of /proc/net/route; empty
// when the table has none.
QString defaultRouteInterface(const QString& routeTable);

// The address of the default route's interface, else the first IPv4 address
// of an interface that is up and not loopback.
LocalAddress chooseLocalAddress(const QList<InterfaceAddresses>& interfaces, const QString& defaultRouteInterface);

// The machine's own interfaces and routing table (quick: no name lookup).
LocalAddress localAddress();

} // namespace pm::netui
