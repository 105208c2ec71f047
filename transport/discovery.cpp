#include "transport/discovery.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>

namespace pm::transport {

namespace {

const QHostAddress kLoopbackBroadcast(QStringLiteral("127.255.255.255"));
constexpr std::size_t kNoncesRemembered = 256;

QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// IPv4 addresses as themselves (mapped ones too), IPv6 ones by a hash: for
// budgets and for remembering whom we answered.
quint32 addressKey(const QHostAddress& a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? v4 : quint32(qHash(a));
}

bool decode(const QNetworkDatagram& d, wire::Datagram& out)
{
    const QByteArray b = d.data();
    return b.size() <= qsizetype(wire::kMaxDatagram)
        && wire::decodeDatagram(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()), out)
        == wire::DecodeError::None;
}

} // namespace

DiscoveryResponder::DiscoveryResponder(quint16 port, AnswerFn answer, QObject* parent)
    : QObject(parent)
    , m_port(port)
    , m_answer(std::move(answer))
{
}

bool DiscoveryResponder::start()
{
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    m_clock.start();
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { readPending(m_socket); });
    // IPv6: the same port, and the link-local group searches ask on. A
    // machine without IPv6 answers over IPv4 alone.
    m_socket6 = new QUdpSocket(this);
    if (m_socket6->bind(QHostAddress::AnyIPv6, m_port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        const QHostAddress group(QString::fromLatin1(wire::kDiscoveryGroup6));
        const auto all = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& iface : all) {
            const auto f = iface.flags();
            if ((f & QNetworkInterface::IsUp) && (f & QNetworkInterface::CanMulticast)
                && !(f & QNetworkInterface::IsLoopBack))
                m_socket6->joinMulticastGroup(group, iface);
        }
        connect(m_socket6, &QUdpSocket::readyRead, this, [this] { readPending(m_socket6); });
    } else {
        delete m_socket6;
        m_socket6 = nullptr;
    }
    return true;
}

bool DiscoveryResponder::allowReply(quint32 ip, qint64 now)
{
    if (m_budgets.size() > 1024)
        m_budgets.clear(); // a spoofed spread of sources; start counting again
    Budget& b = m_budgets[ip];
    if (now - b.windowStart >= 1000) {
        b.windowStart = now;
        b.replies = 0;
    }
    return ++b.replies <= wire::kRepliesPerSourcePerSecond;
}

bool DiscoveryResponder::firstTime(std::deque<std::pair<quint64, quint32>>& seen, quint64 key, quint32 nonce)
{
    const std::pair<quint64, quint32> k{key, nonce};
    if (std::find(seen.begin(), seen.end(), k) != seen.end())
        return false;
    seen.push_back(k);
    if (seen.size() > kNoncesRemembered)
        seen.pop_front();
    return true;
}

bool DiscoveryResponder::reachedUsByUnicast(const QHostAddress& destination)
{
    if (destination.isNull() || destination == kLoopbackBroadcast || destination == QHostAddress::Broadcast
        || destination.isMulticast())
        return false;
    if (destination.isLoopback())
        return true;
    // Asking the kernel for every address costs a netlink dump; a flood of
    // queries must not make us ask it for each one.
    if (!m_addressesRead.isValid() || m_addressesRead.elapsed() > 10000) {
        m_ownAddresses = QNetworkInterface::allAddresses();
        m_addressesRead.start();
    }
    return m_ownAddresses.contains(destination);
}

