/*
 * Carries the session's TCP links and its UDP discovery on Qt sockets and reports to the layer
 * above through events(). Accepted, dialled and reserved sockets all become a Link in add(), which
 * files it under a fresh id; callers keep just that id, and a call with an id no longer on file
 * does nothing. One search runs at a time: search() turns the host text into an address,
 * runSearch() sends the questions and starts the clock, and finishSearch() hands over what was
 * found. cancelSearch() ends it without any report.
 */
#include "transport/socketnetwork.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace pm::transport {

namespace {

// The broadcast address of the IPv4 loopback network, so what is sent here stays on this machine.
const QHostAddress kLoopbackBroadcast(QStringLiteral("127.255.255.255"));

// True for a plain IPv4 address and for an IPv6 one that merely wraps an IPv4 address (the ::ffff:
// form). runSearch() uses it to keep the wrapped form off its IPv6 branch.
bool isMappedIpv4(const QHostAddress& a)
{
    bool ok = false;
    a.toIPv4Address(&ok);
    return ok;
}

} // namespace

SocketNetwork::SocketNetwork(qint64 maxUnsentBytes) : m_maxUnsent(maxUnsentBytes)
{
    // All links share this one set of handlers by pointer. Each handler turns the Link into its
    // id, so no Link pointer leaves this class.
    m_handlers.data = [this](Link* l, quint32 peer, quint32 seq, QByteArray payload) {
        events()->data(l->id(), peer, seq, std::move(payload));
    };
    m_handlers.frame = [this](Link* l, const wire::Frame& f) { events()->frame(l->id(), f); };
    // The link stays in m_links after this report; only close() takes it out.
    m_handlers.down = [this](Link* l) { events()->down(l->id()); };
}

SocketNetwork::~SocketNetwork()
{
    cancelSearch();
    // The links are children; nothing is reported from here on.
    for (auto& [id, l] : m_links)
        l->close();
}

// ---------------------------------------------------------------- links

quint16 SocketNetwork::listen(quint16 preferred)
{
    // The server stays from the first call until stopListening(), so a repeated call gives the
    // port already held, whatever port is preferred now.
    if (m_server)
        return m_server->isListening() ? m_server->serverPort() : 0;
    m_server = new QTcpServer(this);
    // One well-known port is what a host forwards on its router; a second
    // process on the machine takes whatever is free.
    if (!m_server->listen(QHostAddress::AnyIPv4, preferred))
        m_server->listen(QHostAddress::AnyIPv4, 0);
    QObject::connect(m_server, &QTcpServer::newConnection, this, &SocketNetwork::onNewConnection);
    if (!m_server->isListening())
        return 0;
    // IPv6 on the same port, where the machine has IPv6 and the port is free
    // there; a machine without it plays on over IPv4.
    m_server6 = new QTcpServer(this);
    // Asks for the port IPv4 really got, not the preferred one: if that was taken and IPv4 ended
    // up on 50123, IPv6 tries 50123 too. One number then serves both families.
    if (m_server6->listen(QHostAddress::AnyIPv6, m_server->serverPort())) {
        QObject::connect(m_server6, &QTcpServer::newConnection, this, &SocketNetwork::onNewConnection);
    } else {
        delete m_server6;
        m_server6 = nullptr;
    }
    return m_server->serverPort();
}

void SocketNetwork::stopListening()
{
    // Walks the members by address so that each can be set to null, which lets a later listen()
    // start afresh. deleteLater() matters when the call comes from within the server's own
    // newConnection signal.
    for (QTcpServer** server : {&m_server, &m_server6}) {
        if (!*server)
            continue;
        (*server)->close();
        (*server)->disconnect(this);
        (*server)->deleteLater();
        *server = nullptr;
    }
}

