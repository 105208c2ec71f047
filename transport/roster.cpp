// The roster the host keeps: adding and removing players, turning a pair to
// the relay, and the succession when the host goes.
#include "transport/sessioncore.h"

#include "transport/framebytes.h"

#include <algorithm>

namespace pm::transport {

using wire::Kind;
using namespace session;

void SessionCore::adoptSession(const wire::SessionFields& s)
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
void SessionCore::raiseNextId(quint32 next)
{
    if (next <= 0x7fffffffu)
        m_nextId = std::max(m_nextId, next);
}

void SessionCore::addPeer(std::unique_ptr<Peer> p)
{
    const auto at
        = std::upper_bound(m_peers.begin(), m_peers.end(), p->id, [](qint32 id, const auto& o) { return id < o->id; });
    m_peers.insert(at, std::move(p));
}

void SessionCore::pushNote(qint32 kind, qint32 player)
{
    Inbox& inbox = m_io.inbox();
    const bool wasEmpty = inbox.empty();
    inbox.pushNote(kind, player, kind == kNotifyPlayerJoined || kind == kNotifyPlayerLeft);
    if (wasEmpty && !inbox.empty())
        m_io.waiting();
}

void SessionCore::removePeer(qint32 id)
{
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [id](const auto& p) { return p->id == id; });
    if (it == m_peers.end())
        return;
    std::unique_ptr<Peer> p = std::move(*it);
    m_peers.erase(it);
    forgetRelayPaths(id);
    std::vector<LinkId> links;
    for (const auto& l : m_links)
        if (l->peerId == id)
            links.push_back(l->id);
    for (LinkId l : links)
        closeLink(l);
    if (m_localId != 0) {
        pushNote(kNotifyPlayerLeft, id);
        m_io.inbox().playerDeparted(id, p->name);
    }
    if (hosting()) {
        const QByteArray bytes = idFrame(Kind::Left, quint32(id));
        for (auto& o : m_peers)
            write(o->link, bytes);
    }
}

void SessionCore::switchToRelay(Peer& p, bool report)
{
    if (p.link) {
        const LinkId l = p.link;
        p.link = 0;
        closeLink(l);
    }
    if (!p.relayed)
        p.relayedSince = m_now.mono;
    p.relayed = true;
    if (report)
        write(hostLink(), idFrame(Kind::LinkLost, quint32(p.id)));
    // Either of the pair that knows where the other listens tries again
    // later: what broke the link may pass, or the other's router may
    // forward by then.
    if (secret(p) != 0 && !endpoints(p).empty()) {
        p.relinkDelay = p.relinkDelay ? std::min<qint64>(2 * p.relinkDelay, wire::kRelinkMaxMs) : wire::kRelinkFirstMs;
        p.relinkAt = m_now.mono + p.relinkDelay;
    }
    resendUnacked(p);
}

void SessionCore::handleLinkLost(Link& l, const wire::Frame& f)
{
    Peer* target = findPeer(qint32(f.id));
    if (!target || target->id == l.peerId)
        return;
    if (!hosting()) {
        // The host says that player cannot reach us directly: we dial it
        // (unless we just did), as it may be reachable where we are not.
        if (!target->relayed || target->link)
            switchToRelay(*target, false);
        if (!dialing(target->id) && (target->lastDialAt < 0 || m_now.mono - target->lastDialAt >= wire::kRelinkFirstMs))
            dial(*target, 0);
        return;
    }
    // Anyone may say this at any moment, so it never removes anybody: a
    // player goes only when the host's own link to it has been silent for
    // the dead-link time. A player silent to us as well may be hung or
    // hitching; the dead-link time decides. One that still answers us is
    // told to play on with the reporter through us, and so is the reporter.
    const Link* targetLink = findLink(target->link);
    if (!targetLink || m_now.mono - targetLink->lastRx > m_config.silentPairMs)
        return;
    write(targetLink->id, idFrame(Kind::LinkLost, quint32(l.peerId)));
    write(l.id, idFrame(Kind::LinkLost, quint32(target->id)));
}

