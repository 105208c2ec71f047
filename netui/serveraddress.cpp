/*
 * Reads the server dialog's text into a host and a port, by its form alone. Brackets are handled
 * first, because the colons inside them belong to the address; after that the number of colons
 * tells a bare IPv6 address from "host:port". Empty text is valid and leaves the host empty.
 */
#include "serveraddress.h"

#include <QCoreApplication>

namespace pm::netui {

namespace {

// Digits only, 1 to 65535; anything else is no port.
bool readPort(const QString& text, quint16& port)
{
    // The limit of five digits keeps toInt() far from overflow: 99999 is the largest value it can
    // meet, and the range test then refuses it.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int value = text.toInt();
    if (value < 1 || value > 0xffff)
        return false;
    port = quint16(value);
    return true;
}

ServerAddress invalid()
{
    ServerAddress a;
    a.valid = false;
    return a;
}

} // namespace

ServerAddress parseServerAddress(const QString& text)
{
    const QString t = text.trimmed();
    ServerAddress a;
    if (t.isEmpty())
        return a;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        // The opening bracket is at 0, so -1 means no closing one and 1 means nothing between
        // them.
        if (close < 2)
            return invalid();
        a.host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (rest.isEmpty())
            return a;
        if (!rest.startsWith(QLatin1Char(':')) || !readPort(rest.mid(1), a.port))
            return invalid();
        return a;
    }
    const qsizetype colons = t.count(QLatin1Char(':'));
    if (colons >= 2) { // a bare IPv6 address: every colon is its own
        a.host = t;
        return a;
    }
    if (colons == 1) {
        const qsizetype at = t.indexOf(QLatin1Char(':'));
        a.host = t.left(at);
        // A colon with nothing after it is refused as well, since readPort() takes no empty text.
        if (a.host.isEmpty() || !readPort(t.mid(at + 1), a.port))
            return invalid();
        return a;
    }
    a.host = t;
    return a;
}

QString serverAddressHelpText()
{
    // Shown by the server dialog, in its words.
    return QCoreApplication::translate(
        "pm::netui::DlgServer",
        "Please enter a host name or an address, with a colon and a port from 1 to 65535 after it if the game is not "
        "on the usual port (an IPv6 address then in brackets: [2001:db8::1]:29761).");
}

} // namespace pm::netui
