#include "transport/transport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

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

QByteArray frameBytes(const wire::Frame& f)
{
    return toBytes(wire::encodeFrame(f));
}

QByteArray simpleFrame(Kind kind)
{
    wire::Frame f;
    f.kind = kind;
    return frameBytes(f);
}

// The hot path: built straight from the payload, no intermediate copies.
QByteArray dataFrame(const QByteArray& payload)
{
    QByteArray out(qsizetype(wire::kHeaderBytes + 1) + payload.size(), Qt::Uninitialized);
    qToBigEndian(quint32(payload.size() + 1), out.data());
    out[4] = char(Kind::Data);
    std::memcpy(out.data() + 5, payload.constData(), std::size_t(payload.size()));
    return out;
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

// One TCP link. Roles follow the handshake in protocol.h.
struct Transport::Link : QObject {
    enum Role { Incoming, ToHost, Candidate, Outgoing, Peer };
    QTcpSocket* socket = nullptr;
    Role role = Incoming;
    qint32 peerId = 0;
    quint16 listenPort = 0;
    qint64 created = 0;
    qint64 lastRx = 0;
    qint64 lastTx = 0;
    quint32 need = 0; // body length once its header is read
    bool dead = false;
    bool choked = false; // over the unsent limit; closes on the next loop turn
};

struct Transport::Peer {
    qint32 id = 0;
    QString name;
    Link* link = nullptr; // null until its direct link is admitted
    quint32 ipv4 = 0;
    quint16 listenPort = 0;
    quint64 token = 0; // the token the host introduced it with
    qint64 introducedAt = 0;
    QList<QByteArray> pendingOut; // sent before the link came up
    qint64 pendingBytes = 0;
    bool choked = false;
    int queuedMessages = 0; // its Data still in our queue
    qint64 queuedBytes = 0;
};

std::unique_ptr<Transport> Transport::create(const Options& options)
{
    return std::unique_ptr<Transport>(new Transport(options));
}

Address Transport::makeAddress(const QString& host, quint16 port)
{
    return Address{host.trimmed(), port == 0 ? kDefaultPort : port};
}

Transport::Transport(const Options& options) : options_(options), clock_()
{
    clock_.start();
    tick_ = new QTimer(this);
    tick_->setInterval(std::max(10, options_.quietMs / 2));
    connect(tick_, &QTimer::timeout, this, &Transport::onTick);
}

Transport::~Transport()
{
    release();
}

qint64 Transport::now() const
{
    return clock_.elapsed();
}

Result Transport::initialiseConnection(const Address& address)
{
    if (initialised_)
        return Result::AlreadyInitialised;
    initialised_ = true;
    address_ = address;
    if (address_.port == 0)
        address_.port = kDefaultPort;
    return Result::Ok;
}

// ---------------------------------------------------------------- discovery

Result Transport::enumerateSessions(const QUuid& appGuid, QList<SessionDesc>& out, int timeoutMs)
{
    out.clear();
    if (!initialised_)
        return Result::NotInitialised;
    if (timeoutMs <= 0)
        timeoutMs = options_.enumTimeoutMs;

    QList<QHostAddress> targets;
    quint8 flags = 0;
    if (address_.host.isEmpty()) {
        targets << kLoopbackBroadcast;
        if (!options_.loopbackOnly) {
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
    } else {
        QHostAddress host(address_.host);
        if (host.isNull()) {
            const QHostInfo info = QHostInfo::fromName(address_.host);
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    host = a;
                    break;
                }
            }
        }
        if (host.protocol() != QAbstractSocket::IPv4Protocol)
            return Result::Failed;
        if (host.isLoopback()) {
            targets << kLoopbackBroadcast;
        } else {
            targets << host;
            flags = wire::kQueryAskRelay;
        }
    }

    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        return Result::Failed;
    wire::Datagram query;
    query.kind = wire::DatagramKind::Query;
    query.app = toGuid(appGuid);
    query.nonce = QRandomGenerator::system()->generate();
    query.flags = flags;
    const QByteArray bytes = toBytes(wire::encodeDatagram(query));
    bool sent = false;
    for (const QHostAddress& t : targets)
        sent |= socket.writeDatagram(bytes, t, address_.port) == bytes.size();
    if (!sent)
        return Result::Failed;

    QList<SessionDesc> found;
    connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
        while (socket.hasPendingDatagrams()) {
            const qint64 size = socket.pendingDatagramSize();
            char buf[wire::kMaxDatagram];
            QHostAddress from;
            quint16 port = 0;
            const qint64 n = socket.readDatagram(buf, sizeof buf, &from, &port);
            if (n < 0 || size > qint64(wire::kMaxDatagram))
                continue;
            wire::Datagram d;
            if (wire::decodeDatagram(reinterpret_cast<const std::uint8_t*>(buf), std::size_t(n), d)
                    != wire::DecodeError::None
                || d.kind != wire::DatagramKind::Reply || d.nonce != query.nonce || d.app != query.app)
                continue;
            const wire::SessionFields& s = d.session;
            if ((s.flags & kFlagJoinDisabled) || s.current >= s.maxPlayers)
                continue;
            bool ok = false;
            const quint32 ip = from.toIPv4Address(&ok);
            if (!ok)
                continue;
            const bool seen = std::any_of(found.begin(), found.end(),
                                          [&](const SessionDesc& e) { return e.instance == s.instance; });
            if (seen)
                continue;
            SessionDesc e;
            e.appGuid = fromGuid(s.app);
            e.name = fromU16(s.name);
            e.maxPlayers = s.maxPlayers;
            e.currentPlayers = s.current;
            e.flags = s.flags;
            e.hostAddress = QHostAddress(ip);
            e.hostPort = d.tcpPort;
            e.instance = s.instance;
            found << e;
        }
    });
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    out = found;
    return Result::Ok;
}

