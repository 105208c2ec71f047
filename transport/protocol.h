#pragma once
// The whole session wire, in one place. Keep this comment and the constants
// below in step with frame.cpp (encoding), discovery.cpp, and the session's
// rules in sessioncore.cpp, handshake.cpp, delivery.cpp and roster.cpp (who
// may send what, and when).
//
// DISCOVERY (UDP, port kDefaultPort unless the address names another)
//   Every process hosting a session binds AnyIPv4:port with ShareAddress |
//   ReuseAddressHint, so any number of hosts share one machine, and the
//   same over IPv6 (AnyIPv6:port, joined to kDiscoveryGroup6 on every
//   interface that can multicast). A searcher sends a Query from its own
//   ephemeral sockets:
//     empty host text -> 127.255.255.255 and the broadcast address of every
//                        interface that is up, running and can broadcast,
//                        and kDiscoveryGroup6 on every such interface with
//                        IPv6 (a link-local group: every host on the link
//                        that joined it gets the query, no relay needed)
//     IPv6 host       -> unicast without relay (the relay speaks IPv4)
//     loopback host   -> 127.255.255.255 (every host on this machine)
//     other host      -> unicast with kQueryAskRelay (a host name is looked
//                        up first, without blocking); the one process the
//                        kernel hands it to answers and re-broadcasts it on
//                        127.255.255.255 with kQueryRelayed and the searcher's
//                        address, so every host on that machine answers.
//   A search at a given (non-loopback) host also asks over TCP at once, on
//   that host's session port: it connects, sends the joiner's Hello, takes
//   the Welcome (the Session) as the answer and leaves with Bye; a Refuse
//   lists nothing. Across a router that forwards only the session's TCP
//   port no datagram gets through, so this is what finds the session there.
//   Both answers name the same instance; the first one is kept.
//   A query is relayed only when it reached us by unicast, and once per
//   (source, nonce): a broadcast asking for relay is answered, never relayed,
//   so one query costs each host at most one reply and one relay. A relayed
//   query's reply-to is trusted only when the relay came from loopback.
//   Hosts answer by unicast to the searcher, at most kRepliesPerSourcePerSecond
//   to one source address, once per (reply-to, nonce), and only when the GUID
//   matches and the session still accepts players. A responder reads at most
//   kDatagramsPerPass datagrams per turn of the event loop. A search keeps one
//   entry per (session instance, source address), at most
//   kMaxSessionsPerSource per source address and kMaxSessionsPerSearch in
//   all; when full, a reply from where the query went (any source for a
//   broadcast, the asked machine for a unicast) displaces one from elsewhere.
//   Datagram ::= magic:u32 kind:u8 body    (at most kMaxDatagram bytes)
//     Query  body: app:16 nonce:u32 flags:u8 replyIpv4:u32 replyPort:u16
//     Reply  body: app:16 nonce:u32 tcpPort:u16 Session
//
// SESSION LINKS (TCP, TCP_NODELAY, each frame in one write)
//   Every process in a session listens on TCP kDefaultPort when that port is
//   free and on an ephemeral port otherwise, over IPv4 and, on the same port
//   where it can, IPv6; discovery replies and rosters carry the port.
//   Across the Internet a host's TCP kDefaultPort is forwarded on its router
//   (asked of the router by the program, or set by hand); every member asks
//   its own router for its session port too and tells the host what it got
//   (Reach), so the others can dial it. Members that cannot reach each other
//   play through the host (RELAY below).
//   Where ::= ipv4:u32 port:u16 extPort:u16 ipv6:16
//     where a player is dialled: the IPv4 address the host sees it at, its
//     session port there, the port its router forwards to that from
//     outside (0: none), a global IPv6 address (zero: none). ipv4 0 with an
//     extPort says "at the host's own address" (a member on the host's
//     network, forwarded by the same router, seen from afar). A dialler
//     uses extPort for an address on the Internet and port for a private
//     one, then tries the IPv6 address.
//   Frame ::= length:u32 kind:u8 body    length counts kind+body, 1..kMaxFrameBody;
//   a longer length closes the link before anything is buffered.
//   All integers big-endian. String ::= units:u16 (<= kMaxNameUnits) UTF-16BE.
//   Session ::= app:16 instance:u64 flags:u32 maxPlayers:u8 current:u8
//               nextId:u32 name:String
//   Joining (J = joiner, H = host, M = every other member):
//     J->H Hello(magic:u32 app:16 listenPort:u16 Where)  Where: the host as J
//          dialled it (address, port); a host that admits J from outside its
//          own network takes it as a sign its way in works (the program
//          compares it with what the router said)
//     H->J Welcome(Session) | Refuse(reason:u8) and close
//     J->H JoinRequest(name:String)                    (create player)
//     H->M Introduce(id:u32 token:u64 Where name:String) M reports "joined"
//     H->J Admit(id:u32 Session count:u8 {id:u32 Where token:u64 name:String}*)
//          roster in join order; the first entry is the host (its Where unused)
//     H->J Pairs(...)                                  see ONE ROSTER AUTHORITY
//     J->M and M->J PeerHello(magic:u32 app:16 instance:u64 id:u32 token:u64 listenPort:u16)
//     the other  PeerWelcome(id:u32)
//     The host draws one random token per pair (J, M): M learns only the
//     token of its own link to J, so no member can pose as J to another.
//     Both sides dial: J every member on Admit, each member J on Introduce,
//     so a pair links when either can be reached. When both dials get
//     through, the pair keeps the one its earlier joiner made: a PeerHello
//     that arrives while our own preferred dial stands (connected, its
//     PeerHello sent) waits for that dial's outcome; a welcome for a dial
//     the pair does not prefer closes it. Both ends judge alike. A joiner
//     keeps a PeerHello that comes before its Admit until the Admit is in.
//     From the first byte to Admit, a joiner has kHandshakeMs, whatever it
//     sends meanwhile, and a connection that sends nothing at all goes after
//     kFirstFrameMs. Every process in a session (the host for joiners, the
//     members for PeerHellos) holds at most kMaxHalfOpenPerAddress unfinished
//     handshakes per source and kMaxHalfOpen in all. A connection over its
//     source's cap takes the place of that source's oldest one; over the
//     total, of one of the source that would hold the most with it. The one
//     that has said nothing for longest makes way (a connection that never
//     spoke, a candidate sitting on its Welcome, a parked PeerHello) and is
//     told Refuse(Busy). So a stranger competes with itself: from fewer than
//     kMaxHalfOpen sources it can never push out a joiner's one handshake;
//     from more, only by opening a cap's worth within the joiner's round
//     trip (a real joiner is silent for a round trip at most).
//     The host admits at most kAdmissionsPerSource JoinRequests of one source
//     in a burst and one more per kAdmissionRefillMs (a join storm); over
//     it, Refuse(Busy). A member defers a PeerHello that comes before the
//     host's Introduce only for an id the host may just have given out (at
//     most kNextIdSlack beyond its own next id) and for kFirstFrameMs. Only
//     admitted players count toward maxPlayers: a candidate is refused Full
//     only when its JoinRequest finds the session full.
//   A pair that plays through the host tries its direct link again: each of
//   the two dials the other with the same pair secret, kRelinkFirstMs after
//   the pair turned to the relay and then at doubling intervals up to
//   kRelinkMaxMs (the link broke in a stop or a partition that has passed,
//   a router forwards by now, or the two cannot link at all and it costs a
//   connection attempt each). The one the host tells that the other cannot
//   reach it (LinkLost) dials at once, unless it dialled within
//   kRelinkFirstMs; so does one told a member's new address (Address).
//   In session, on any admitted link:
//     Data(peer:u32 seq:u32 payload:rest, <= kMaxPayload)
//     Ack(peer:u32 seq:u32)               "I have your Data up to seq"
//     Ping()                              sent on a link quiet for kQuietMs (the
//                                         heartbeat pings every link quiet for
//                                         half that, so one wake-up serves all)
//     Bye()                               orderly leave
//     HostLost(host:u32 nextId:u32)       member to member: I lost that host
//     NewHost(nextId:u32 count:u8 id:u32*) the successor's claim and roster
//   peer is 0 on a direct link. Member to host, peer = X asks the host to pass
//   the frame to X; host to member, peer = X says it comes from X (RELAY).
//   The sender of a direct frame is the link's player, never a field.
//   Host only, to members:
//     Description(Session)                after the host changes it
//     Left(id:u32)                        the host removed that player
//     LinkLost(id:u32)                    that player cannot reach you: relay
//     Address(id:u32 Where)               where that player is dialled now
//     Pairs(count:u8 {a:u32 b:u32}* count:u8 id:u32*)
//                                         the member pairs that link directly
//                                         (both of them say so), then the
//                                         members that said whom they link to;
//                                         after every change, and to a joiner
//   Member to host:
//     LinkLost(id:u32)                    my direct link to that player is gone,
//                                         or silent for kSilentPairMs
//     Reach(extPort:u16 ipv6:16)          how I am reached from outside now;
//                                         passed on as Address, at most once
//                                         per kReachEveryMs per member (the
//                                         last word wins); an IPv6 address that
//                                         is not global unicast counts as none
//     Links(count:u8 id:u32*)             the members I link to directly; once
//                                         I am in, then on every change
//   The host passes a LinkLost on (to the player named, naming the reporter,
//   and back to the reporter) only while its own link to that player has
//   heard from it within kSilentPairMs; it never removes anyone for it.
//   Any other frame, a frame out of turn, trailing bytes or a bad field closes
//   that one link.
//
// ONE ROSTER AUTHORITY
//   Only the host adds (Introduce) and removes (Left) players. A member that
//   loses a link to another member keeps the player, reports LinkLost and
//   plays on through the host; the host removes a player only on its own
//   evidence (its own link to it closed, broken, over a limit, or silent for
//   kDeadMs), never on another player's report. A link silent for kDeadMs is
//   dead; a closed connection is noticed at once. A member pair whose direct
//   link is silent for kSilentPairMs while both still answer the host turns
//   to the relay (LinkLost above) long before that.
//   When a member loses the host it drops the host, tells every member
//   HostLost, and waits for the successor: the earliest joined (the lowest
//   id: the host draws ids in join order and never again: a player who
//   leaves or is kicked and comes back gets a new, higher id and counts as
//   joined last) of the remaining players that links directly to every
//   other remaining player that said whom it links to, by the host's last
//   Pairs. Everyone computes it from the same Pairs, and it can relay for
//   every pair that cannot link. A player's word makes no pair of others,
//   and leaving a pair out (or saying nothing) rules out itself as well, so
//   nobody makes itself successor by its reports. If nobody qualifies until
//   kHandshakeMs after the loss (the roster may shrink meanwhile), the
//   session is over for everyone: each reports kNotifyNoSuccessor. Only the successor may
//   claim: a NewHost from anyone else is ignored (and counted), changes
//   nothing and the rightful claim is still awaited. The successor claims (NewHost, and only
//   then "became host") once every member it still links to has said HostLost,
//   or after kHandshakeMs with at least one of them; it keeps those and
//   removes the rest. A successor that had no direct link but the host's when
//   the host went (a session of two, or the others never said whom they
//   link to) succeeds alone; one whose direct links dropped since, or within
//   kDeadMs before the host's (the same silence, seen a little earlier), was
//   the one cut off and loses the session: claiming then split it in two. Between hosts a member drops a player whose
//   link fails; the claim's roster settles who stays. A member that cannot reach the successor, or hears no claim
//   within kHandshakeMs + kDeadMs (the successor may notice the loss a dead-link time after it, and then takes up to
//   kHandshakeMs), reports the session lost. nextId travels in Introduce (as the id), HostLost and NewHost, so ids stay
//   unique for the whole session. A process whose heartbeat fires more than kDeadMs later than asked, on the monotonic
//   or the boot-time clock (a stop shows on both, a suspend only on the second), was itself the silent one: the others
//   have moved on, so it reports the session lost instead of declaring them gone.
//
// MESH WITH RELAY, AND NO LOSS ACROSS A MIGRATION
//   Members link directly to each other (a full mesh) and fall back to the
//   host's relay only for a pair that cannot link. A star through the host
//   would put every message through one process that may die with messages
//   in it, and add a hop to every message; in the mesh, a host migration
//   does not touch the direct links between the players who stay.
//   Every Data carries a sequence number per ordered pair. The receiver
//   delivers seq == last+1, drops anything else and acknowledges (Ack) at
//   least every kAckEvery messages and within kAckDelayMs otherwise; the sender
//   keeps what is not acknowledged and sends it all again, in order,
//   whenever the pair's path changes (direct to relay, or a new host
//   relaying). Each path carries a gap-free run starting at or before what
//   the receiver expects, so nothing is lost, doubled or reordered.
//
// LIMITS (a peer is trusted with a bounded share of our memory, no more)
//   Incoming: Data not yet taken by the game counts against its sender, at
//   most kMaxQueuedMessagesPerPeer messages and kMaxQueuedBytesPerPeer payload
//   bytes. A sender over its share is cut for its own excess only: its
//   backlog and the message are dropped and its direct link closed. Players
//   who left keep their queued messages readable and count against nobody.
//   Notifications: at most kMaxQueuedNotifications wait; more are dropped (the
//   handshake limits keep a join/leave storm from getting near).
//   Outgoing: at most kMaxUnsentBytesPerLink bytes wait for a link beyond what
//   the kernel holds; a link over it is closed (the host removes that player,
//   a member turns to the relay). Relayed data waits while our link to the
//   host holds more than half that, so it never chokes the host link. At most
//   kMaxUnackedBytesPerPeer of payload waits unacknowledged for one player;
//   beyond it the host removes the player, a member stops sending to it and
//   reports it to the host.
//   Relayed: what the host passed on from X to Y and Y has not acknowledged
//   is X's share of Y's link, at most kMaxUnsentBytesPerLink / 8. A relayed
//   Data over it is dropped; if Y has acknowledged something new on that path
//   within kQuietMs (Y reads, and X pushed more than the share past it within
//   about a second), X is cut for its own excess: the host removes X. A Ping
//   is no such sign: a Y that reads and pings but never acknowledges once got
//   an innocent X cut. Y, who once was
//   removed when its link filled, stays. The host passes on a relayed Ack
//   only when it acknowledges more than the last.
#include <cstddef>
#include <cstdint>

