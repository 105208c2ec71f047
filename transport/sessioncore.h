#pragma once
// The session's rules, and nothing else: handshake and admission, roster and
// ids, the host's succession, the relay and its shares, acknowledgements and
// redelivery, dead links and stalls. No socket, no timer, no clock of its
// own. Events come in (a link was accepted or came up, a frame or data
// arrived on a link, a link went down, the time is now T) together with the
// game's calls (open, create player, send, leave); effects go out through Io
// (write these bytes on link N, close link N, connect to address A, queue
// this message or notification for the game, report an operation's outcome,
// hosting opened or closed) and nextWake() says when the core must hear the
// time next. Randomness (session instances, pair secrets) comes from the
// generator it is given, so a seed replays a whole session exactly.
//
// Who drives it: Transport (transport.h) over real sockets and a timer, and
// the simulator (tests/support/simnet.h) over simulated links and a virtual
// clock. Io's calls are carried out at once and never call back into the
// core; whatever they cause (a link that failed, a connection that came up)
// arrives later as an event. The wire is described in protocol.h.
#include "transport/frame.h"
#include "transport/inbox.h"
#include "transport/network.h"
#include "transport/sessiontypes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace pm::transport {

// The time as the core needs it: a monotonic clock, and one that keeps
// counting through a suspend (a stop shows on both, a suspend only on the
// second).
struct Now {
    qint64 mono = 0;
    qint64 boot = 0;
};

class SessionCore {
public:
    struct Config {
        int maxNameLength = kMaxNameLength;
        int quietMs = wire::kQuietMs;
        int deadMs = wire::kDeadMs;
        int handshakeMs = wire::kHandshakeMs;
        int firstFrameMs = wire::kFirstFrameMs;
        int silentPairMs = wire::kSilentPairMs;
        int maxQueuedMessages = int(wire::kMaxQueuedMessagesPerPeer);
        qint64 maxQueuedBytes = qint64(wire::kMaxQueuedBytesPerPeer);
        int maxQueuedNotifications = int(wire::kMaxQueuedNotifications);
        qint64 maxUnsentBytes = qint64(wire::kMaxUnsentBytesPerLink);
        qint64 maxUnackedBytes = qint64(wire::kMaxUnackedBytesPerPeer);
        int maxHalfOpenPerAddress = wire::kMaxHalfOpenPerAddress;
        int maxHalfOpen = wire::kMaxHalfOpen;
        int admissionsPerSource = wire::kAdmissionsPerSource;
        int admissionRefillMs = wire::kAdmissionRefillMs;
        // The UDP port searches are answered on while hosting.
        quint16 discoveryPort = kDefaultPort;
    };

    // What the core asks of its surroundings. Carried out at once; nothing
    // here calls back into the core.
    class Io {
    public:
        virtual ~Io() = default;
        // Links. A link the core connects gets its id here and reports
        // connected() or linkDown() later. close() sends what was written
        // first, then closes; nothing about that link is reported afterwards.
        virtual void write(LinkId link, const QByteArray& frame) = 0;
        virtual void close(LinkId link) = 0;
        virtual LinkId connect(const QHostAddress& address, quint16 port) = 0;
        // Bytes written to the link that it has not passed on yet.
        virtual qint64 unsent(LinkId link) const = 0;
        // Listening for session links (every process in a session does), and
        // answering searches (the host does). listen() returns the port, 0 on
        // failure; it is asked again only after stopListening().
        virtual quint16 listen() = 0;
        virtual void stopListening() = 0;
        virtual bool startResponder() = 0;
        virtual void stopResponder() = 0;
        // The game's queue, kept by the surroundings; waiting() when it went
        // from empty to holding something.
        virtual Inbox& inbox() = 0;
        virtual void waiting() = 0;
        // Outcomes of the game's calls; reported to the game later, never
        // from inside the call.
        virtual void opened(Result result) = 0;
        virtual void playerCreated(Result result, qint32 id) = 0;
        // Whether we play in a session (with our player) that takes
        // newcomers, and whether we host it.
        virtual void openChanged(bool open, bool hosting) = 0;
        // How messages travel to some player changed (pathTo).
        virtual void pathsChanged() { }
        // Hosting: a player from outside our network joined, having dialled
        // us at this address and port (its word: the program compares it
        // with what the router said).
        virtual void outsideJoinerArrived(const QHostAddress&, quint16) { }
        // A link bound to a port of its own, connected later from it (0:
        // not here); see Network::reserve.
        virtual LinkId reserve(quint16& port)
        {
            port = 0;
            return 0;
        }
        virtual void connectReserved(LinkId, const QHostAddress&, quint16) { }
    };

