// Data between players: a sequence number per pair, acknowledged, kept until
// then and sent again in order whenever the pair's path changes (direct link,
// the host's relay, a new host's relay).
#include "transport/sessioncore.h"

#include "transport/framebytes.h"

#include <algorithm>

namespace pm::transport {

using wire::Kind;
using namespace session;

namespace {

quint64 pathKey(qint32 from, qint32 to)
{
    return quint64(quint32(from)) << 32 | quint32(to);
}

bool validId(std::uint32_t id)
{
    return id > 0 && id <= 0x7fffffffu;
}

} // namespace

LinkId SessionCore::hostLink() const
{
    if (hosting() || in<BetweenHosts>())
        return 0;
    const Peer* h = findPeer(m_hostId);
    return h ? h->link : 0;
}

void SessionCore::sendData(Peer& p, const QByteArray& payload)
{
    if (p.choked)
        return;
    if (p.unackedBytes + payload.size() > m_config.maxUnackedBytes) {
        // It acknowledges nothing: hung, or its path is stuck. The host
        // removes it; a member stops queueing for it and tells the host.
        p.choked = true;
        p.unacked.clear();
        p.unackedBytes = 0;
        if (hosting())
            removePeer(p.id);
        else
            write(hostLink(), idFrame(Kind::LinkLost, quint32(p.id)));
        return;
    }
    p.unacked.push_back(Out{p.nextSeq++, payload});
    p.unackedBytes += payload.size();
    pump(p);
}

void SessionCore::pump(Peer& p)
{
    const LinkId direct = p.link;
    const LinkId relay = !direct && p.relayed ? hostLink() : 0;
    if ((!direct && !relay) || p.unacked.empty())
        return;
    // Seqs in the queue are consecutive, so the next one is found by index.
    const quint32 first = p.unacked.front().seq;
    for (std::size_t i = p.sentTo < first ? 0 : std::size_t(p.sentTo - first + 1); i < p.unacked.size(); ++i) {
        // Relayed traffic shares our link to the host with everything else:
        // it waits for room rather than choke that link. The rest goes when
        // the link drains.
        if (relay && m_io.unsent(relay) > m_config.maxUnsentBytes / 2)
            return;
        const Out& o = p.unacked[i];
        if (direct)
            write(direct, dataFrame(0, o.seq, o.payload));
        else
            write(relay, dataFrame(quint32(p.id), o.seq, o.payload));
        p.sentTo = o.seq;
    }
}

void SessionCore::resendUnacked(Peer& p)
{
    p.sentTo = p.unacked.empty() ? p.nextSeq - 1 : p.unacked.front().seq - 1;
    pump(p);
    if (p.delivered != p.ackedTo)
        sendAck(p);
}

void SessionCore::data(Now now, LinkId id, quint32 peer, quint32 seq, QByteArray payload)
{
    Link* l = findLink(id);
    if (!l || !enter(now))
        return replan();
    l->lastRx = now.mono;
    onData(*l, peer, seq, std::move(payload));
    replan();
}

void SessionCore::onData(Link& l, quint32 peer, quint32 seq, QByteArray payload)
{
    if (l.role != Role::Peer)
        return onLinkDown(l.id);
    const qint32 from = l.peerId;
    if (peer == 0) {
        if (Peer* p = findPeer(from))
            deliver(*p, seq, std::move(payload), l.id);
        return;
    }
    if (qint32(peer) == from || qint32(peer) == m_localId || !validId(peer))
        return onLinkDown(l.id);
    if (hosting())
        return relayData(from, qint32(peer), seq, payload);
    if (from != m_hostId)
        return onLinkDown(l.id);
    if (Peer* p = findPeer(qint32(peer)))
        deliver(*p, seq, std::move(payload), 0);
}

void SessionCore::deliver(Peer& p, quint32 seq, QByteArray payload, LinkId via)
{
    if (seq != p.delivered + 1)
        return; // a copy of what we have; the run that fills the gap follows
    p.delivered = seq;
    if (m_localId == 0)
        return;
    Inbox& inbox = m_io.inbox();
    const bool wasEmpty = inbox.empty();
    if (!inbox.pushData(p.id, std::move(payload))) {
        // Over its share: cut for its own excess, nobody else's.
        inbox.dropFrom(p.id);
        if (hosting())
            return removePeer(p.id);
        // Its direct link goes (what we sent it on that link goes again
        // through the host); what it sends through the host is counted the
        // same way.
        if (via)
            switchToRelay(p, true);
        return;
    }
    if (wasEmpty)
        m_io.waiting();
    if (p.delivered - p.ackedTo >= wire::kAckEvery)
        sendAck(p);
}

void SessionCore::sendAck(Peer& p)
{
    wire::Frame a;
    a.kind = Kind::Ack;
    a.seq = p.delivered;
    if (p.link) {
        a.id = 0;
        write(p.link, frameBytes(a));
    } else if (const LinkId h = p.relayed ? hostLink() : 0) {
        a.id = std::uint32_t(p.id);
        write(h, frameBytes(a));
    } else {
        return;
    }
    p.ackedTo = p.delivered;
}

void SessionCore::handleAck(Peer& p, quint32 seq)
{
    if (seq >= p.nextSeq)
        return; // acknowledges what was never sent: ignore
    while (!p.unacked.empty() && p.unacked.front().seq <= seq) {
        p.unackedBytes -= p.unacked.front().payload.size();
        p.unacked.pop_front();
    }
}

// The host passes Data on for a pair that cannot link. Each path has a share
// of the addressee's link: what was passed on and not yet acknowledged. A
// sender over it is cut for its own excess (the host removes it, as it does a
// sender over its share of the host's own queue) only while the addressee
// keeps acknowledging that path, something new within the last quiet time:
// it reads, and the sender pushes more than the share past it within about a
// second. An addressee that acknowledges nothing may be hung, or may read and
// ping without ever acknowledging (which once got an innocent sender cut, a
// Ping counting as "it reads"): the excess is dropped and the dead-link time
// judges.
void SessionCore::relayData(qint32 from, qint32 to, quint32 seq, const QByteArray& payload)
{
    Peer* target = findPeer(to);
    const Link* targetLink = target ? findLink(target->link) : nullptr;
    if (!targetLink)
        return;
    RelayPath& path = m_relayPaths[pathKey(from, to)];
    const qint64 share = std::max<qint64>(1, m_config.maxUnsentBytes / 8);
    if (path.bytes > 0 && path.bytes + payload.size() > share) {
        if (path.lastAckAt >= 0 && m_now.mono - path.lastAckAt <= m_config.quietMs) {
            ++m_counts.relayCuts;
            return removePeer(from);
        }
        return;
    }
    path.sent.push_back(RelayPath::Entry{seq, payload.size(), m_now.mono});
    path.bytes += payload.size();
    write(targetLink->id, dataFrame(quint32(from), seq, payload));
}

// Ack on a member link: its own (peer 0), or one the host passes on. The host
// passes on only news (a higher seq than the last it passed on for that
// pair), so a stream of stale acks costs the addressee nothing.
void SessionCore::relayAck(Link& l, const wire::Frame& f)
{
    if (f.id == 0) {
        if (Peer* p = findPeer(l.peerId))
            handleAck(*p, f.seq);
        return;
    }
    if (hosting()) {
        Peer* target = findPeer(qint32(f.id));
        if (!target || !target->link || target->id == l.peerId)
            return;
        RelayPath& path = m_relayPaths[pathKey(target->id, l.peerId)];
        if (f.seq <= path.lastAck)
            return;
        path.lastAck = f.seq;
        path.lastAckAt = m_now.mono;
        while (!path.sent.empty() && path.sent.front().seq <= f.seq) {
            path.bytes -= path.sent.front().bytes;
            path.sent.pop_front();
        }
        wire::Frame a = f;
        a.id = std::uint32_t(l.peerId);
        write(target->link, frameBytes(a));
        return;
    }
    if (l.peerId == m_hostId) {
        if (Peer* p = findPeer(qint32(f.id)))
            handleAck(*p, f.seq);
        return;
    }
    onLinkDown(l.id);
}

void SessionCore::forgetRelayPaths(qint32 id)
{
    for (auto it = m_relayPaths.begin(); it != m_relayPaths.end();)
        if (qint32(it->first >> 32) == id || qint32(quint32(it->first)) == id)
            it = m_relayPaths.erase(it);
        else
            ++it;
}

} // namespace pm::transport