bool Transport::startDiscoveryResponder()
{
    if (discovery_)
        return true;
    discovery_ = new QUdpSocket(this);
    if (!discovery_->bind(QHostAddress::AnyIPv4, address_.port,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete discovery_;
        discovery_ = nullptr;
        return false;
    }
    connect(discovery_, &QUdpSocket::readyRead, this, &Transport::onDiscoveryQuery);
    return true;
}

void Transport::onDiscoveryQuery()
{
    while (discovery_ && discovery_->hasPendingDatagrams()) {
        const qint64 size = discovery_->pendingDatagramSize();
        char buf[wire::kMaxDatagram];
        QHostAddress from;
        quint16 port = 0;
        const qint64 n = discovery_->readDatagram(buf, sizeof buf, &from, &port);
        if (n < 0 || size > qint64(wire::kMaxDatagram))
            continue;
        wire::Datagram q;
        if (wire::decodeDatagram(reinterpret_cast<const std::uint8_t*>(buf), std::size_t(n), q)
                != wire::DecodeError::None
            || q.kind != wire::DatagramKind::Query)
            continue;
        bool ok = false;
        const quint32 fromIp = from.toIPv4Address(&ok);
        if (!ok || port == 0)
            continue;
        QHostAddress replyTo = from;
        quint16 replyPort = port;
        if (q.flags & wire::kQueryRelayed) {
            // Only a process on this machine may name someone else to answer.
            if (!from.isLoopback() || q.replyIpv4 == 0 || q.replyPort == 0)
                continue;
            replyTo = QHostAddress(q.replyIpv4);
            replyPort = q.replyPort;
        } else if (q.flags & wire::kQueryAskRelay) {
            // A unicast reaches one of the processes sharing the port; hand it on
            // so every host of this machine answers, whatever its application.
            wire::Datagram relay = q;
            relay.flags = wire::kQueryRelayed;
            relay.replyIpv4 = fromIp;
            relay.replyPort = port;
            discovery_->writeDatagram(toBytes(wire::encodeDatagram(relay)), kLoopbackBroadcast, address_.port);
        }
        if (q.app != toGuid(desc_.appGuid) || !accepting())
            continue;
        wire::Datagram reply;
        reply.kind = wire::DatagramKind::Reply;
        reply.app = q.app;
        reply.nonce = q.nonce;
        reply.tcpPort = sessionPort();
        reply.session = sessionFields();
        discovery_->writeDatagram(toBytes(wire::encodeDatagram(reply)), replyTo, replyPort);
    }
}

// ---------------------------------------------------------------- sessions

void Transport::startServer()
{
    if (server_)
        return;
    server_ = new QTcpServer(this);
    server_->listen(QHostAddress::AnyIPv4, 0);
    connect(server_, &QTcpServer::newConnection, this, &Transport::onNewConnection);
}

quint16 Transport::sessionPort() const
{
    return server_ ? server_->serverPort() : 0;
}

wire::SessionFields Transport::sessionFields() const
{
    wire::SessionFields s;
    s.app = toGuid(desc_.appGuid);
    s.instance = desc_.instance;
    s.flags = desc_.flags;
    s.maxPlayers = quint8(desc_.maxPlayers);
    s.current = quint8(std::min(playerCount(), desc_.maxPlayers));
    s.nextId = nextId_;
    s.name = toU16(desc_.name);
    return s;
}

void Transport::adoptSession(const wire::SessionFields& s)
{
    desc_.appGuid = fromGuid(s.app);
    desc_.instance = s.instance;
    desc_.flags = s.flags;
    desc_.maxPlayers = s.maxPlayers;
    desc_.name = fromU16(s.name);
    nextId_ = std::max(nextId_, s.nextId);
}

int Transport::playerCount() const
{
    return (localId_ ? 1 : 0) + int(peers_.size());
}

bool Transport::accepting() const
{
    return sessionOpen_ && isHost_ && localId_ != 0 && !(desc_.flags & kFlagJoinDisabled)
        && playerCount() < desc_.maxPlayers;
}

Result Transport::open(const SessionDesc& desc, OpenMode mode)
{
    if (!initialised_)
        return Result::NotInitialised;
    if (sessionOpen_ || joinState_ != JoinState::Idle)
        return Result::Failed;

    if (mode == OpenMode::Create) {
        desc_ = desc;
        desc_.name = desc.name.left(kMaxNameLength);
        desc_.maxPlayers = desc.maxPlayers <= 0 ? kMaxPlayers : std::min(desc.maxPlayers, kMaxPlayers);
        desc_.instance = randomToken();
        nextId_ = 1;
        startServer();
        if (!server_->isListening() || !startDiscoveryResponder()) {
            leaveSession(false);
            return Result::Failed;
        }
        isHost_ = true;
        sessionOpen_ = true;
        tick_->start();
        return Result::Ok;
    }

    if (desc.hostAddress.isNull() || desc.hostPort == 0)
        return Result::InvalidParam;
    startServer();
    if (!server_->isListening())
        return Result::Failed;
    desc_ = desc;
    auto* socket = new QTcpSocket(this);
    Link* link = addLink(socket, Link::ToHost);
    hostLink_ = link;
    joinState_ = JoinState::Waiting;
    joinError_ = Result::SessionGone;
    connect(socket, &QTcpSocket::connected, link, [this, link] {
        wire::Frame hello;
        hello.kind = Kind::Hello;
        hello.app = toGuid(desc_.appGuid);
        hello.port = sessionPort();
        writeFrame(link, frameBytes(hello));
    });
    socket->connectToHost(desc.hostAddress, desc.hostPort);
    tick_->start();
    waitUntil([this] { return joinState_ != JoinState::Waiting; }, options_.handshakeMs);
    if (joinState_ == JoinState::Welcomed) {
        sessionOpen_ = true;
        return Result::Ok;
    }
    const Result r = joinState_ == JoinState::Waiting ? Result::Timeout : joinError_;
    leaveSession(false);
    return r;
}

Result Transport::createPlayer(const QString& friendlyName, const QString&, qint32& id)
{
    id = 0;
    if (!sessionOpen_)
        return Result::NoSession;
    if (localId_ != 0)
        return Result::InvalidPlayer;
    const QString name = friendlyName.left(kMaxNameLength);
    if (isHost_) {
        localId_ = qint32(nextId_++);
        hostId_ = localId_;
        localName_ = name;
        id = localId_;
        return Result::Ok;
    }
    if (!hostLink_ || joinState_ != JoinState::Welcomed)
        return Result::SessionGone;
    wire::Frame req;
    req.kind = Kind::JoinRequest;
    req.name = toU16(name);
    localName_ = name;
    writeFrame(hostLink_, frameBytes(req));
    waitUntil([this] { return joinState_ != JoinState::Welcomed; }, options_.handshakeMs);
    if (joinState_ != JoinState::Admitted) {
        const Result r = joinState_ == JoinState::Welcomed ? Result::Timeout : joinError_;
        leaveSession(true);
        return r;
    }
    // Admitted: wait until every member we were told of is linked or gone.
    const auto linked = [this] {
        return std::all_of(peers_.begin(), peers_.end(), [](const auto& p) { return p->link != nullptr; });
    };
    if (!waitUntil(linked, options_.handshakeMs) || localId_ == 0) {
        leaveSession(true);
        return Result::Timeout;
    }
    joinState_ = JoinState::Idle;
    id = localId_;
    return Result::Ok;
}

Result Transport::destroyPlayer(qint32 id)
{
    if (!sessionOpen_)
        return Result::NoSession;
    if (id == 0 || id != localId_)
        return Result::InvalidPlayer;
    leaveSession(true);
    return Result::Ok;
}

Result Transport::sessionDesc(SessionDesc& out) const
{
    if (!sessionOpen_)
        return Result::NoSession;
    out = desc_;
    out.currentPlayers = playerCount();
    return Result::Ok;
}

Result Transport::setSessionDesc(const SessionDesc& desc)
{
    if (!sessionOpen_)
        return Result::NoSession;
    if (!isHost_)
        return Result::Failed;
    desc_.name = desc.name.left(kMaxNameLength);
    desc_.flags = desc.flags;
    desc_.maxPlayers = desc.maxPlayers <= 0 ? kMaxPlayers : std::min(desc.maxPlayers, kMaxPlayers);
    wire::Frame f;
    f.kind = Kind::Description;
    f.session = sessionFields();
    const QByteArray bytes = frameBytes(f);
    for (auto& p : peers_)
        sendToPeer(*p, bytes);
    return Result::Ok;
}

Result Transport::send(qint32 from, qint32 to, const Message& message)
{
    if (!sessionOpen_ || localId_ == 0)
        return Result::NoSession;
    if (from != localId_ || to == localId_)
        return Result::InvalidPlayer;
    if (message.size() > qsizetype(wire::kMaxPayload))
        return Result::InvalidParam;
    const QByteArray bytes = dataFrame(message.bytes());
    if (to == 0) {
        for (auto& p : peers_)
            sendToPeer(*p, bytes);
        return Result::Ok;
    }
    Peer* p = findPeer(to);
    if (!p)
        return Result::InvalidPlayer;
    sendToPeer(*p, bytes);
    return Result::Ok;
}

int Transport::messageCount(qint32 playerId) const
{
    return playerId != 0 && playerId == localId_ ? int(queue_.size()) : 0;
}

Result Transport::receive(qint32& senderId, Message& message)
{
    if (queue_.empty())
        return Result::Failed;
    senderId = queue_.front().sender;
    message = Message::fromBytes(std::move(queue_.front().bytes));
    queue_.pop_front();
    if (senderId != 0) {
        const qsizetype n = message.size();
        queuedMessages_ = std::max(0, queuedMessages_ - 1);
        queuedBytes_ = std::max<qint64>(0, queuedBytes_ - n);
        // Ids are never reused within a session; one from an earlier session
        // could be, hence the floor at zero.
        if (Peer* p = findPeer(senderId)) {
            p->queuedMessages = std::max(0, p->queuedMessages - 1);
            p->queuedBytes = std::max<qint64>(0, p->queuedBytes - n);
        }
    }
    return Result::Ok;
}

Result Transport::playerName(qint32 id, QString& name) const
{
    if (id != 0 && id == localId_) {
        name = localName_;
        return Result::Ok;
    }
    const Peer* p = findPeer(id);
    if (!p)
        return Result::InvalidPlayer;
    name = p->name;
    return Result::Ok;
}

QList<PlayerInfo> Transport::players() const
{
    QList<PlayerInfo> out;
    bool localDone = localId_ == 0;
    for (const auto& p : peers_) {
        if (!localDone && localId_ < p->id) {
            out << PlayerInfo{localId_, localName_};
            localDone = true;
        }
        out << PlayerInfo{p->id, p->name};
    }
    if (!localDone)
        out << PlayerInfo{localId_, localName_};
    return out;
}

void Transport::release()
{
    leaveSession(true);
    queue_.clear();
    queuedMessages_ = 0;
    queuedBytes_ = 0;
}

void Transport::leaveSession(bool orderly)
{
    const QByteArray bye = simpleFrame(Kind::Bye);
    const std::vector<Link*> links = links_;
    for (Link* l : links) {
        if (orderly && (l->role == Link::Peer || l->role == Link::Candidate || l->role == Link::ToHost))
            writeFrame(l, bye);
        closeLink(l);
    }
    peers_.clear();
    hostLink_ = nullptr;
    if (server_) {
        server_->close();
        server_->disconnect(this);
        server_->deleteLater();
        server_ = nullptr;
    }
    if (discovery_) {
        discovery_->close();
        discovery_->disconnect(this);
        discovery_->deleteLater();
        discovery_ = nullptr;
    }
    tick_->stop();
    sessionOpen_ = false;
    isHost_ = false;
    localId_ = 0;
    hostId_ = 0;
    joinState_ = JoinState::Idle;
    joinToken_ = 0;
    emit progressed();
}

void Transport::crash()
{
    leaveSession(false);
}

void Transport::freeze()
{
    frozen_ = true;
    tick_->stop();
    for (Link* l : links_)
        l->socket->disconnect(this);
    for (Link* l : links_)
        QObject::disconnect(l->socket, nullptr, l, nullptr);
    if (discovery_)
        discovery_->disconnect(this);
}

bool Transport::sendRawForTest(qint32 to, const QByteArray& bytes)
{
    Peer* p = findPeer(to);
    if (!p || !p->link)
        return false;
    p->link->socket->write(bytes);
    p->link->socket->flush();
    return true;
}

qint64 Transport::unsentBytesForTest(qint32 to) const
{
    const Peer* p = findPeer(to);
    if (!p)
        return -1;
    return p->link ? p->link->socket->bytesToWrite() : p->pendingBytes;
}

// ---------------------------------------------------------------- links

Transport::Link* Transport::addLink(QTcpSocket* socket, int role)
{
    auto* l = new Link;
    l->setParent(this);
    l->socket = socket;
    l->role = Link::Role(role);
    l->created = l->lastRx = l->lastTx = now();
    socket->setParent(l);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Never buffer more than one whole frame ahead of the decoder.
    socket->setReadBufferSize(qint64(wire::kHeaderBytes + wire::kMaxFrameBody));
    connect(socket, &QTcpSocket::readyRead, l, [this, l] { onReadable(l); });
    // Queued: a failed write reports its error from inside write(), and that
    // may be in the middle of walking the peer list for a broadcast.
    connect(
        socket, &QTcpSocket::disconnected, l, [this, l] { linkDown(l); }, Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::errorOccurred, l, [this, l] { linkDown(l); }, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::connected, l,
            [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    links_.push_back(l);
    return l;
}

void Transport::onNewConnection()
{
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* s = server_->nextPendingConnection();
        addLink(s, Link::Incoming);
        if (s->bytesAvailable())
            onReadable(links_.back());
    }
}

void Transport::writeFrame(Link* l, const QByteArray& bytes)
{
    if (l->dead || l->choked || frozen_)
        return;
    l->lastTx = now();
    QTcpSocket* s = l->socket;
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    // While Qt holds nothing back for this link, the frame goes straight to the
    // kernel in one send(). Going through QTcpSocket::write() instead switches
    // the socket's write notifier on and off for every frame, and with the glib
    // dispatcher each switch also wakes the event loop: two extra syscalls and
    // an extra poll per frame, a third of a small message's round trip.
    // Anything the kernel does not take, and every error, goes the Qt way
    // below, so order is kept and failures still arrive as errorOccurred.
    if (s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState) {
        const ssize_t n = ::send(int(s->socketDescriptor()), bytes.constData(), std::size_t(bytes.size()),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent = qsizetype(n);
        if (sent == bytes.size())
            return;
    }
#endif
    const qsizetype rest = bytes.size() - sent;
    if (s->bytesToWrite() + rest > options_.maxUnsentBytes)
        return overLimit(l);
    s->write(bytes.constData() + sent, rest);
    s->flush();
}

// A peer that lets our unsent data pile up is not reading. Its link closes on
// the next turn of the loop, not here: we may be in the middle of walking the
// peer list for a broadcast.
void Transport::overLimit(Link* l)
{
    l->choked = true;
    QMetaObject::invokeMethod(
        l, [this, l] { linkDown(l); }, Qt::QueuedConnection);
}

void Transport::sendToPeer(Peer& p, const QByteArray& bytes)
{
    if (p.link && !p.link->dead) {
        writeFrame(p.link, bytes);
        return;
    }
    if (p.choked)
        return;
    if (p.pendingBytes + bytes.size() > options_.maxUnsentBytes) {
        p.choked = true;
        QMetaObject::invokeMethod(
            this, [this, id = p.id] { removePeer(id); }, Qt::QueuedConnection);
        return;
    }
    p.pendingOut << bytes;
    p.pendingBytes += bytes.size();
}

// Counts a Data payload against its sender's share of our queue. A sender
// over its share is cut off, and what it had queued goes with it.
bool Transport::admitData(Link* l, qsizetype bytes)
{
    Peer* p = findPeer(l->peerId);
    const int shares = int(wire::kMaxPlayers) - 1;
    if (p && p->queuedMessages < options_.maxQueuedMessages && p->queuedBytes + bytes <= options_.maxQueuedBytes
        && queuedMessages_ < options_.maxQueuedMessages * shares
        && queuedBytes_ + bytes <= options_.maxQueuedBytes * shares) {
        ++p->queuedMessages;
        p->queuedBytes += bytes;
        ++queuedMessages_;
        queuedBytes_ += bytes;
        return true;
    }
    dropQueuedFrom(l->peerId);
    linkDown(l);
    return false;
}

void Transport::dropQueuedFrom(qint32 id)
{
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->sender != id) {
            ++it;
            continue;
        }
        --queuedMessages_;
        queuedBytes_ -= it->bytes.size();
        it = queue_.erase(it);
    }
    if (Peer* p = findPeer(id)) {
        p->queuedMessages = 0;
        p->queuedBytes = 0;
    }
}

void Transport::closeLink(Link* l)
{
    if (l->dead)
        return;
    l->dead = true;
    links_.erase(std::remove(links_.begin(), links_.end(), l), links_.end());
    l->socket->disconnect();
    l->socket->flush();
    l->socket->abort();
    l->deleteLater();
}

void Transport::linkDown(Link* l)
{
    if (l->dead)
        return;
    const qint32 pid = l->peerId;
    const Link::Role role = l->role;
    closeLink(l);
    if (l == hostLink_) {
        hostLink_ = nullptr;
        if (joinState_ == JoinState::Waiting || joinState_ == JoinState::Welcomed)
            joinState_ = JoinState::Failed;
    }
    if (pid != 0) {
        Peer* p = findPeer(pid);
        if (p && (p->link == l || (p->link == nullptr && role == Link::Outgoing)))
            removePeer(pid);
    }
    emit progressed();
}

// Takes every whole frame Qt has buffered, not just one per readyRead.
void Transport::onReadable(Link* l)
{
    QTcpSocket* s = l->socket;
    while (!l->dead && !frozen_) {
        if (l->need == 0) {
            if (s->bytesAvailable() < qint64(wire::kHeaderBytes))
                return;
            std::uint8_t header[wire::kHeaderBytes];
            s->read(reinterpret_cast<char*>(header), sizeof header);
            std::uint32_t length = 0;
            if (wire::frameLength(header, length) != wire::DecodeError::None) {
                linkDown(l);
                return;
            }
            l->need = length;
        }
        const qint64 size = qint64(l->need); // at least 1: frameLength refuses 0
        if (s->bytesAvailable() < size)
            return;
        l->need = 0;
        l->lastRx = now();
        char kind = 0;
        s->getChar(&kind);
        if (l->role == Link::Peer && Kind(kind) == Kind::Data) {
            // The hot path: the payload is read once, into the buffer the game gets.
            QByteArray payload(qsizetype(size - 1), Qt::Uninitialized);
            s->read(payload.data(), size - 1);
            if (localId_ == 0)
                continue;
            if (!admitData(l, payload.size()))
                return;
            queue_.push_back(Queued{l->peerId, std::move(payload)});
            continue;
        }
        QByteArray body(qsizetype(size), Qt::Uninitialized);
        body[0] = kind;
        s->read(body.data() + 1, size - 1);
        wire::Frame f;
        if (wire::decodeFrame(reinterpret_cast<const std::uint8_t*>(body.constData()), std::size_t(body.size()), f)
            != wire::DecodeError::None) {
            linkDown(l);
            return;
        }
        handleFrame(l, f);
    }
}

void Transport::handleFrame(Link* l, const wire::Frame& f)
{
    if (f.kind == Kind::Ping)
        return; // only refreshes lastRx, on any link
    switch (l->role) {
    case Link::Incoming:
        if (f.kind == Kind::Hello)
            return handleHello(l, f);
        if (f.kind == Kind::PeerHello)
            return handlePeerHello(l, f);
        break;
    case Link::Candidate:
        if (f.kind == Kind::JoinRequest)
            return handleJoinRequest(l, f);
        if (f.kind == Kind::Bye)
            return linkDown(l);
        break;
    case Link::ToHost:
        if (f.kind == Kind::Welcome && joinState_ == JoinState::Waiting) {
            if (f.session.app != toGuid(desc_.appGuid) || (desc_.instance && f.session.instance != desc_.instance)) {
                joinError_ = Result::SessionGone;
                joinState_ = JoinState::Failed;
                closeLink(l);
                hostLink_ = nullptr;
            } else {
                adoptSession(f.session);
                joinState_ = JoinState::Welcomed;
            }
            emit progressed();
            return;
        }
        if (f.kind == Kind::Refuse) {
            switch (f.reason) {
            case wire::RefuseReason::Full:
                joinError_ = Result::SessionFull;
                break;
            case wire::RefuseReason::Closed:
                joinError_ = Result::SessionClosed;
                break;
            case wire::RefuseReason::WrongApplication:
                joinError_ = Result::WrongApplication;
                break;
            case wire::RefuseReason::NotHost:
                joinError_ = Result::SessionGone;
                break;
            }
            return linkDown(l);
        }
        if (f.kind == Kind::Admit && joinState_ == JoinState::Welcomed)
            return handleAdmit(l, f);
        break;
    case Link::Outgoing:
        if (f.kind == Kind::PeerWelcome && f.id == std::uint32_t(l->peerId)) {
            Peer* p = findPeer(l->peerId);
            if (!p || p->link)
                break;
            l->role = Link::Peer;
            p->link = l;
            for (const QByteArray& b : std::as_const(p->pendingOut))
                writeFrame(l, b);
            p->pendingOut.clear();
            p->pendingBytes = 0;
            emit progressed();
            return;
        }
        break;
    case Link::Peer: {
        const bool fromHost = !isHost_ && l->peerId == hostId_;
        switch (f.kind) {
        case Kind::Data: // normally taken by the fast path in onReadable
            if (localId_ != 0 && admitData(l, qsizetype(f.payload.size())))
                queue_.push_back(Queued{l->peerId, toBytes(f.payload)});
            return;
        case Kind::Bye:
            return linkDown(l);
        case Kind::Introduce:
            if (fromHost)
                return handleIntroduce(l, f);
            break;
        case Kind::Description:
            if (fromHost && f.session.app == toGuid(desc_.appGuid) && f.session.instance == desc_.instance) {
                adoptSession(f.session);
                return;
            }
            break;
        case Kind::Left:
            if (fromHost) {
                if (qint32(f.id) != localId_)
                    removePeer(qint32(f.id));
                return;
            }
            break;
        default:
            break;
        }
        break;
    }
    }
    // Anything else is out of protocol: drop the link and whoever was on it.
    linkDown(l);
}

void Transport::handleHello(Link* l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    int handshaking = 0;
    for (Link* o : links_)
        handshaking += o->role == Link::Candidate ? 1 : 0;
    if (!sessionOpen_ || !isHost_)
        refuse = wire::RefuseReason::NotHost;
    else if (f.app != toGuid(desc_.appGuid))
        refuse = wire::RefuseReason::WrongApplication;
    else if ((desc_.flags & kFlagJoinDisabled) || localId_ == 0)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() + handshaking >= desc_.maxPlayers)
        refuse = wire::RefuseReason::Full;
    if (refuse) {
        refuseAndClose(l, *refuse);
        return;
    }
    l->role = Link::Candidate;
    l->listenPort = f.port;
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

void Transport::handleJoinRequest(Link* l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    if (!isHost_)
        refuse = wire::RefuseReason::NotHost;
    else if (desc_.flags & kFlagJoinDisabled)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() >= desc_.maxPlayers)
        refuse = wire::RefuseReason::Full;
    if (refuse) {
        refuseAndClose(l, *refuse);
        return;
    }
    const qint32 id = qint32(nextId_++);
    const quint64 token = randomToken();

    wire::Frame intro;
    intro.kind = Kind::Introduce;
    intro.id = std::uint32_t(id);
    intro.token = token;
    intro.name = f.name;
    const QByteArray introBytes = frameBytes(intro);

    wire::Frame admit;
    admit.kind = Kind::Admit;
    admit.id = std::uint32_t(id);
    admit.token = token;
    admit.session = sessionFields();
    admit.session.current = quint8(std::min(playerCount() + 1, desc_.maxPlayers));
    admit.roster.push_back(wire::RosterEntry{std::uint32_t(localId_), 0, 0, toU16(localName_)});
    const QHostAddress joinerAddress = l->socket->peerAddress();
    for (auto& p : peers_) {
        QHostAddress a(p->ipv4);
        // A member on this machine may be known by a loopback address that a
        // remote joiner cannot reach; this machine's address seen from the
        // joiner reaches it as well.
        if (a.isLoopback() && !joinerAddress.isLoopback())
            a = l->socket->localAddress();
        admit.roster.push_back(
            wire::RosterEntry{std::uint32_t(p->id), a.toIPv4Address(), p->listenPort, toU16(p->name)});
        sendToPeer(*p, introBytes);
    }
    writeFrame(l, frameBytes(admit));

    auto peer = std::make_unique<Peer>();
    peer->id = id;
    peer->name = fromU16(f.name);
    peer->link = l;
    peer->ipv4 = l->socket->peerAddress().toIPv4Address();
    peer->listenPort = l->listenPort;
    peer->introducedAt = now();
    l->role = Link::Peer;
    l->peerId = id;
    peers_.push_back(std::move(peer)); // ids only grow, so the list stays sorted
    enqueueNotification(kNotifyPlayerJoined, id);
    emit progressed();
}