    // Counted since the core was made (Transport::Stats reads them).
    struct Counts {
        quint64 refusedClaims = 0;
        quint64 relayCuts = 0;
        quint64 evictedHandshakes = 0;
        quint64 stalls = 0;
    };

    // What one peer costs us at most; the simulator checks these bounds.
    struct Footprint {
        int links = 0;
        int halfOpen = 0;
        int budgets = 0;
        qint64 maxUnackedBytes = 0;   // to one player
        qint64 maxRelayPathBytes = 0; // one relayed path, host only
        int relayPaths = 0;
    };

    SessionCore(const Config& config, Io& io, std::function<quint64()> random);
    ~SessionCore();
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    // ---- The game's calls (the transport's API checks its arguments first).
    // Create hosts at once; Join connects to desc.hostAddress:hostPort.
    void open(Now now, const SessionDesc& desc, OpenMode mode);
    void createPlayer(Now now, const QString& name);
    Result destroyPlayer(Now now, qint32 id);
    Result sessionDesc(SessionDesc& out) const;
    Result setSessionDesc(Now now, const SessionDesc& desc);
    Result send(Now now, qint32 from, qint32 to, const QByteArray& payload);
    QList<PlayerInfo> players() const;
    // The same ids in the same order, into a buffer the caller keeps.
    void playerIds(std::vector<qint32>& out) const;
    std::optional<QString> playerName(qint32 id) const;
    // How we are reached from outside, as the program knows it; announced
    // to the host of every session we play in.
    void setReach(Now now, const Reach& reach);
    PathKind pathTo(qint32 id) const;
    // Leaves whatever session there is: with goodbyes (orderly) or as a
    // killed process would, without.
    void leave(bool orderly);

    // ---- Events.
    // A connection arrived on our listening port (the core may close it at once).
    void accepted(Now now, LinkId link, const QHostAddress& from, const QHostAddress& local);
    void connected(Now now, LinkId link);
    void frame(Now now, LinkId link, const wire::Frame& frame);
    // A Data frame, taken apart on the hot path: peer and seq fields and the
    // payload the game will get.
    void data(Now now, LinkId link, quint32 peer, quint32 seq, QByteArray payload);
    // Closed, failed, broke the framing or went over a limit.
    void linkDown(Now now, LinkId link);
    // The link passed on what waited in it: relayed data may go on.
    void drained(Now now, LinkId link);
    // The time is now; anything due runs. The surroundings call it at
    // nextWake() (or later: a late tick is how a stall shows).
    void tick(Now now);
    // When the core must hear the time next; -1: nothing due.
    qint64 nextWake() const { return m_wake.due; }

    // ---- Discovery: what a search for `app` is answered (nothing unless we
    // host a session of that application that takes newcomers).
    std::optional<wire::SessionFields> answer(const wire::Guid& app) const;

