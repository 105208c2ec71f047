// libFuzzer target for the frame and datagram decoders. Besides not crashing
// or allocating past the caps, whatever decodes must encode back to the very
// same bytes: the decoder accepts exactly one spelling of each frame.
// An input starting with 0xFF is instead read as the fields of one frame or
// datagram of a kind it picks, so every kind of the wire is built, encoded
// and decoded again, however rarely random bytes would spell it.
#include "transport/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace pm::transport::wire;

namespace {

// Traps instead of asserting, so a broken rule stops the fuzzer in builds with NDEBUG too.
void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Fields from the input, zeros once it runs out.
class Fields {
public:
    // Keeps a pointer and no copy, so the input must outlive the reader.
    Fields(const std::uint8_t* data, std::size_t size) : m_p(data), m_left(size) { }
    std::uint8_t u8()
    {
        if (m_left == 0)
            return 0;
        --m_left;
        return *m_p++;
    }
    std::uint16_t u16() { return std::uint16_t(u8() << 8 | u8()); }
    std::uint32_t u32() { return std::uint32_t(u16()) << 16 | u16(); }
    std::uint64_t u64() { return std::uint64_t(u32()) << 32 | u32(); }
    Guid guid()
    {
        Guid g{};
        for (auto& b : g)
            b = u8();
        return g;
    }
    std::u16string name()
    {
        // The remainder is taken of one more than the cap, so the longest name occurs as well as
        // the empty one. Units are used raw, lone surrogates included.
        std::u16string s(u8() % (kMaxNameUnits + 1), u'\0');
        for (auto& c : s)
            c = char16_t(u16());
        return s;
    }
    SessionFields session()
    {
        SessionFields s;
        s.app = guid();
        s.instance = u64();
        s.flags = u32();
        s.maxPlayers = std::uint8_t(1 + u8() % kMaxPlayers);
        // Drawn after maxPlayers, which bounds it: with maxPlayers 4, a byte of 9 gives 9 % 5 = 4,
        // a full session.
        s.current = std::uint8_t(u8() % (s.maxPlayers + 1));
        s.nextId = u32();
        s.name = name();
        return s;
    }