// Ids count up from 1, which leaves 0 free to mean "no link", as reserve() returns it. The link is
// the context of both connections, so they end with it.
Link* SocketNetwork::add(QTcpSocket* socket)
{
    auto* l = new Link(socket, ++m_lastId, m_maxUnsent, &m_handlers, this);
    QObject::connect(socket, &QTcpSocket::readyRead, l, [this, l] {
        ++m_readWakeups;
        l->readAvailable();
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, l, [this, l] { events()->drained(l->id()); });
    m_links.emplace(l->id(), l);
    // A link that turns up after freeze() must be as mute as those it found.
    if (m_frozen)
        l->freeze();
    return l;
}

Link* SocketNetwork::find(LinkId id) const
{
    const auto it = m_links.find(id);
    return it == m_links.end() ? nullptr : it->second;
}

void SocketNetwork::onNewConnection()
{
    // Empties the IPv4 queue, then the IPv6 one. The members are read again on each turn because
    // accepted() can lead to stopListening(), which sets them to null.
    for (;;) {
        QTcpServer* server = m_server && m_server->hasPendingConnections() ? m_server
            : m_server6 && m_server6->hasPendingConnections()              ? m_server6
                                                                           : nullptr;
        if (!server)
            break;
        QTcpSocket* s = server->nextPendingConnection();
        Link* l = add(s);
        // Kept apart from the link because accepted() may close it; the find() below then fails
        // and l is not touched again. Bytes that came before add() connected readyRead would
        // otherwise lie unread until more arrived.
        const LinkId id = l->id();
        events()->accepted(id, s->peerAddress(), s->localAddress());
        // Refused at once, or already speaking.
        if (find(id) && s->bytesAvailable())
            l->readAvailable();
    }
}

// Returns the id at once, while the dial is still under way; connected() follows with the same id.
LinkId SocketNetwork::connect(const QHostAddress& address, quint16 port)
{
    auto* socket = new QTcpSocket(this);
    Link* l = add(socket);
    const LinkId id = l->id();
    QObject::connect(socket, &QTcpSocket::connected, l, [this, id] { events()->connected(id); });
    socket->connectToHost(address, port);
    return id;
}

// Binds a socket without dialling, so that the caller knows the local port before
// connectReserved() dials from it. On failure both the port and the returned id are 0.
LinkId SocketNetwork::reserve(quint16& port)
{
    port = 0;
    auto* socket = new QTcpSocket(this);
    if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
        delete socket;
        return 0;
    }
    port = socket->localPort();
    Link* l = add(socket);
    const LinkId id = l->id();
    QObject::connect(socket, &QTcpSocket::connected, l, [this, id] { events()->connected(id); });
    return id;
}

void SocketNetwork::connectReserved(LinkId id, const QHostAddress& address, quint16 port)
{
    if (Link* l = find(id))
        l->socket()->connectToHost(address, port);
}

void SocketNetwork::write(LinkId id, const QByteArray& frame)
{
    if (Link* l = find(id))
        l->write(frame);
}

void SocketNetwork::close(LinkId id)
{
    const auto it = m_links.find(id);
    if (it == m_links.end())
        return;
    Link* l = it->second;
    // Taken off the map first, so a call that comes back with this id while the link closes finds
    // nothing.
    m_links.erase(it);
    l->close();
}

qint64 SocketNetwork::unsent(LinkId id) const
{
    const Link* l = find(id);
    return l ? l->unsent() : 0;
}

void SocketNetwork::freeze()
{
    // Set before the rest so that add() freezes later links too. Nothing in this class clears it
    // again, whereas setPaused() can be undone.
    m_frozen = true;
    for (auto& [id, l] : m_links)
        l->freeze();
    stopListening();
    stopResponder();
}

void SocketNetwork::setPaused(bool paused)
{
    // A copy, because reading a link raises events that may call close() and change m_links during
    // the walk.
    std::vector<Link*> links;
    for (auto& [id, l] : m_links)
        links.push_back(l);
    for (Link* l : links)
        l->setPaused(paused);
    if (paused)
        return;
    // What arrived meanwhile is read now, link by link; a link may go on the way.
    for (Link* l : links) {
        const LinkId id = l->id();
        if (find(id) == l && !l->dead())
            l->readAvailable();
    }
}

void SocketNetwork::silence(LinkId id)
{
    if (Link* l = find(id))
        l->freeze();
}

// Goes straight to the socket, past Link::write(). True says that the link exists, not that the
// bytes have left.
bool SocketNetwork::writeRaw(LinkId id, const QByteArray& bytes)
{
    Link* l = find(id);
    if (!l)
        return false;
    l->socket()->write(bytes);
    l->socket()->flush();
    return true;
}

// ---------------------------------------------------------------- discovery

bool SocketNetwork::startResponder(quint16 port, AnswerFn answer)
{
    // A responder already running keeps its first port and answer function; the new ones are
    // dropped.
    if (m_responder)
        return true;
    m_responder = new DiscoveryResponder(
        port,
        [this, answer = std::move(answer)](const wire::Guid& app) -> std::optional<DiscoveryResponder::Answer> {
            const std::optional<wire::SessionFields> s = answer(app);
            // Without a server there is no port to name, so the question stays unanswered. The
            // port is read for each answer and is thus the current one.
            if (!s || !m_server)
                return std::nullopt;
            return DiscoveryResponder::Answer{*s, m_server->serverPort()};
        },
        this);
    if (!m_responder->start()) {
        delete m_responder;
        m_responder = nullptr;
        return false;
    }
    return true;
}

