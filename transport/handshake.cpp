// Joining: the joiner's steps, the host's admission and the links members
// make to a newcomer, each with the secret the host drew for that pair.
#include "transport/session.h"

#include <QTcpSocket>

#include <algorithm>
#include <optional>

namespace pm::transport {

using wire::Kind;
using namespace session;

void Transport::failJoin(Result r)
{
    const State state = m_state;
    if (state == State::Connecting) {
        leaveSession(false);
        return reportOpened(r);
    }
    if (state == State::Requested || state == State::Linking) {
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
    if (m_state != State::Linking)
        return;
    const bool settled
        = std::all_of(m_peers.begin(), m_peers.end(), [](const auto& p) { return p->link || p->relayed; });
    if (!settled)
        return;
    setState(State::Member);
    reportPlayer(Result::Ok, m_localId);
}

void Transport::handleHello(Link* l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    const quint32 from = addressKey(l->socket()->peerAddress());
    HelloBudget& budget = m_hellos[from];
    if (now() - budget.windowStart >= 60000) {
        budget.windowStart = now();
        budget.hellos = 0;
    }
    if (++budget.hellos > m_options.hellosPerAddressPerMinute)
        refuse = wire::RefuseReason::Busy;
    else if (!sessionOpen() || !hosting())
        refuse = wire::RefuseReason::NotHost;
    else if (f.app != toGuid(m_desc.appGuid))
        refuse = wire::RefuseReason::WrongApplication;
    else if ((m_desc.flags & kFlagJoinDisabled) || m_localId == 0)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() >= m_desc.maxPlayers)
        refuse = wire::RefuseReason::Full; // only admitted players count: whoever asks first gets the place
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
    setState(State::Welcomed);
    reportOpened(Result::Ok);
}

void Transport::handleJoinRequest(Link* l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    if (!hosting())
        refuse = wire::RefuseReason::NotHost;
    else if (m_desc.flags & kFlagJoinDisabled)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() >= m_desc.maxPlayers || m_nextId > 0x7fffffffu)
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
    raiseNextId(ids.back() + 1);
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
    setState(State::Linking);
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
    raiseNextId(f.id + 1);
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
        = sessionOpen() && m_localId != 0 && f.app == toGuid(m_desc.appGuid) && f.instance == m_desc.instance;
    if (ours && !p && !hosting() && !l->m_deferredHello && validId(f.id)) {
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

} // namespace pm::transport
