#pragma once
// The whole session wire, in one place. Keep this comment and the constants
// below in step with frame.cpp (encoding) and transport.cpp (who may send what).
//
// DISCOVERY (UDP, port kDefaultPort unless the address names another)
//   Every process hosting a session binds AnyIPv4:port with ShareAddress |
//   ReuseAddressHint, so any number of hosts share one machine. A searcher
//   sends a Query from its own ephemeral socket:
//     empty host text -> 127.255.255.255 and the broadcast address of every
//                        interface that is up, running and can broadcast
//     loopback host   -> 127.255.255.255 (every host on this machine)
//     other host      -> unicast with kQueryAskRelay; the one process the
//                        kernel hands it to answers and re-broadcasts it on
//                        127.255.255.255 with kQueryRelayed and the searcher's
//                        address, so every host on that machine answers.
//   Hosts answer by unicast to the searcher (a relayed query's reply-to is
//   trusted only when the relay came from a loopback address), and only when
//   the GUID matches and the session still accepts players.
//   Datagram ::= magic:u32 kind:u8 body    (at most kMaxDatagram bytes)
//     Query  body: app:16 nonce:u32 flags:u8 replyIpv4:u32 replyPort:u16
//     Reply  body: app:16 nonce:u32 tcpPort:u16 Session
//
// SESSION LINKS (TCP, full mesh, TCP_NODELAY, each frame in one write)
//   Frame ::= length:u32 kind:u8 body    length counts kind+body, 1..kMaxFrameBody;
//   a longer length closes the link before anything is buffered.
//   All integers big-endian. String ::= units:u16 (<= kMaxNameUnits) UTF-16BE.
//   Session ::= app:16 instance:u64 flags:u32 maxPlayers:u8 current:u8
//               nextId:u32 name:String
//   Joining (J = joiner, H = host, M = every other member):
//     J->H Hello(magic:u32 app:16 listenPort:u16)
//     H->J Welcome(Session) | Refuse(reason:u8) and close
//     J->H JoinRequest(name:String)                    (create player)
//     H->M Introduce(id:u32 token:u64 name:String)     M reports "joined"
//     H->J Admit(id:u32 token:u64 Session count:u8 {id:u32 ipv4:u32 port:u16 name:String}*)
//          roster in join order; the first entry is the host, ipv4 0 = "this link"
//     J->M PeerHello(magic:u32 app:16 instance:u64 id:u32 token:u64 listenPort:u16)
//     M->J PeerWelcome(id:u32)
//     M accepts J's link only with the token H introduced for that id; the
//     token is random per join, so nobody joins the mesh without H.
//   In session, on any admitted link:
//     Data(payload:rest, <= kMaxPayload)   sender = the link's player, never a field
//     Ping()                                sent on a link quiet for kQuietMs
//     Bye()                                 orderly leave
//   Host only, to members:
//     Description(Session)                  after the host changes it
//     Left(id:u32)                          the host lost that player
//   Any other frame, a frame out of turn, trailing bytes or a bad field closes
//   that one link and the peer is reported as left.
//   A link silent for kDeadMs is dead. When the host goes, every member drops
//   it and the earliest joined remaining player (lowest id; ids only grow)
//   becomes host, keeping the Session it was last told (flags, name, max).
//
// LIMITS (a peer is trusted with a bounded share of our memory, no more)
//   Incoming: Data not yet taken by the game counts against its sender, at
//   most kMaxQueuedMessagesPerPeer messages and kMaxQueuedBytesPerPeer payload
//   bytes; the whole queue holds at most kMaxPlayers-1 such shares, counting
//   what players who already left still have in it (the sender whose message
//   would overflow it is the one over the limit).
//   Outgoing: at most kMaxUnsentBytesPerLink bytes wait for a peer beyond what
//   the kernel holds (or, before its link is up, in the frames kept for it).
//   A peer over either limit, by flooding us or by never reading, is out of
//   protocol like any other: its link is closed and it is reported as left; a
//   flooder's unread messages are dropped with it. Everyone else is
//   untouched. A game sending a few small messages a second never comes near.
#include <cstddef>
#include <cstdint>

namespace pm::transport::wire {

// Discovery port: UDP 29760. Session links use an ephemeral TCP port that
// the discovery reply carries.
inline constexpr std::uint16_t kDefaultPort = 29760;

inline constexpr std::uint32_t kLinkMagic = 0x504D5431;      // "PMT1"
inline constexpr std::uint32_t kDiscoveryMagic = 0x504D4431; // "PMD1"

inline constexpr std::size_t kHeaderBytes = 4;
inline constexpr std::size_t kMaxPayload = 64 * 1024;
inline constexpr std::size_t kMaxFrameBody = 1 + kMaxPayload; // Data is the largest
inline constexpr std::size_t kMaxNameUnits = 64;
inline constexpr std::size_t kMaxPlayers = 6;
inline constexpr std::size_t kMaxDatagram = 512;

inline constexpr std::size_t kMaxQueuedMessagesPerPeer = 4096;
inline constexpr std::size_t kMaxQueuedBytesPerPeer = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxUnsentBytesPerLink = 4 * 1024 * 1024;

inline constexpr int kQuietMs = 500;        // send a Ping when nothing went out for this long
inline constexpr int kDeadMs = 2500;        // a link that heard nothing for this long is dead
inline constexpr int kHandshakeMs = 5000;   // connect, hello, admission and peer links
inline constexpr int kEnumTimeoutMs = 1000; // default length of a session search

// Session flags shared with the game.
inline constexpr std::uint32_t kFlagMigrateHost = 4;
inline constexpr std::uint32_t kFlagJoinDisabled = 32;

enum class Kind : std::uint8_t {
    Hello = 1,
    Welcome = 2,
    Refuse = 3,
    JoinRequest = 4,
    Admit = 5,
    Introduce = 6,
    PeerHello = 7,
    PeerWelcome = 8,
    Data = 9,
    Ping = 10,
    Bye = 11,
    Description = 12,
    Left = 13,
};

enum class DatagramKind : std::uint8_t { Query = 1, Reply = 2 };

inline constexpr std::uint8_t kQueryAskRelay = 1;
inline constexpr std::uint8_t kQueryRelayed = 2;

enum class RefuseReason : std::uint8_t {
    Full = 1,
    Closed = 2,
    WrongApplication = 3,
    NotHost = 4,
};

} // namespace pm::transport::wire