void DiscoveryResponder::readPending(QUdpSocket* socket)
{
    // A bounded number per turn: a flood waits its turn behind the game's
    // own events instead of holding the loop.
    for (int budget = wire::kDatagramsPerPass; budget > 0 && socket->hasPendingDatagrams(); --budget) {
        const QNetworkDatagram d = socket->receiveDatagram(qint64(wire::kMaxDatagram) + 1);
        wire::Datagram q;
        if (!decode(d, q) || q.kind != wire::DatagramKind::Query)
            continue;
        bool ok = false;
        const quint32 fromIp = d.senderAddress().toIPv4Address(&ok);
        const int fromPort = d.senderPort();
        if (fromPort <= 0 || d.senderAddress().isNull())
            continue;
        if (!ok && q.flags != 0)
            continue; // relaying is IPv4's; an IPv6 query asks only us
        QHostAddress replyTo = d.senderAddress();
        quint16 replyPort = quint16(fromPort);
        if (q.flags & wire::kQueryRelayed) {
            // Only a process on this machine may name someone else to answer.
            if (!d.senderAddress().isLoopback() || q.replyIpv4 == 0 || q.replyPort == 0)
                continue;
            replyTo = QHostAddress(q.replyIpv4);
            replyPort = q.replyPort;
        } else if ((q.flags & wire::kQueryAskRelay) && reachedUsByUnicast(d.destinationAddress())
                   && firstTime(m_relayed, quint64(fromIp) << 16 | quint64(fromPort), q.nonce)) {
            // A unicast reaches one of the processes sharing the port; hand it on
            // so every host of this machine answers, whatever its application.
            wire::Datagram relay = q;
            relay.flags = wire::kQueryRelayed;
            relay.replyIpv4 = fromIp;
            relay.replyPort = quint16(fromPort);
            m_socket->writeDatagram(toBytes(wire::encodeDatagram(relay)), kLoopbackBroadcast, m_port);
        }
        const std::optional<Answer> a = m_answer(q.app);
        if (!a)
            continue;
        const quint32 replyKey = addressKey(replyTo);
        const quint64 to = quint64(replyKey) << 16 | replyPort;
        if (!firstTime(m_answered, to, q.nonce) || !allowReply(replyKey, m_clock.elapsed()))
            continue;
        wire::Datagram reply;
        reply.kind = wire::DatagramKind::Reply;
        reply.app = q.app;
        reply.nonce = q.nonce;
        reply.tcpPort = a->tcpPort;
        reply.session = a->session;
        socket->writeDatagram(toBytes(wire::encodeDatagram(reply)), replyTo, replyPort);
    }
}

Search::Search(const wire::Guid& app, QObject* parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_socket6(new QUdpSocket(this))
    , m_app(app)
{
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { readPending(m_socket); });
    connect(m_socket6, &QUdpSocket::readyRead, this, [this] { readPending(m_socket6); });
}

bool Search::send(const QList<QHostAddress>& targets, quint16 port, std::uint8_t flags)
{
    // Either family alone will do: a machine may have only one of them.
    const bool v4 = m_socket->bind(QHostAddress::AnyIPv4, 0);
    const bool v6 = m_socket6->bind(QHostAddress::AnyIPv6, 0);
    if (!v4 && !v6)
        return false;
    wire::Datagram query;
    query.kind = wire::DatagramKind::Query;
    query.app = m_app;
    m_nonce = QRandomGenerator::system()->generate();
    query.nonce = m_nonce;
    query.flags = flags;
    const QByteArray bytes = toBytes(wire::encodeDatagram(query));
    m_targets = targets;
    // A unicast query asks one machine (whose processes all answer); a
    // broadcast asks everyone on the network.
    m_broadcast = !(flags & wire::kQueryAskRelay);
    bool sent = false;
    for (const QHostAddress& t : targets) {
        const bool ipv6 = t.protocol() == QAbstractSocket::IPv6Protocol;
        if (ipv6 ? !v6 : !v4)
            continue;
        QUdpSocket* s = ipv6 ? m_socket6 : m_socket;
        sent |= s->writeDatagram(bytes, t, port) == bytes.size();
    }
    return sent;
}

void Search::readPending(QUdpSocket* socket)
{
    for (int budget = wire::kDatagramsPerPass; budget > 0 && socket->hasPendingDatagrams(); --budget) {
        const QNetworkDatagram d = socket->receiveDatagram(qint64(wire::kMaxDatagram) + 1);
        wire::Datagram r;
        if (!decode(d, r) || r.kind != wire::DatagramKind::Reply || r.nonce != m_nonce || r.app != m_app)
            continue;
        bool ok = false;
        const quint32 ip = d.senderAddress().toIPv4Address(&ok);
        // An IPv6 sender keeps its scope: a link-local address needs it to join.
        if (ok)
            add(r.session, QHostAddress(ip), r.tcpPort, m_broadcast || m_targets.contains(QHostAddress(ip)));
        else if (d.senderAddress().protocol() == QAbstractSocket::IPv6Protocol)
            add(r.session, d.senderAddress(), r.tcpPort, m_broadcast || m_targets.contains(d.senderAddress()));
    }
}

