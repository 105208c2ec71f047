#pragma once
// A whole session in one process on simulated time: a virtual clock, one
// ordered queue of events, N session cores (the real rules, sessioncore.h)
// on a simulated network with seeded delay, loss of datagrams and of
// connection attempts, reordering across links, partitions (one-way too),
// process stops, kills, hangs and suspends; players that number their
// messages and check what arrives; an adversary (simadversary.h) with every
// power a member or an outsider has. Invariants are checked after every
// event; a failing seed replays exactly, with a readable trace.
//
// Links behave as TCP does: each direction is a FIFO stream with a delay
// per frame (never overtaking the frame before it, while frames on other
// links may), a window beyond which written bytes wait unsent at the
// writer, data held back by a partition or a stopped reader and passed on
// when that ends, and a close that follows the data written before it.
// Datagrams (searches) and connection attempts may be lost.
#include "transport/discovery.h"
#include "transport/inbox.h"
#include "transport/sessioncore.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pm::sim {

using transport::LinkId;
using transport::Now;
using transport::Result;
using transport::SessionCore;

class Sim;
class Adversary;

inline const QUuid kSimApp{QStringLiteral("{6b0f3c1e-2a57-4c4e-9d3b-5e1f00a1c0de}")};

// The seeded generator every random choice of a run comes from.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_gen(seed) { }
    std::uint64_t next() { return m_gen(); }
    // Uniform in [lo, hi].
    qint64 range(qint64 lo, qint64 hi) { return hi <= lo ? lo : lo + qint64(m_gen() % std::uint64_t(hi - lo + 1)); }
    bool chance(double p) { return double(m_gen() >> 11) * (1.0 / 9007199254740992.0) < p; }

private:
    std::mt19937_64 m_gen;
};

// A process on the simulated network with one session core at a time (a
// new one for every session, as the program makes a new transport). The
// adversary is a node too, with powers beyond its core (simadversary.h).
class Node : public SessionCore::Io {
public:
    Node(Sim& sim, int index, QString name, QHostAddress address);
    ~Node() override;

    Sim& sim() { return m_sim; }
    int index() const { return m_index; }
    const QString& name() const { return m_name; }
    const QHostAddress& address() const { return m_address; }
    SessionCore& core() { return *m_core; }
    const SessionCore& core() const { return *m_core; }
    Now now() const;
    // A fresh core and queue for a new session; the old core leaves as a
    // released transport does (with goodbyes) unless `quietly`.
    void renew(bool quietly = false);

    // ---- Process faults.
    bool alive() const { return m_alive; }
    bool stopped() const;
    qint64 stoppedUntil() const { return m_stoppedUntil; }
    void kill();
    // Stopped for ms (SIGSTOP then SIGCONT). A suspend also stops the
    // monotonic clock, as a closed laptop lid does; a stop does not.
    void stall(qint64 ms, bool suspend = false);
    void hang(); // stopped for good

    // ---- The game's calls.
    void host(const QString& name, int maxPlayers = transport::kMaxPlayers);
    // Opens the entry, then creates the player once opened() reports Ok.
    void join(const transport::SessionDesc& entry, const QString& name);
    // Leaves the session by the game's wish (the lobby's Cancel).
    void leave();
    transport::SessionDesc entry() const; // what a search would list for our session
    qint32 id() const { return m_core->localId(); }
    bool inSession() const { return m_core->sessionOpen() && !m_core->joining() && m_core->localId() != 0; }
    // The outcome of the last join (open then player), once known, and
    // the session it asked for.
    std::optional<Result> joinResult;
    quint64 joiningInstance = 0;
    int hostNotes = 0;
    int lostNotes = 0;
    int noSuccessorNotes = 0; // the host went and nobody could take over for all
    // The game reads its queue this long after it filled.
    qint64 readDelayMs = 0;
    // Notifications the game read: (kind, player id).
    std::vector<std::pair<qint32, qint32>> notes;
    int notesOf(qint32 kind, qint32 id = 0) const;
    // Wake-ups of the core's timer so far.
    int wakes = 0;
    // A process too busy to read its links (it still runs its timer): what
    // arrives waits until it reads again.
    void setReading(bool reading);
    bool reading() const { return m_reading; }
    // Roster as the core has it now (ids in join order), cached.
    const std::vector<qint32>& roster();

