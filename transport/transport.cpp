// The session: handshakes, the roster the host keeps, delivery with
// sequence numbers over direct links or the host's relay, heartbeat and
// host succession. Discovery, links and the inbox live in their own files.
#include "transport/transport.h"

#include "transport/discovery.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace pm::transport {

using wire::Kind;

namespace {

const QHostAddress kLoopbackBroadcast(QStringLiteral("127.255.255.255"));

wire::Guid toGuid(const QUuid& u)
{
    const QByteArray b = u.toRfc4122();
    wire::Guid g{};
    std::memcpy(g.data(), b.constData(), g.size());
    return g;
}

QUuid fromGuid(const wire::Guid& g)
{
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(g.data()), qsizetype(g.size())));
}

std::u16string toU16(const QString& s)
{
    const QString c = s.left(kMaxNameLength);
    return std::u16string(reinterpret_cast<const char16_t*>(c.utf16()), std::size_t(c.size()));
}

QString fromU16(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

quint64 randomToken()
{
    quint64 t = 0;
    while (t == 0)
        t = QRandomGenerator::system()->generate64();
    return t;
}

bool validId(std::uint32_t id)
{
    return id > 0 && id <= 0x7fffffffu;
}

// A line break in a name once put lines of its own into the chat.
bool isControl(QChar c)
{
    const auto cat = c.category();
    return cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

QByteArray idFrame(Kind kind, quint32 id)
{
    wire::Frame f;
    f.kind = kind;
    f.id = id;
    return frameBytes(f);
}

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
    case Result::SessionClosed:
        return "SessionClosed";
    case Result::WrongApplication:
        return "WrongApplication";
    case Result::Timeout:
        return "Timeout";
    }
    return "?";
}

struct Transport::Peer {
    qint32 id = 0;
    QString name;
    Link* link = nullptr; // the admitted direct link, if any
    bool relayed = false; // no direct link: through the host
    quint32 ipv4 = 0;
    quint16 listenPort = 0;
    quint64 inToken = 0;  // what its PeerHello must carry
    quint64 outToken = 0; // what ours to it carries
    qint64 introducedAt = 0;
    // Sending to it.
    quint32 nextSeq = 1;
    quint32 sentTo = 0; // the last seq handed to the current path
    std::deque<Out> unacked;
    qint64 unackedBytes = 0;
    bool choked = false;
    // Receiving from it.
    quint32 delivered = 0;
    quint32 ackedTo = 0;
};

std::unique_ptr<Transport> Transport::create(const Options& options)
{
    return std::unique_ptr<Transport>(new Transport(options));
}

Address Transport::makeAddress(const QString& host, quint16 port)
{
    return Address{host.trimmed(), port == 0 ? kDefaultPort : port};
}

Transport::Transport(const Options& options)
    : m_options(options)
    , m_inbox(Inbox::Limits{options.maxQueuedMessages, options.maxQueuedBytes, options.maxQueuedNotifications})
{
    m_options.maxNameLength = std::clamp(m_options.maxNameLength, 1, kMaxNameLength);
    m_clock.start();
    m_tick = new QTimer(this);
    m_tick->setInterval(std::max(10, m_options.quietMs / 2));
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
    return m_clock.elapsed();
}

template <class F> void Transport::later(F f)
{
    // Bound to this object: a transport destroyed meanwhile reports nothing.
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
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
    m_waitingPosted = true;
    later([this] {
        m_waitingPosted = false;
        if (!m_inbox.empty())
            emit messagesWaiting();
    });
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
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                m_resolved = a;
                return runSearch(appGuid, timeoutMs, a);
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
        }
    } else if (host.protocol() != QAbstractSocket::IPv4Protocol) {
        targets.clear();
    } else if (host.isLoopback()) {
        targets << kLoopbackBroadcast;
    } else {
        targets << host;
        flags = wire::kQueryAskRelay;
    }
    Search* search = m_search;
    if (targets.isEmpty() || !search->send(targets, m_address.port, flags)) {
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
    return m_server->isListening();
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
    m_nextId = std::max(m_nextId, s.nextId);
}

int Transport::playerCount() const
{
    return (m_localId ? 1 : 0) + int(m_peers.size());
}

bool Transport::accepting() const
{
    return m_sessionOpen && m_isHost && m_localId != 0 && !(m_desc.flags & kFlagJoinDisabled)
        && playerCount() < m_desc.maxPlayers;
}

