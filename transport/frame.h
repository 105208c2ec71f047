#pragma once
// Encoding and strict decoding of session frames and discovery datagrams.
// Plain C++ on purpose: the fuzzer drives it without Qt or sockets.
#include "transport/protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pm::transport::wire {

using Guid = std::array<std::uint8_t, 16>;

struct SessionFields {
    Guid app{};
    std::uint64_t instance = 0;
    std::uint32_t flags = 0;
    std::uint8_t maxPlayers = 0;
    std::uint8_t current = 0;
    std::uint32_t nextId = 0;
    std::u16string name;
    bool operator==(const SessionFields&) const = default;
};

using Ipv6 = std::array<std::uint8_t, 16>;

// Where a player can be dialled: the IPv4 address the host sees it at, the
// port it listens on there, the port its router forwards to it from outside
// (0: none), and a global IPv6 address (all zero: none).
struct Where {
    std::uint32_t ipv4 = 0;
    std::uint16_t port = 0;
    std::uint16_t extPort = 0;
    Ipv6 ipv6{};
    bool operator==(const Where&) const = default;
};

struct RosterEntry {
    std::uint32_t id = 0;
    Where where;
    std::uint64_t token = 0; // the secret of the joiner's link to this member
    std::u16string name;
    bool operator==(const RosterEntry&) const = default;
};

// One decoded frame; only the fields of its kind are meaningful.
struct Frame {
    Kind kind = Kind::Ping;
    Guid app{};
    std::uint16_t port = 0;
    std::uint32_t id = 0;     // a player; in Data and Ack the relayed peer, 0 on a direct link
    std::uint32_t seq = 0;    // Data, Ack
    std::uint32_t nextId = 0; // HostLost, NewHost
    std::uint64_t token = 0;
    std::uint64_t instance = 0;
    RefuseReason reason = RefuseReason::Full;
    SessionFields session;
    std::u16string name;
    Where where;                     // Introduce, Address; Reach: extPort and ipv6; Hello: the host as dialled
    std::vector<RosterEntry> roster; // Admit
    std::vector<std::uint32_t> ids;  // NewHost, Links; Pairs: two per pair
    std::vector<std::uint32_t> told; // Pairs: the members that said whom they link to
    std::vector<std::uint8_t> payload;
    bool operator==(const Frame&) const = default;
};

struct Datagram {
    DatagramKind kind = DatagramKind::Query;
    Guid app{};
    std::uint32_t nonce = 0;
    std::uint8_t flags = 0;      // Query
    std::uint32_t replyIpv4 = 0; // Query
    std::uint16_t replyPort = 0; // Query
    std::uint16_t tcpPort = 0;   // Reply
    SessionFields session;       // Reply
    bool operator==(const Datagram&) const = default;
};

enum class DecodeError {
    None,
    BadLength, // header length 0 or above kMaxFrameBody
    Truncated, // a field runs past the end
    Trailing,  // bytes left after the last field
    UnknownKind,
    BadMagic,
    BadValue, // a field outside its range (name too long, roster too big, ...)
};

// Length from a frame header; DecodeError::BadLength when out of range.
DecodeError frameLength(const std::uint8_t header[kHeaderBytes], std::uint32_t& length);

// Body = kind byte and fields, exactly `size` bytes.
DecodeError decodeFrame(const std::uint8_t* body, std::size_t size, Frame& out);
DecodeError decodeDatagram(const std::uint8_t* data, std::size_t size, Datagram& out);

// Header included. The caller keeps names within kMaxNameUnits and payloads
// within kMaxPayload; the encoder cuts longer ones so it never emits a frame
// the decoder would refuse.
std::vector<std::uint8_t> encodeFrame(const Frame& frame);
std::vector<std::uint8_t> encodeDatagram(const Datagram& datagram);

} // namespace pm::transport::wire