void SessionCore::hostGone()
{
    const qint32 old = m_hostId;
    if (handshaking())
        return failJoin(Result::SessionGone);
    std::vector<qint32> early;
    if (Member* m = in<Member>())
        early = std::move(m->hostLostBy);
    removePeer(old);
    m_hostId = 0;
    BetweenHosts b;
    b.confirmed = std::move(early);
    b.lostHost = old;
    b.lostAt = m_now.mono;
    // A pair relayed for long (the two never could link) leaves us alone
    // with the host; links that dropped within the dead-link time, like the
    // host's own, are how being cut off looks.
    b.othersAtLoss = int(std::count_if(m_peers.begin(), m_peers.end(), [&](const auto& p) {
        return p->link || (p->relayed && m_now.mono - p->relayedSince <= m_config.deadMs);
    }));
    setState(std::move(b));
    wire::Frame lost;
    lost.kind = Kind::HostLost;
    lost.id = std::uint32_t(old);
    lost.nextId = m_nextId;
    const QByteArray bytes = frameBytes(lost);
    for (auto& p : m_peers)
        write(p->link, bytes);
    trySuccession();
}

// A member says it lost the host. To the host itself that is news of
// nothing: it is alive. Between members it counts as a confirmation, and its
// next id is taken only within kNextIdSlack of ours (the joins we may not
// have heard of yet): one forged HostLost once took the next id to the cap
// and kept every later joiner out.
void SessionCore::handleHostLost(Link& l, const wire::Frame& f)
{
    if (hosting())
        return;
    BetweenHosts* b = in<BetweenHosts>();
    const bool ourHost = qint32(f.id) == (b ? b->lostHost : m_hostId);
    if (!ourHost)
        return;
    raiseNextId(std::uint32_t(std::min<quint64>(f.nextId, quint64(m_nextId) + wire::kNextIdSlack)));
    // Heard before we noticed ourselves, it still counts when we do.
    std::vector<qint32>* said = b ? &b->confirmed : in<Member>() ? &in<Member>()->hostLostBy : nullptr;
    if (said && std::find(said->begin(), said->end(), l.peerId) == said->end())
        said->push_back(l.peerId);
    trySuccession();
}

// The successor the rule names: the earliest joined (the lowest id: ids only
// grow, a rejoin gets a new one) of the remaining players that links
// directly to every other remaining player, as the host last told us all
// (Pairs): so everyone names the same one, and it can pass on whatever the
// pairs that cannot link send each other. 0: nobody does. A player that has
// not yet said whom it links to (still joining, or withholding it) is not
// waited for: the successor keeps it if they link.
qint32 SessionCore::successor() const
{
    std::vector<qint32> remaining{m_localId};
    for (const auto& p : m_peers)
        remaining.push_back(p->id);
    std::sort(remaining.begin(), remaining.end());
    const auto said = [&](qint32 id) { return std::binary_search(m_linksSaid.begin(), m_linksSaid.end(), id); };
    for (qint32 c : remaining)
        if (std::all_of(remaining.begin(), remaining.end(),
                        [&](qint32 r) { return r == c || !said(r) || pairDirect(c, r); }))
            return c;
    return 0;
}

bool SessionCore::pairDirect(qint32 a, qint32 b) const
{
    const std::pair<qint32, qint32> key{std::min(a, b), std::max(a, b)};
    return std::binary_search(m_pairs.begin(), m_pairs.end(), key);
}

void SessionCore::trySuccession()
{
    const BetweenHosts* b = in<BetweenHosts>();
    if (!b)
        return;
    const qint32 successor = this->successor();
    const bool late = m_now.mono - b->lostAt > m_config.handshakeMs;
    // A claim that came before our roster shrank to name its claimant.
    for (const auto& [claimant, claim] : b->claims) {
        if (claimant != successor || claimant == m_localId)
            continue;
        if (Link* l = findLink(findPeer(claimant) ? findPeer(claimant)->link : 0)) {
            const wire::Frame f = claim;
            return handleNewHost(*l, f);
        }
    }
    if (successor == 0) {
        // Nobody links to all the others. A player who left with the host
        // may still be counted: the roster may shrink until the deadline.
        if (late)
            sessionLost(kNotifyNoSuccessor);
        return;
    }
    if (successor != m_localId) {
        // The successor may notice the loss later than we did (by the
        // dead-link time, where we heard a close) and then takes up to the
        // handshake time: we wait for both, as long as we still reach it.
        const Peer* s = findPeer(successor);
        if (!s->link || m_now.mono - b->lostAt > qint64(m_config.handshakeMs) + m_config.deadMs)
            sessionLost();
        return;
    }
    // A link still being made (a dial out, or one in that waits for ours)
    // is one more member to keep: wait for it, within the handshake time.
    const bool linking = std::any_of(m_links.begin(), m_links.end(), [](const auto& l) {
        return l->peerId != 0 && (l->role == Role::Outgoing || l->waitsForOurDial);
    });
    if (linking && !late)
        return;
    int linked = 0, confirmed = 0;
    for (const auto& p : m_peers) {
        if (!p->link)
            continue;
        ++linked;
        confirmed += std::count(b->confirmed.begin(), b->confirmed.end(), p->id) ? 1 : 0;
    }
    // Alone with the host (a session of two, or pairs relayed for long) is a
    // true succession. Alone because every link dropped, one by one just
    // before the host's, means we were the one cut off: claiming then split
    // the session.
    if (confirmed == linked && (confirmed > 0 || b->othersAtLoss == 0))
        return claimHost();
    if (linked == 0)
        return sessionLost();
    if (late) {
        // Nobody else lost the host: it is we who are cut off.
        if (confirmed == 0)
            return sessionLost();
        claimHost();
    }
}

