// The session's face: the calls the game makes, the glue to discovery and to
// the links, the dispatch of frames by link role, and the heartbeat. Joining
// is in handshake.cpp, data between players in delivery.cpp, the roster and
// the host's succession in roster.cpp; discovery, links and the inbox have
// files of their own.
#include "transport/transport.h"

#include "transport/discovery.h"
#include "transport/session.h"

#include <QHostInfo>
#include <QMetaMethod>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

namespace pm::transport {

using wire::Kind;
using namespace session;

namespace {

const QHostAddress kLoopbackBroadcast(QStringLiteral("127.255.255.255"));

} // namespace

const char* resultName(Result r)
{
    switch (r) {
    case Result::Ok:
        return "Ok";
    case Result::Failed:
        return "Failed";
    case Result::AlreadyInitialised:
        return "AlreadyInitialised";
    case Result::NotInitialised:
        return "NotInitialised";
    case Result::InvalidParam:
        return "InvalidParam";
    case Result::InvalidPlayer:
        return "InvalidPlayer";
    case Result::NoSession:
        return "NoSession";
    case Result::SessionGone:
        return "SessionGone";
    case Result::SessionFull:
        return "SessionFull";
    case Result::SessionBusy:
        return "SessionBusy";
    case Result::SessionClosed:
        return "SessionClosed";
    case Result::WrongApplication:
        return "WrongApplication";
    case Result::Timeout:
        return "Timeout";
    }
    return "?";
}

std::unique_ptr<Transport> Transport::create(const Options& options)
{
    return std::unique_ptr<Transport>(new Transport(options));
}

Address Transport::makeAddress(const QString& host, quint16 port)
{
    QString h = host.trimmed();
    // An IPv6 address as URLs write it.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    return Address{h, port == 0 ? kDefaultPort : port};
}

Transport::Transport(const Options& options)
    : m_options(options)
    , m_inbox(Inbox::Limits{options.maxQueuedMessages, options.maxQueuedBytes, options.maxQueuedNotifications})
{
    m_options.maxNameLength = std::clamp(m_options.maxNameLength, 1, kMaxNameLength);
    m_tick = new QTimer(this);
    m_tick->setSingleShot(true);
    connect(m_tick, &QTimer::timeout, this, &Transport::onTick);
    m_handlers.data
        = [this](Link* l, quint32 peer, quint32 seq, QByteArray payload) { onData(l, peer, seq, std::move(payload)); };
    m_handlers.frame = [this](Link* l, const wire::Frame& f) { onFrame(l, f); };
    m_handlers.down = [this](Link* l) { onLinkDown(l); };
}

Transport::~Transport()
{
    release();
}

qint64 Transport::now() const
{
    return m_clock.monotonicMs();
}

void Transport::reportOpened(Result r)
{
    later([this, r] { emit opened(r); });
}

void Transport::reportPlayer(Result r, qint32 id)
{
    later([this, r, id] { emit playerCreated(r, id); });
}

void Transport::inboxChanged(bool wasEmpty)
{
    if (!wasEmpty || m_inbox.empty() || m_waitingPosted)
        return;
    // A game that polls pays nothing for the signal: posting it wakes the
    // event loop once more for every message of a quick exchange.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Transport::messagesWaiting);
    if (!isSignalConnected(signal))
        return;
    m_waitingPosted = true;
    later([this] {
        m_waitingPosted = false;
        if (!m_inbox.empty())
            emit messagesWaiting();
    });
}

// Whoever connects late still hears of what already waits.
void Transport::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&Transport::messagesWaiting) && !m_inbox.empty())
        inboxChanged(true);
}

void Transport::pushNote(qint32 kind, qint32 player)
{
    const bool wasEmpty = m_inbox.empty();
    m_inbox.pushNote(kind, player, kind == kNotifyPlayerJoined || kind == kNotifyPlayerLeft);
    inboxChanged(wasEmpty);
}

std::optional<QString> Transport::cleanName(const QString& name) const
{
    if (std::any_of(name.begin(), name.end(), isControl))
        return std::nullopt;
    return name.left(m_options.maxNameLength);
}

QString Transport::nameFromWire(const std::u16string& name) const
{
    QString s = fromU16(name);
    s.removeIf(isControl);
    return s.left(m_options.maxNameLength);
}

Result Transport::initialiseConnection(const Address& address)
{
    if (m_initialised)
        return Result::AlreadyInitialised;
    m_initialised = true;
    m_address = address;
    if (m_address.port == 0)
        m_address.port = kDefaultPort;
    return Result::Ok;
}

// ---------------------------------------------------------------- discovery

