#pragma once
// What the host is told about players on the Internet reaching it: one line
// in the lobby's chat whenever the truth changes, never an address that
// nobody outside can reach.
//
// It listens to the port mapper alone: asked() when a session starts taking
// newcomers, every finished attempt (the first mapping and each check), and
// released() when the session stops taking them. From those and the
// machine's own addresses it decides what holds now:
//   - a public address (the router's outside address, or the machine's own
//     when it has one) at the port outside: others can join there;
//   - an outside address in a provider's shared block (or a router that
//     says it cannot forward): nobody outside can reach this machine over
//     IPv4, whatever is forwarded; IPv6 is the way in if the machine has a
//     public IPv6 address;
//   - another private or reserved outside address: a second NAT sits in
//     front of the router;
//   - nothing known: the router did not open the port (a forward by hand
//     may help);
//   - a forward that was there and went: lost, until it is back.
// An outside player who joined by the very address and port the line
// offers (reported by the session, in the joiner's word) proves it: the line
// says that it was checked.
//
// Only a host is told: newcomers join through the host, so a member is never
// offered as a way in, though its own port is mapped too (so that the others
// can link to it). The program tells it which it is before every request
// (setHosting, from PortForward::aboutToMap); a member that takes over asks
// again as host, and is told then.
//
// Widget-free; the program shows its lines through the lobby's chat.
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace pm::portmap {
class PortMapper;
struct Attempt;
} // namespace pm::portmap

namespace pm::netui {

class RouterLine : public QObject {
    Q_OBJECT
public:
    // The machine's own addresses (interfaces that are up).
    using AddressSource = std::function<QList<QHostAddress>()>;
    static QList<QHostAddress> machineAddresses();

    RouterLine(portmap::PortMapper& mapper, quint16 defaultPort, AddressSource ownAddresses = machineAddresses,
               QObject* parent = nullptr);

    // Whether the next request (and what comes of it) is the host's.
    // Without a word, the line speaks as to a host.
    void setHosting(bool hosting) { m_hosting = hosting; }

    // A player from outside joined, having dialled this address and port
    // (its word: it counts only if that is the way in the line offers).
    void outsideJoinerArrived(const QHostAddress& dialled, quint16 port);

    // The last line said in this session, empty before the first.
    QString lastLine() const { return m_last; }

    // Every text a host can see, for tests and the manual.
    static QString reachableText(const QString& where);
    static QString reachableAgainText(const QString& where);
    static QString providerNatText();
    static QString providerNatIpv6Text(const QString& where);
    static QString secondNatText(quint16 port);
    static QString notOpenedText(quint16 port);
    static QString ipv6Text(const QString& where);
    static QString lostText(quint16 port);
    static QString checkedText(const QString& where);

signals:
    void line(const QString& text);

private:
    enum class Verdict { None, Reachable, ProviderNat, SecondNat, NotOpened, Lost };
    void onAsked(quint16 port);
    void onReleased();
    void onAttempt(const portmap::Attempt& a);
    // Says what holds now, unless it was said already.
    void judge(Verdict v, const QString& where, quint16 port);
    // Offers this way in: players on the Internet can join there.
    void offer(const QHostAddress& address, quint16 port);
    void say(const QString& text);
    QString publicIpv6Text() const;
    QHostAddress ownPublicIpv4() const;

    portmap::PortMapper& m_mapper;
    quint16 m_defaultPort;
    AddressSource m_ownAddresses;
    bool m_hosting = true;
    quint16 m_port = 0; // the session's port while asked as host, else 0
    Verdict m_verdict = Verdict::None;
    QString m_where;
    bool m_wasReachableByRouter = false; // a forward was in place in this session
    quint16 m_toldPort = 0;              // the port outside that the line gave
    QHostAddress m_offered;              // the way in the line offers now, if any
    quint16 m_offeredPort = 0;
    bool m_checked = false;
    QString m_last;
};

} // namespace pm::netui
