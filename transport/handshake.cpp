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
    l.dialled = f.where;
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
    admit.roster.push_back(wire::RosterEntry{std::uint32_t(m_localId), {}, 0, toU16(m_localName)});
    auto peer = std::make_unique<Peer>();
    peer->id = id;
    peer->name = name;
    peer->link = l.id;
    peer->ipv4 = l.address.toIPv4Address();
    peer->listenPort = l.listenPort;
    peer->introducedAt = m_now.mono;
    for (auto& p : m_peers) {
        // One secret per pair: each member knows only its own link's. Both
        // learn where the other listens: either may dial.
        quint64 token = 0;
        while (token == 0)
            token = m_random();
        wire::Frame intro;
        intro.kind = Kind::Introduce;
        intro.id = std::uint32_t(id);
        intro.token = token;
        intro.where = whereOf(*peer, findLink(p->link));
        intro.name = toU16(name);
        write(p->link, frameBytes(intro));
        admit.roster.push_back(wire::RosterEntry{std::uint32_t(p->id), whereOf(*p, &l), token, toU16(p->name)});
    }
    write(l.id, frameBytes(admit));
    l.role = Role::Peer;
    l.peerId = id;
    // Until the members settle with the newcomer, what they said of their
    // links is out of date: the succession waits for none of them.
    for (auto& p : m_peers)
        p->saidLinks = false;
    addPeer(std::move(peer));
    // Which members link to which, for its own succession rule.
    wire::Frame pairs;
    pairs.kind = Kind::Pairs;
    for (const auto& [a, b] : m_pairs) {
        pairs.ids.push_back(std::uint32_t(a));
        pairs.ids.push_back(std::uint32_t(b));
    }
    for (qint32 said : m_linksSaid)
        pairs.told.push_back(std::uint32_t(said));
    write(l.id, frameBytes(pairs));
    pushNote(kNotifyPlayerJoined, id);
    // A joiner from afar that got in shows the way in works.
    const QHostAddress dialled = addressOf(l.dialled);
    if (!isLocalOnly(l.address) && !dialled.isNull() && l.dialled.port)
        m_io.outsideJoinerArrived(dialled, l.dialled.port);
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
            takeWhere(*p, e.where);
            p->outToken = e.token;
        }
        addPeer(std::move(p));
    }
    setState(Linking{started});
    // Members the host told of us may have dialled first.
    for (const auto& e : f.roster)
        takeParkedHellos(qint32(e.id));
    for (auto& p : m_peers)
        if (!p->link)
            connectToPeer(*p);
    checkJoinComplete();
}

void SessionCore::connectToPeer(Peer& p)
{
    if (!dial(p, 0))
        switchToRelay(p, true);
}

// Where a player can be dialled, best first: the address the host sees it
// at (across the Internet, the port its router forwards), then its global
// IPv6 address.
std::vector<SessionCore::Endpoint> SessionCore::endpoints(const Peer& p) const
{
    std::vector<Endpoint> e;
    if (p.ipv4 != 0 && p.listenPort != 0) {
        const QHostAddress a(p.ipv4);
        e.push_back({a, !isLocalOnly(a) && p.extPort ? p.extPort : p.listenPort});
    }
    if (!p.ipv6.isNull() && p.listenPort != 0)
        e.push_back({p.ipv6, p.listenPort});
    return e;
}

bool SessionCore::dial(Peer& p, int endpoint)
{
    const std::vector<Endpoint> e = endpoints(p);
    if (endpoint < 0 || endpoint >= int(e.size()) || secret(p) == 0)
        return false;
    const Endpoint& to = e[std::size_t(endpoint)];
    Link& l = newLink(m_io.connect(to.address, to.port), Role::Outgoing, to.address);
    l.peerId = p.id;
    l.dialed = true;
    l.endpoint = endpoint;
    p.lastDialAt = m_now.mono;
    return true;
}

bool SessionCore::dialing(qint32 id) const
{
    return std::any_of(m_links.begin(), m_links.end(),
                       [&](const auto& l) { return l->role == Role::Outgoing && l->peerId == id; });
}

// When both of a pair dial at once, the pair keeps the link its earlier
// joiner dialled; both ends judge alike, so they keep the same one.
bool SessionCore::preferred(const Link& l) const
{
    return l.dialed ? m_localId < l.peerId : l.peerId < m_localId;
}