void Transport::startEnumeration(const QUuid& appGuid, int timeoutMs)
{
    const auto fail = [this](Result r) { later([this, r] { emit sessionsEnumerated(r, {}); }); };
    if (!m_initialised)
        return fail(Result::NotInitialised);
    if (m_search)
        return fail(Result::Failed);
    if (timeoutMs <= 0)
        timeoutMs = m_options.enumTimeoutMs;
    m_search = new Search(toGuid(appGuid), this);

    if (m_address.host.isEmpty())
        return runSearch(appGuid, timeoutMs, QHostAddress());
    QHostAddress literal(m_address.host);
    if (!literal.isNull())
        return runSearch(appGuid, timeoutMs, literal);
    if (m_resolved)
        return runSearch(appGuid, timeoutMs, *m_resolved);
    // A blocking lookup once stalled a member long enough to be ejected.
    QPointer<Search> search = m_search;
    QHostInfo::lookupHost(m_address.host, m_search, [this, search, appGuid, timeoutMs](const QHostInfo& info) {
        if (!search || search != m_search)
            return;
        // IPv4 first (the whole mesh speaks it), else a name's IPv6 address.
        const QList<QHostAddress> all = info.addresses();
        for (auto protocol : {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
            for (const QHostAddress& a : all) {
                if (a.protocol() == protocol) {
                    m_resolved = a;
                    return runSearch(appGuid, timeoutMs, a);
                }
            }
        }
        finishSearch(Result::Failed);
    });
}

void Transport::runSearch(const QUuid&, int timeoutMs, const QHostAddress& host)
{
    QList<QHostAddress> targets;
    std::uint8_t flags = 0;
    if (host.isNull()) {
        targets << kLoopbackBroadcast;
        if (!m_options.loopbackOnly) {
            const auto all = QNetworkInterface::allInterfaces();
            for (const QNetworkInterface& iface : all) {
                const auto f = iface.flags();
                if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning)
                    || !(f & QNetworkInterface::CanBroadcast) || (f & QNetworkInterface::IsLoopBack))
                    continue;
                for (const QNetworkAddressEntry& e : iface.addressEntries()) {
                    if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.broadcast().isNull()
                        && !targets.contains(e.broadcast()))
                        targets << e.broadcast();
                }
            }
            for (const QNetworkInterface& iface : all) {
                const auto f = iface.flags();
                const auto entries = iface.addressEntries();
                const bool ipv6 = std::any_of(entries.begin(), entries.end(), [](const QNetworkAddressEntry& e) {
                    return e.ip().protocol() == QAbstractSocket::IPv6Protocol;
                });
                if (ipv6 && (f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning)
                    && (f & QNetworkInterface::CanMulticast) && !(f & QNetworkInterface::IsLoopBack)) {
                    QHostAddress group(QString::fromLatin1(wire::kDiscoveryGroup6));
                    group.setScopeId(iface.name());
                    targets << group;
                }
            }
        }
    } else if (host.isEqual(QHostAddress::AnyIPv6) || host.isEqual(QHostAddress::AnyIPv4) || host.isMulticast()) {
        // Not a host: nothing to ask, the search fails at once.
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol && !isMappedIpv4(host)) {
        // The relay speaks IPv4: only the process the datagram reaches answers
        // it; the TCP probe asks the session port all the same.
        targets << host;
        m_search->probe(host, m_address.port);
    } else if (host.isLoopback()) {
        targets << kLoopbackBroadcast;
    } else {
        targets << host;
        flags = wire::kQueryAskRelay;
        m_search->probe(host, m_address.port);
    }
    Search* search = m_search;
    const bool probing = !host.isNull() && !host.isLoopback();
    if (targets.isEmpty() || (!search->send(targets, m_address.port, flags) && !probing)) {
        QTimer::singleShot(0, search, [this] { finishSearch(Result::Failed); });
        return;
    }
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, search, [this] { finishSearch(Result::Ok); });
}

void Transport::finishSearch(Result r)
{
    if (!m_search)
        return;
    QList<SessionDesc> list;
    if (r == Result::Ok) {
        for (const FoundSession& f : m_search->found()) {
            SessionDesc e;
            e.appGuid = fromGuid(f.session.app);
            e.name = nameFromWire(f.session.name);
            e.maxPlayers = f.session.maxPlayers;
            e.currentPlayers = f.session.current;
            e.flags = f.session.flags;
            e.hostAddress = f.host;
            e.hostPort = f.tcpPort;
            e.instance = f.session.instance;
            list << e;
        }
    }
    m_search->deleteLater();
    m_search = nullptr;
    emit sessionsEnumerated(r, list);
}