namespace pm::transport::wire {

// Discovery (UDP) and, when free, session links (TCP).
inline constexpr std::uint16_t kDefaultPort = 29760;
// The link-local IPv6 multicast group searches of the local network ask on.
inline constexpr const char* kDiscoveryGroup6 = "ff02::7065:6c74";

inline constexpr std::uint32_t kLinkMagic = 0x504D5433;      // "PMT3"
inline constexpr std::uint32_t kDiscoveryMagic = 0x504D4431; // "PMD1"

inline constexpr std::size_t kHeaderBytes = 4;
inline constexpr std::size_t kMaxPayload = 64 * 1024;
inline constexpr std::size_t kDataFieldBytes = 8;                               // peer, seq
inline constexpr std::size_t kMaxFrameBody = 1 + kDataFieldBytes + kMaxPayload; // Data is the largest
inline constexpr std::size_t kMaxNameUnits = 64;
inline constexpr std::size_t kMaxPlayers = 6;
inline constexpr std::size_t kMaxPairs = (kMaxPlayers - 1) * (kMaxPlayers - 2) / 2; // between members
inline constexpr std::size_t kMaxDatagram = 512;

inline constexpr std::size_t kMaxQueuedMessagesPerPeer = 4096;
inline constexpr std::size_t kMaxQueuedBytesPerPeer = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxQueuedNotifications = 1024;
inline constexpr std::size_t kMaxUnsentBytesPerLink = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxUnackedBytesPerPeer = 8 * 1024 * 1024;
inline constexpr std::uint32_t kAckEvery = 64;

// Budgets of strangers, kept per source: an IPv4 address, or an IPv6 /64
// (a link-local IPv6 address on its own, since every machine on a link
// shares fe80::/64). No honest player meets them: a joiner holds one
// unfinished handshake and is admitted once per session.
inline constexpr int kMaxHalfOpenPerAddress = 4;  // unfinished handshakes of one source
inline constexpr int kMaxHalfOpen = 64;           // unfinished handshakes in all
inline constexpr int kAdmissionsPerSource = 6;    // admissions in a burst, one source
inline constexpr int kAdmissionRefillMs = 10000;  // one more admission per this, one source
inline constexpr int kMaxSourcesTracked = 1024;   // sources whose budget is remembered
inline constexpr std::uint32_t kNextIdSlack = 16; // how far a member's word may raise the next id
inline constexpr int kRepliesPerSourcePerSecond = 8;
inline constexpr int kDatagramsPerPass = 32;
inline constexpr int kMaxSessionsPerSearch = 64;
inline constexpr int kMaxSessionsPerSource = 8;

inline constexpr int kQuietMs = 1000;              // send a Ping when nothing went out for this long
inline constexpr int kSilentPairMs = 3 * kQuietMs; // a member pair this quiet asks the host to relay it
inline constexpr int kAckDelayMs = 200;            // an acknowledgement waits at most this long for more Data
inline constexpr int kDeadMs = 10000;              // a link that heard nothing for this long is dead
inline constexpr int kHandshakeMs = 5000;          // connect, hello, admission, peer links, a host's succession
inline constexpr int kFirstFrameMs = 1500;         // a new connection that has sent nothing for this long goes
inline constexpr int kEnumTimeoutMs = 1000;        // default length of a session search
inline constexpr int kRelinkFirstMs = 5000;        // a relayed pair tries its direct link again after this
inline constexpr int kRelinkMaxMs = 60000;         // and at doubling intervals up to this
inline constexpr int kReachEveryMs = 1000;         // the host passes on one member's new address at most this often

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
    Ack = 14,
    LinkLost = 15,
    HostLost = 16,
    NewHost = 17,
    Reach = 18,
    Address = 19,
    Links = 20,
    Pairs = 21,
};
inline constexpr std::uint8_t kLastKind = 21;

enum class DatagramKind : std::uint8_t { Query = 1, Reply = 2 };

inline constexpr std::uint8_t kQueryAskRelay = 1;
inline constexpr std::uint8_t kQueryRelayed = 2;

enum class RefuseReason : std::uint8_t {
    Full = 1,
    Closed = 2,
    WrongApplication = 3,
    NotHost = 4,
    Busy = 5, // too many handshakes from that address, or in all
};

} // namespace pm::transport::wire