    // ---- Reading.
    bool sessionOpen() const;
    bool hosting() const;
    bool joining() const;
    qint32 hostId() const { return m_hostId; }
    qint32 localId() const { return m_localId; }
    quint16 listenPort() const { return m_listenPort; }
    const Counts& counts() const { return m_counts; }
    Footprint footprint() const;
    // A readable name of the state, and of what the next wake-up is for (traces).
    const char* stateName() const;
    QString dueReason() const;
    quint64 instance() const { return m_desc.instance; }
    quint32 nextId() const { return m_nextId; }
    // Test seams: the direct link to a player, whether that player plays
    // through the host.
    LinkId linkTo(qint32 id) const;
    bool relayedTo(qint32 id) const;
    // The link to a player is gone as far as the core is concerned, as if
    // the network between us failed (the surroundings close the socket).
    void cutLink(Now now, qint32 id);

private:
    enum class Role { Incoming, ToHost, Candidate, Outgoing, Peer };
    struct Link {
        LinkId id = 0;
        Role role = Role::Incoming;
        qint32 peerId = 0;
        quint16 listenPort = 0;
        qint64 created = 0;
        qint64 lastRx = 0;
        qint64 lastTx = 0;
        QHostAddress address; // the other end
        QHostAddress local;   // our end
        quint64 source = 0;   // whose budget it counts against (sourceOf)
        // A PeerHello that came before the host's Introduce of that player
        // (or before our Admit), or while our own dial to that player, which
        // the pair prefers, is still under way (waitsForOurDial).
        std::optional<wire::Frame> deferredHello;
        bool waitsForOurDial = false;
        // A joiner's word on where it dialled us (Hello).
        wire::Where dialled;
        // We dialled it (to a player's endpoint number `endpoint`); it is up
        // once the connection stands.
        bool dialed = false;
        bool up = false;
        bool punched = false; // dialled at once by both, as the host told us
        int endpoint = 0;
    };
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };
    struct Out {
        quint32 seq;
        QByteArray payload;
    };
    struct Peer {
        qint32 id = 0;
        QString name;
        LinkId link = 0;      // the admitted direct link, if any
        bool relayed = false; // no direct link: through the host
        bool punched = false; // the link was dialled by both at once
        quint32 ipv4 = 0;     // as the host sees it
        quint16 listenPort = 0; // its session port there
        quint16 extPort = 0;    // what its router forwards to that port from outside
        QHostAddress ipv6;      // global, as it says
        // Host only: the members it says it links to directly, and the
        // address it announced last, passed on at most every kReachEveryMs.
        std::vector<qint32> saysLinked;
        bool saidLinks = false;
        std::optional<wire::Where> reachPending;
        qint64 reachAppliedAt = -1;
        qint64 lastDialAt = -1;
        quint64 inToken = 0;  // what its PeerHello must carry
        quint64 outToken = 0; // what ours to it carries
        qint64 introducedAt = 0;
        qint64 silentReportedAt = -1;
        qint64 relayedSince = -1; // when its direct link last went
        // Relayed, the later joiner of a pair tries the direct link again.
        qint64 relinkAt = -1;
        qint64 relinkDelay = 0;
        // Sending to it.
        quint32 nextSeq = 1;
        quint32 sentTo = 0; // the last seq handed to the current path
        std::deque<Out> unacked;
        qint64 unackedBytes = 0;
        bool choked = false;
        // Receiving from it.
        quint32 delivered = 0;
        quint32 ackedTo = 0;
    };

    // ---- The session's state: one value, its data with it, changed only by
    // setState().
    struct Closed {
        Result joinError; // what a createPlayer() after a failed join reports
    };
    struct Connecting { // joiner: connecting to the host, Hello sent once up
        LinkId hostLink = 0;
        qint64 startedAt = 0;
    };
    struct Welcomed { // joiner: opened; createPlayer() may ask to join
        LinkId hostLink = 0;
        qint64 startedAt = 0;
    };
    struct Requested { // joiner: JoinRequest sent, waiting for Admit
        LinkId hostLink = 0;
        qint64 startedAt = 0;
    };
    struct Linking { // joiner: admitted, linking to the members
        qint64 startedAt = 0;
    };
    struct Member {                     // playing under a host
        std::vector<qint32> hostLostBy; // members that already said they lost it
    };
    struct BetweenHosts { // the host went; the successor's claim is awaited (or made)
        qint32 lostHost = 0;
        qint64 lostAt = 0;
        int othersAtLoss = 0;          // players we linked to, or lately did, when the host went
        std::vector<qint32> confirmed; // who said they lost that host too
        // Claims from players the rule did not name when they came (the
        // roster may shrink to name them): the latest per claimant.
        std::vector<std::pair<qint32, wire::Frame>> claims;
    };
    struct Host { }; // hosting, from open(Create) on
    using State = std::variant<Closed, Connecting, Welcomed, Requested, Linking, Member, BetweenHosts, Host>;
    void setState(State state);
    template <class S> S* in() { return std::get_if<S>(&m_state); }
    template <class S> const S* in() const { return std::get_if<S>(&m_state); }
    bool handshaking() const;
    LinkId joinLink() const;
    qint64 joinStarted() const;

    // ---- Links.
    Link* findLink(LinkId id);
    const Link* findLink(LinkId id) const;
    Link& newLink(LinkId id, Role role, const QHostAddress& address);
    void write(LinkId id, const QByteArray& bytes);
    void closeLink(LinkId id);
    void onLinkDown(LinkId id);
    bool enter(Now now);
    static quint64 sourceOf(const QHostAddress& address);
    bool unfinished(const Link& l) const;
    int halfOpenFrom(quint64 source) const;
    int halfOpen() const;
    bool makeRoomForHandshake(quint64 source);
    LinkId oldestUnfinished(quint64 source) const;
    bool yieldsBefore(const Link& a, const Link& b) const;
    bool admissionAllowed(quint64 source);
    void refuseAndClose(LinkId id, wire::RefuseReason reason);
    void dispatch(Link& l, const wire::Frame& f);
    void refuseReply(Link& l, const wire::Frame& f);
    void handleDescription(Link& l, const wire::Frame& f);
    void handleLeft(const wire::Frame& f);
    void handlePeerWelcome(Link& l, const wire::Frame& f);

    // ---- Handshakes.
    void handleHello(Link& l, const wire::Frame& f);
    void handleJoinRequest(Link& l, const wire::Frame& f);
    void handlePeerHello(Link& l, const wire::Frame& f);
    void handleWelcome(Link& l, const wire::Frame& f);
    void handleAdmit(Link& l, const wire::Frame& f);
    void handleIntroduce(Link& l, const wire::Frame& f);
    void connectToPeer(Peer& p);
    std::vector<Endpoint> endpoints(const Peer& p) const;
    bool dial(Peer& p, int endpoint);
    bool dialing(qint32 id) const;
    static quint64 secret(const Peer& p) { return p.inToken ? p.inToken : p.outToken; }
    bool preferred(const Link& l) const;
    void welcomeHello(Peer& p, Link& l);
    void adoptLink(Peer& p, Link& l);
    void takeParkedHellos(qint32 id);
    void peerLinked(Peer& p, Link& l);
    void checkJoinComplete();
    void failJoin(Result r);

    // ---- Delivery.
    void onData(Link& l, quint32 peer, quint32 seq, QByteArray payload);
    void sendData(Peer& p, const QByteArray& payload);
    void pump(Peer& p);
    void resendUnacked(Peer& p);
    void deliver(Peer& p, quint32 seq, QByteArray payload, LinkId via);
    void sendAck(Peer& p);
    void handleAck(Peer& p, quint32 seq);
    void relayData(qint32 from, qint32 to, quint32 seq, const QByteArray& payload);
    void relayAck(Link& l, const wire::Frame& f);
    void forgetRelayPaths(qint32 id);
    LinkId hostLink() const;

    // ---- Roster.
    void adoptSession(const wire::SessionFields& s);
    void raiseNextId(quint32 next);
    wire::SessionFields sessionFields() const;
    void addPeer(std::unique_ptr<Peer> p);
    void removePeer(qint32 id);
    void switchToRelay(Peer& p, bool report);
    void handleLinkLost(Link& l, const wire::Frame& f);
    void hostGone();
    void handleHostLost(Link& l, const wire::Frame& f);
    void handleNewHost(Link& l, const wire::Frame& f);
    void handleReach(Link& l, const wire::Frame& f);
    void applyReach(Peer& p);
    void handleAddress(const wire::Frame& f);
    void handleLinks(Link& l, const wire::Frame& f);
    void handlePairs(const wire::Frame& f);
    void offerPunch(Peer& p);
    void handlePunchPort(Link& l, const wire::Frame& f);
    void handlePunchGo(const wire::Frame& f);
    void dropOffers(qint64 olderThan);
    wire::Where whereOf(const Peer& p, const Link* to) const;
    void takeWhere(Peer& p, const wire::Where& w);
    bool pairDirect(qint32 a, qint32 b) const;
    void computePairs();
    void afterEvent();
    qint32 successor() const;
    void trySuccession();
    void claimHost();
    void sessionLost(qint32 note = kNotifySessionLost);
    void leaveSession(bool orderly);
    void pushNote(qint32 kind, qint32 player);
    void checkSilentPairs();
    void relink();
    bool accepting() const;
    int playerCount() const;
    Peer* findPeer(qint32 id);
    const Peer* findPeer(qint32 id) const;
    QString nameFromWire(const std::u16string& name) const;
    void reportOpen();

    // ---- Time.
    void replan();
    qint64 nextDue(QString* why = nullptr) const;
    bool stalled() const;
    bool handleStall();

    Config m_config;
    Io& m_io;
    std::function<quint64()> m_random;
    Counts m_counts;
    Now m_now;
    // When the core last asked to be woken, on both clocks, and for when.
    struct Wake {
        qint64 due = -1;
        qint64 armedMono = 0;
        qint64 armedBoot = 0;
    } m_wake;

    State m_state;
    SessionDesc m_desc;
    quint32 m_nextId = 1;
    qint32 m_localId = 0;
    QString m_localName;
    qint32 m_hostId = 0;
    quint16 m_listenPort = 0;
    Reach m_reach;
    wire::Where m_dialled; // joining: where we dial the host
    // What we last told the host (its id, the address, the links); the
    // member pairs that link directly, as the host last said (the host:
    // as it worked them out); how the paths to the players were last
    // reported.
    qint32 m_toldHost = 0;
    Reach m_toldReach;
    std::vector<qint32> m_toldLinks;
    bool m_toldLinksOnce = false;
    std::vector<std::pair<qint32, qint32>> m_pairs;
    std::vector<qint32> m_linksSaid; // the members that said whom they link to (sorted)
    std::vector<std::pair<qint32, int>> m_paths;
    // Ports held for a dial to a player neither of us could reach (ours),
    // and the ports the members offered for such a pair (the host's), with
    // when each pair was last told to dial.
    struct Offer {
        qint32 from = 0; // host: who offered
        qint32 peer = 0;
        LinkId link = 0;
        quint16 port = 0;
        qint64 at = 0;
    };
    std::vector<Offer> m_offers;
    std::vector<Offer> m_offered; // host: link unused
    struct PunchPace {
        std::pair<qint32, qint32> pair;
        qint64 next = 0;  // no new try before this
        qint64 every = 0; // doubling up to kRelinkMaxMs
    };
    std::vector<PunchPace> m_punchPace;
    bool m_responding = false;
    bool m_reportedOpen = false;
    bool m_reportedHosting = false;

    std::vector<std::unique_ptr<Link>> m_links; // a Link& stays valid until that link closes
    std::vector<std::unique_ptr<Peer>> m_peers; // sorted by id, i.e. join order

    // Admissions per source: a bucket that refills, at most
    // kMaxSourcesTracked remembered (the fullest forgotten first).
    struct Budget {
        qint64 tokensAt = 0; // when `tokens` was counted
        int tokens = 0;
    };
    std::unordered_map<quint64, Budget> m_admissions;

    // The host's account of what it relayed from one player to another and
    // the addressee has not acknowledged: (seq, bytes) per path. A sender
    // over its share is cut for its own excess, never the addressee.
    struct RelayPath {
        struct Entry {
            quint32 seq;
            qint64 bytes;
            qint64 sentAt;
        };
        std::deque<Entry> sent;
        qint64 bytes = 0;
        quint32 lastAck = 0;
        qint64 lastAckAt = -1; // when the addressee last acknowledged something new on it
    };
    std::unordered_map<quint64, RelayPath> m_relayPaths;
};

// Small conversions between Qt and the wire, shared by the core and the
// shell.
namespace session {
wire::Guid toGuid(const QUuid& u);
QUuid fromGuid(const wire::Guid& g);
std::u16string toU16(const QString& s);
QString fromU16(const std::u16string& s);
QByteArray toBytes(const std::vector<std::uint8_t>& v);
bool isMappedIpv4(const QHostAddress& a);
// Reached only from nearby: loopback, link-local, the private blocks, the
// carriers' shared block (100.64.0.0/10), unique local IPv6.
bool isLocalOnly(const QHostAddress& a);
// IPv6 addresses on the wire (all zero: none), and a Where's address (its
// IPv4 one, else its IPv6 one; null: none).
wire::Ipv6 toWire6(const QHostAddress& a);
QHostAddress fromWire6(const wire::Ipv6& w);
QHostAddress addressOf(const wire::Where& w);
bool isControl(QChar c);
} // namespace session

} // namespace pm::transport