    // ---- Io
    void write(LinkId link, const QByteArray& frame) override;
    void close(LinkId link) override;
    LinkId connect(const QHostAddress& address, quint16 port) override;
    qint64 unsent(LinkId link) const override;
    quint16 listen() override;
    void stopListening() override;
    bool startResponder() override;
    void stopResponder() override;
    transport::Inbox& inbox() override { return m_inbox; }
    void waiting() override;
    void opened(Result result) override;
    void playerCreated(Result result, qint32 id) override;
    void openChanged(bool open, bool hosting) override;

    // ---- What the network hands this process.
    virtual void deliver(LinkId link, const QByteArray& bytes);
    virtual void peerClosed(LinkId link);
    virtual void linkUp(LinkId link);
    virtual void drained(LinkId link);
    virtual LinkId accept(const QHostAddress& from, const QHostAddress& local, int conn);
    // Every frame a link of our core brought, before the core hears of it.
    virtual void seen(LinkId, const transport::wire::Frame&) { }
    bool responding() const { return m_responding && m_alive; }
    quint16 port() const { return m_port; }
    transport::ReplyRules replyRules;

    // The adversary's hook: every frame our core writes passes here; false drops it.
    std::function<bool(LinkId, const QByteArray&)> outgoing;

    // Link ids of this process -> connection index.
    std::unordered_map<LinkId, int> conns;

protected:
    void scheduleWake();
    LinkId newLinkId() { return ++m_lastLink; }
    void decode(LinkId link, const QByteArray& bytes, const std::function<void(const transport::wire::Frame&)>& frame,
                const std::function<void(quint32, quint32, QByteArray)>& data, const std::function<void()>& bad);

    Sim& m_sim;
    int m_index;
    QString m_name;
    QHostAddress m_address;
    std::unique_ptr<SessionCore> m_core;

private:
    void read();
    void wake();
    friend class Sim;

    transport::Inbox m_inbox;
    std::unordered_map<LinkId, QByteArray> m_buffers;
    LinkId m_lastLink = 0;
    quint16 m_port = 0;
    bool m_responding = false;
    bool m_alive = true;
    qint64 m_stoppedUntil = 0; // simulation time; -1: for good
    qint64 m_monoLost = 0;     // what suspends took off the monotonic clock
    qint64 m_wakeAt = -1;      // the wake-up waiting in the queue
    bool m_readPending = false;
    qint64 m_readDue = 0;
    int m_generation = 0; // bumped by renew(): events of an old core are dropped
    // What came while the process was stopped, in the order it came.
    struct Held {
        std::function<void()> fn;
        const char* what;
        qint64 stream; // the connection's direction it came on, or -1
    };
    std::deque<Held> m_held;
    void resume();
    bool m_reading = true;
    std::deque<std::function<void()>> m_unread;
    QString m_pendingName;
    int m_pendingOpened = 0;
    int m_pendingPlayer = 0;
    std::vector<qint32> m_roster;
    quint64 m_rosterAt = ~quint64(0);
};

// Knobs of the network.
struct Faults {
    qint64 minDelayMs = 1;
    qint64 maxDelayMs = 20;
    double datagramLoss = 0.0;
    double connectLoss = 0.0;   // a lost connection attempt is sent again 1, 2, 4, 8 s later
    qint64 window = 256 * 1024; // bytes a direction holds in flight before more wait unsent
};

class Sim {
public:
    explicit Sim(std::uint64_t seed, SessionCore::Config config = {});
    ~Sim();

