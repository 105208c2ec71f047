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
//
// The session's rules are SessionCore's (sessioncore.h), which has no
// socket, timer or clock; this class is its shell: the network (sockets by
// default, network.h), the one timer armed from the core's next wake-up, the
// game's queue and the signals. The wire is described in protocol.h.
#include "transport/clock.h"
#include "transport/inbox.h"
#include "transport/message.h"
#include "transport/network.h"
#include "transport/sessioncore.h"
#include "transport/sessiontypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class QTimer;

namespace pm::test {
class TransportProbe; // tests/support/transportprobe.h
} // namespace pm::test

namespace pm::transport {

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
        int admissionsPerSource = wire::kAdmissionsPerSource;
        int admissionRefillMs = wire::kAdmissionRefillMs;
        // The TCP port to listen on when free (0: the address's port).
        quint16 sessionPort = 0;
    };

    static std::unique_ptr<Transport> create(const Options& options);
    static std::unique_ptr<Transport> create() { return create(Options{}); }
    // Over another network than the machine's sockets (tests: in process).
    static std::unique_ptr<Transport> create(const Options& options, std::unique_ptr<Network> network);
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

    bool isHost() const { return m_core->hosting(); }
    qint32 hostId() const { return m_core->hostId(); } // 0 outside a session or between hosts
    // Stays set after the session ends (left, lost), so that what is still
    // queued, the news of the end included, can be read with it.
    qint32 localPlayerId() const { return m_core->localId(); }
    quint16 sessionPort() const; // the TCP port peers connect to, 0 before open

    Stats stats() const;

    // What the program knows of how we are reached from outside (the
    // router's forward, a global IPv6 address). Kept for the whole run of
    // this transport and announced in every session it plays in.
    void setReachable(const Reach& reach);
    // How messages to that player travel now; pathsChanged() when any
    // player's path changed (later, like every signal).
    PathKind pathTo(qint32 id) const;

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
    void pathsChanged();
    // Hosting: a player from outside our network joined, having dialled us
    // at this address and port (the joiner's word; compare it with what the
    // router said before trusting it).
    void outsideJoinerArrived(const QHostAddress& dialled, quint16 port);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    friend class pm::test::TransportProbe;
    class Shell;
    Transport(const Options& options, std::unique_ptr<Network> network);

    // Reports later from the event loop, and only while this transport lives.
    template <class F> void later(F f);
    void inboxChanged();
    Now now() const;
    // After every event and call: the one timer follows the core's next wake-up.
    void rearm();
    void onTick();

    Options m_options;
    SessionClock m_clock;
    Stats m_stats;
    bool m_initialised = false;
    Address m_address;
    bool m_searching = false;
    bool m_frozen = false;
    Inbox m_inbox;
    bool m_waitingPosted = false;
    OpenPorts m_openPorts; // as last reported
    QTimer* m_tick = nullptr;
    qint64 m_tickDue = -1;              // -1: not armed
    std::unique_ptr<Shell> m_shell;     // the core's Io and the network's events
    std::unique_ptr<Network> m_network; // declared before the core: it outlives it
    std::unique_ptr<SessionCore> m_core;
};

} // namespace pm::transport