void Transport::handleAdmit(Link* l, const wire::Frame& f)
{
    // Check the whole roster before touching any state.
    std::vector<std::uint32_t> ids{f.id};
    for (const auto& e : f.roster)
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    const bool valid = std::all_of(ids.begin(), ids.end(), validId)
        && std::adjacent_find(ids.begin(), ids.end()) == ids.end() && f.session.app == toGuid(desc_.appGuid)
        && f.session.instance == desc_.instance && f.token != 0;
    if (!valid)
        return linkDown(l);
    adoptSession(f.session);
    nextId_ = std::max<quint32>(nextId_, ids.back() + 1);
    localId_ = qint32(f.id);
    hostId_ = qint32(f.roster.front().id);
    joinToken_ = f.token;
    l->role = Link::Peer;
    l->peerId = hostId_;
    for (std::size_t i = 0; i < f.roster.size(); ++i) {
        const wire::RosterEntry& e = f.roster[i];
        auto p = std::make_unique<Peer>();
        p->id = qint32(e.id);
        p->name = fromU16(e.name);
        p->introducedAt = now();
        if (i == 0) {
            p->link = l;
            p->ipv4 = l->socket->peerAddress().toIPv4Address();
        } else {
            p->ipv4 = e.ipv4;
            p->listenPort = e.port;
        }
        peers_.push_back(std::move(p));
    }
    std::sort(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    for (auto& p : peers_)
        if (!p->link)
            connectToPeer(*p);
    joinState_ = JoinState::Admitted;
    emit progressed();
}

void Transport::connectToPeer(Peer& p)
{
    auto* socket = new QTcpSocket(this);
    Link* l = addLink(socket, Link::Outgoing);
    l->peerId = p.id;
    connect(socket, &QTcpSocket::connected, l, [this, l] {
        wire::Frame hello;
        hello.kind = Kind::PeerHello;
        hello.app = toGuid(desc_.appGuid);
        hello.instance = desc_.instance;
        hello.id = std::uint32_t(localId_);
        hello.token = joinToken_;
        hello.port = sessionPort();
        writeFrame(l, frameBytes(hello));
    });
    socket->connectToHost(QHostAddress(p.ipv4), p.listenPort);
}

void Transport::handleIntroduce(Link* l, const wire::Frame& f)
{
    const qint32 id = qint32(f.id);
    if (!validId(f.id) || id == localId_ || findPeer(id) || f.token == 0 || peers_.size() + 1 >= wire::kMaxPlayers)
        return linkDown(l);
    auto p = std::make_unique<Peer>();
    p->id = id;
    p->name = fromU16(f.name);
    p->token = f.token;
    p->introducedAt = now();
    peers_.push_back(std::move(p));
    std::sort(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    nextId_ = std::max<quint32>(nextId_, f.id + 1);
    enqueueNotification(kNotifyPlayerJoined, id);
    emit progressed();
}

void Transport::handlePeerHello(Link* l, const wire::Frame& f)
{
    Peer* p = findPeer(qint32(f.id));
    const bool admitted = sessionOpen_ && localId_ != 0 && p && !p->link && p->token != 0 && f.token == p->token
        && f.app == toGuid(desc_.appGuid) && f.instance == desc_.instance;
    if (!admitted) {
        closeLink(l); // nobody to report: the stranger never was a player here
        return;
    }
    l->role = Link::Peer;
    l->peerId = p->id;
    l->listenPort = f.port;
    p->link = l;
    p->ipv4 = l->socket->peerAddress().toIPv4Address();
    p->listenPort = f.port;
    p->token = 0; // one link per introduction
    wire::Frame w;
    w.kind = Kind::PeerWelcome;
    w.id = std::uint32_t(localId_);
    writeFrame(l, frameBytes(w));
    for (const QByteArray& b : std::as_const(p->pendingOut))
        writeFrame(l, b);
    p->pendingOut.clear();
    p->pendingBytes = 0;
    emit progressed();
}

void Transport::removePeer(qint32 id)
{
    auto it = std::find_if(peers_.begin(), peers_.end(), [id](const auto& p) { return p->id == id; });
    if (it == peers_.end())
        return;
    std::unique_ptr<Peer> p = std::move(*it);
    peers_.erase(it);
    const std::vector<Link*> links = links_;
    for (Link* l : links)
        if (l->peerId == id)
            closeLink(l);
    if (localId_ != 0)
        enqueueNotification(kNotifyPlayerLeft, id);
    if (isHost_) {
        wire::Frame left;
        left.kind = Kind::Left;
        left.id = std::uint32_t(id);
        const QByteArray bytes = frameBytes(left);
        for (auto& o : peers_)
            sendToPeer(*o, bytes);
    } else if (id == hostId_ && localId_ != 0) {
        // Every member runs the same rule on the same roster, so they agree on
        // the new host without talking about it.
        qint32 earliest = localId_;
        for (const auto& o : peers_)
            earliest = std::min(earliest, o->id);
        hostId_ = earliest;
        if (earliest == localId_)
            becomeHost();
    }
    emit progressed();
}

void Transport::becomeHost()
{
    isHost_ = true;
    hostId_ = localId_;
    startDiscoveryResponder();
    enqueueNotification(kNotifyBecameHost, 0);
}

void Transport::enqueueNotification(qint32 kind, qint32 playerId)
{
    Message m;
    m.writeLong(kind);
    if (kind != kNotifyBecameHost) {
        m.writeLong(0);
        m.writeLong(playerId);
    }
    queue_.push_back(Queued{0, m.bytes()});
}

void Transport::onTick()
{
    if (frozen_)
        return;
    const qint64 t = now();
    const QByteArray ping = simpleFrame(Kind::Ping);
    const std::vector<Link*> links = links_;
    for (Link* l : links) {
        if (l->dead)
            continue;
        const bool handshaking = l->role == Link::Incoming || l->role == Link::Outgoing
            || (l->role == Link::ToHost && joinState_ == JoinState::Waiting);
        if (handshaking) {
            if (t - l->created > options_.handshakeMs)
                linkDown(l);
            continue;
        }
        if (t - l->lastRx > options_.deadMs) {
            linkDown(l);
            continue;
        }
        if (t - l->lastTx >= options_.quietMs)
            writeFrame(l, ping);
    }
    // A member introduced by the host that never linked to us has gone.
    std::vector<qint32> stale;
    for (const auto& p : peers_)
        if (!p->link && t - p->introducedAt > options_.handshakeMs)
            stale.push_back(p->id);
    for (qint32 id : stale)
        removePeer(id);
}

bool Transport::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &Transport::progressed, &loop, [&] {
        if (done())
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return done();
}

Transport::Peer* Transport::findPeer(qint32 id)
{
    for (auto& p : peers_)
        if (p->id == id)
            return p.get();
    return nullptr;
}

const Transport::Peer* Transport::findPeer(qint32 id) const
{
    for (const auto& p : peers_)
        if (p->id == id)
            return p.get();
    return nullptr;
}

} // namespace pm::transport