void Transport::open(const SessionDesc& desc, OpenMode mode)
{
    if (!m_initialised)
        return reportOpened(Result::NotInitialised);
    if (m_sessionOpen || m_joinState != JoinState::Idle)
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
        m_isHost = true;
        m_sessionOpen = true;
        m_tick->start();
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
    m_joinState = JoinState::Connecting;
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
    m_tick->start();
}

void Transport::createPlayer(const QString& friendlyName, const QString&)
{
    const std::optional<QString> name = cleanName(friendlyName);
    if (!name)
        return reportPlayer(Result::InvalidParam, 0);
    if (!m_sessionOpen)
        return reportPlayer(m_joinError != Result::Ok ? m_joinError : Result::NoSession, 0);
    if (m_localId != 0 || (!m_isHost && m_joinState != JoinState::Welcomed))
        return reportPlayer(Result::InvalidPlayer, 0);
    m_localName = *name;
    if (m_isHost) {
        m_localId = qint32(m_nextId++);
        m_hostId = m_localId;
        return reportPlayer(Result::Ok, m_localId);
    }
    wire::Frame req;
    req.kind = Kind::JoinRequest;
    req.name = toU16(m_localName);
    writeFrame(m_hostLink, frameBytes(req));
    m_joinState = JoinState::Requested;
}

void Transport::failJoin(Result r)
{
    const JoinState state = m_joinState;
    m_joinState = JoinState::Idle;
    if (state == JoinState::Connecting) {
        leaveSession(false);
        return reportOpened(r);
    }
    if (state == JoinState::Requested || state == JoinState::Linking) {
        leaveSession(true);
        m_localId = 0;
        return reportPlayer(r, 0);
    }
    // Welcomed: opened() was reported; createPlayer() will tell.
    leaveSession(false);
    m_joinError = r;
}

void Transport::checkJoinComplete()
{
    if (m_joinState != JoinState::Linking)
        return;
    const bool settled
        = std::all_of(m_peers.begin(), m_peers.end(), [](const auto& p) { return p->link || p->relayed; });
    if (!settled)
        return;
    m_joinState = JoinState::Idle;
    reportPlayer(Result::Ok, m_localId);
}

Result Transport::destroyPlayer(qint32 id)
{
    if (!m_sessionOpen)
        return Result::NoSession;
    if (id == 0 || id != m_localId)
        return Result::InvalidPlayer;
    leaveSession(true);
    return Result::Ok;
}

Result Transport::sessionDesc(SessionDesc& out) const
{
    if (!m_sessionOpen)
        return Result::NoSession;
    out = m_desc;
    out.currentPlayers = playerCount();
    return Result::Ok;
}

Result Transport::setSessionDesc(const SessionDesc& desc)
{
    if (!m_sessionOpen)
        return Result::NoSession;
    if (!m_isHost)
        return Result::Failed;
    const std::optional<QString> name = cleanName(desc.name);
    if (!name)
        return Result::InvalidParam;
    m_desc.name = *name;
    m_desc.flags = desc.flags;
    m_desc.maxPlayers = desc.maxPlayers <= 0 ? kMaxPlayers : std::min(desc.maxPlayers, kMaxPlayers);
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
    if (!m_sessionOpen || m_localId == 0)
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
    if (!m_sessionOpen)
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
    m_peers.clear();
    m_hostLink = nullptr;
    if (m_server) {
        m_server->close();
        m_server->disconnect(this);
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_responder) {
        m_responder->deleteLater();
        m_responder = nullptr;
    }
    m_tick->stop();
    m_sessionOpen = false;
    m_isHost = false;
    m_hostId = 0;
    m_joinState = JoinState::Idle;
    m_hostLost = false;
    m_confirmed.clear();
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
    for (Link* l : m_links)
        l->freeze();
    if (m_server)
        m_server->disconnect(this);
    if (m_responder) {
        delete m_responder;
        m_responder = nullptr;
    }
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
    connect(socket, &QTcpSocket::readyRead, l, [this, l] { l->readAvailable(now()); });
    connect(socket, &QTcpSocket::bytesWritten, l, [this, l] {
        if (!m_isHost && l->m_peerId == m_hostId && l->m_role == Link::Role::Peer)
            for (auto& p : m_peers)
                if (p->relayed && !p->link)
                    pump(*p);
    });
    m_links.push_back(l);
    return l;
}

