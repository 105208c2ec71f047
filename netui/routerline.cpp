/*
 * Turns the port mapper's signals into chat lines that tell a host how players on the Internet can
 * reach it. onAsked() starts a session afresh, onAttempt() sorts each result into a verdict, and
 * judge() speaks only when the verdict or its text differs from the last one. A port of 0 means
 * there is nobody to tell, which silences attempts and joiners alike. outsideJoinerArrived() can
 * then confirm the way in that offer() recorded.
 */
#include "routerline.h"

#include "portmap/addressclass.h"
#include "portmap/portmapper.h"

namespace pm::netui {

using portmap::AddressScope;
using portmap::addressScope;
using portmap::joinAddressText;
using portmap::reachableFromInternet;

QList<QHostAddress> RouterLine::machineAddresses()
{
    return portmap::machineAddresses();
}

RouterLine::RouterLine(portmap::PortMapper& mapper, quint16 defaultPort, AddressSource ownAddresses, QObject* parent)
    : QObject(parent)
    , m_mapper(mapper)
    , m_defaultPort(defaultPort)
    , m_ownAddresses(std::move(ownAddresses))
{
    connect(&mapper, &portmap::PortMapper::asked, this, &RouterLine::onAsked);
    connect(&mapper, &portmap::PortMapper::released, this, &RouterLine::onReleased);
    connect(&mapper, &portmap::PortMapper::attempted, this, &RouterLine::onAttempt);
}

QString RouterLine::reachableText(const QString& where)
{
    return tr("Players on the Internet can join you at %1.").arg(where);
}

QString RouterLine::reachableAgainText(const QString& where)
{
    return tr("Players on the Internet can join you at %1 again.").arg(where);
}

QString RouterLine::providerNatText()
{
    return tr("You are behind your provider's NAT: players on the Internet cannot join you here, only a "
              "game hosted by a player they can reach.");
}

QString RouterLine::providerNatIpv6Text(const QString& where)
{
    return tr("You are behind your provider's NAT: players on the Internet can join you only over IPv6, "
              "at %1.")
        .arg(where);
}

QString RouterLine::secondNatText(quint16 port)
{
    return tr("Your router is behind another NAT: players on the Internet can join you only if both "
              "forward port %1 to you.")
        .arg(port);
}

QString RouterLine::notOpenedText(quint16 port)
{
    return tr("Your router did not open port %1: players on the Internet need it forwarded.").arg(port);
}

QString RouterLine::ipv6Text(const QString& where)
{
    return tr("Over IPv6, players on the Internet can join you at %1.").arg(where);
}

QString RouterLine::lostText(quint16 port)
{
    return tr("Your router no longer forwards port %1: players on the Internet cannot join you until it "
              "does again.")
        .arg(port);
}

QString RouterLine::checkedText(const QString& where)
{
    return tr("Checked: a player on the Internet joined you at %1.").arg(where);
}

QHostAddress RouterLine::ownPublicIpv4() const
{
    for (const QHostAddress& a : m_ownAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && reachableFromInternet(a))
            return a;
    }
    return {};
}

// Pairs the address with the session's own port, not the router's outside port. The first address
// wins, and the default source lists lasting addresses ahead of temporary ones.
QString RouterLine::publicIpv6Text() const
{
    const QList<QHostAddress> v6 = portmap::publicIpv6(m_ownAddresses());
    return v6.isEmpty() ? QString() : joinAddressText(v6.first(), m_port, m_defaultPort);
}

void RouterLine::onAsked(quint16 port)
{
    // A member's port is nobody's way in from outside: nothing to say.
    m_port = m_hosting ? port : 0;
    // With the verdict and its text cleared, judge() speaks again even when the new session comes
    // to the same answer as the last.
    m_verdict = Verdict::None;
    m_where.clear();
    m_wasReachableByRouter = false;
    m_toldPort = 0;
    m_offered.clear();
    m_offeredPort = 0;
    m_checked = false;
    m_last.clear();
    if (m_port == 0)
        return;
    // A machine on the Internet itself needs no router to be reached.
    const QHostAddress own = ownPublicIpv4();
    // Said at once, before the router has answered; a later attempt that brings a public outside
    // address replaces this offer.
    if (!own.isNull())
        offer(own, m_port);
}

void RouterLine::onReleased()
{
    // From here on attempts and joiners are ignored until the next request. The last line stays
    // readable through lastLine().
    m_port = 0;
    m_verdict = Verdict::None;
}