bool Transport::startResponder()
{
    if (m_responder)
        return true;
    m_responder = new DiscoveryResponder(
        m_address.port,
        [this](const wire::Guid& app) -> std::optional<DiscoveryResponder::Answer> {
            if (app != toGuid(m_desc.appGuid) || !accepting())
                return std::nullopt;
            return DiscoveryResponder::Answer{sessionFields(), sessionPort()};
        },
        this);
    if (!m_responder->start()) {
        delete m_responder;
        m_responder = nullptr;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- opening

bool Transport::startServer()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QTcpServer(this);
    // One well-known port is what a host forwards on its router; a second
    // process on the machine takes whatever is free.
    const quint16 preferred = m_options.sessionPort ? m_options.sessionPort : m_address.port;
    if (!m_server->listen(QHostAddress::AnyIPv4, preferred))
        m_server->listen(QHostAddress::AnyIPv4, 0);
    connect(m_server, &QTcpServer::newConnection, this, &Transport::onNewConnection);
    if (!m_server->isListening())
        return false;
    // IPv6 on the same port, where the machine has IPv6 and the port is free
    // there; a machine without it plays on over IPv4.
    m_server6 = new QTcpServer(this);
    if (m_server6->listen(QHostAddress::AnyIPv6, m_server->serverPort())) {
        connect(m_server6, &QTcpServer::newConnection, this, &Transport::onNewConnection);
    } else {
        delete m_server6;
        m_server6 = nullptr;
    }
    return true;
}

quint16 Transport::sessionPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

wire::SessionFields Transport::sessionFields() const
{
    wire::SessionFields s;
    s.app = toGuid(m_desc.appGuid);
    s.instance = m_desc.instance;
    s.flags = m_desc.flags;
    s.maxPlayers = quint8(m_desc.maxPlayers);
    s.current = quint8(std::min(playerCount(), m_desc.maxPlayers));
    s.nextId = m_nextId;
    s.name = toU16(m_desc.name);
    return s;
}

void Transport::adoptSession(const wire::SessionFields& s)
{
    m_desc.appGuid = fromGuid(s.app);
    m_desc.instance = s.instance;
    m_desc.flags = s.flags;
    m_desc.maxPlayers = s.maxPlayers;
    m_desc.name = nameFromWire(s.name);
    raiseNextId(s.nextId);
}

// Ids are positive Longs for the game; a peer's word never takes the next
// one past that.
void Transport::raiseNextId(quint32 next)
{
    if (next <= 0x7fffffffu)
        m_nextId = std::max(m_nextId, next);
}

int Transport::playerCount() const
{
    return (m_localId ? 1 : 0) + int(m_peers.size());
}

// Every change of the session's state goes through here.
void Transport::setState(State state)
{
    m_state = state;
    updateOpenPorts();
}

bool Transport::accepting() const
{
    return sessionOpen() && hosting() && m_localId != 0 && !(m_desc.flags & kFlagJoinDisabled)
        && playerCount() < m_desc.maxPlayers;
}

void Transport::open(const SessionDesc& desc, OpenMode mode)
{
    if (!m_initialised)
        return reportOpened(Result::NotInitialised);
    if (sessionOpen() || handshaking())
        return reportOpened(Result::Failed);
    const std::optional<QString> name = cleanName(desc.name);
    if (!name)
        return reportOpened(Result::InvalidParam);
    m_localId = 0;
    m_joinError = Result::Ok;
    m_inbox.clear();

    if (mode == OpenMode::Create) {
        m_desc = desc;
        m_desc.name = *name;
        m_desc.maxPlayers = desc.maxPlayers <= 0 ? kMaxPlayers : std::min(desc.maxPlayers, kMaxPlayers);
        m_desc.instance = randomToken();
        m_nextId = 1;
        if (!startServer() || !startResponder()) {
            leaveSession(false);
            return reportOpened(Result::Failed);
        }
        setState(State::Host);
        armTick(now() + m_options.quietMs);
        return reportOpened(Result::Ok);
    }

    if (desc.hostAddress.isNull() || desc.hostPort == 0)
        return reportOpened(Result::InvalidParam);
    if (!startServer()) {
        leaveSession(false);
        return reportOpened(Result::Failed);
    }
    m_desc = desc;
    auto* socket = new QTcpSocket(this);
    Link* link = addLink(socket, Link::Role::ToHost);
    m_hostLink = link;
    setState(State::Connecting);
    m_joinStarted = now();
    m_joinError = Result::SessionGone;
    connect(socket, &QTcpSocket::connected, link, [this, link] {
        wire::Frame hello;
        hello.kind = Kind::Hello;
        hello.app = toGuid(m_desc.appGuid);
        hello.port = sessionPort();
        writeFrame(link, frameBytes(hello));
    });
    socket->connectToHost(desc.hostAddress, desc.hostPort);
    armTick(m_joinStarted + m_options.handshakeMs);
}

void Transport::createPlayer(const QString& friendlyName, const QString&)
{
    const std::optional<QString> name = cleanName(friendlyName);
    if (!name)
        return reportPlayer(Result::InvalidParam, 0);
    if (!sessionOpen())
        return reportPlayer(m_joinError != Result::Ok ? m_joinError : Result::NoSession, 0);
    if (m_localId != 0 || (!hosting() && m_state != State::Welcomed))
        return reportPlayer(Result::InvalidPlayer, 0);
    m_localName = *name;
    if (hosting()) {
        m_localId = qint32(m_nextId++);
        m_hostId = m_localId;
        reportPlayer(Result::Ok, m_localId);
        // Only now: the ports are reported after the player is.
        return updateOpenPorts();
    }
    wire::Frame req;
    req.kind = Kind::JoinRequest;
    req.name = toU16(m_localName);
    writeFrame(m_hostLink, frameBytes(req));
    setState(State::Requested);
}

Result Transport::destroyPlayer(qint32 id)
{
    if (!sessionOpen())
        return Result::NoSession;
    if (id == 0 || id != m_localId)
        return Result::InvalidPlayer;
    leaveSession(true);
    return Result::Ok;
}

Result Transport::sessionDesc(SessionDesc& out) const
{
    if (!sessionOpen())
        return Result::NoSession;
    out = m_desc;
    out.currentPlayers = playerCount();
    return Result::Ok;
}

Result Transport::setSessionDesc(const SessionDesc& desc)
{
    if (!sessionOpen())
        return Result::NoSession;
    if (!hosting())
        return Result::Failed;
    const std::optional<QString> name = cleanName(desc.name);
    if (!name)
        return Result::InvalidParam;
    m_desc.name = *name;
    m_desc.flags = desc.flags;
    m_desc.maxPlayers = desc.maxPlayers <= 0 ? kMaxPlayers : std::min(desc.maxPlayers, kMaxPlayers);
    updateOpenPorts();
    wire::Frame f;
    f.kind = Kind::Description;
    f.session = sessionFields();
    const QByteArray bytes = frameBytes(f);
    for (auto& p : m_peers)
        if (p->link)
            writeFrame(p->link, bytes);
    return Result::Ok;
}

Result Transport::send(qint32 from, qint32 to, const Message& message)
{
    if (!sessionOpen() || m_localId == 0)
        return Result::NoSession;
    if (from != m_localId || to == m_localId)
        return Result::InvalidPlayer;
    if (message.size() > qsizetype(wire::kMaxPayload))
        return Result::InvalidParam;
    if (to == 0) {
        for (auto& p : m_peers)
            sendData(*p, message.bytes());
        return Result::Ok;
    }
    Peer* p = findPeer(to);
    if (!p)
        return Result::InvalidPlayer;
    sendData(*p, message.bytes());
    return Result::Ok;
}

int Transport::messageCount(qint32 playerId) const
{
    return playerId != 0 && playerId == m_localId ? m_inbox.size() : 0;
}

Result Transport::receive(qint32& senderId, Message& message)
{
    QByteArray bytes;
    if (!m_inbox.take(senderId, bytes))
        return Result::Failed;
    message = Message::fromBytes(std::move(bytes));
    return Result::Ok;
}

Result Transport::playerName(qint32 id, QString& name) const
{
    if (id != 0 && id == m_localId) {
        name = m_localName;
        return Result::Ok;
    }
    if (const Peer* p = findPeer(id)) {
        name = p->name;
        return Result::Ok;
    }
    if (const auto departed = m_inbox.departedName(id)) {
        name = *departed;
        return Result::Ok;
    }
    return Result::InvalidPlayer;
}

QList<PlayerInfo> Transport::players() const
{
    QList<PlayerInfo> out;
    if (!sessionOpen())
        return out;
    bool localDone = m_localId == 0;
    for (const auto& p : m_peers) {
        if (!localDone && m_localId < p->id) {
            out << PlayerInfo{m_localId, m_localName};
            localDone = true;
        }
        out << PlayerInfo{p->id, p->name};
    }
    if (!localDone)
        out << PlayerInfo{m_localId, m_localName};
    return out;
}

void Transport::release()
{
    leaveSession(true);
    m_inbox.clear();
    if (m_search) {
        delete m_search;
        m_search = nullptr;
    }
}

void Transport::leaveSession(bool orderly)
{
    const QByteArray bye = simpleFrame(Kind::Bye);
    const std::vector<Link*> links = m_links;
    for (Link* l : links) {
        if (orderly
            && (l->m_role == Link::Role::Peer || l->m_role == Link::Role::Candidate || l->m_role == Link::Role::ToHost))
            writeFrame(l, bye);
        closeLink(l);
    }
    // What they sent may still be read after a lost session; so may their names.
    for (const auto& p : m_peers)
        m_inbox.playerDeparted(p->id, p->name);
    m_peers.clear();
    m_hostLink = nullptr;
    for (QTcpServer** server : {&m_server, &m_server6}) {
        if (!*server)
            continue;
        (*server)->close();
        (*server)->disconnect(this);
        (*server)->deleteLater();
        *server = nullptr;
    }
    if (m_responder) {
        m_responder->deleteLater();
        m_responder = nullptr;
    }
    m_tick->stop();
    m_tickDue = -1;
    m_relayPaths.clear();
    setState(State::Closed);
    m_hostId = 0;

    m_confirmed.clear();
}

// Called on every change of state, when our player exists, and when the
// session's flags change (by us as host, or by the host's word).
void Transport::updateOpenPorts()
{
    OpenPorts p;
    // A full session stays open: a place may come free.
    p.open = (m_state == State::Member || m_state == State::BetweenHosts || m_state == State::Host) && m_localId != 0
        && !(m_desc.flags & kFlagJoinDisabled);
    p.hosting = p.open && hosting();
    p.linkPort = p.open ? sessionPort() : 0;
    p.searchPort = p.hosting ? m_address.port : 0;
    if (p == m_openPorts)
        return;
    m_openPorts = p;
    later([this, p] { emit openPortsChanged(p); });
}

void Transport::sessionLost()
{
    leaveSession(false);
    pushNote(kNotifySessionLost, 0);
}

void Transport::crash()
{
    leaveSession(false);
}

void Transport::freeze()
{
    m_frozen = true;
    m_tick->stop();
    m_tickDue = -1;
    for (Link* l : m_links)
        l->freeze();
    if (m_server)
        m_server->disconnect(this);
    if (m_server6)
        m_server6->disconnect(this);
    if (m_responder) {
        delete m_responder;
        m_responder = nullptr;
    }
}

void Transport::stallForTest(int ms)
{
    m_frozen = true;
    for (Link* l : m_links)
        l->setPaused(true);
    QTimer::singleShot(ms, this, [this] {
        m_frozen = false;
        const std::vector<Link*> links = m_links;
        for (Link* l : links)
            l->setPaused(false);
        for (Link* l : links)
            if (!l->dead())
                l->readAvailable(now());
        armTick(now());
    });
}

bool Transport::sendRawForTest(qint32 to, const QByteArray& bytes)
{
    Peer* p = findPeer(to);
    if (!p || !p->link)
        return false;
    p->link->socket()->write(bytes);
    p->link->socket()->flush();
    return true;
}

qint64 Transport::unsentBytesForTest(qint32 to) const
{
    const Peer* p = findPeer(to);
    if (!p)
        return -1;
    return p->link ? p->link->unsent() : 0;
}

bool Transport::relayedForTest(qint32 to) const
{
    const Peer* p = findPeer(to);
    return p && !p->link && p->relayed;
}

void Transport::cutLinkForTest(qint32 to)
{
    Peer* p = findPeer(to);
    if (p && p->link)
        onLinkDown(p->link);
}

// ---------------------------------------------------------------- links

Link* Transport::addLink(QTcpSocket* socket, Link::Role role)
{
    auto* l = new Link(socket, role, now(), m_options.maxUnsentBytes, &m_handlers, this);
    connect(socket, &QTcpSocket::readyRead, l, [this, l] { onReadyRead(l); });
    connect(socket, &QTcpSocket::bytesWritten, l, [this, l] {
        if (!hosting() && l->m_peerId == m_hostId && l->m_role == Link::Role::Peer)
            for (auto& p : m_peers)
                if (p->relayed && !p->link)
                    pump(*p);
    });
    m_links.push_back(l);
    armTick(now() + (role == Link::Role::Incoming ? m_options.firstFrameMs : m_options.handshakeMs));
    return l;
}

void Transport::onReadyRead(Link* l)
{
    ++m_stats.socketWakeups;
    if (handleStall())
        return;
    l->readAvailable(now());
}

int Transport::halfOpenFrom(const QHostAddress& address) const
{
    int n = 0;
    for (Link* l : m_links)
        if (!l->dead() && (l->m_role == Link::Role::Incoming || l->m_role == Link::Role::Candidate)
            && (address.isNull() || l->socket()->peerAddress() == address))
            ++n;
    return n;
}

// Room for one more unfinished handshake from `address`. Idle connections
// once locked a session for good: now the oldest one that has sent nothing
// makes way (from that address when its share is used, from anywhere when
// the total is), then the oldest candidate that has sat on its Welcome past
// the first-frame time. A real joiner speaks at once and asks at once, so it
// is never the oldest for long.
bool Transport::makeRoomForHandshake(const QHostAddress& address)
{
    const auto oldest = [&](bool sameAddress) -> Link* {
        Link* best = nullptr;
        const qint64 t = now();
        for (Link* l : m_links) {
            if (l->dead() || (sameAddress && l->socket()->peerAddress() != address))
                continue;
            const bool silent = l->m_role == Link::Role::Incoming && !l->m_deferredHello;
            const bool idleCandidate = l->m_role == Link::Role::Candidate && t - l->m_created > m_options.firstFrameMs;
            if (!silent && !idleCandidate)
                continue;
            // Silent connections go before idle candidates, older before newer.
            if (!best || (silent && best->m_role != Link::Role::Incoming)
                || ((best->m_role == Link::Role::Incoming) == silent && l->m_created < best->m_created))
                best = l;
        }
        return best;
    };
    const auto evict = [&](bool sameAddress) {
        Link* victim = oldest(sameAddress);
        if (!victim)
            return false;
        ++m_stats.evictedHandshakes;
        refuseAndClose(victim, wire::RefuseReason::Busy);
        return true;
    };
    if (halfOpenFrom(address) >= m_options.maxHalfOpenPerAddress && !evict(true))
        return false;
    if (halfOpenFrom(QHostAddress()) >= m_options.maxHalfOpen && !evict(false))
        return false;
    return true;
}

void Transport::onNewConnection()
{
    for (;;) {
        QTcpServer* server = m_server && m_server->hasPendingConnections() ? m_server
            : m_server6 && m_server6->hasPendingConnections()              ? m_server6
                                                                           : nullptr;
        if (!server)
            break;
        QTcpSocket* s = server->nextPendingConnection();
        const bool room = makeRoomForHandshake(s->peerAddress());
        Link* l = addLink(s, Link::Role::Incoming);
        if (!room) {
            refuseAndClose(l, wire::RefuseReason::Busy);
            continue;
        }
        if (s->bytesAvailable())
            l->readAvailable(now());
    }
    replanTick();
}

void Transport::writeFrame(Link* l, const QByteArray& bytes)
{
    if (l && !m_frozen)
        l->write(bytes, now());
}

void Transport::closeLink(Link* l)
{
    if (l->dead())
        return;
    m_links.erase(std::remove(m_links.begin(), m_links.end(), l), m_links.end());
    l->close();
}

void Transport::onLinkDown(Link* l)
{
    if (l->dead() || handleStall())
        return;
    linkDown(l);
    replanTick();
}

void Transport::linkDown(Link* l)
{
    const qint32 pid = l->m_peerId;
    const Link::Role role = l->m_role;
    closeLink(l);
    if (l == m_hostLink) {
        m_hostLink = nullptr;
        if (joining())
            return failJoin(m_joinError != Result::Ok ? m_joinError : Result::SessionGone);
    }
    Peer* p = pid ? findPeer(pid) : nullptr;
    if (!p)
        return;
    if (role == Link::Role::Outgoing) {
        // We could not link to it: play on through the host.
        if (!p->link)
            switchToRelay(*p, true);
        return checkJoinComplete();
    }
    if (role != Link::Role::Peer || p->link != l)
        return;
    p->link = nullptr;
    if (m_state == State::Linking && pid == m_hostId)
        return failJoin(Result::SessionGone);
    if (hosting())
        return removePeer(pid); // the host's own link: its word
    if (pid == m_hostId)
        return hostGone();
    if (betweenHosts()) {
        // No host to relay through: whoever hosts next settles the roster.
        removePeer(pid);
        return trySuccession();
    }
    switchToRelay(*p, true);
}

// ---------------------------------------------------------------- frames

void Transport::onFrame(Link* l, const wire::Frame& f)
{
    dispatchFrame(l, f);
    // A frame may have started something with a deadline of its own.
    replanTick();
}

void Transport::replanTick()
{
    if (sessionOpen() || handshaking())
        armTick(nextDue(now()));
}

// Who may send what on which link; each case is one handler, and anything
// else is out of protocol and costs the sender that link.
void Transport::dispatchFrame(Link* l, const wire::Frame& f)
{
    if (f.kind == Kind::Ping)
        return; // only refreshes lastRx, on any link
    using Role = Link::Role;
    const bool fromHost = l->m_role == Role::Peer && !hosting() && l->m_peerId == m_hostId;
    const bool joining = l->m_role == Role::ToHost;
    switch (f.kind) {
    case Kind::Hello:
        if (l->m_role == Role::Incoming)
            return handleHello(l, f);
        break;
    case Kind::PeerHello:
        if (l->m_role == Role::Incoming)
            return handlePeerHello(l, f);
        break;
    case Kind::JoinRequest:
        if (l->m_role == Role::Candidate)
            return handleJoinRequest(l, f);
        break;
    case Kind::Welcome:
        if (joining && m_state == State::Connecting)
            return handleWelcome(l, f);
        break;
    case Kind::Refuse:
        if (joining)
            return refuseReply(l, f);
        break;
    case Kind::Admit:
        if (joining && m_state == State::Requested)
            return handleAdmit(l, f);
        break;
    case Kind::PeerWelcome:
        if (l->m_role == Role::Outgoing)
            return handlePeerWelcome(l, f);
        break;
    case Kind::Data: // normally taken by the fast path
        if (l->m_role == Role::Peer)
            return onData(l, f.id, f.seq, toBytes(f.payload));
        break;
    case Kind::Ack:
        if (l->m_role == Role::Peer)
            return relayAck(l, f);
        break;
    case Kind::Bye:
        if (l->m_role == Role::Candidate)
            return closeLink(l);
        if (l->m_role == Role::Peer)
            return onLinkDown(l);
        break;
    case Kind::Introduce:
        if (fromHost)
            return handleIntroduce(l, f);
        break;
    case Kind::Description:
        if (fromHost)
            return handleDescription(l, f);
        break;
    case Kind::Left:
        if (fromHost)
            return handleLeft(l, f);
        break;
    case Kind::LinkLost:
        if (l->m_role == Role::Peer && (hosting() || fromHost))
            return handleLinkLost(l, f);
        break;
    case Kind::HostLost:
        if (l->m_role == Role::Peer && !fromHost)
            return handleHostLost(l, f);
        break;
    case Kind::NewHost:
        if (l->m_role == Role::Peer && !fromHost)
            return handleNewHost(l, f);
        break;
    default:
        break;
    }
    onLinkDown(l);
}

void Transport::refuseReply(Link* l, const wire::Frame& f)
{
    switch (f.reason) {
    case wire::RefuseReason::Full:
        m_joinError = Result::SessionFull;
        break;
    case wire::RefuseReason::Closed:
        m_joinError = Result::SessionClosed;
        break;
    case wire::RefuseReason::WrongApplication:
        m_joinError = Result::WrongApplication;
        break;
    case wire::RefuseReason::NotHost:
        m_joinError = Result::SessionGone;
        break;
    case wire::RefuseReason::Busy:
        m_joinError = Result::SessionBusy;
        break;
    }
    onLinkDown(l);
}

void Transport::handleDescription(Link* l, const wire::Frame& f)
{
    if (f.session.app != toGuid(m_desc.appGuid) || f.session.instance != m_desc.instance)
        return onLinkDown(l);
    adoptSession(f.session);
    updateOpenPorts(); // the host may have closed the session to newcomers
}

void Transport::handleLeft(Link*, const wire::Frame& f)
{
    const qint32 id = qint32(f.id);
    Peer* p = findPeer(id);
    if (!p || id == m_hostId)
        return;
    // Whatever it sent before leaving is still in its link.
    if (p->link)
        p->link->readAvailable(now());
    removePeer(id);
}

void Transport::handlePeerWelcome(Link* l, const wire::Frame& f)
{
    Peer* p = f.id == std::uint32_t(l->m_peerId) ? findPeer(l->m_peerId) : nullptr;
    if (!p || p->link)
        return onLinkDown(l);
    peerLinked(*p, l);
    checkJoinComplete();
}

// ---------------------------------------------------------------- heartbeat

void Transport::armTick(qint64 due)
{
    if (m_frozen)
        return;
    const qint64 t = now();
    due = std::max(due, t);
    if (m_tickDue >= 0 && m_tick->isActive() && m_tickDue <= due)
        return;
    m_tickDue = due;
    m_tickArmedMono = t;
    m_tickArmedBoot = m_clock.boottimeMs();
    m_tick->start(int(std::min<qint64>(due - t, std::numeric_limits<int>::max())));
}

bool Transport::stalled()
{
    if (m_tickDue < 0)
        return false;
    const qint64 asked = m_tickDue - m_tickArmedMono;
    const qint64 waited = std::max(now() - m_tickArmedMono, m_clock.boottimeMs() - m_tickArmedBoot);
    return waited - asked > m_options.deadMs;
}

// Stopped for longer than the others wait for a silent player, this process
// is the one they have given up on, not the other way round: the session is
// over here, as for a member cut off from its host.
bool Transport::handleStall()
{
    if (!stalled())
        return false;
    if (m_peers.empty() && !handshaking()) {
        // Alone, nobody gave up on us: carry on.
        m_tickDue = -1;
        armTick(now());
        return false;
    }
    ++m_stats.stalls;
    m_tickDue = -1;
    if (sessionOpen() && !handshaking() && m_localId != 0) {
        sessionLost();
    } else if (handshaking()) {
        failJoin(Result::Timeout);
    }
    return true;
}

// The earliest moment something is due: a ping, a dead link, a handshake's
// end, an acknowledgement, a succession's deadline.
qint64 Transport::nextDue(qint64 t) const
{
    qint64 due = t + 60000;
    const auto at = [&](qint64 when) { due = std::min(due, when); };
    if (joining())
        at(m_joinStarted + m_options.handshakeMs);
    for (Link* l : m_links) {
        if (l->dead())
            continue;
        if (l->m_role != Link::Role::Peer) {
            at(l->m_created + m_options.handshakeMs);
            if (l->m_role == Link::Role::Incoming && !l->m_deferredHello)
                at(l->m_created + m_options.firstFrameMs);
            continue;
        }
        at(l->m_lastRx + m_options.deadMs);
        at(l->m_lastTx + m_options.quietMs);
    }
    const Peer* host = hosting() ? nullptr : findPeer(m_hostId);
    for (const auto& p : m_peers) {
        if (!p->link && !p->relayed)
            at(p->introducedAt + m_options.handshakeMs);
        if (p->delivered != p->ackedTo)
            at(t + wire::kAckDelayMs);
        if (p->link && host && p.get() != host && p->silentReportedAt < p->link->m_lastRx)
            at(p->link->m_lastRx + m_options.silentPairMs);
    }
    if (betweenHosts())
        at(m_hostLostAt + m_options.handshakeMs);
    return due;
}

void Transport::onTick()
{
    m_tick->stop();
    if (m_frozen)
        return;
    ++m_stats.timerWakeups;
    if (handleStall())
        return;
    m_tickDue = -1;
    const qint64 t = now();
    if (joining() && t - m_joinStarted > m_options.handshakeMs)
        return failJoin(Result::Timeout);
    const QByteArray ping = simpleFrame(Kind::Ping);
    const std::vector<Link*> links = m_links;
    for (Link* l : links) {
        if (l->dead())
            continue;
        if (l->m_role != Link::Role::Peer) {
            // The whole handshake has one deadline, whatever is sent
            // meanwhile; a connection that says nothing at all goes sooner.
            if (t - l->m_created > m_options.handshakeMs)
                onLinkDown(l);
            else if (l->m_role == Link::Role::Incoming && !l->m_deferredHello
                     && t - l->m_created > m_options.firstFrameMs)
                refuseAndClose(l, wire::RefuseReason::Busy);
            continue;
        }
        if (t - l->m_lastRx > m_options.deadMs) {
            onLinkDown(l);
            continue;
        }
        // Links that will be due soon go now too, so that one wake-up serves
        // them all.
        if (t - l->m_lastTx >= m_options.quietMs / 2)
            writeFrame(l, ping);
    }
    if (!sessionOpen())
        return;
    // A player the host introduced that never linked with us plays through the host.
    for (auto& p : m_peers)
        if (!p->link && !p->relayed && t - p->introducedAt > m_options.handshakeMs)
            switchToRelay(*p, true);
    for (auto& p : m_peers)
        if (p->delivered != p->ackedTo)
            sendAck(*p);
    checkSilentPairs(t);
    checkJoinComplete();
    trySuccession();
    replanTick();
}

// A member pair whose direct link went silent while both still answer the
// host asks the host to relay it; the host agrees only if the other one still
// answers it. The pair keeps its sequence numbers, so nothing is lost, and a
// player is still declared dead only after the dead-link time.
void Transport::checkSilentPairs(qint64 t)
{
    Link* host = hostLink();
    if (!host || t - host->m_lastRx > m_options.silentPairMs)
        return;
    for (auto& p : m_peers) {
        Link* l = p->link;
        if (!l || l == host || t - l->m_lastRx <= m_options.silentPairMs || p->silentReportedAt >= l->m_lastRx)
            continue;
        p->silentReportedAt = t;
        writeFrame(host, idFrame(Kind::LinkLost, quint32(p->id)));
    }
}

Transport::Peer* Transport::findPeer(qint32 id)
{
    for (auto& p : m_peers)
        if (p->id == id)
            return p.get();
    return nullptr;
}

const Transport::Peer* Transport::findPeer(qint32 id) const
{
    for (const auto& p : m_peers)
        if (p->id == id)
            return p.get();
    return nullptr;
}

} // namespace pm::transport