int Transport::halfOpenFrom(const QHostAddress& address) const
{
    int n = 0;
    for (Link* l : m_links)
        if ((l->m_role == Link::Role::Incoming || l->m_role == Link::Role::Candidate)
            && (address.isNull() || l->socket()->peerAddress() == address))
            ++n;
    return n;
}

void Transport::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* s = m_server->nextPendingConnection();
        if (halfOpenFrom(s->peerAddress()) >= m_options.maxHalfOpenPerAddress
            || halfOpenFrom(QHostAddress()) >= m_options.maxHalfOpen) {
            s->abort();
            s->deleteLater();
            continue;
        }
        Link* l = addLink(s, Link::Role::Incoming);
        if (s->bytesAvailable())
            l->readAvailable(now());
    }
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
    if (l->dead())
        return;
    const qint32 pid = l->m_peerId;
    const Link::Role role = l->m_role;
    closeLink(l);
    if (l == m_hostLink) {
        m_hostLink = nullptr;
        if (m_joinState == JoinState::Connecting || m_joinState == JoinState::Welcomed
            || m_joinState == JoinState::Requested)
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
    if (m_joinState == JoinState::Linking && pid == m_hostId)
        return failJoin(Result::SessionGone);
    if (m_isHost)
        return removePeer(pid); // the host's own link: its word
    if (pid == m_hostId)
        return hostGone();
    if (m_hostLost) {
        // No host to relay through: whoever hosts next settles the roster.
        removePeer(pid);
        return trySuccession();
    }
    switchToRelay(*p, true);
}

// ---------------------------------------------------------------- frames

void Transport::onFrame(Link* l, const wire::Frame& f)
{
    if (f.kind == Kind::Ping)
        return; // only refreshes lastRx, on any link
    switch (l->m_role) {
    case Link::Role::Incoming:
        if (f.kind == Kind::Hello)
            return handleHello(l, f);
        if (f.kind == Kind::PeerHello)
            return handlePeerHello(l, f);
        break;
    case Link::Role::Candidate:
        if (f.kind == Kind::JoinRequest)
            return handleJoinRequest(l, f);
        if (f.kind == Kind::Bye)
            return closeLink(l);
        break;
    case Link::Role::ToHost:
        if (f.kind == Kind::Welcome && m_joinState == JoinState::Connecting)
            return handleWelcome(l, f);
        if (f.kind == Kind::Refuse) {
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
                m_joinError = Result::Failed;
                break;
            }
            return onLinkDown(l);
        }
        if (f.kind == Kind::Admit && m_joinState == JoinState::Requested)
            return handleAdmit(l, f);
        break;
    case Link::Role::Outgoing:
        if (f.kind == Kind::PeerWelcome && f.id == std::uint32_t(l->m_peerId)) {
            Peer* p = findPeer(l->m_peerId);
            if (!p || p->link)
                break;
            peerLinked(*p, l);
            return checkJoinComplete();
        }
        break;
    case Link::Role::Peer: {
        const bool fromHost = !m_isHost && l->m_peerId == m_hostId;
        switch (f.kind) {
        case Kind::Data: // normally taken by the fast path
            return onData(l, f.id, f.seq, toBytes(f.payload));
        case Kind::Ack:
            if (f.id == 0) {
                if (Peer* p = findPeer(l->m_peerId))
                    handleAck(*p, f.seq);
                return;
            }
            if (m_isHost) {
                Peer* target = findPeer(qint32(f.id));
                if (target && target->link && target->id != l->m_peerId) {
                    wire::Frame a = f;
                    a.id = std::uint32_t(l->m_peerId);
                    writeFrame(target->link, frameBytes(a));
                }
                return;
            }
            if (fromHost) {
                if (Peer* p = findPeer(qint32(f.id)))
                    handleAck(*p, f.seq);
                return;
            }
            break;
        case Kind::Bye:
            return onLinkDown(l);
        case Kind::Introduce:
            if (fromHost)
                return handleIntroduce(l, f);
            break;
        case Kind::Description:
            if (fromHost && f.session.app == toGuid(m_desc.appGuid) && f.session.instance == m_desc.instance) {
                adoptSession(f.session);
                return;
            }
            break;
        case Kind::Left:
            if (fromHost) {
                const qint32 id = qint32(f.id);
                if (Peer* p = findPeer(id); p && id != m_hostId) {
                    // Whatever it sent before leaving is still in its link.
                    if (p->link)
                        p->link->readAvailable(now());
                    removePeer(id);
                }
                return;
            }
            break;
        case Kind::LinkLost:
            if (m_isHost || fromHost)
                return handleLinkLost(l, f);
            break;
        case Kind::HostLost:
            if (!fromHost)
                return handleHostLost(l, f);
            break;
        case Kind::NewHost:
            if (!fromHost)
                return handleNewHost(l, f);
            break;
        default:
            break;
        }
        break;
    }
    }
    // Anything else is out of protocol: drop that link.
    onLinkDown(l);
}

