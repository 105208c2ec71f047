// The roster the host keeps: removing players, turning a pair to the relay,
// and the succession when the host goes.
#include "transport/session.h"

#include <algorithm>

namespace pm::transport {

using wire::Kind;
using namespace session;

void Transport::removePeer(qint32 id)
{
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [id](const auto& p) { return p->id == id; });
    if (it == m_peers.end())
        return;
    std::unique_ptr<Peer> p = std::move(*it);
    m_peers.erase(it);
    forgetRelayPaths(id);
    const std::vector<Link*> links = m_links;
    for (Link* l : links)
        if (l->m_peerId == id)
            closeLink(l);
    if (m_localId != 0) {
        pushNote(kNotifyPlayerLeft, id);
        m_inbox.playerDeparted(id, p->name);
    }
    if (hosting()) {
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
    if (!target->link || now() - target->link->m_lastRx > m_options.silentPairMs)
        return;
    writeFrame(target->link, idFrame(Kind::LinkLost, quint32(l->m_peerId)));
    writeFrame(l, idFrame(Kind::LinkLost, quint32(target->id)));
}

void Transport::hostGone()
{
    const qint32 old = m_hostId;
    if (handshaking())
        return failJoin(Result::SessionGone);
    removePeer(old);
    m_hostId = 0;
    setState(State::BetweenHosts);
    m_lostHost = old;
    m_hostLostAt = now();
    m_othersAtHostLoss = int(std::count_if(m_peers.begin(), m_peers.end(), [](const auto& p) { return p->link; }));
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
    const bool ourHost = qint32(f.id) == (betweenHosts() ? m_lostHost : m_hostId);
    if (!ourHost)
        return;
    raiseNextId(f.nextId);
    m_confirmed.insert(l->m_peerId);
    trySuccession();
}

// The successor the rule names: the earliest joined remaining player, which
// is the lowest id (ids only grow, a rejoin gets a new one).
qint32 Transport::successor() const
{
    qint32 s = m_localId;
    for (const auto& p : m_peers)
        s = std::min(s, p->id);
    return s;
}

void Transport::trySuccession()
{
    if (!betweenHosts() || !sessionOpen())
        return;
    const qint32 successor = this->successor();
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
    // Alone from the start (a session of two) is a true succession; alone
    // because everybody else dropped us means we were the one cut off.
    if (confirmed == linked && (confirmed > 0 || m_othersAtHostLoss == 0))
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

void Transport::claimHost()
{
    std::vector<qint32> keep{m_localId}, drop;
    for (const auto& p : m_peers)
        (p->link && m_confirmed.contains(p->id) ? keep : drop).push_back(p->id);
    setState(State::Host);
    m_hostId = m_localId;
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

// Only the successor the rule names may claim, and only while we link to it
// (a member that cannot reach it loses the session, trySuccession). Anyone
// else's claim is refused and counted, changes nothing, and the rightful one
// is still awaited; so no claimant but the new host itself can have a player
// dropped. The new host's roster is the host's word, as Left is.
void Transport::handleNewHost(Link* l, const wire::Frame& f)
{
    if (!betweenHosts())
        return; // our host is alive; it will deal with the claimant
    if (l->m_peerId != successor()) {
        ++m_stats.refusedClaims;
        return;
    }
    const auto listed
        = [&](qint32 id) { return std::find(f.ids.begin(), f.ids.end(), std::uint32_t(id)) != f.ids.end(); };
    if (!listed(m_localId) || !listed(l->m_peerId))
        return sessionLost();
    m_hostId = l->m_peerId;
    setState(State::Member);
    m_confirmed.clear();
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

} // namespace pm::transport
