#pragma once
// Peer-to-peer session transport: discovery, a full TCP mesh per session, a
// host that admits players and migrates, and one queue of incoming messages.
// Everything runs on the calling thread's event loop; the calls that must
// wait for the network (search, open-join, create player as joiner) spin a
// local event loop until done, so other transports in the process keep going.
// The wire is described in protocol.h.
#include "transport/frame.h"
#include "transport/message.h"
#include "transport/protocol.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace pm::transport {

enum class Result {
    Ok,
    Failed,             // anything without a better name (bad address, socket error)
    AlreadyInitialised, // initialiseConnection called a second time
    NotInitialised,
    InvalidParam,
    InvalidPlayer, // not the local player, or no such player
    NoSession,     // the call needs an open session
    SessionGone,   // the host is unreachable or no longer hosts
    SessionFull,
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

inline constexpr quint32 kFlagMigrateHost = wire::kFlagMigrateHost;
inline constexpr quint32 kFlagJoinDisabled = wire::kFlagJoinDisabled;
inline constexpr quint16 kDefaultPort = wire::kDefaultPort;
inline constexpr int kMaxPlayers = int(wire::kMaxPlayers);
inline constexpr int kMaxNameLength = int(wire::kMaxNameUnits);

struct Address {
    QString host; // empty: search the local network
    quint16 port = kDefaultPort;
};

// A session as the game sees it. Entries from enumerateSessions also carry
// where to find the host; open() with Join needs such an entry.
struct SessionDesc {
    QUuid appGuid;
    QString name; // cut to kMaxNameLength
    int maxPlayers = kMaxPlayers;
    quint32 flags = 0;
    int currentPlayers = 0; // read-only
    // Filled by enumeration:
    QHostAddress hostAddress;
    quint16 hostPort = 0;
    quint64 instance = 0;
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
        int quietMs = wire::kQuietMs;
        int deadMs = wire::kDeadMs;
        int handshakeMs = wire::kHandshakeMs;
        int enumTimeoutMs = wire::kEnumTimeoutMs;
        // Limits on what one peer may cost us (protocol.h, LIMITS); tests shrink them.
        int maxQueuedMessages = int(wire::kMaxQueuedMessagesPerPeer);
        qint64 maxQueuedBytes = qint64(wire::kMaxQueuedBytesPerPeer);
        qint64 maxUnsentBytes = qint64(wire::kMaxUnsentBytesPerLink);
    };

    static std::unique_ptr<Transport> create(const Options& options);
    static std::unique_ptr<Transport> create() { return create(Options{}); }
    // Port 0 means kDefaultPort.
    static Address makeAddress(const QString& host, quint16 port);
    ~Transport() override;

    Result initialiseConnection(const Address& address);
    // Blocks for timeoutMs (0: the default, about a second). Lists only
    // sessions of appGuid that still accept players.
    Result enumerateSessions(const QUuid& appGuid, QList<SessionDesc>& out, int timeoutMs = 0);
    Result open(const SessionDesc& desc, OpenMode mode);
    Result createPlayer(const QString& friendlyName, const QString& formalName, qint32& id);
    Result destroyPlayer(qint32 id);
    Result sessionDesc(SessionDesc& out) const;
    Result setSessionDesc(const SessionDesc& desc); // host only: name, flags, maxPlayers
    // `to` 0 sends to every other player. Always guaranteed and ordered.
    Result send(qint32 from, qint32 to, const Message& message);
    int messageCount(qint32 playerId) const; // O(1)
    Result receive(qint32& senderId, Message& message);
    Result playerName(qint32 id, QString& name) const;
    QList<PlayerInfo> players() const; // in join order
    void release();

    bool isHost() const { return isHost_; }
    qint32 localPlayerId() const { return localId_; }
    quint16 sessionPort() const; // the TCP port peers connect to, 0 before open

    // Test seams. crash() drops every socket without a goodbye, as a killed
    // process would; freeze() stops reading and heartbeats, as a hung one would.
    void crash();
    void freeze();
    // Writes raw bytes on the link to a player, bypassing every check.
    bool sendRawForTest(qint32 to, const QByteArray& bytes);
    // Bytes waiting for a player beyond what the kernel holds; -1 if unknown.
    qint64 unsentBytesForTest(qint32 to) const;

signals:
    void progressed(); // something changed; wakes the blocking calls

private:
    struct Link;
    struct Peer;
    explicit Transport(const Options& options);

    void startServer();
    bool startDiscoveryResponder();
    void onNewConnection();
    Link* addLink(QTcpSocket* socket, int role);
    void onReadable(Link* link);
    void handleFrame(Link* link, const wire::Frame& frame);
    void handleHello(Link* link, const wire::Frame& frame);
    void handleJoinRequest(Link* link, const wire::Frame& frame);
    void refuseAndClose(Link* link, wire::RefuseReason reason);
    void handlePeerHello(Link* link, const wire::Frame& frame);
    void handleAdmit(Link* link, const wire::Frame& frame);
    void handleIntroduce(Link* link, const wire::Frame& frame);
    void adoptSession(const wire::SessionFields& session);
    wire::SessionFields sessionFields() const;
    void linkDown(Link* link);
    void closeLink(Link* link);
    void writeFrame(Link* link, const QByteArray& bytes);
    void overLimit(Link* link);
    bool admitData(Link* link, qsizetype bytes);
    void dropQueuedFrom(qint32 id);
    void sendToPeer(Peer& peer, const QByteArray& bytes);
    void removePeer(qint32 id);
    void becomeHost();
    void onTick();
    void onDiscoveryQuery();
    void leaveSession(bool orderly);
    void enqueueNotification(qint32 kind, qint32 playerId);
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    bool accepting() const;
    int playerCount() const;
    Peer* findPeer(qint32 id);
    const Peer* findPeer(qint32 id) const;
    void connectToPeer(Peer& peer);
    qint64 now() const;

    Options options_;
    bool initialised_ = false;
    Address address_;
    bool sessionOpen_ = false;
    bool isHost_ = false;
    SessionDesc desc_;
    quint32 nextId_ = 1;
    qint32 localId_ = 0;
    QString localName_;
    qint32 hostId_ = 0;
    bool frozen_ = false;

    QTcpServer* server_ = nullptr;
    QUdpSocket* discovery_ = nullptr;
    QTimer* tick_ = nullptr;
    std::vector<Link*> links_;
    std::vector<std::unique_ptr<Peer>> peers_; // sorted by id, i.e. join order

    // Joining state.
    Link* hostLink_ = nullptr;
    enum class JoinState { Idle, Waiting, Welcomed, Admitted, Failed } joinState_ = JoinState::Idle;
    Result joinError_ = Result::Ok;
    quint64 joinToken_ = 0;

    struct Queued {
        qint32 sender;
        QByteArray bytes;
    };
    std::deque<Queued> queue_;
    int queuedMessages_ = 0; // Data only, every sender
    qint64 queuedBytes_ = 0;
    QElapsedTimer clock_;
};

} // namespace pm::transport