    std::uint64_t seed() const { return m_seed; }
    Rng& rng() { return m_rng; }
    qint64 now() const { return m_now; }
    Faults faults;
    SessionCore::Config config;

    // ---- Nodes.
    Node& addNode(const QString& name, const QHostAddress& address);
    Node& node(int index) { return *m_nodes[std::size_t(index)]; }
    int nodeCount() const { return int(m_nodes.size()); }
    Node* nodeAt(const QHostAddress& address, quint16 port);
    // Made on first use, as one more node.
    Adversary& adversary();
    bool honest(int node) const;
    // The honest node whose current player has this id in that session.
    Node* byId(quint64 instance, qint32 id);

    // ---- Time.
    void at(qint64 when, std::function<void()> fn, const char* what = "script");
    void after(qint64 ms, std::function<void()> fn, const char* what = "script")
    {
        at(m_now + ms, std::move(fn), what);
    }
    // For one process: held while it is stopped, dropped once it is dead
    // or has a new core.
    // `stream` names the connection's direction bytes came on (-1: none).
    void post(qint64 when, int node, std::function<void()> fn, const char* what, qint64 stream = -1);
    bool runUntil(qint64 until);
    bool runFor(qint64 ms) { return runUntil(m_now + ms); }
    // Until pred holds (checked after every event), at most ms.
    bool runUntilTrue(const std::function<bool()>& pred, qint64 ms);
    std::uint64_t events() const { return m_events; }
    // Numbered messages sent and arrived so far (between honest players),
    // in all and from one player to another.
    std::pair<std::size_t, std::size_t> numbered() const;
    std::pair<std::size_t, std::size_t> stream(quint64 instance, qint32 from, qint32 to) const;
    // Called as a game reads a notification (kind, player).
    std::function<void(Node&, qint32, qint32)> onNote;

    // ---- Links.
    struct Dir {
        qint64 lastArrival = 0;
        qint64 inFlight = 0;         // written, not yet read
        bool over = false;           // the writer holds unsent bytes
        std::deque<QByteArray> held; // behind a partition
        bool closeHeld = false;
    };
    struct End {
        int node = -1;
        LinkId link = 0;
        bool open = true;
    };
    struct Conn {
        End ends[2];
        Dir dirs[2]; // dirs[i]: written by ends[i]
    };
    int connect(int node, LinkId link, const QHostAddress& from, const QHostAddress& to, quint16 port);
    void send(int conn, int side, const QByteArray& bytes);
    void closeEnd(int conn, int side);
    qint64 unsent(int conn, int side) const;
    int sideOf(int conn, int node, LinkId link) const;
    // Blocks what `from` sends to `to` (both ways with partition()); held
    // data and closes flow again when it is lifted.
    void block(int from, int to, bool on);
    void partition(int a, int b, bool on)
    {
        block(a, b, on);
        block(b, a, on);
    }
    bool blocked(int from, int to) const { return !m_blocked.empty() && m_blocked.count({from, to}) > 0; }
    // A process behind a router that forwards nothing to it: connections to
    // it go nowhere (its own go out).
    void setUnreachable(int node, bool on)
    {
        if (on)
            m_unreachable.insert(node);
        else
            m_unreachable.erase(node);
    }
    bool unreachable(int node) const { return m_unreachable.count(node) > 0; }
    // Every link between two processes breaks (a router dropped its state).
    void resetLinks(int a, int b);

    // ---- Searches (datagrams); the list keeps the transport's own rules.
    void search(int node, qint64 timeoutMs, std::function<void(QList<transport::FoundSession>)> done);
    // The adversary sees every query on the network and may answer it as
    // anyone (a forged source address costs nothing for a datagram).
    std::function<void(int searcher, std::uint32_t nonce)> onQuery;
    void reply(int searcher, std::uint32_t nonce, const QHostAddress& from, const transport::wire::SessionFields& s,
               quint16 tcpPort);
    // A query as if from `from` to `responder` (floods).
    void query(int responder, const QHostAddress& from, std::uint32_t nonce, std::function<void()> answered);

