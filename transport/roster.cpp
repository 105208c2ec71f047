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
    // The later joiner of the pair, who knows where the other listens, tries
    // again later: what broke the link may pass.
    if (p.outToken != 0 && p.ipv4 != 0 && p.listenPort != 0) {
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
        // The host says that player cannot reach us directly.
        if (!target->relayed || target->link)
            switchToRelay(*target, false);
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

// The successor the rule names: the earliest joined remaining player, which
// is the lowest id (ids only grow, a rejoin gets a new one).
qint32 SessionCore::successor() const
{
    qint32 s = m_localId;
    for (const auto& p : m_peers)
        s = std::min(s, p->id);
    return s;
}

void SessionCore::trySuccession()
{
    const BetweenHosts* b = in<BetweenHosts>();
    if (!b)
        return;
    const qint32 successor = this->successor();
    const bool late = m_now.mono - b->lostAt > m_config.handshakeMs;
    if (successor != m_localId) {
        // The successor may notice the loss later than we did (by the
        // dead-link time, where we heard a close) and then takes up to the
        // handshake time: we wait for both, as long as we still reach it.
        const Peer* s = findPeer(successor);
        if (!s->link || m_now.mono - b->lostAt > qint64(m_config.handshakeMs) + m_config.deadMs)
            sessionLost();
        return;
    }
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
        ++m_counts.refusedClaims;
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

void SessionCore::sessionLost()
{
    leaveSession(false);
    pushNote(kNotifySessionLost, 0);
}

void SessionCore::leaveSession(bool orderly)
{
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