void SessionCore::handleIntroduce(Link& l, const wire::Frame& f)
{
    const qint32 id = qint32(f.id);
    if (!validId(f.id) || id == m_localId || findPeer(id) || f.token == 0 || m_peers.size() + 1 >= wire::kMaxPlayers)
        return onLinkDown(l.id);
    auto owned = std::make_unique<Peer>();
    Peer& p = *owned;
    p.id = id;
    p.name = nameFromWire(f.name);
    p.inToken = f.token;
    p.introducedAt = m_now.mono;
    takeWhere(p, f.where);
    addPeer(std::move(owned));
    raiseNextId(f.id + 1);
    pushNote(kNotifyPlayerJoined, id);
    m_toldLinksOnce = false; // said again once settled with the newcomer
    // Its hello may have come before the host's word; otherwise we dial it
    // too, as it dials us: whichever of us can be reached links the pair.
    takeParkedHellos(id);
    if (!p.link)
        dial(p, 0);
}

// PeerHellos of that player kept until we could answer them: handled now.
void SessionCore::takeParkedHellos(qint32 id)
{
    std::vector<LinkId> parked;
    for (const auto& o : m_links)
        if (o->role == Role::Incoming && o->deferredHello && o->deferredHello->id == std::uint32_t(id))
            parked.push_back(o->id);
    for (LinkId pid : parked) {
        Link* o = findLink(pid);
        if (!o)
            continue;
        const wire::Frame hello = *o->deferredHello;
        o->deferredHello.reset();
        o->waitsForOurDial = false;
        handlePeerHello(*o, hello);
    }
}

void SessionCore::handlePeerHello(Link& l, const wire::Frame& f)
{
    Peer* p = findPeer(qint32(f.id));
    const bool session = f.app == toGuid(m_desc.appGuid) && f.instance == m_desc.instance;
    const bool ours = sessionOpen() && m_localId != 0 && session;
    // An id the host may just have given out: its Introduce may be on the
    // way. Or a member the host told of us before our Admit came. Kept for
    // the first-frame time at most, and first to make way.
    const bool maybeSoon
        = ours && !p && !hosting() && validId(f.id) && f.id >= m_nextId && f.id - m_nextId < wire::kNextIdSlack;
    const bool beforeAdmit = in<Requested>() && session && validId(f.id);
    if ((maybeSoon || beforeAdmit) && !l.deferredHello) {
        l.deferredHello = f;
        return;
    }
    // The pair's secret stays theirs: with it either of the two links again
    // after a break.
    if (!ours || !p || secret(*p) == 0 || f.token != secret(*p))
        return closeLink(l.id); // nobody to report: the stranger never was a player here
    if (p->ipv4 == 0 && p->ipv6.isNull()) { // known by its hello alone
        p->listenPort = f.port;
        p->ipv4 = l.address.toIPv4Address();
    }
    l.peerId = p->id;
    if (const Link* cur = findLink(p->link)) {
        // A second link of the same pair: the one it dialled again replaces
        // the one it dialled before (it gave that up); against ours, the
        // earlier joiner's dial stays.
        if (cur->dialed && preferred(*cur))
            return closeLink(l.id);
        return welcomeHello(*p, l);
    }
    // Our own dial, which the pair prefers, stands and waits for its
    // welcome: this one waits for the outcome (an answer takes a round
    // trip; a dial still connecting may never get through, so we don't wait
    // for that).
    const bool ourDialStands = std::any_of(m_links.begin(), m_links.end(), [&](const auto& o) {
        return o->role == Role::Outgoing && o->peerId == p->id && o->up && preferred(*o);
    });
    if (ourDialStands) {
        l.deferredHello = f;
        l.waitsForOurDial = true;
        return;
    }
    welcomeHello(*p, l);
}

void SessionCore::welcomeHello(Peer& p, Link& l)
{
    wire::Frame w;
    w.kind = Kind::PeerWelcome;
    w.id = std::uint32_t(m_localId);
    write(l.id, frameBytes(w));
    adoptLink(p, l);
}

// The pair's link from now on; any other it had goes.
void SessionCore::adoptLink(Peer& p, Link& l)
{
    const LinkId old = p.link;
    if (old && old != l.id) {
        p.link = 0;
        closeLink(old);
    }
    peerLinked(p, l);
    takeParkedHellos(p.id);
}

void SessionCore::peerLinked(Peer& p, Link& l)
{
    l.role = Role::Peer;
    l.peerId = p.id;
    p.link = l.id;
    p.punched = l.punched;
    p.relayed = false;
    p.relinkAt = -1;
    p.relinkDelay = 0;
    resendUnacked(p);
}

} // namespace pm::transport