void SessionCore::claimHost()
{
    const BetweenHosts b = *in<BetweenHosts>();
    const auto confirmed
        = [&](qint32 id) { return std::find(b.confirmed.begin(), b.confirmed.end(), id) != b.confirmed.end(); };
    std::vector<qint32> keep{m_localId}, drop;
    for (const auto& p : m_peers)
        (p->link && confirmed(p->id) ? keep : drop).push_back(p->id);
    setState(Host{});
    m_hostId = m_localId;
    // The pairs as they stood, until the members tell us theirs.
    for (auto& p : m_peers) {
        p->saysLinked.clear();
        p->saidLinks = std::binary_search(m_linksSaid.begin(), m_linksSaid.end(), p->id);
        for (const auto& o : m_peers)
            if (o != p && pairDirect(p->id, o->id))
                p->saysLinked.push_back(o->id);
    }
    wire::Frame claim;
    claim.kind = Kind::NewHost;
    claim.nextId = m_nextId;
    for (qint32 id : keep)
        claim.ids.push_back(std::uint32_t(id));
    const QByteArray bytes = frameBytes(claim);
    for (qint32 id : keep)
        if (Peer* p = findPeer(id))
            write(p->link, bytes);
    for (qint32 id : drop)
        removePeer(id);
    if (!m_responding)
        m_responding = m_io.startResponder();
    pushNote(kNotifyBecameHost, 0);
}