// The order of the tests decides. A public address on the router wins, then the machine's own
// public address, and only without either are the reasons for being unreachable weighed.
void RouterLine::onAttempt(const portmap::Attempt& a)
{
    if (m_port == 0)
        return;
    const QHostAddress own = ownPublicIpv4();
    const AddressScope outside = addressScope(a.external);
    if (a.ok && outside == AddressScope::Public) {
        // Stays set for the session, so a later failure reads as a lost forward and not as a port
        // that never opened.
        m_wasReachableByRouter = true;
        m_toldPort = a.externalTcpPort;
        return offer(a.external, a.externalTcpPort);
    }
    // Applies to failed attempts too: a machine with its own public IPv4 address is never told
    // that a forward was lost or not opened.
    if (!own.isNull())
        return offer(own, m_port);
    if (a.ok && outside == AddressScope::Unspecified)
        return; // forwarded somewhere the router did not name: nothing new to tell
    // Names the outside port the host was told, which may differ from the session's. If 29761 was
    // mapped to 40000 outside, the line says 40000. Further failures give the same verdict and
    // text, so they stay silent.
    if (!a.ok && m_wasReachableByRouter) {
        return judge(Verdict::Lost, QString::number(m_toldPort), m_toldPort);
    }
    const bool privateOutside
        = outside == AddressScope::Private || outside == AddressScope::LinkLocal || outside == AddressScope::Loopback;
    // A successful mapping has an outside port, the one the second router must forward; after a
    // failure only the session's port is known.
    const quint16 port = a.ok ? a.externalTcpPort : m_port;
    if (privateOutside)
        return judge(Verdict::SecondNat, QString::number(port), port);
    // A reserved outside address counts only if the mapping succeeded; after a failure it falls
    // through to the port not being opened, unless the router said it cannot forward.
    if (outside == AddressScope::Shared || a.routerCannotForward || (a.ok && outside == AddressScope::Reserved))
        return judge(Verdict::ProviderNat, QString(), port);
    judge(Verdict::NotOpened, QString::number(m_port), m_port);
}

void RouterLine::offer(const QHostAddress& address, quint16 port)
{
    m_offered = address;
    m_offeredPort = port;
    judge(Verdict::Reachable, joinAddressText(address, port, m_defaultPort), port);
}

void RouterLine::judge(Verdict v, const QString& where, quint16 port)
{
    // The text is compared as well as the verdict, so a changed address or port is told even if
    // the verdict stays. For most verdicts it is only the port number in digits.
    if (v == m_verdict && where == m_where)
        return;
    // Kept before it is overwritten: a forward that returns straight after a loss gets the "again"
    // wording.
    const Verdict before = m_verdict;
    m_verdict = v;
    m_where = where;
    const QString v6 = publicIpv6Text();
    switch (v) {
    case Verdict::None:
        break;
    case Verdict::Reachable:
        say(before == Verdict::Lost ? reachableAgainText(where) : reachableText(where));
        break;
    case Verdict::ProviderNat:
        say(v6.isEmpty() ? providerNatText() : providerNatIpv6Text(v6));
        break;
    case Verdict::SecondNat:
        say(secondNatText(port));
        if (!v6.isEmpty())
            say(ipv6Text(v6));
        break;
    case Verdict::NotOpened:
        say(notOpenedText(port));
        if (!v6.isEmpty())
            say(ipv6Text(v6));
        break;
    case Verdict::Lost:
        say(lostText(port));
        break;
    }
}

void RouterLine::outsideJoinerArrived(const QHostAddress& dialled, quint16 port)
{
    // The joiner says where it dialled; only the way in that the line
    // offered (the router's outside address and port, or this machine's own
    // public address) can be confirmed by it, so no joiner can make the line
    // claim a check nobody passed. A player on the local network proves
    // nothing about the way in.
    if (m_port == 0 || m_checked || m_verdict != Verdict::Reachable || !reachableFromInternet(dialled))
        return;
    // The conversion lets an IPv4 address that arrives in its IPv6-mapped form equal the plain one
    // offered. The port must match too, since another port is another way in.
    if (!dialled.isEqual(m_offered, QHostAddress::ConvertV4MappedToIPv4) || port != m_offeredPort)
        return;
    // One confirmation per session is enough; only the next request clears this.
    m_checked = true;
    say(checkedText(joinAddressText(dialled, port, m_defaultPort)));
}

void RouterLine::say(const QString& text)
{
    m_last = text;
    emit line(text);
}

} // namespace pm::netui
