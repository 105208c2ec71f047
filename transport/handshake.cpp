// Joining: the joiner's steps, the host's admission and the links members
// make to a newcomer, each with the secret the host drew for that pair.
#include "transport/sessioncore.h"

#include "transport/framebytes.h"

#include <algorithm>
#include <optional>

namespace pm::transport {

using wire::Kind;
using namespace session;

namespace {

bool validId(std::uint32_t id)
{
    return id > 0 && id <= 0x7fffffffu;
}

} // namespace

void SessionCore::failJoin(Result r)
{
    if (in<Connecting>()) {
        leaveSession(false);
        return m_io.opened(r);
    }
    if (in<Requested>() || in<Linking>()) {
        leaveSession(true);
        m_localId = 0;
        return m_io.playerCreated(r, 0);
    }
    // Welcomed: opened() was reported; createPlayer() will tell.
    leaveSession(false);
    setState(Closed{r});
}

void SessionCore::checkJoinComplete()
{
    if (!in<Linking>())
        return;
    const bool settled
        = std::all_of(m_peers.begin(), m_peers.end(), [](const auto& p) { return p->link || p->relayed; });
    if (!settled)
        return;
    setState(Member{});
    m_io.playerCreated(Result::Ok, m_localId);
}

void SessionCore::handleHello(Link& l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    if (!sessionOpen() || !hosting())
        refuse = wire::RefuseReason::NotHost;
    else if (f.app != toGuid(m_desc.appGuid))
        refuse = wire::RefuseReason::WrongApplication;
    else if ((m_desc.flags & kFlagJoinDisabled) || m_localId == 0)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() >= m_desc.maxPlayers)
        refuse = wire::RefuseReason::Full; // only admitted players count: whoever asks first gets the place
    if (refuse)
        return refuseAndClose(l.id, *refuse);
    l.role = Role::Candidate;
    l.listenPort = f.port;
    wire::Frame w;
    w.kind = Kind::Welcome;
    w.session = sessionFields();
    write(l.id, frameBytes(w));
}

void SessionCore::handleWelcome(Link& l, const wire::Frame& f)
{
    if (f.session.app != toGuid(m_desc.appGuid) || (m_desc.instance && f.session.instance != m_desc.instance))
        return onLinkDown(l.id);
    adoptSession(f.session);
    const Connecting c = *in<Connecting>();
    setState(Welcomed{c.hostLink, c.startedAt});
    m_io.opened(Result::Ok);
}

void SessionCore::handleJoinRequest(Link& l, const wire::Frame& f)
{
    std::optional<wire::RefuseReason> refuse;
    if (!hosting())
        refuse = wire::RefuseReason::NotHost;
    else if (m_desc.flags & kFlagJoinDisabled)
        refuse = wire::RefuseReason::Closed;
    else if (playerCount() >= m_desc.maxPlayers || m_nextId > 0x7fffffffu)
        refuse = wire::RefuseReason::Full;
    else if (!admissionAllowed(l.source))
        refuse = wire::RefuseReason::Busy;
    if (refuse)
        return refuseAndClose(l.id, *refuse);
    const qint32 id = qint32(m_nextId++);
    const QString name = nameFromWire(f.name);

    wire::Frame admit;
    admit.kind = Kind::Admit;
    admit.id = std::uint32_t(id);
    admit.session = sessionFields();
    admit.session.current = quint8(std::min(playerCount() + 1, m_desc.maxPlayers));
    admit.roster.push_back(wire::RosterEntry{std::uint32_t(m_localId), 0, 0, 0, toU16(m_localName)});
    const QHostAddress joinerAddress = l.address;
    for (auto& p : m_peers) {
        // One secret per pair: each member knows only its own link's.
        quint64 token = 0;
        while (token == 0)
            token = m_random();
        wire::Frame intro;
        intro.kind = Kind::Introduce;
        intro.id = std::uint32_t(id);
        intro.token = token;
        intro.name = toU16(name);
        write(p->link, frameBytes(intro));
        QHostAddress a(p->ipv4);
        // A member on this machine may be known by a loopback address that a
        // remote joiner cannot reach; this machine's address seen from the
        // joiner reaches it as well.
        if (a.isLoopback() && !joinerAddress.isLoopback())
            a = l.local;
        admit.roster.push_back(
            wire::RosterEntry{std::uint32_t(p->id), a.toIPv4Address(), p->listenPort, token, toU16(p->name)});
    }
    write(l.id, frameBytes(admit));

    auto peer = std::make_unique<Peer>();
    peer->id = id;
    peer->name = name;
    peer->link = l.id;
    peer->ipv4 = joinerAddress.toIPv4Address();
    peer->listenPort = l.listenPort;
    peer->introducedAt = m_now.mono;
    l.role = Role::Peer;
    l.peerId = id;
    addPeer(std::move(peer));
    pushNote(kNotifyPlayerJoined, id);
}

