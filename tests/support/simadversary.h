#pragma once
// The simulator's adversary: one process with every power a member or an
// outsider has. As a member it joins through its own session core like
// anyone, then forges frames of every kind on its links (any id, any
// field), floods through the relay, reads without acknowledging. As an
// outsider it opens raw connections from any of its many addresses (IPv4
// and whole IPv6 /64s), holds them silent, parks handshakes, speaks slowly
// or in garbage, poses as members, storms joins, floods searches and
// answers other people's searches with forged replies.
#include "tests/support/simnet.h"

#include "transport/frame.h"

#include <map>
#include <set>
#include <vector>

namespace pm::sim {

class Adversary : public Node {
public:
    Adversary(Sim& sim, int index);

    // Addresses it may use: n IPv4 ones, or n spread over IPv6 /64s (`perPrefix` each).
    QList<QHostAddress> ipv4Addresses(int n) const;
    QList<QHostAddress> ipv6Addresses(int prefixes, int perPrefix) const;
    bool owns(int node) const { return node == index(); }

    // ---- Raw connections (an outsider's, or a second one of a member's).
    struct Raw {
        QHostAddress from;
        bool up = false;
        bool closed = false;
        int welcomes = 0;
        int refusals = 0;
        std::vector<transport::wire::Frame> frames;
    };
    LinkId rawConnect(const QHostAddress& from, const QHostAddress& to, quint16 port);
    void rawSend(LinkId link, const QByteArray& bytes);
    void rawSend(LinkId link, const transport::wire::Frame& f);
    void rawClose(LinkId link);
    const Raw* raw(LinkId link) const;
    int rawOpen() const;

    // ---- Outsider attacks, each bounded: they run until `until`.
    // Silent connections, perSource from each address, reopened when closed.
    void holdSilent(const Node& target, const QList<QHostAddress>& sources, int perSource, qint64 until);
    // Hello, then sit on the Welcome, from each address; each connection is
    // replaced by a fresh one every `refreshMs` (a fresh candidate is not idle).
    void squat(const Node& target, const QList<QHostAddress>& sources, int perSource, qint64 refreshMs, qint64 until);
    // PeerHellos for players that do not exist yet, parked on a member.
    void parkPeerHellos(const Node& member, const QList<QHostAddress>& sources, int perSource, qint64 refreshMs,
                        qint64 until);
    // A Hello one byte at a time, never finished.
    void slowloris(const Node& target, int connections, qint64 until);
    // Every kind of broken frame, one connection each.
    void malformed(const Node& target);
    // PeerHellos posing as player `id` with made-up secrets.
    void impersonate(const Node& member, qint32 id, int tries);
    // Joins and leaves at once, over and over, from the given addresses.
    void joinStorm(const Node& host, const QList<QHostAddress>& sources, int joins, qint64 everyMs);
    // Queries from one address to one responder.
    void queryFlood(const Node& responder, int count, qint64 everyMs);
    int repliesSeen = 0;
    // Answers every search on the network with `perSource` forged sessions
    // named like `like`'s, from each of `sources`, before anyone else can.
    void fakeReplies(const Node& like, const QList<QHostAddress>& sources, int perSource, qint64 until);

    // ---- Member attacks (after joining through our own core).
    // Writes a frame on our direct link to that player, past our core.
    bool forge(qint32 to, const transport::wire::Frame& f);
    void forgeToAll(const transport::wire::Frame& f);
    // "I lost the host", naming any host and any next id.
    void hostLost(qint32 host, quint32 nextId);
    // A host claim with a roster of our choosing.
    void claim(const std::vector<qint32>& roster);
    // "I cannot reach the victim", again and again.
    void reportUnreachable(qint32 victim, qint64 everyMs, qint64 until);
    // Lies to the host about how it is reached and whom it links to, and
    // offers ports for dials by both that it never makes, every everyMs.
    void reachLies(qint32 victim, qint64 everyMs, qint64 until);
    // Data to the victim through the host, `bytes` every `everyMs`: forged
    // on the host link with made-up sequence numbers, or in sequence through
    // our own core (the pair must play through the host).
    void relayFlood(qint32 victim, int bytes, qint64 everyMs, qint64 until, bool inSequence = false);
    // Old sequence numbers and forged acknowledgements to a player.
    void replay(qint32 victim);
    // Our core's acknowledgements never leave (we read, and ping, but never ack).
    bool neverAck = false;

    // ---- The sweep: a random choice of the above, from `from` to `until`.
    void randomAttacks(qint64 from, qint64 until);
    QStringList plan; // what randomAttacks chose, for the trace

    // Every Introduce our member's core heard: the host's word of a
    // newcomer, with the secret of our link to it.
    std::vector<transport::wire::Frame> introduced;

    // Node
    void seen(LinkId link, const transport::wire::Frame& f) override;
    void deliver(LinkId link, const QByteArray& bytes) override;
    void peerClosed(LinkId link) override;
    void linkUp(LinkId link) override;

private:
    static constexpr LinkId kRawBase = 1u << 30;
    void repeat(qint64 everyMs, qint64 until, std::function<bool()> step);
    transport::wire::Frame helloFrame() const;
    std::map<LinkId, Raw> m_raw;
    LinkId m_lastRaw = kRawBase;
    quint32 m_floodSeq = 1000000;
};

} // namespace pm::sim
