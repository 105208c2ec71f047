// Data between players: a sequence number per pair, acknowledged, kept until
// then and sent again in order whenever the pair's path changes (direct link,
// the host's relay, a new host's relay).
#include "transport/session.h"

#include <algorithm>

namespace pm::transport {

using wire::Kind;
using namespace session;

Link* Transport::hostLink() const
{
    if (hosting() || betweenHosts())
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
        if (hosting()) {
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
    if (hosting())
        return relayData(l, from, qint32(peer), seq, payload);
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
        if (hosting())
            return removePeer(p.id);
        // Its direct link goes (what we sent it on that link goes again
        // through the host); what it sends through the host is counted the
        // same way.
        if (via)
            switchToRelay(p, true);
        return;
    }
    inboxChanged(wasEmpty);
    if (p.delivered - p.ackedTo >= wire::kAckEvery)
        sendAck(p);
    else
        armTick(now() + wire::kAckDelayMs);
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

} // namespace pm::transport

namespace pm::transport {

namespace {

quint64 pathKey(qint32 from, qint32 to)
{
    return quint64(quint32(from)) << 32 | quint32(to);
}

} // namespace

// The host passes Data on for a pair that cannot link. Each path has a share
// of the addressee's link: what was passed on and not yet acknowledged. A
// sender over it is cut for its own excess (the host removes it, as it does a
// sender over its share of the host's own queue); the addressee, who once
// was removed when its link filled, stays. When the addressee has said
// nothing since the oldest unacknowledged of it went out, it may be hung
// rather than flooded: the excess is dropped and the dead-link time judges.
void Transport::relayData(Link*, qint32 from, qint32 to, quint32 seq, const QByteArray& payload)
{
    Peer* target = findPeer(to);
    if (!target || !target->link)
        return;
    RelayPath& path = m_relayPaths[pathKey(from, to)];
    const qint64 share = std::max<qint64>(1, m_options.maxUnsentBytes / 8);
    if (path.bytes > 0 && path.bytes + payload.size() > share) {
        if (!path.sent.empty() && target->link->m_lastRx > path.sent.front().sentAt) {
            ++m_stats.relayCuts;
            return removePeer(from);
        }
        return;
    }
    path.sent.push_back(RelayPath::Entry{seq, payload.size(), now()});
    path.bytes += payload.size();
    writeFrame(target->link, dataFrame(quint32(from), seq, payload));
}

// Ack on a member link: its own (peer 0), or one the host passes on. The host
// passes on only news (a higher seq than the last it passed on for that
// pair), so a stream of stale acks costs the addressee nothing.
void Transport::relayAck(Link* l, const wire::Frame& f)
{
    if (f.id == 0) {
        if (Peer* p = findPeer(l->m_peerId))
            handleAck(*p, f.seq);
        return;
    }
    if (hosting()) {
        Peer* target = findPeer(qint32(f.id));
        if (!target || !target->link || target->id == l->m_peerId)
            return;
        RelayPath& path = m_relayPaths[pathKey(target->id, l->m_peerId)];
        if (f.seq <= path.lastAck)
            return;
        path.lastAck = f.seq;
        while (!path.sent.empty() && path.sent.front().seq <= f.seq) {
            path.bytes -= path.sent.front().bytes;
            path.sent.pop_front();
        }
        wire::Frame a = f;
        a.id = std::uint32_t(l->m_peerId);
        writeFrame(target->link, frameBytes(a));
        return;
    }
    if (!hosting() && l->m_peerId == m_hostId) {
        if (Peer* p = findPeer(qint32(f.id)))
            handleAck(*p, f.seq);
        return;
    }
    onLinkDown(l);
}

void Transport::forgetRelayPaths(qint32 id)
{
    for (auto it = m_relayPaths.begin(); it != m_relayPaths.end();)
        if (qint32(it.key() >> 32) == id || qint32(quint32(it.key())) == id)
            it = m_relayPaths.erase(it);
        else
            ++it;
}

} // namespace pm::transport