void SessionCore::handleAdmit(Link& l, const wire::Frame& f)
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
        return onLinkDown(l.id);
    adoptSession(f.session);
    raiseNextId(ids.back() + 1);
    const qint64 started = joinStarted();
    m_localId = qint32(f.id);
    m_hostId = qint32(f.roster.front().id);
    l.role = Role::Peer;
    l.peerId = m_hostId;
    for (std::size_t i = 0; i < f.roster.size(); ++i) {
        const wire::RosterEntry& e = f.roster[i];
        auto p = std::make_unique<Peer>();
        p->id = qint32(e.id);
        p->name = nameFromWire(e.name);
        p->introducedAt = m_now.mono;
        if (i == 0) {
            p->link = l.id;
            p->ipv4 = l.address.toIPv4Address();
        } else {
            p->ipv4 = e.ipv4;
            p->listenPort = e.port;
            p->outToken = e.token;
        }
        addPeer(std::move(p));
    }
    setState(Linking{started});
    for (auto& p : m_peers)
        if (!p->link)
            connectToPeer(*p);
    checkJoinComplete();
}

void SessionCore::connectToPeer(Peer& p)
{
    if (p.ipv4 == 0 || p.listenPort == 0)
        return switchToRelay(p, true);
    const QHostAddress address(p.ipv4);
    newLink(m_io.connect(address, p.listenPort), Role::Outgoing, address).peerId = p.id;
}

void SessionCore::handleIntroduce(Link& l, const wire::Frame& f)
{
    const qint32 id = qint32(f.id);
    if (!validId(f.id) || id == m_localId || findPeer(id) || f.token == 0 || m_peers.size() + 1 >= wire::kMaxPlayers)
        return onLinkDown(l.id);
    auto p = std::make_unique<Peer>();
    p->id = id;
    p->name = nameFromWire(f.name);
    p->inToken = f.token;
    p->introducedAt = m_now.mono;
    addPeer(std::move(p));
    raiseNextId(f.id + 1);
    pushNote(kNotifyPlayerJoined, id);
    // Its hello may have come before the host's word.
    std::vector<LinkId> parked;
    for (const auto& o : m_links)
        if (o->role == Role::Incoming && o->deferredHello && o->deferredHello->id == f.id)
            parked.push_back(o->id);
    for (LinkId pid : parked) {
        Link* o = findLink(pid);
        if (!o)
            continue;
        const wire::Frame hello = *o->deferredHello;
        o->deferredHello.reset();
        handlePeerHello(*o, hello);
    }
}

void SessionCore::handlePeerHello(Link& l, const wire::Frame& f)
{
    Peer* p = findPeer(qint32(f.id));
    const bool ours
        = sessionOpen() && m_localId != 0 && f.app == toGuid(m_desc.appGuid) && f.instance == m_desc.instance;
    // An id the host may just have given out: its Introduce may be on the
    // way. Kept for the first-frame time at most, and first to make way.
    if (ours && !p && !hosting() && !l.deferredHello && validId(f.id) && f.id >= m_nextId
        && f.id - m_nextId < wire::kNextIdSlack) {
        l.deferredHello = f;
        return;
    }
    // The pair's secret stays theirs: with it the later joiner links again
    // after a break, one link at a time.
    if (!ours || !p || p->link || p->inToken == 0 || f.token != p->inToken)
        return closeLink(l.id); // nobody to report: the stranger never was a player here
    p->listenPort = f.port;
    p->ipv4 = l.address.toIPv4Address();
    wire::Frame w;
    w.kind = Kind::PeerWelcome;
    w.id = std::uint32_t(m_localId);
    write(l.id, frameBytes(w));
    peerLinked(*p, l);
}

void SessionCore::peerLinked(Peer& p, Link& l)
{
    l.role = Role::Peer;
    l.peerId = p.id;
    p.link = l.id;
    p.relayed = false;
    p.relinkAt = -1;
    p.relinkDelay = 0;
    resendUnacked(p);
}

} // namespace pm::transport