void SocketNetwork::stopResponder()
{
    if (!m_responder)
        return;
    m_responder->deleteLater();
    m_responder = nullptr;
}

void SocketNetwork::cancelSearch()
{
    // The timers and the lookup have the Search as their context, so deleting it silences them as
    // well.
    delete m_search;
    m_search = nullptr;
    m_done = nullptr;
}

bool SocketNetwork::search(const SearchRequest& request, SearchDone done)
{
    // On false, done is dropped and will not be called.
    if (m_search)
        return false;
    m_request = request;
    m_done = std::move(done);
    m_search = new Search(request.app, this);

    if (request.hostText.isEmpty()) {
        runSearch(QHostAddress());
        return true;
    }
    QHostAddress literal(request.hostText);
    if (!literal.isNull()) {
        runSearch(literal);
        return true;
    }
    // The last name resolved keeps its address for later searches; a changed name record goes
    // unnoticed until a lookup of another name succeeds.
    if (m_resolved && m_resolvedText == request.hostText) {
        runSearch(*m_resolved);
        return true;
    }
    // A blocking lookup once stalled a member long enough to be ejected.
    QPointer<Search> search = m_search;
    // The guard covers a search already deleted, the comparison one that is finished or replaced
    // but not yet deleted.
    QHostInfo::lookupHost(request.hostText, m_search, [this, search](const QHostInfo& info) {
        if (!search || search != m_search)
            return;
        // IPv4 first (the whole mesh speaks it), else a name's IPv6 address.
        const QList<QHostAddress> all = info.addresses();
        for (auto protocol : {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
            for (const QHostAddress& a : all) {
                if (a.protocol() == protocol) {
                    m_resolved = a;
                    m_resolvedText = m_request.hostText;
                    return runSearch(a);
                }
            }
        }
        finishSearch(Result::Failed);
    });
    return true;
}

// A null host asks this machine and, unless loopbackOnly is set, the local network; any other
// address asks that host alone.
void SocketNetwork::runSearch(const QHostAddress& host)
{
    QList<QHostAddress> targets;
    std::uint8_t flags = 0;
    const quint16 port = m_request.port;
    if (host.isNull()) {
        targets << kLoopbackBroadcast;
        if (!m_request.loopbackOnly) {
            const auto all = QNetworkInterface::allInterfaces();
            for (const QNetworkInterface& iface : all) {
                const auto f = iface.flags();
                if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning)
                    || !(f & QNetworkInterface::CanBroadcast) || (f & QNetworkInterface::IsLoopBack))
                    continue;
                for (const QNetworkAddressEntry& e : iface.addressEntries()) {
                    // Two interfaces on one subnet share a broadcast address; asking it twice
                    // would bring each answer twice.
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
                    // The scope picks the interface the datagram leaves by, so the group is listed
                    // once per interface.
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
        m_search->probe(host, port);
    } else if (host.isLoopback()) {
        targets << kLoopbackBroadcast;
    } else {
        targets << host;
        flags = wire::kQueryAskRelay;
        m_search->probe(host, port);
    }
    Search* search = m_search;
    const bool probing = !host.isNull() && !host.isLoopback();
    // Gives up only if there is nobody to ask, or if no datagram went out and no TCP probe could
    // still bring an answer.
    if (targets.isEmpty() || (!search->send(targets, port, flags) && !probing)) {
        // Put off to the next turn of the loop because done must not run before search() returns:
        // startEnumeration() sets m_searching after that, and it would then stay set.
        QTimer::singleShot(0, search, [this] { finishSearch(Result::Failed); });
        return;
    }
    // A probe that got through is waited for a while longer: its answer
    // names the port the host is reached at (a loaded host may be slow).
    QTimer::singleShot(m_request.timeoutMs, Qt::PreciseTimer, search, [this, search] {
        // With a timeout of 1000 ms the search ends at 1000, or at 2000 if the probe is still owed
        // its answer. It is extended once, and finding nothing still counts as Ok.
        if (!search->probeAnswering())
            return finishSearch(Result::Ok);
        QTimer::singleShot(m_request.timeoutMs, Qt::PreciseTimer, search, [this] { finishSearch(Result::Ok); });
    });
}

void SocketNetwork::finishSearch(Result r)
{
    if (!m_search)
        return;
    QList<FoundSession> found;
    if (r == Result::Ok)
        found = m_search->found();
    // This runs from a timer or lookup that belongs to the Search, so it cannot be deleted on the
    // spot.
    m_search->deleteLater();
    m_search = nullptr;
    // Both members are cleared before the call, so done may start the next search itself.
    SearchDone done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(r, found);
}

} // namespace pm::transport