// Only the successor the rule names may claim, and only while we link to it
// (a member that cannot reach it loses the session, trySuccession). Anyone
// else's claim is refused and counted, changes nothing, and the rightful one
// is still awaited; so no claimant but the new host itself can have a player
// dropped. The new host's roster is the host's word, as Left is.
void SessionCore::handleNewHost(Link& l, const wire::Frame& f)
{
    if (!in<BetweenHosts>())
        return; // our host is alive; it will deal with the claimant
    const qint32 claimant = l.peerId;
    if (claimant != successor()) {
        // Refused for now; kept in case the players we still count, and it
        // no longer does, leave us too, which makes it the one.
        ++m_counts.refusedClaims;
        auto& claims = in<BetweenHosts>()->claims;
        const auto it = std::find_if(claims.begin(), claims.end(), [&](const auto& c) { return c.first == claimant; });
        if (it != claims.end())
            it->second = f;
        else if (claims.size() < wire::kMaxPlayers)
            claims.emplace_back(claimant, f);
        return;
    }
    const auto listed
        = [&](qint32 id) { return std::find(f.ids.begin(), f.ids.end(), std::uint32_t(id)) != f.ids.end(); };
    if (!listed(m_localId) || !listed(claimant))
        return sessionLost();
    m_hostId = claimant;
    setState(Member{});
    raiseNextId(f.nextId);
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

void SessionCore::sessionLost(qint32 note)
{
    leaveSession(false);
    pushNote(note, 0);
}

// ---------------------------------------------------------------- punching

// Neither of us could dial the other: we hold a port of our own for a dial
// to it and tell the host, which tells both of us to dial at once once the
// other offers too.
void SessionCore::offerPunch(Peer& p)
{
    const LinkId toHost = hostLink();
    if (!(in<Member>() || in<Linking>()) || !toHost || p.link || p.ipv4 == 0)
        return;
    // Held already: offered again (the host may have let the first go).
    auto it = std::find_if(m_offers.begin(), m_offers.end(), [&](const Offer& o) { return o.peer == p.id; });
    if (it == m_offers.end()) {
        if (m_offers.size() >= wire::kMaxPlayers)
            return;
        quint16 port = 0;
        const LinkId link = m_io.reserve(port);
        if (!link)
            return;
        it = m_offers.insert(m_offers.end(), Offer{m_localId, p.id, link, port, m_now.mono});
    }
    it->at = m_now.mono;
    const quint16 port = it->port;
    wire::Frame f;
    f.kind = Kind::PunchPort;
    f.id = std::uint32_t(p.id);
    f.port = port;
    write(toHost, frameBytes(f));
}

void SessionCore::handlePunchPort(Link& l, const wire::Frame& f)
{
    const Peer* from = findPeer(l.peerId);
    const Peer* to = findPeer(qint32(f.id));
    if (!from || !to || from == to || f.port == 0)
        return;
    const std::pair<qint32, qint32> pair{std::min(from->id, to->id), std::max(from->id, to->id)};
    auto pace = std::find_if(m_punchPace.begin(), m_punchPace.end(), [&](const auto& e) { return e.pair == pair; });
    if (pace != m_punchPace.end() && m_now.mono < pace->next)
        return;
    dropOffers(m_now.mono - m_config.handshakeMs);
    std::erase_if(m_offered, [&](const Offer& o) { return o.from == from->id && o.peer == to->id; });
    const auto mate = std::find_if(m_offered.begin(), m_offered.end(),
                                   [&](const Offer& o) { return o.from == to->id && o.peer == from->id; });
    if (mate == m_offered.end()) {
        if (m_offered.size() < wire::kMaxPairs * 2)
            m_offered.push_back(Offer{from->id, to->id, 0, f.port, m_now.mono});
        return;
    }
    const quint16 matePort = mate->port;
    m_offered.erase(mate);
    // A pair that cannot be punched costs a try at doubling intervals.
    if (pace == m_punchPace.end())
        pace = m_punchPace.insert(m_punchPace.end(), PunchPace{pair, 0, 0});
    pace->every = pace->every ? std::min<qint64>(2 * pace->every, wire::kRelinkMaxMs) : wire::kRelinkFirstMs;
    pace->next = m_now.mono + pace->every;
    // Each dials the other at the address we see it at, to the port it offered.
    const auto go = [&](const Peer& a, const Peer& b, quint16 bPort) {
        wire::Frame g;
        g.kind = Kind::PunchGo;
        g.id = std::uint32_t(b.id);
        g.where = whereOf(b, findLink(a.link));
        g.where.port = bPort;
        g.where.extPort = 0;
        write(a.link, frameBytes(g));
    };
    go(*from, *to, matePort);
    go(*to, *from, f.port);
}

void SessionCore::handlePunchGo(const wire::Frame& f)
{
    const auto it
        = std::find_if(m_offers.begin(), m_offers.end(), [&](const Offer& o) { return o.peer == qint32(f.id); });
    if (it == m_offers.end())
        return;
    const Offer o = *it;
    m_offers.erase(it);
    Peer* p = findPeer(o.peer);
    QHostAddress to(f.where.ipv4);
    if (f.where.ipv4 == 0)
        if (const Link* h = findLink(hostLink()))
            to = h->address;
    if (!p || p->link || f.where.port == 0 || to.isNull()) {
        m_io.close(o.link);
        return;
    }
    Link& l = newLink(o.link, Role::Outgoing, to);
    l.peerId = p->id;
    l.dialed = true;
    l.punched = true;
    l.endpoint = int(endpoints(*p).size()); // no other address to try after it
    p->lastDialAt = m_now.mono;
    m_io.connectReserved(o.link, to, f.where.port);
}

// Offers nobody answered in time.
void SessionCore::dropOffers(qint64 olderThan)
{
    std::erase_if(m_offered, [&](const Offer& o) { return o.at < olderThan; });
}

// ---------------------------------------------------------------- where and who links

namespace {

// A player's own word on its IPv6 address counts only for a global one.
QHostAddress global6(const wire::Ipv6& w)
{
    const QHostAddress a = fromWire6(w);
    if (a.isNull())
        return a;
    const Q_IPV6ADDR b = a.toIPv6Address();
    const bool documentation = b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8;
    return (b[0] & 0xe0) == 0x20 && !documentation ? a : QHostAddress();
}

} // namespace

// Where the player `p` is dialled from the other end of link `to`.
wire::Where SessionCore::whereOf(const Peer& p, const Link* to) const
{
    wire::Where w;
    QHostAddress a(p.ipv4);
    const QHostAddress far = to ? to->address : QHostAddress();
    const bool farAway = to && !isLocalOnly(far);
    // A member on this machine may be known by a loopback address that a
    // remote player cannot reach; this machine's address seen from there
    // reaches it as well.
    if (p.ipv4 != 0 && a.isLoopback() && to && !far.isLoopback())
        a = to->local;
    w.ipv4 = p.ipv4 != 0 ? a.toIPv4Address() : 0;
    // A member on our network, forwarded by our router, is reached from
    // afar at our router's address: the one the other end reached us at
    // (ipv4 0 says so).
    if (farAway && p.extPort != 0 && p.ipv4 != 0 && isLocalOnly(a))
        w.ipv4 = 0;
    w.port = p.listenPort;
    w.extPort = p.extPort;
    w.ipv6 = toWire6(p.ipv6);
    return w;
}

void SessionCore::takeWhere(Peer& p, const wire::Where& w)
{
    p.ipv4 = w.ipv4;
    if (w.ipv4 == 0 && w.extPort != 0)
        if (const Link* h = findLink(hostLink()))
            p.ipv4 = h->address.toIPv4Address();
    p.listenPort = w.port;
    p.extPort = w.extPort;
    p.ipv6 = global6(w.ipv6);
}

// A member says how it is reached from outside. Passed on to the others,
// at most every kReachEveryMs per member (the last word wins): each of them
// may dial it on the news.
void SessionCore::handleReach(Link& l, const wire::Frame& f)
{
    Peer* p = findPeer(l.peerId);
    if (!p)
        return;
    p->reachPending = f.where;
    if (p->reachAppliedAt < 0 || m_now.mono - p->reachAppliedAt >= wire::kReachEveryMs)
        applyReach(*p);
}

void SessionCore::applyReach(Peer& p)
{
    const wire::Where w = *p.reachPending;
    p.reachPending.reset();
    p.reachAppliedAt = m_now.mono;
    const QHostAddress v6 = global6(w.ipv6);
    if (p.extPort == w.extPort && p.ipv6 == v6)
        return;
    p.extPort = w.extPort;
    p.ipv6 = v6;
    wire::Frame a;
    a.kind = Kind::Address;
    a.id = std::uint32_t(p.id);
    for (const auto& o : m_peers) {
        if (o->id == p.id)
            continue;
        a.where = whereOf(p, findLink(o->link));
        write(o->link, frameBytes(a));
    }
}

void SessionCore::handleAddress(const wire::Frame& f)
{
    Peer* p = findPeer(qint32(f.id));
    if (!p || p->id == m_hostId)
        return;
    takeWhere(*p, f.where);
    if (!p->link && !dialing(p->id))
        dial(*p, 0);
}

// A member lists the members it links to directly; the host keeps the
// pairs both of whose members say so (nobody can make a pair of someone
// else's) and tells everyone.
void SessionCore::handleLinks(Link& l, const wire::Frame& f)
{
    Peer* p = findPeer(l.peerId);
    if (!p)
        return;
    p->saysLinked.clear();
    p->saidLinks = true;
    for (std::uint32_t id : f.ids) {
        const Peer* o = findPeer(qint32(id));
        if (o && o != p && std::find(p->saysLinked.begin(), p->saysLinked.end(), o->id) == p->saysLinked.end())
            p->saysLinked.push_back(o->id);
    }
}

void SessionCore::handlePairs(const wire::Frame& f)
{
    std::vector<std::pair<qint32, qint32>> pairs;
    for (std::size_t i = 0; i + 1 < f.ids.size(); i += 2) {
        const auto a = qint32(f.ids[i]), b = qint32(f.ids[i + 1]);
        if (a > 0 && b > 0 && a != b)
            pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    m_pairs = std::move(pairs);
    m_linksSaid.clear();
    for (std::uint32_t id : f.told)
        m_linksSaid.push_back(qint32(id));
    std::sort(m_linksSaid.begin(), m_linksSaid.end());
}

void SessionCore::computePairs()
{
    std::vector<std::pair<qint32, qint32>> pairs;
    const auto says = [](const Peer& a, qint32 b) {
        return std::find(a.saysLinked.begin(), a.saysLinked.end(), b) != a.saysLinked.end();
    };
    std::vector<qint32> said;
    for (const auto& a : m_peers) {
        if (a->saidLinks)
            said.push_back(a->id);
        for (const auto& b : m_peers)
            if (a->id < b->id && says(*a, b->id) && says(*b, a->id))
                pairs.emplace_back(a->id, b->id);
    }
    if (pairs == m_pairs && said == m_linksSaid)
        return;
    m_pairs = std::move(pairs);
    m_linksSaid = std::move(said);
    wire::Frame f;
    f.kind = Kind::Pairs;
    for (const auto& [a, b] : m_pairs) {
        f.ids.push_back(std::uint32_t(a));
        f.ids.push_back(std::uint32_t(b));
    }
    for (qint32 id : m_linksSaid)
        f.told.push_back(std::uint32_t(id));
    const QByteArray bytes = frameBytes(f);
    for (const auto& p : m_peers)
        write(p->link, bytes);
}

// After every event: what the host must hear of us (our address, our
// links), what the members must hear of the pairs, and whether the game
// must hear that a path changed.
void SessionCore::afterEvent()
{
    const bool member = in<Member>() || in<Linking>();
    const LinkId toHost = member ? hostLink() : 0;
    if (toHost) {
        if (m_toldHost != m_hostId) {
            m_toldHost = m_hostId;
            m_toldReach = Reach{};
            m_toldLinks.clear();
            m_toldLinksOnce = false;
        }
        if (!(m_toldReach == m_reach)) {
            m_toldReach = m_reach;
            wire::Frame r;
            r.kind = Kind::Reach;
            r.where.extPort = m_reach.externalPort;
            r.where.ipv6 = toWire6(m_reach.ipv6);
            write(toHost, frameBytes(r));
        }
        std::vector<qint32> links;
        for (const auto& p : m_peers)
            if (p->link && p->id != m_hostId)
                links.push_back(p->id);
        // Said once we are in and have settled with everyone (linked, or
        // playing through the host), again after each newcomer, and on
        // every change.
        const bool settled = in<Member>()
            && std::all_of(m_peers.begin(), m_peers.end(), [](const auto& p) { return p->link || p->relayed; });
        if (links != m_toldLinks || (!m_toldLinksOnce && settled)) {
            m_toldLinksOnce = true;
            m_toldLinks = links;
            wire::Frame l;
            l.kind = Kind::Links;
            for (qint32 id : links)
                l.ids.push_back(std::uint32_t(id));
            write(toHost, frameBytes(l));
        }
    } else if (!member) {
        m_toldHost = 0;
    }
    if (hosting())
        computePairs();
    std::vector<std::pair<qint32, int>> paths;
    for (const auto& p : m_peers)
        paths.emplace_back(p->id, int(pathTo(p->id)));
    if (paths != m_paths) {
        m_paths = std::move(paths);
        m_io.pathsChanged();
    }
}

void SessionCore::leaveSession(bool orderly)
{
    for (const Offer& o : m_offers)
        m_io.close(o.link);
    m_offers.clear();
    m_offered.clear();
    m_punchPace.clear();
    const QByteArray bye = simpleFrame(Kind::Bye);
    std::vector<std::unique_ptr<Link>> links = std::move(m_links);
    m_links.clear();
    for (const auto& l : links) {
        if (orderly && (l->role == Role::Peer || l->role == Role::Candidate || l->role == Role::ToHost))
            m_io.write(l->id, bye);
        m_io.close(l->id);
    }
    // What they sent may still be read after a lost session; so may their names.
    for (const auto& p : m_peers)
        m_io.inbox().playerDeparted(p->id, p->name);
    m_peers.clear();
    if (m_listenPort) {
        m_io.stopListening();
        m_listenPort = 0;
    }
    if (m_responding) {
        m_io.stopResponder();
        m_responding = false;
    }
    m_wake.due = -1;
    m_relayPaths.clear();
    m_hostId = 0;
    setState(Closed{Result::Ok});
}

} // namespace pm::transport