void Search::add(const wire::SessionFields& s, const QHostAddress& from, quint16 tcpPort, bool asked)
{
    if ((s.flags & wire::kFlagJoinDisabled) || s.current >= s.maxPlayers || s.app != m_app)
        return;
    // The same session from the same place, by datagram and by the probe:
    // the first answer is kept.
    const bool seen = std::any_of(m_found.begin(), m_found.end(), [&](const FoundSession& e) {
        return e.session.instance == s.instance && e.host == from;
    });
    const auto fromSource
        = std::count_if(m_found.begin(), m_found.end(), [&](const FoundSession& e) { return e.host == from; });
    if (seen || fromSource >= wire::kMaxSessionsPerSource)
        return;
    // A host on both families answers twice, by broadcast and by multicast:
    // it is one game to the player, listed under its IPv4 address. A stranger
    // on IPv6 naming a session already heard over IPv4 hides nothing.
    const auto isV4 = [](const QHostAddress& a) {
        bool v4 = false;
        a.toIPv4Address(&v4);
        return v4;
    };
    const auto sameOtherFamily = std::find_if(m_found.begin(), m_found.end(), [&](const FoundSession& e) {
        return e.session.instance == s.instance && isV4(e.host) != isV4(from);
    });
    if (sameOtherFamily != m_found.end()) {
        if (!isV4(from))
            return;
        m_found.erase(sameOtherFamily);
    }
    if (m_found.size() >= wire::kMaxSessionsPerSearch) {
        if (!asked)
            return;
        const auto unasked
            = std::find_if(m_found.rbegin(), m_found.rend(), [](const FoundSession& e) { return !e.asked; });
        if (unasked == m_found.rend())
            return;
        m_found.erase(std::next(unasked).base());
    }
    m_found << FoundSession{s, from, tcpPort, asked};
}

void Search::probe(const QHostAddress& host, quint16 port)
{
    if (m_probe)
        return;
    m_probe = new QTcpSocket(this);
    m_probePort = port;
    m_probe->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_probe, &QTcpSocket::connected, this, [this] {
        wire::Frame hello;
        hello.kind = wire::Kind::Hello;
        hello.app = m_app;
        hello.port = 0; // not a joiner: nobody links back to us
        m_probe->write(toBytes(wire::encodeFrame(hello)));
    });
    connect(m_probe, &QTcpSocket::readyRead, this, &Search::readProbe);
    m_probe->connectToHost(host, port);
}

void Search::readProbe()
{
    // One frame is all we take; a Welcome is small, anything larger is not one.
    constexpr qsizetype kMaxAnswer = 1024;
    m_probeIn += m_probe->read(kMaxAnswer - m_probeIn.size());
    if (m_probeIn.size() < qsizetype(wire::kHeaderBytes))
        return;
    std::uint32_t length = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_probeIn.constData());
    const bool sane = wire::frameLength(bytes, length) == wire::DecodeError::None
        && qsizetype(length) <= kMaxAnswer - qsizetype(wire::kHeaderBytes);
    if (sane && m_probeIn.size() < qsizetype(wire::kHeaderBytes + length))
        return;
    wire::Frame f;
    if (sane && wire::decodeFrame(bytes + wire::kHeaderBytes, length, f) == wire::DecodeError::None
        && f.kind == wire::Kind::Welcome) {
        add(f.session, m_probe->peerAddress(), m_probePort, true);
        wire::Frame bye;
        bye.kind = wire::Kind::Bye;
        m_probe->write(toBytes(wire::encodeFrame(bye)));
    }
    // Answered, refused or garbage: this probe is over either way.
    m_probe->disconnect(this);
    m_probe->disconnectFromHost();
}

} // namespace pm::transport
