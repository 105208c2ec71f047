#pragma once
// Peer-to-peer session transport: discovery, a TCP mesh per session with the
// host relaying for pairs that cannot link, one roster kept by the host, a
// host that admits players and migrates, and one queue of incoming messages.
//
// Everything runs on the calling thread's event loop and no call waits. The
// three operations that need the network (search, join, create player) start
// and return at once; each reports exactly once through its signal, always
// later from the event loop, never from inside the call that started it.
// open() with Create does its work at once and still reports through
// opened(), so both modes read alike. Destroying the transport, at any
// moment and also from a slot connected to one of its signals, cancels
// whatever is under way; nothing is reported after that.
// The wire is described in protocol.h.
#include "transport/clock.h"
#include "transport/inbox.h"
#include "transport/link.h"
#include "transport/message.h"
#include "transport/protocol.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace pm::transport {

class DiscoveryResponder;
class Search;
class Transport;

} // namespace pm::transport

namespace pm::test {
class TransportProbe; // tests/support/transportprobe.h
} // namespace pm::test

namespace pm::transport {

enum class Result {
    Ok,
    Failed,             // anything without a better name (bad address, socket error, busy)
    AlreadyInitialised, // initialiseConnection called a second time
    NotInitialised,
    InvalidParam,
    InvalidPlayer, // not the local player, or no such player
    NoSession,     // the call needs an open session
    SessionGone,   // the host is unreachable or no longer hosts
    SessionFull,
    SessionBusy,   // the host is handling too many joins (from that address or in all); try again
    SessionClosed, // the join-disabled flag is set
    WrongApplication,
    Timeout,
};
const char* resultName(Result r);

// Notification kinds, the first Long of a message whose sender id is 0.
// Joined and left carry Long player type (always 0) then Long player id.
inline constexpr qint32 kNotifyPlayerJoined = 3;
inline constexpr qint32 kNotifyPlayerLeft = 5;
inline constexpr qint32 kNotifyBecameHost = 257;
// The host went and this player could not follow its successor: the session
// is over here. No fields. The game closes the session.
inline constexpr qint32 kNotifySessionLost = 4100;

inline constexpr quint32 kFlagMigrateHost = wire::kFlagMigrateHost;
inline constexpr quint32 kFlagJoinDisabled = wire::kFlagJoinDisabled;
inline constexpr quint16 kDefaultPort = wire::kDefaultPort;
inline constexpr int kMaxPlayers = int(wire::kMaxPlayers);
inline constexpr int kMaxNameLength = int(wire::kMaxNameUnits);

struct Address {
    QString host; // empty: search the local network
    quint16 port = kDefaultPort;
};

// A session as the game sees it. Entries from a search also carry where to
// find the host; open() with Join needs such an entry.
struct SessionDesc {
    QUuid appGuid;
    QString name; // cut to the name cap
    int maxPlayers = kMaxPlayers;
    quint32 flags = 0;
    int currentPlayers = 0; // read-only
    // Filled by a search:
    QHostAddress hostAddress;
    quint16 hostPort = 0;
    quint64 instance = 0;
};

// What the session did, counted since the transport was made. A benchmark
// reads the wake-ups of an idle session; a test or a log reads the rest.
struct Stats {
    quint64 timerWakeups = 0;      // heartbeat ticks run
    quint64 socketWakeups = 0;     // turns of the loop that read a session link
    quint64 refusedClaims = 0;     // NewHost claims by anyone but the successor the rule names
    quint64 relayCuts = 0;         // senders removed for their excess on a relay path
    quint64 evictedHandshakes = 0; // half-open connections closed to make room for a newer one
    quint64 stalls = 0;            // this process found itself stopped past the dead-link time
};

// Where this process must be reachable from outside while it plays in a
// session that still takes newcomers: the TCP port its session links and
// joins arrive on (a newcomer links to every member) and, while it hosts, the
// UDP port it answers searches on. Reported whenever any of it changes.
// Whoever owns a router's port mapper (the program) asks for these ports;
// the transport knows nothing of routers.
struct OpenPorts {
    bool open = false;      // in a session, with our player, that takes newcomers
    bool hosting = false;   // and we host it
    quint16 linkPort = 0;   // TCP; 0 when not open
    quint16 searchPort = 0; // UDP; 0 unless open and hosting
    bool operator==(const OpenPorts&) const = default;
};

struct PlayerInfo {
    qint32 id = 0;
    QString name;
};

enum class OpenMode { Create, Join };

class Transport : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool loopbackOnly = false; // searches with an empty host text stay on 127.255.255.255
        // Player and session names longer than this are cut to it (the game
        // passes its own cap); names with control characters are refused.
        int maxNameLength = kMaxNameLength;
        int quietMs = wire::kQuietMs;
        int deadMs = wire::kDeadMs;
        int handshakeMs = wire::kHandshakeMs;
        int firstFrameMs = wire::kFirstFrameMs; // a new connection silent this long goes
        int silentPairMs = wire::kSilentPairMs; // a direct member link this quiet turns to the relay
        int enumTimeoutMs = wire::kEnumTimeoutMs;
        // Limits on what one peer may cost us (protocol.h, LIMITS); tests shrink them.
        int maxQueuedMessages = int(wire::kMaxQueuedMessagesPerPeer);
        qint64 maxQueuedBytes = qint64(wire::kMaxQueuedBytesPerPeer);
        int maxQueuedNotifications = int(wire::kMaxQueuedNotifications);
        qint64 maxUnsentBytes = qint64(wire::kMaxUnsentBytesPerLink);
        qint64 maxUnackedBytes = qint64(wire::kMaxUnackedBytesPerPeer);
        int maxHalfOpenPerAddress = wire::kMaxHalfOpenPerAddress;
        int maxHalfOpen = wire::kMaxHalfOpen;
        int hellosPerAddressPerMinute = wire::kHellosPerAddressPerMinute;
        // The TCP port to listen on when free (0: the address's port).
        quint16 sessionPort = 0;
    };

    static std::unique_ptr<Transport> create(const Options& options);
    static std::unique_ptr<Transport> create() { return create(Options{}); }
    // Port 0 means kDefaultPort.
    static Address makeAddress(const QString& host, quint16 port);
    ~Transport() override;

    // Cheap and synchronous; a host name is looked up later, when a search
    // needs it, without blocking.
    Result initialiseConnection(const Address& address);

    // Lists sessions of appGuid that still accept players; sessionsEnumerated
    // follows after timeoutMs (0: the default, about a second). Works while a
    // session is open too. One search at a time: a second one fails.
    void startEnumeration(const QUuid& appGuid, int timeoutMs = 0);
    // Create: hosts at once. Join: needs an entry from a search. Reports
    // through opened().
    void open(const SessionDesc& desc, OpenMode mode);
    // After opened(Ok). A joiner must ask within the handshake time (the
    // game does so at once). Reports through playerCreated(); the id is also
    // localPlayerId() from then on.
    void createPlayer(const QString& friendlyName, const QString& formalName);

    Result destroyPlayer(qint32 id);
    Result sessionDesc(SessionDesc& out) const;
    Result setSessionDesc(const SessionDesc& desc); // host only: name, flags, maxPlayers
    // `to` 0 sends to every other player. Always guaranteed and ordered, per
    // pair, also across a host migration. An addressee not in the roster is
    // InvalidPlayer.
    Result send(qint32 from, qint32 to, const Message& message);
    int messageCount(qint32 playerId) const; // O(1)
    Result receive(qint32& senderId, Message& message);
    // Also for a player that left while its messages or the news of its
    // leaving are still queued.
    Result playerName(qint32 id, QString& name) const;
    QList<PlayerInfo> players() const; // in join order
    void release();

    bool isHost() const { return hosting(); }
    qint32 hostId() const { return m_hostId; } // 0 outside a session or between hosts
    // Stays set after the session ends (left, lost), so that what is still
    // queued, the news of the end included, can be read with it.
    qint32 localPlayerId() const { return m_localId; }
    quint16 sessionPort() const; // the TCP port peers connect to, 0 before open

    Stats stats() const { return m_stats; }

    // Test seams (more, without code here, in tests/support/transportprobe.h,
    // a friend). crash() drops every socket without a goodbye, as a killed
    // process would; freeze() stops reading and heartbeats, as a hung one would.
    void crash();
    void freeze();
    // Neither reads nor ticks for ms, then catches up, as a process that
    // was stopped for a while and continued.
    void stallForTest(int ms);
    // Writes raw bytes on the direct link to a player, bypassing every check.
    bool sendRawForTest(qint32 to, const QByteArray& bytes);
    // Bytes waiting for a player beyond what the kernel holds; -1 if unknown.
    qint64 unsentBytesForTest(qint32 to) const;
    // Whether messages to that player go through the host.
    bool relayedForTest(qint32 to) const;
    // Closes the direct link to a player as if the network between us failed.
    void cutLinkForTest(qint32 to);