void Transport::handleHello(Link* l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    int handshaking = 0;
    for (Link* o : m_links)
        handshaking += o->m_role == Link::Role::Candidate ? 1 : 0;
    const quint32 from = l->socket()->peerAddress().toIPv4Address();
    HelloBudget& budget = m_hellos[from];
    if (now() - budget.windowStart >= 60000) {
        budget.windowStart = now();
        budget.hellos = 0;
    }
    if (++budget.hellos > m_options.hellosPerAddressPerMinute)
        refuse = wire::RefuseReason::Busy;
    else if (!m_sessionOpen || !m_isHost)
        refuse = wire::RefuseReason::NotHost;
    else if (f.app != toGuid(m_desc.appGuid))
        refuse = wire::RefuseReason::WrongApplication;
    else if ((m_desc.flags & kFlagJoinDisabled) || m_localId == 0)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() + handshaking >= m_desc.maxPlayers)
        refuse = wire::RefuseReason::Full;
    if (m_hellos.size() > 1024)
        m_hellos.clear();
    if (refuse)
        return refuseAndClose(l, *refuse);
    l->m_role = Link::Role::Candidate;
    l->m_listenPort = f.port;
    wire::Frame w;
    w.kind = Kind::Welcome;
    w.session = sessionFields();
    writeFrame(l, frameBytes(w));
}

void Transport::refuseAndClose(Link* l, wire::RefuseReason reason)
{
    wire::Frame r;
    r.kind = Kind::Refuse;
    r.reason = reason;
    writeFrame(l, frameBytes(r));
    closeLink(l);
}

void Transport::handleWelcome(Link* l, const wire::Frame& f)
{
    if (f.session.app != toGuid(m_desc.appGuid) || (m_desc.instance && f.session.instance != m_desc.instance)) {
        m_joinError = Result::SessionGone;
        return onLinkDown(l);
    }
    adoptSession(f.session);
    m_joinState = JoinState::Welcomed;
    m_sessionOpen = true;
    reportOpened(Result::Ok);
}

void Transport::handleJoinRequest(Link* l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    if (!m_isHost)
        refuse = wire::RefuseReason::NotHost;
    else if (m_desc.flags & kFlagJoinDisabled)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() >= m_desc.maxPlayers)
        refuse = wire::RefuseReason::Full;
    if (refuse)
        return refuseAndClose(l, *refuse);
    const qint32 id = qint32(m_nextId++);
    const QString name = nameFromWire(f.name);

    wire::Frame admit;
    admit.kind = Kind::Admit;
    admit.id = std::uint32_t(id);
    admit.session = sessionFields();
    admit.session.current = quint8(std::min(playerCount() + 1, m_desc.maxPlayers));
    admit.roster.push_back(wire::RosterEntry{std::uint32_t(m_localId), 0, 0, 0, toU16(m_localName)});
    const QHostAddress joinerAddress = l->socket()->peerAddress();
    for (auto& p : m_peers) {
        // One secret per pair: each member knows only its own link's.
        const quint64 token = randomToken();
        wire::Frame intro;
        intro.kind = Kind::Introduce;
        intro.id = std::uint32_t(id);
        intro.token = token;
        intro.name = toU16(name);
        writeFrame(p->link, frameBytes(intro));
        QHostAddress a(p->ipv4);
        // A member on this machine may be known by a loopback address that a
        // remote joiner cannot reach; this machine's address seen from the
        // joiner reaches it as well.
        if (a.isLoopback() && !joinerAddress.isLoopback())
            a = l->socket()->localAddress();
        admit.roster.push_back(
            wire::RosterEntry{std::uint32_t(p->id), a.toIPv4Address(), p->listenPort, token, toU16(p->name)});
    }
    writeFrame(l, frameBytes(admit));

    auto peer = std::make_unique<Peer>();
    peer->id = id;
    peer->name = name;
    peer->link = l;
    peer->ipv4 = joinerAddress.toIPv4Address();
    peer->listenPort = l->m_listenPort;
    peer->introducedAt = now();
    l->m_role = Link::Role::Peer;
    l->m_peerId = id;
    m_peers.push_back(std::move(peer)); // ids only grow, so the list stays sorted
    pushNote(kNotifyPlayerJoined, id);
}

