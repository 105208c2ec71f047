#pragma once
// What the player types into the server dialog: nothing (search the local
// network), a host name or address, "host:port", an IPv6 address bare or in
// brackets, or "[IPv6]:port". Read without any look-up.
#include <QString>

namespace pm::netui {

struct ServerAddress {
    QString host;      // empty: search the local network
    quint16 port = 0;  // 0: the default port
    bool valid = true; // false: a port that is no port, a bracket left open
};

ServerAddress parseServerAddress(const QString& text);

// Shown when the text cannot be read as an address.
QString serverAddressHelpText();

} // namespace pm::netui