    // ---- What the invariants forgive: players touched by a fault.
    void disturbed(int node);
    bool disturbedSince(int node, qint64 since) const;
    bool anyDisturbedSince(qint64 since) const;
    // Who left by the scenario's will (left the session, or was killed), when.
    std::map<int, qint64> leftByWish;
    bool leftByWishSince(qint64 since) const;
    // Joins of this honest node must work unless something was disturbed.
    void mustJoin(int node, bool on = true);

    // ---- Honest traffic: numbered messages, checked on arrival.
    void sendNumbered(Node& from, qint32 to);
    // Every honest player in a session sends every `everyMs` on average
    // (to all, or now and then to one) until `until`.
    void chatter(qint64 everyMs, qint64 until);
    void received(Node& at, qint32 sender, const QByteArray& bytes);
    void reported(Node& n, const char* what, Result r, int pendingAfter);

    // ---- Invariants, after every event; a failure stops the run.
    bool failed() const { return !m_failure.empty(); }
    const std::string& failure() const { return m_failure; }
    void fail(const QString& why);
    bool checksOn = true;
    // How long a disturbance excuses what follows it.
    qint64 grace() const { return qint64(config.deadMs) + 2 * qint64(config.handshakeMs) + 4 * faults.maxDelayMs; }
    // At the end, after a quiet while: every message an honest player sent
    // another that is still with it arrived, and every call reported.
    void checkEnd();

    // ---- Trace: off for speed, on for a replay (PM_SIM_TRACE=1).
    bool tracing = false;
    void trace(const QString& line);
    QStringList traceLines;
    QString describe(const QByteArray& frame) const;

private:
    struct Event {
        qint64 at;
        std::uint64_t seq;
        std::function<void()> fn;
        const char* what;
        bool operator>(const Event& o) const { return at != o.at ? at > o.at : seq > o.seq; }
    };
    void arrive(int conn, int toSide, qint64 size, const QByteArray& bytes);
    void schedule(int conn, int side, const QByteArray& bytes);
    void flush(int conn, int side);
    void check();
    void checkRosters();
    void checkFootprint(Node& n);
    void leftNote(Node& at, qint32 id);

    std::uint64_t m_seed;
    Rng m_rng;
    qint64 m_now = 0;
    std::uint64_t m_seq = 0;
    std::uint64_t m_events = 0;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> m_queue;
    std::vector<std::unique_ptr<Node>> m_nodes;
    int m_adversaryIndex = -1;
    std::deque<Conn> m_conns; // a deque: a new connection moves none of the others
    std::set<std::pair<int, int>> m_blocked;
    std::set<int> m_unreachable;
    std::map<int, qint64> m_disturbed;
    std::string m_failure;
    // Per (sender id, receiver id) of one session: numbers sent, how many arrived.
    struct Stream {
        std::vector<quint32> sent;
        std::size_t arrived = 0;
        int from = -1, to = -1;
    };
    std::map<std::tuple<quint64, qint32, qint32>, Stream> m_streams;
    quint32 m_nextNumber = 1;
    std::map<std::pair<int, int>, qint64> m_disagree;
    std::set<int> m_mustJoin;
    std::map<quint64, qint64> m_fullAt; // when each session last had every place taken
    struct SearchState {
        std::uint32_t nonce = 0;
        std::shared_ptr<transport::SessionList> list;
    };
    std::map<int, SearchState> m_searches;
    friend class Node;
    friend class Adversary;
};

// A replay: PM_SIM_SEED picks the seed, PM_SIM_TRACE=1 prints the trace.
std::optional<std::uint64_t> replaySeed();
QString replayCommand(const QString& testFunction, std::uint64_t seed);

} // namespace pm::sim