void Transport::handleAdmit(Link* l, const wire::Frame& f)
{
    // Check the whole roster before touching any state.
    std::vector<std::uint32_t> ids{f.id};
    for (const auto& e : f.roster)
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    const bool tokens = std::all_of(f.roster.begin() + 1, f.roster.end(), [](const auto& e) { return e.token != 0; });
    const bool valid = std::all_of(ids.begin(), ids.end(), validId)
        && std::adjacent_find(ids.begin(), ids.end()) == ids.end() && f.session.app == toGuid(m_desc.appGuid)
        && f.session.instance == m_desc.instance && tokens;
    if (!valid)
        return onLinkDown(l);
    adoptSession(f.session);
    m_nextId = std::max<quint32>(m_nextId, ids.back() + 1);
    m_localId = qint32(f.id);
    m_hostId = qint32(f.roster.front().id);
    l->m_role = Link::Role::Peer;
    l->m_peerId = m_hostId;
    for (std::size_t i = 0; i < f.roster.size(); ++i) {
        const wire::RosterEntry& e = f.roster[i];
        auto p = std::make_unique<Peer>();
        p->id = qint32(e.id);
        p->name = nameFromWire(e.name);
        p->introducedAt = now();
        if (i == 0) {
            p->link = l;
            p->ipv4 = l->socket()->peerAddress().toIPv4Address();
        } else {
            p->ipv4 = e.ipv4;
            p->listenPort = e.port;
            p->outToken = e.token;
        }
        m_peers.push_back(std::move(p));
    }
    std::sort(m_peers.begin(), m_peers.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    m_joinState = JoinState::Linking;
    for (auto& p : m_peers)
        if (!p->link)
            connectToPeer(*p);
    checkJoinComplete();
}

void Transport::connectToPeer(Peer& p)
{
    if (p.ipv4 == 0 || p.listenPort == 0)
        return switchToRelay(p, true);
    auto* socket = new QTcpSocket(this);
    Link* l = addLink(socket, Link::Role::Outgoing);
    l->m_peerId = p.id;
    const quint64 token = p.outToken;
    connect(socket, &QTcpSocket::connected, l, [this, l, token] {
        wire::Frame hello;
        hello.kind = Kind::PeerHello;
        hello.app = toGuid(m_desc.appGuid);
        hello.instance = m_desc.instance;
        hello.id = std::uint32_t(m_localId);
        hello.token = token;
        hello.port = sessionPort();
        writeFrame(l, frameBytes(hello));
    });
    socket->connectToHost(QHostAddress(p.ipv4), p.listenPort);
}

void Transport::handleIntroduce(Link* l, const wire::Frame& f)
{
    const qint32 id = qint32(f.id);
    if (!validId(f.id) || id == m_localId || findPeer(id) || f.token == 0 || m_peers.size() + 1 >= wire::kMaxPlayers)
        return onLinkDown(l);
    auto p = std::make_unique<Peer>();
    p->id = id;
    p->name = nameFromWire(f.name);
    p->inToken = f.token;
    p->introducedAt = now();
    m_peers.push_back(std::move(p));
    std::sort(m_peers.begin(), m_peers.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    m_nextId = std::max<quint32>({m_nextId, f.id + 1, f.nextId});
    pushNote(kNotifyPlayerJoined, id);
    // Its hello may have come before the host's word.
    const std::vector<Link*> links = m_links;
    for (Link* o : links)
        if (o->m_role == Link::Role::Incoming && o->m_deferredHello && o->m_deferredHello->id == f.id) {
            const wire::Frame hello = *o->m_deferredHello;
            o->m_deferredHello.reset();
            handlePeerHello(o, hello);
        }
}

void Transport::handlePeerHello(Link* l, const wire::Frame& f)
{
    Peer* p = findPeer(qint32(f.id));
    const bool ours
        = m_sessionOpen && m_localId != 0 && f.app == toGuid(m_desc.appGuid) && f.instance == m_desc.instance;
    if (ours && !p && !m_isHost && !l->m_deferredHello && validId(f.id)) {
        l->m_deferredHello = f; // until Introduce, within the handshake time
        return;
    }
    if (!ours || !p || p->link || p->inToken == 0 || f.token != p->inToken)
        return closeLink(l); // nobody to report: the stranger never was a player here
    p->inToken = 0;          // one link per introduction
    p->listenPort = f.port;
    p->ipv4 = l->socket()->peerAddress().toIPv4Address();
    wire::Frame w;
    w.kind = Kind::PeerWelcome;
    w.id = std::uint32_t(m_localId);
    writeFrame(l, frameBytes(w));
    peerLinked(*p, l);
}

void Transport::peerLinked(Peer& p, Link* l)
{
    l->m_role = Link::Role::Peer;
    l->m_peerId = p.id;
    p.link = l;
    p.relayed = false;
    resendUnacked(p);
}

// ---------------------------------------------------------------- delivery

Link* Transport::hostLink() const
{
    if (m_isHost || m_hostLost)
        return nullptr;
    const Peer* h = findPeer(m_hostId);
    return h ? h->link : nullptr;
}

void Transport::sendData(Peer& p, const QByteArray& payload)
{
    if (p.choked)
        return;
    if (p.unackedBytes + payload.size() > m_options.maxUnackedBytes) {
        // It acknowledges nothing: hung, or its path is stuck. The host
        // removes it; a member stops queueing for it and tells the host.
        p.choked = true;
        p.unacked.clear();
        p.unackedBytes = 0;
        if (m_isHost) {
            later([this, id = p.id] { removePeer(id); });
        } else if (Link* h = hostLink()) {
            writeFrame(h, idFrame(Kind::LinkLost, quint32(p.id)));
        }
        return;
    }
    p.unacked.push_back(Out{p.nextSeq++, payload});
    p.unackedBytes += payload.size();
    pump(p);
}

void Transport::pump(Peer& p)
{
    Link* direct = p.link;
    Link* relay = !direct && p.relayed ? hostLink() : nullptr;
    if ((!direct && !relay) || p.unacked.empty())
        return;
    // Seqs in the queue are consecutive, so the next one is found by index.
    const quint32 first = p.unacked.front().seq;
    for (std::size_t i = p.sentTo < first ? 0 : std::size_t(p.sentTo - first + 1); i < p.unacked.size(); ++i) {
        // Relayed traffic shares our link to the host with everything else:
        // it waits for room rather than choke that link. The rest goes when
        // the link drains.
        if (relay && relay->unsent() > m_options.maxUnsentBytes / 2)
            return;
        const Out& o = p.unacked[i];
        if (direct)
            writeFrame(direct, dataFrame(0, o.seq, o.payload));
        else
            writeFrame(relay, dataFrame(quint32(p.id), o.seq, o.payload));
        p.sentTo = o.seq;
    }
}

void Transport::resendUnacked(Peer& p)
{
    p.sentTo = p.unacked.empty() ? p.nextSeq - 1 : p.unacked.front().seq - 1;
    pump(p);
    if (p.delivered != p.ackedTo)
        sendAck(p);
}

void Transport::onData(Link* l, quint32 peer, quint32 seq, QByteArray payload)
{
    if (l->m_role != Link::Role::Peer)
        return onLinkDown(l);
    const qint32 from = l->m_peerId;
    if (peer == 0) {
        if (Peer* p = findPeer(from))
            deliver(*p, seq, std::move(payload), l);
        return;
    }
    if (qint32(peer) == from || qint32(peer) == m_localId || !validId(peer))
        return onLinkDown(l);
    if (m_isHost) {
        // Pass it on; the addressee checks its share and order.
        Peer* target = findPeer(qint32(peer));
        if (target && target->link)
            writeFrame(target->link, dataFrame(quint32(from), seq, payload));
        return;
    }
    if (from != m_hostId)
        return onLinkDown(l);
    if (Peer* p = findPeer(qint32(peer)))
        deliver(*p, seq, std::move(payload), nullptr);
}

void Transport::deliver(Peer& p, quint32 seq, QByteArray payload, Link* via)
{
    if (seq != p.delivered + 1)
        return; // a copy of what we have; the run that fills the gap follows
    p.delivered = seq;
    if (m_localId == 0)
        return;
    const bool wasEmpty = m_inbox.empty();
    if (!m_inbox.pushData(p.id, std::move(payload))) {
        // Over its share: cut for its own excess, nobody else's.
        m_inbox.dropFrom(p.id);
        if (m_isHost)
            return removePeer(p.id);
        if (Link* direct = p.link) {
            p.link = nullptr;
            closeLink(direct);
        }
        if (Link* h = hostLink(); h && h != via)
            writeFrame(h, idFrame(Kind::LinkLost, quint32(p.id)));
        p.relayed = true;
        return;
    }
    inboxChanged(wasEmpty);
    if (p.delivered - p.ackedTo >= wire::kAckEvery)
        sendAck(p);
}

void Transport::sendAck(Peer& p)
{
    wire::Frame a;
    a.kind = Kind::Ack;
    a.seq = p.delivered;
    if (p.link) {
        a.id = 0;
        writeFrame(p.link, frameBytes(a));
    } else if (Link* h = p.relayed ? hostLink() : nullptr) {
        a.id = std::uint32_t(p.id);
        writeFrame(h, frameBytes(a));
    } else {
        return;
    }
    p.ackedTo = p.delivered;
}

void Transport::handleAck(Peer& p, quint32 seq)
{
    if (seq >= p.nextSeq)
        return; // acknowledges what was never sent: ignore
    while (!p.unacked.empty() && p.unacked.front().seq <= seq) {
        p.unackedBytes -= p.unacked.front().payload.size();
        p.unacked.pop_front();
    }
}

// ---------------------------------------------------------------- roster

void Transport::removePeer(qint32 id)
{
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [id](const auto& p) { return p->id == id; });
    if (it == m_peers.end())
        return;
    std::unique_ptr<Peer> p = std::move(*it);
    m_peers.erase(it);
    const std::vector<Link*> links = m_links;
    for (Link* l : links)
        if (l->m_peerId == id)
            closeLink(l);
    if (m_localId != 0) {
        pushNote(kNotifyPlayerLeft, id);
        m_inbox.playerDeparted(id, p->name);
    }
    if (m_isHost) {
        const QByteArray bytes = idFrame(Kind::Left, quint32(id));
        for (auto& o : m_peers)
            writeFrame(o->link, bytes);
    }
}

void Transport::switchToRelay(Peer& p, bool report)
{
    if (p.link) {
        Link* l = p.link;
        p.link = nullptr;
        closeLink(l);
    }
    p.relayed = true;
    if (report)
        if (Link* h = hostLink())
            writeFrame(h, idFrame(Kind::LinkLost, quint32(p.id)));
    resendUnacked(p);
}

void Transport::handleLinkLost(Link* l, const wire::Frame& f)
{
    Peer* target = findPeer(qint32(f.id));
    if (!target || target->id == l->m_peerId)
        return;
    if (!m_isHost) {
        // The host says that player cannot reach us directly.
        if (!target->relayed || target->link)
            switchToRelay(*target, false);
        return;
    }
    if (!target->link)
        return;
    // A player that is silent to us as well is the one that failed.
    if (now() - target->link->m_lastRx > 3 * qint64(m_options.quietMs))
        return removePeer(target->id);
    writeFrame(target->link, idFrame(Kind::LinkLost, quint32(l->m_peerId)));
}

void Transport::hostGone()
{
    const qint32 old = m_hostId;
    if (m_joinState != JoinState::Idle)
        return failJoin(Result::SessionGone);
    removePeer(old);
    m_hostId = 0;
    m_hostLost = true;
    m_lostHost = old;
    m_hostLostAt = now();
    wire::Frame lost;
    lost.kind = Kind::HostLost;
    lost.id = std::uint32_t(old);
    lost.nextId = m_nextId;
    const QByteArray bytes = frameBytes(lost);
    for (auto& p : m_peers)
        writeFrame(p->link, bytes);
    trySuccession();
}

void Transport::handleHostLost(Link* l, const wire::Frame& f)
{
    const bool ourHost = qint32(f.id) == (m_hostLost ? m_lostHost : m_hostId);
    if (!ourHost)
        return;
    m_nextId = std::max(m_nextId, f.nextId);
    m_confirmed.insert(l->m_peerId);
    trySuccession();
}

void Transport::trySuccession()
{
    if (!m_hostLost || !m_sessionOpen)
        return;
    qint32 successor = m_localId;
    for (const auto& p : m_peers)
        successor = std::min(successor, p->id);
    const bool late = now() - m_hostLostAt > m_options.handshakeMs;
    if (successor != m_localId) {
        const Peer* s = findPeer(successor);
        if (!s->link || late)
            sessionLost();
        return;
    }
    int linked = 0, confirmed = 0;
    for (const auto& p : m_peers) {
        if (!p->link)
            continue;
        ++linked;
        confirmed += m_confirmed.contains(p->id) ? 1 : 0;
    }
    if (confirmed == linked)
        return claimHost();
    if (late) {
        // Nobody else lost the host: it is we who are cut off.
        if (confirmed == 0)
            return sessionLost();
        claimHost();
    }
}

void Transport::claimHost()
{
    std::vector<qint32> keep{m_localId}, drop;
    for (const auto& p : m_peers)
        (p->link && m_confirmed.contains(p->id) ? keep : drop).push_back(p->id);
    m_isHost = true;
    m_hostId = m_localId;
    m_hostLost = false;
    m_confirmed.clear();
    wire::Frame claim;
    claim.kind = Kind::NewHost;
    claim.nextId = m_nextId;
    for (qint32 id : keep)
        claim.ids.push_back(std::uint32_t(id));
    const QByteArray bytes = frameBytes(claim);
    for (qint32 id : keep)
        if (Peer* p = findPeer(id))
            writeFrame(p->link, bytes);
    for (qint32 id : drop)
        removePeer(id);
    startResponder();
    pushNote(kNotifyBecameHost, 0);
}

void Transport::handleNewHost(Link* l, const wire::Frame& f)
{
    if (!m_hostLost)
        return; // our host is alive; it will deal with the claimant
    const auto listed
        = [&](qint32 id) { return std::find(f.ids.begin(), f.ids.end(), std::uint32_t(id)) != f.ids.end(); };
    if (!listed(m_localId) || !listed(l->m_peerId))
        return sessionLost();
    m_hostId = l->m_peerId;
    m_hostLost = false;
    m_confirmed.clear();
    m_nextId = std::max(m_nextId, f.nextId);
    std::vector<qint32> gone;
    for (const auto& p : m_peers)
        if (!listed(p->id))
            gone.push_back(p->id);
    for (qint32 id : gone)
        removePeer(id);
    // Pairs that played through the old host go on through the new one.
    for (auto& p : m_peers)
        if (!p->link && p->relayed)
            resendUnacked(*p);
}

void Transport::onTick()
{
    if (m_frozen)
        return;
    const qint64 t = now();
    if ((m_joinState == JoinState::Connecting || m_joinState == JoinState::Welcomed
         || m_joinState == JoinState::Requested)
        && t - m_joinStarted > m_options.handshakeMs)
        return failJoin(Result::Timeout);
    const QByteArray ping = simpleFrame(Kind::Ping);
    const std::vector<Link*> links = m_links;
    for (Link* l : links) {
        if (l->dead())
            continue;
        // The whole handshake has one deadline, whatever is sent meanwhile.
        if (l->m_role != Link::Role::Peer) {
            if (t - l->m_created > m_options.handshakeMs)
                onLinkDown(l);
            continue;
        }
        if (t - l->m_lastRx > m_options.deadMs) {
            onLinkDown(l);
            continue;
        }
        if (t - l->m_lastTx >= m_options.quietMs)
            writeFrame(l, ping);
    }
    if (!m_sessionOpen)
        return;
    // A player the host introduced that never linked with us plays through the host.
    for (auto& p : m_peers)
        if (!p->link && !p->relayed && t - p->introducedAt > m_options.handshakeMs)
            switchToRelay(*p, true);
    for (auto& p : m_peers)
        if (p->delivered != p->ackedTo)
            sendAck(*p);
    checkJoinComplete();
    trySuccession();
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
