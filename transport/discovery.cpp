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

bool decode(const QNetworkDatagram& d, wire::Datagram& out)
{
    const QByteArray b = d.data();
    return b.size() <= qsizetype(wire::kMaxDatagram)
        && wire::decodeDatagram(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()), out)
        == wire::DecodeError::None;
}

} // namespace

quint32 ReplyRules::key(const QHostAddress& a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? v4 : quint32(qHash(a));
}

bool ReplyRules::allowReply(quint32 key, qint64 now)
{
    if (m_budgets.size() > 1024)
        m_budgets.clear(); // a spoofed spread of sources; start counting again
    Budget& b = m_budgets[key];
    if (now - b.windowStart >= 1000) {
        b.windowStart = now;
        b.replies = 0;
    }
    return ++b.replies <= wire::kRepliesPerSourcePerSecond;
}

bool ReplyRules::firstTime(std::deque<std::pair<quint64, quint32>>& seen, quint64 key, quint32 nonce)
{
    const std::pair<quint64, quint32> k{key, nonce};
    if (std::find(seen.begin(), seen.end(), k) != seen.end())
        return false;
    seen.push_back(k);
    if (seen.size() > kNoncesRemembered)
        seen.pop_front();
    return true;
}

bool ReplyRules::answer(quint32 replyKey, quint16 replyPort, quint32 nonce, qint64 now)
{
    return firstTime(m_answered, quint64(replyKey) << 16 | replyPort, nonce) && allowReply(replyKey, now);
}

bool ReplyRules::relay(quint32 sourceKey, quint16 sourcePort, quint32 nonce)
{
    return firstTime(m_relayed, quint64(sourceKey) << 16 | sourcePort, nonce);
}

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
                   && m_rules.relay(fromIp, quint16(fromPort), q.nonce)) {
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
        if (!m_rules.answer(ReplyRules::key(replyTo), replyPort, q.nonce, m_clock.elapsed()))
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
    , m_list(app)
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
            m_list.add(r.session, QHostAddress(ip), r.tcpPort, m_broadcast || m_targets.contains(QHostAddress(ip)));
        else if (d.senderAddress().protocol() == QAbstractSocket::IPv6Protocol)
            m_list.add(r.session, d.senderAddress(), r.tcpPort, m_broadcast || m_targets.contains(d.senderAddress()));
    }
}

void SessionList::add(const wire::SessionFields& s, const QHostAddress& from, quint16 tcpPort, bool asked,
                      bool probed)
{
    if ((s.flags & wire::kFlagJoinDisabled) || s.current >= s.maxPlayers || s.app != m_app)
        return;
    // The same session from the same place, by datagram and by the probe:
    // listed once, at the port the probe got through to when it answered
    // (two hosts behind one router: the second is forwarded from another
    // port, while its datagram names its own).
    const auto seen = std::find_if(m_found.begin(), m_found.end(), [&](const FoundSession& e) {
        return e.session.instance == s.instance && e.host == from;
    });
    if (seen != m_found.end()) {
        if (probed)
            seen->tcpPort = tcpPort;
        return;
    }
    const auto fromSource
        = std::count_if(m_found.begin(), m_found.end(), [&](const FoundSession& e) { return e.host == from; });
    if (fromSource >= wire::kMaxSessionsPerSource)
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
        // Full: a reply from where our query went displaces one from
        // elsewhere; one from a source holding few displaces the newest of
        // the source holding the most. Look-alikes from a dozen addresses once
        // filled the list before the real session answered.
        if (!asked)
            return;
        const auto count = [&](const QHostAddress& h) {
            return std::count_if(m_found.begin(), m_found.end(), [&](const FoundSession& e) { return e.host == h; });
        };
        qsizetype victim = -1;
        qsizetype victimCount = 0;
        bool victimAsked = true;
        for (qsizetype i = m_found.size() - 1; i >= 0; --i) {
            const FoundSession& e = m_found[i];
            const qsizetype n = count(e.host);
            if ((victimAsked && !e.asked) || (victimAsked == e.asked && n > victimCount)) {
                victim = i;
                victimCount = n;
                victimAsked = e.asked;
            }
        }
        if (victim < 0 || (victimAsked && victimCount <= fromSource + 1))
            return;
        m_found.removeAt(victim);
    }
    m_found << FoundSession{s, from, tcpPort, asked};
}

// Asked before unasked; then entries of sources that answered with fewer
// sessions first: a real host answers with its own, a padder with many.
// Otherwise in the order they came.
QList<FoundSession> SessionList::found() const
{
    QList<FoundSession> out = m_found;
    std::vector<int> rank(std::size_t(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i)
        for (qsizetype j = 0; j < out.size(); ++j)
            rank[std::size_t(i)] += out[j].host == out[i].host ? 1 : 0;
    std::vector<qsizetype> order(std::size_t(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i)
        order[std::size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (out[a].asked != out[b].asked)
            return out[a].asked;
        return rank[std::size_t(a)] < rank[std::size_t(b)];
    });
    QList<FoundSession> sorted;
    for (qsizetype i : order)
        sorted << out[i];
    return sorted;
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

bool Search::probeAnswering() const
{
    return m_probe && !m_probeDone && m_probe->state() == QAbstractSocket::ConnectedState;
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
        m_list.add(f.session, m_probe->peerAddress(), m_probePort, true, true);
        wire::Frame bye;
        bye.kind = wire::Kind::Bye;
        m_probe->write(toBytes(wire::encodeFrame(bye)));
    }
    // Answered, refused or garbage: this probe is over either way.
    m_probeDone = true;
    m_probe->disconnect(this);
    m_probe->disconnectFromHost();
}

} // namespace pm::transport
