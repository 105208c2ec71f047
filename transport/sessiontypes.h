#pragma once
// What the game and the session's parts share: outcomes, notification kinds,
// session descriptions, players, and what must be reachable from outside.
#include "transport/protocol.h"

#include <QHostAddress>
#include <QString>
#include <QUuid>
#include <QtGlobal>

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
// The host went and none of the players who stayed links directly to all the
// others, so nobody could take over for everyone: the session is over for
// all. No fields. The game closes the session.
inline constexpr qint32 kNotifyNoSuccessor = 4101;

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

// How this process can be reached from outside, as far as the program knows:
// the external TCP port its router forwards to our session port (0: none
// known; the host then offers our session port on the address it sees us
// at) and a global IPv6 address (null: none). The host passes it on to the
// other members so that they can dial us.
struct Reach {
    quint16 externalPort = 0;
    QHostAddress ipv6;
    bool operator==(const Reach& o) const { return externalPort == o.externalPort && ipv6 == o.ipv6; }
};

// How messages to another player travel.
enum class PathKind {
    None,    // no such player, or no session
    Direct,  // a link of our own to it
    Relayed, // through the host
};
const char* pathKindName(PathKind k);

struct PlayerInfo {
    qint32 id = 0;
    QString name;
};

enum class OpenMode { Create, Join };

} // namespace pm::transport