    Where where()
    {
        Where w;
        w.ipv4 = u32();
        w.port = u16();
        w.extPort = u16();
        for (auto& b : w.ipv6)
            b = u8();
        return w;
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_left;
};

// Values are kept in ranges the decoder must accept, since a refusal traps here. Set only the
// fields a kind carries: one that the encoding drops would come back at its default and could fail
// the comparison.
void buildAndReadBack(const std::uint8_t* data, std::size_t size)
{
    Fields in(data, size);
    const std::uint8_t pick = in.u8();
    // The top bit chooses a datagram and the lowest its kind: 0x80 makes a Query, 0x81 a Reply.
    if (pick & 0x80) {
        Datagram d;
        d.kind = (pick & 1) ? DatagramKind::Reply : DatagramKind::Query;
        d.app = in.guid();
        d.nonce = in.u32();
        if (d.kind == DatagramKind::Query) {
            d.flags = std::uint8_t(in.u8() % 4);
            d.replyIpv4 = in.u32();
            d.replyPort = in.u16();
        } else {
            // Input that has run out would give port 0, so the port is raised to 1.
            d.tcpPort = std::uint16_t(std::max<std::uint16_t>(1, in.u16()));
            d.session = in.session();
        }
        const auto bytes = encodeDatagram(d);
        Datagram back;
        check(decodeDatagram(bytes.data(), bytes.size(), back) == DecodeError::None && back == d);
        return;
    }
    Frame f;
    // pick is 0 to 127 here, and 0 gives kind 1. Kinds must stay numbered without gaps up to
    // kLastKind for each to be a real one.
    f.kind = Kind(1 + pick % kLastKind);
    switch (f.kind) {
    case Kind::Hello:
        f.app = in.guid();
        f.port = in.u16();
        f.where = in.where();
        break;
    case Kind::Welcome:
    case Kind::Description:
        f.session = in.session();
        break;
    case Kind::Refuse:
        // Gives reasons 1 up to Busy; a reason numbered after Busy would not be built.
        f.reason = RefuseReason(1 + in.u8() % std::uint8_t(RefuseReason::Busy));
        break;
    case Kind::JoinRequest:
        f.name = in.name();
        break;
    case Kind::Admit:
        f.id = in.u32();
        f.session = in.session();
        // At least one entry and at most kMaxPlayers - 1.
        f.roster.resize(1 + in.u8() % (kMaxPlayers - 1));
        for (RosterEntry& e : f.roster) {
            e.id = in.u32();
            e.where = in.where();
            e.token = in.u64();
            e.name = in.name();
        }
        break;
    case Kind::Introduce:
        f.id = in.u32();
        f.token = in.u64();
        f.where = in.where();
        f.name = in.name();
        break;
    case Kind::Reach:
        f.where.extPort = in.u16();
        // Reads a whole Where but keeps its IPv6 part alone, so the address and ports read with it
        // are dropped.
        f.where.ipv6 = in.where().ipv6;
        break;
    case Kind::Address:
    case Kind::PunchGo:
        f.id = in.u32();
        f.where = in.where();
        break;
    case Kind::PunchPort:
        f.id = in.u32();
        f.port = in.u16();
        break;
    case Kind::Links:
    case Kind::Pairs:
        // Pairs are stored flat, two ids each, so the count is doubled and stays even: a drawn
        // count of 3 makes 6 ids for Pairs and 3 for Links.
        f.ids.resize((f.kind == Kind::Pairs ? 2 : 1)
                     * (in.u8() % (f.kind == Kind::Pairs ? kMaxPairs + 1 : kMaxPlayers + 1)));
        for (std::uint32_t& id : f.ids)
            id = in.u32();
        if (f.kind == Kind::Pairs) {
            f.told.resize(in.u8() % (kMaxPlayers + 1));
            for (std::uint32_t& id : f.told)
                id = in.u32();
        }
        break;
    case Kind::PeerHello:
        f.app = in.guid();
        f.instance = in.u64();
        f.id = in.u32();
        f.token = in.u64();
        f.port = in.u16();
        break;
    case Kind::PeerWelcome:
    case Kind::Left:
    case Kind::LinkLost:
        f.id = in.u32();
        break;
    case Kind::Data:
        f.id = in.u32();
        f.seq = in.u32();
        // Up to 2047 bytes, whatever input is left; the missing ones are zeros.
        f.payload.resize(in.u16() % 2048);
        for (auto& b : f.payload)
            b = in.u8();
        break;
    case Kind::Ack:
        f.id = in.u32();
        f.seq = in.u32();
        break;
    case Kind::HostLost:
        f.id = in.u32();
        f.nextId = in.u32();
        break;
    case Kind::NewHost:
        f.nextId = in.u32();
        f.ids.resize(1 + in.u8() % kMaxPlayers);
        for (auto& id : f.ids)
            id = in.u32();
        break;
    case Kind::Ping:
    case Kind::Bye:
        break;
    }
    const auto bytes = encodeFrame(f);
    std::uint32_t length = 0;
    // The length in the header counts the body alone, which is why decodeFrame below is handed the
    // bytes after the header.
    check(frameLength(bytes.data(), length) == DecodeError::None && length + kHeaderBytes == bytes.size());
    Frame back;
    check(decodeFrame(bytes.data() + kHeaderBytes, length, back) == DecodeError::None && back == f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The size is tested first, so an empty input is not read. The marker byte itself is not
    // passed on.
    if (size > 0 && data[0] == 0xFF) {
        buildAndReadBack(data + 1, size - 1);
        return 0;
    }

    // The input as a stream of frames, the way a link reads it.
    std::size_t pos = 0;
    // pos moves only past frames that fit, so the subtraction cannot wrap.
    while (size - pos >= kHeaderBytes) {
        std::uint32_t length = 0;
        // Without a valid length there is no telling where the next frame starts.
        if (frameLength(data + pos, length) != DecodeError::None)
            break;
        check(length >= 1 && length <= kMaxFrameBody);
        // A frame cut off by the end of the input is not decoded, as its body would be read past
        // the buffer.
        if (size - pos - kHeaderBytes < length)
            break;
        Frame f;
        // A refused body is a fair outcome: its length is known, so the loop goes on with the next
        // frame.
        if (decodeFrame(data + pos + kHeaderBytes, length, f) == DecodeError::None) {
            const auto again = encodeFrame(f);
            // Sizes are compared first, so memcmp stays inside both buffers.
            check(again.size() == kHeaderBytes + length);
            check(std::memcmp(again.data(), data + pos, again.size()) == 0);
        }
        pos += kHeaderBytes + length;
    }

    // The whole input as one datagram.
    Datagram d;
    // Tried whatever the frame loop made of the same bytes, even if it stopped at the first
    // header.
    if (decodeDatagram(data, size, d) == DecodeError::None) {
        const auto again = encodeDatagram(d);
        check(again.size() == size && std::memcmp(again.data(), data, size) == 0);
    }
    return 0;
}