signals:
    void sessionsEnumerated(pm::transport::Result result, const QList<pm::transport::SessionDesc>& sessions);
    void opened(pm::transport::Result result);
    void playerCreated(pm::transport::Result result, qint32 id);
    // The queue went from empty to non-empty (or holds messages when a slot
    // is connected).
    void messagesWaiting();
    // What must be reachable from outside changed (OpenPorts). Reported
    // later, like everything else; nothing after the transport is gone, so
    // whoever drops it also drops what it asked for on its behalf.
    void openPortsChanged(const pm::transport::OpenPorts& ports);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    friend class pm::test::TransportProbe;
    struct Peer;
    struct Out {
        quint32 seq;
        QByteArray payload;
    };
    explicit Transport(const Options& options);

    // Reports later from the event loop, and only while this transport lives.
    template <class F> void later(F f);
    void reportOpened(Result r);
    void reportPlayer(Result r, qint32 id);
    void inboxChanged(bool wasEmpty);

    // Discovery.
    void runSearch(const QUuid& appGuid, int timeoutMs, const QHostAddress& host);
    void finishSearch(Result r);
    bool startResponder();

    // Links.
    bool startServer();
    void onNewConnection();
    Link* addLink(QTcpSocket* socket, Link::Role role);
    void onData(Link* link, quint32 peer, quint32 seq, QByteArray payload);
    void onFrame(Link* link, const wire::Frame& frame);
    void dispatchFrame(Link* link, const wire::Frame& frame);
    void onLinkDown(Link* link);
    void linkDown(Link* link);
    void replanTick();
    void closeLink(Link* link);
    void writeFrame(Link* link, const QByteArray& bytes);
    int halfOpenFrom(const QHostAddress& address) const;
    bool makeRoomForHandshake(const QHostAddress& address);
    void onReadyRead(Link* link);
    void refuseReply(Link* link, const wire::Frame& frame);
    void relayAck(Link* link, const wire::Frame& frame);
    void handleLeft(Link* link, const wire::Frame& frame);
    void handleDescription(Link* link, const wire::Frame& frame);
    void handlePeerWelcome(Link* link, const wire::Frame& frame);

    // Handshakes.
    void handleHello(Link* link, const wire::Frame& frame);
    void handleJoinRequest(Link* link, const wire::Frame& frame);
    void refuseAndClose(Link* link, wire::RefuseReason reason);
    void handlePeerHello(Link* link, const wire::Frame& frame);
    void handleWelcome(Link* link, const wire::Frame& frame);
    void handleAdmit(Link* link, const wire::Frame& frame);
    void handleIntroduce(Link* link, const wire::Frame& frame);
    void pushNote(qint32 kind, qint32 player);
    void connectToPeer(Peer& peer);
    void peerLinked(Peer& peer, Link* link);
    void checkJoinComplete();
    void failJoin(Result r);

    // Delivery.
    void sendData(Peer& peer, const QByteArray& payload);
    void pump(Peer& peer);
    void resendUnacked(Peer& peer);
    void deliver(Peer& peer, quint32 seq, QByteArray payload, Link* via);
    void sendAck(Peer& peer);
    void handleAck(Peer& peer, quint32 seq);
    void relayData(Link* link, qint32 from, qint32 to, quint32 seq, const QByteArray& payload);
    void forgetRelayPaths(qint32 id);
    Link* hostLink() const;

    // Roster.
    void adoptSession(const wire::SessionFields& session);
    void raiseNextId(quint32 next);
    wire::SessionFields sessionFields() const;
    void removePeer(qint32 id);
    void switchToRelay(Peer& peer, bool report);
    void handleLinkLost(Link* link, const wire::Frame& frame);
    void hostGone();
    void handleHostLost(Link* link, const wire::Frame& frame);
    void handleNewHost(Link* link, const wire::Frame& frame);
    qint32 successor() const;
    void trySuccession();
    void claimHost();
    void sessionLost();
    void leaveSession(bool orderly);
    void onTick();
    void checkSilentPairs(qint64 t);
    // The heartbeat runs when something is due, not on a fixed beat: an idle
    // session wakes about once per quiet time.
    void armTick(qint64 dueMs);
    qint64 nextDue(qint64 t) const;
    // True when this process was stopped past the dead-link time since the
    // heartbeat was armed; the session is then lost here.
    bool stalled();
    bool handleStall();
    // Reports openPortsChanged when what must be reachable changed.
    void updateOpenPorts();

    bool accepting() const;
    int playerCount() const;
    Peer* findPeer(qint32 id);
    const Peer* findPeer(qint32 id) const;
    std::optional<QString> cleanName(const QString& name) const;
    QString nameFromWire(const std::u16string& name) const;
    qint64 now() const;

    Options m_options;
    SessionClock m_clock;
    Stats m_stats;
    // When the heartbeat was armed, on both clocks, and for how long.
    qint64 m_tickArmedMono = 0;
    qint64 m_tickArmedBoot = 0;
    qint64 m_tickDue = -1; // -1: not armed
    bool m_initialised = false;
    Address m_address;
    std::optional<QHostAddress> m_resolved; // the host text, once looked up

    // The session's state: one value, changed only by setState().
    enum class State {
        Closed,       // no session, or it ended (left, lost, failed)
        Connecting,   // joiner: connecting to the host, Hello sent
        Welcomed,     // joiner: opened; createPlayer() may ask to join
        Requested,    // joiner: JoinRequest sent, waiting for Admit
        Linking,      // joiner: admitted, linking to the members
        Member,       // playing under a host
        BetweenHosts, // the host went; the successor's claim is awaited (or made)
        Host,         // hosting, from open(Create) on
    };
    State m_state = State::Closed;
    void setState(State state);
    bool sessionOpen() const { return m_state != State::Closed && m_state != State::Connecting; }
    bool hosting() const { return m_state == State::Host; }
    bool betweenHosts() const { return m_state == State::BetweenHosts; }
    // Before opened() reports, or before createPlayer() does.
    bool joining() const
    {
        return m_state == State::Connecting || m_state == State::Welcomed || m_state == State::Requested;
    }
    bool handshaking() const { return joining() || m_state == State::Linking; }
    SessionDesc m_desc;
    quint32 m_nextId = 1;
    qint32 m_localId = 0;
    QString m_localName;
    qint32 m_hostId = 0;
    bool m_frozen = false;

    QTcpServer* m_server = nullptr;
    QTcpServer* m_server6 = nullptr; // the same port over IPv6, where the machine has it
    DiscoveryResponder* m_responder = nullptr;
    Search* m_search = nullptr;
    QTimer* m_tick = nullptr;
    Link::Handlers m_handlers;
    std::vector<Link*> m_links;
    std::vector<std::unique_ptr<Peer>> m_peers; // sorted by id, i.e. join order

    // Joining.
    Link* m_hostLink = nullptr;
    qint64 m_joinStarted = 0;
    Result m_joinError = Result::Ok;

    // Between hosts: who said they lost the host too.
    qint32 m_lostHost = 0;
    qint64 m_hostLostAt = 0;
    int m_othersAtHostLoss = 0;
    QSet<qint32> m_confirmed;

    // Hello rate per source address.
    struct HelloBudget {
        qint64 windowStart = 0;
        int hellos = 0;
    };
    QHash<quint32, HelloBudget> m_hellos;

    // The host's account of what it relayed from one player to another and
    // the addressee has not acknowledged: (seq, bytes) per path. A sender over
    // its share is cut for its own excess, never the addressee.
    struct RelayPath {
        struct Entry {
            quint32 seq;
            qint64 bytes;
            qint64 sentAt;
        };
        std::deque<Entry> sent;
        qint64 bytes = 0;
        quint32 lastAck = 0;
    };
    QHash<quint64, RelayPath> m_relayPaths;

    Inbox m_inbox;
    bool m_waitingPosted = false;
    OpenPorts m_openPorts; // as last reported
};

} // namespace pm::transport
