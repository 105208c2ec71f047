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
    if (m_isHost || m_hostLost)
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
        if (m_isHost) {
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
    if (m_isHost) {
        // Pass it on; the addressee checks its share and order.
        Peer* target = findPeer(qint32(peer));
        if (target && target->link)
            writeFrame(target->link, dataFrame(quint32(from), seq, payload));
        return;
    }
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
        if (m_isHost)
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
