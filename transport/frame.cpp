/*
 * Turns session frames and discovery datagrams into big-endian bytes and back. Reader checks
 * bounds while it consumes a buffer and Writer appends to one; helpers for sessions, addresses and
 * id lists build on them, and one switch per direction picks the fields of a kind. Nothing in the
 * bytes names a field, so readFields and encodeFrame must list the fields of a kind in the same
 * order. A received frame takes two steps: frameLength on the header, then decodeFrame on a body
 * of that length. Decoding stops at the first error and may leave the output partly filled.
 */
#include "transport/frame.h"

#include <algorithm>

namespace pm::transport::wire {
namespace {

// A cursor over bytes it does not own, so the buffer must outlive it. A fixed-size read that does
// not fit returns false and leaves its target as it was.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_p(data), m_left(size) { }

    bool u8(std::uint8_t& v)
    {
        return take(1, [&](const std::uint8_t* b) { v = b[0]; });
    }
    bool u16(std::uint16_t& v)
    {
        return take(2, [&](const std::uint8_t* b) { v = std::uint16_t(b[0] << 8 | b[1]); });
    }
    bool u32(std::uint32_t& v)
    {
        return take(4, [&](const std::uint8_t* b) {
            // Each high byte is widened before its shift: a plain byte would promote to signed
            // int, which 0x80 << 24 does not fit.
            v = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        });
    }
    bool u64(std::uint64_t& v)
    {
        std::uint32_t hi = 0, lo = 0;
        // With 4 to 7 bytes left the high half is consumed before the low one fails. v stays
        // untouched, and the callers give up on a failed read, so the moved cursor does not
        // matter.
        if (!u32(hi) || !u32(lo))
            return false;
        v = std::uint64_t(hi) << 32 | lo;
        return true;
    }
    bool ipv6(Ipv6& a)
    {
        return take(16, [&](const std::uint8_t* b) { std::copy(b, b + 16, a.begin()); });
    }
    bool guid(Guid& g)
    {
        return take(16, [&](const std::uint8_t* b) { std::copy(b, b + 16, g.begin()); });
    }
    // The claimed count is checked against the bytes left before anything is
    // allocated, so a hostile count costs nothing.
    DecodeError string(std::u16string& s)
    {
        std::uint16_t n = 0;
        if (!u16(n))
            return DecodeError::Truncated;
        if (n > kMaxNameUnits)
            return DecodeError::BadValue;
        // The count is in UTF-16 units of two bytes: a count of 5 with 9 bytes left is Truncated.
        // A count of 0 is valid and gives an empty string.
        if (std::size_t(n) * 2 > m_left)
            return DecodeError::Truncated;
        s.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            s[i] = char16_t(m_p[2 * i] << 8 | m_p[2 * i + 1]);
        m_p += std::size_t(n) * 2;
        m_left -= std::size_t(n) * 2;
        return DecodeError::None;
    }
    void rest(std::vector<std::uint8_t>& v)
    {
        // Takes whatever is left, so this field must be the last of its frame.
        v.assign(m_p, m_p + m_left);
        m_p += m_left;
        m_left = 0;
    }
    std::size_t left() const { return m_left; }

private:
    // The bounds check behind the fixed-size reads: f runs only when n bytes are there, and the
    // cursor moves after it.
    template <class F> bool take(std::size_t n, F f)
    {
        if (m_left < n)
            return false;
        f(m_p);
        m_p += n;
        m_left -= n;
        return true;
    }
    const std::uint8_t* m_p;
    std::size_t m_left;
};

// The counterpart of Reader, with the same byte order. The encoders build in out and move it to
// their caller at the end.
class Writer {
public:
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v)
    {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    }
    void u32(std::uint32_t v)
    {
        u16(std::uint16_t(v >> 16));
        u16(std::uint16_t(v));
    }
    void u64(std::uint64_t v)
    {
        u32(std::uint32_t(v >> 32));
        u32(std::uint32_t(v));
    }
    void guid(const Guid& g) { out.insert(out.end(), g.begin(), g.end()); }
    void ipv6(const Ipv6& a) { out.insert(out.end(), a.begin(), a.end()); }
    void string(const std::u16string& s)
    {
        // The cut length is used for both the count and the units, so the two agree.
        const std::size_t n = std::min(s.size(), kMaxNameUnits);
        u16(std::uint16_t(n));
        for (std::size_t i = 0; i < n; ++i)
            u16(std::uint16_t(s[i]));
    }
    std::vector<std::uint8_t> out;
};

// For the bool reads. It returns from the enclosing function, which must therefore return
// DecodeError; the do-while makes it one statement, so it can be an unbraced loop body.
#define PM_NEED(expr)                                                                                                  \
    do {                                                                                                               \
        if (!(expr))                                                                                                   \
            return DecodeError::Truncated;                                                                             \
    } while (0)
// Passes on the error of a nested read unchanged; expr is evaluated once.
#define PM_TRY(expr)                                                                                                   \
    do {                                                                                                               \
        const DecodeError e_ = (expr);                                                                                 \
        if (e_ != DecodeError::None)                                                                                   \
            return e_;                                                                                                 \
    } while (0)

DecodeError readSession(Reader& r, SessionFields& s)
{
    PM_NEED(r.guid(s.app));
    PM_NEED(r.u64(s.instance));
    PM_NEED(r.u32(s.flags));
    PM_NEED(r.u8(s.maxPlayers));
    PM_NEED(r.u8(s.current));
    PM_NEED(r.u32(s.nextId));
    PM_TRY(r.string(s.name));
    // Checked after the last field, so a session cut short reports Truncated, not BadValue. A full
    // session is valid: 4 of 4 passes, 5 of 4 does not.
    if (s.maxPlayers == 0 || s.maxPlayers > kMaxPlayers || s.current > s.maxPlayers)
        return DecodeError::BadValue;
    return DecodeError::None;
}

// Counts are written as they stand: the caller keeps maxPlayers within 1 to kMaxPlayers and
// current no higher than it, or readSession refuses the result.
void writeSession(Writer& w, const SessionFields& s)
{
    w.guid(s.app);
    w.u64(s.instance);
    w.u32(s.flags);
    w.u8(s.maxPlayers);
    w.u8(s.current);
    w.u32(s.nextId);
    w.string(s.name);
}

// 24 bytes with no range check: zeros are legal here and mean that an address or port is absent.
DecodeError readWhere(Reader& r, Where& w)
{
    PM_NEED(r.u32(w.ipv4));
    PM_NEED(r.u16(w.port));
    PM_NEED(r.u16(w.extPort));
    PM_NEED(r.ipv6(w.ipv6));
    return DecodeError::None;
}

void writeWhere(Writer& w, const Where& where)
{
    w.u32(where.ipv4);
    w.u16(where.port);
    w.u16(where.extPort);
    w.ipv6(where.ipv6);
}

// A list of ids: count:u8 then the ids, at most `max` of them.
DecodeError readIds(Reader& r, std::vector<std::uint32_t>& ids, std::size_t max, std::size_t per)
{
    std::uint8_t count = 0;
    PM_NEED(r.u8(count));
    if (count > max)
        return DecodeError::BadValue;
    // The count is of groups, not ids: for Pairs, with per 2, a count of 3 reads six ids. It was
    // capped above, so the allocation stays small.
    ids.resize(std::size_t(count) * per);
    for (std::uint32_t& id : ids)
        PM_NEED(r.u32(id));
    return DecodeError::None;
}

void writeIds(Writer& w, const std::vector<std::uint32_t>& ids, std::size_t max, std::size_t per)
{
    // The division drops an incomplete group: five ids with per 2 give a count of 2 and four ids
    // written.
    const std::size_t n = std::min(ids.size() / per, max);
    w.u8(std::uint8_t(n));
    for (std::size_t i = 0; i < n * per; ++i)
        w.u32(ids[i]);
}

DecodeError readMagic(Reader& r, std::uint32_t expected)
{
    std::uint32_t magic = 0;
    PM_NEED(r.u32(magic));
    return magic == expected ? DecodeError::None : DecodeError::BadMagic;
}

// Needs f.kind set and the cursor just past the kind byte. Leftover bytes are not looked at here;
// decodeFrame does that.
DecodeError readFields(Reader& r, Frame& f)
{
    switch (f.kind) {
    case Kind::Hello:
        PM_TRY(readMagic(r, kLinkMagic));
        PM_NEED(r.guid(f.app));
        PM_NEED(r.u16(f.port));
        return readWhere(r, f.where);
    case Kind::Welcome:
    case Kind::Description:
        return readSession(r, f.session);
    case Kind::Refuse: {
        std::uint8_t reason = 0;
        PM_NEED(r.u8(reason));
        // Tested before the cast, so f.reason holds no value outside Full to Busy. Those two must
        // stay the lowest and highest reasons.
        if (reason < std::uint8_t(RefuseReason::Full) || reason > std::uint8_t(RefuseReason::Busy))
            return DecodeError::BadValue;
        f.reason = RefuseReason(reason);
        return DecodeError::None;
    }
    case Kind::JoinRequest:
        return r.string(f.name);
    case Kind::Admit: {
        PM_NEED(r.u32(f.id));
        PM_TRY(readSession(r, f.session));
        std::uint8_t count = 0;
        PM_NEED(r.u8(count));
        // The roster leaves out the newcomer, whose id is f.id, so it holds at most kMaxPlayers -
        // 1. It must not be empty: handleAdmit takes the first entry as the host without a check.
        if (count == 0 || count >= kMaxPlayers)
            return DecodeError::BadValue;
        f.roster.resize(count);
        for (RosterEntry& e : f.roster) {
            PM_NEED(r.u32(e.id));
            PM_TRY(readWhere(r, e.where));
            PM_NEED(r.u64(e.token));
            PM_TRY(r.string(e.name));
        }
        return DecodeError::None;
    }
    case Kind::NewHost: {
        PM_NEED(r.u32(f.nextId));
        std::uint8_t count = 0;
        PM_NEED(r.u8(count));
        // Unlike Admit's roster, this list may hold the full kMaxPlayers.
        if (count == 0 || count > kMaxPlayers)
            return DecodeError::BadValue;
        f.ids.resize(count);
        for (std::uint32_t& id : f.ids)
            PM_NEED(r.u32(id));
        return DecodeError::None;
    }
    case Kind::HostLost:
        PM_NEED(r.u32(f.id));
        PM_NEED(r.u32(f.nextId));
        return DecodeError::None;
    case Kind::Ack:
        PM_NEED(r.u32(f.id));
        PM_NEED(r.u32(f.seq));
        return DecodeError::None;
    case Kind::Introduce:
        PM_NEED(r.u32(f.id));
        PM_NEED(r.u64(f.token));
        PM_TRY(readWhere(r, f.where));
        return r.string(f.name);
    // Only two fields of where travel; ipv4 and port keep the zeros of the fresh Frame.
    case Kind::Reach:
        PM_NEED(r.u16(f.where.extPort));
        PM_NEED(r.ipv6(f.where.ipv6));
        return DecodeError::None;
    case Kind::Address:
        PM_NEED(r.u32(f.id));
        return readWhere(r, f.where);
    case Kind::Links:
        return readIds(r, f.ids, kMaxPlayers, 1);
    case Kind::Pairs:
        // Two lists in a row, each with its own count, the first in pairs of ids.
        PM_TRY(readIds(r, f.ids, kMaxPairs, 2));
        return readIds(r, f.told, kMaxPlayers, 1);
    case Kind::PeerHello:
        PM_TRY(readMagic(r, kLinkMagic));
        PM_NEED(r.guid(f.app));
        PM_NEED(r.u64(f.instance));
        PM_NEED(r.u32(f.id));
        PM_NEED(r.u64(f.token));
        PM_NEED(r.u16(f.port));
        return DecodeError::None;
    case Kind::PeerWelcome:
    case Kind::Left:
    case Kind::LinkLost:
        PM_NEED(r.u32(f.id));
        return DecodeError::None;
    case Kind::Data:
        PM_NEED(r.u32(f.id));
        PM_NEED(r.u32(f.seq));
        // The payload has no length of its own: it is what the frame length leaves after id and
        // seq, and may be empty.
        if (r.left() > kMaxPayload)
            return DecodeError::BadValue;
        r.rest(f.payload);
        return DecodeError::None;
    case Kind::Ping:
    case Kind::Bye:
        return DecodeError::None;
    }
    // Reached when a kind passes decodeFrame's range test but matches no case above.
    return DecodeError::UnknownKind;
}

} // namespace

// The length counts the kind byte and the fields but not the header, so a Ping has length 1 and 0
// can't be a frame. length is set even when BadLength is returned.
DecodeError frameLength(const std::uint8_t header[kHeaderBytes], std::uint32_t& length)
{
    Reader r(header, kHeaderBytes);
    r.u32(length);
    return (length == 0 || length > kMaxFrameBody) ? DecodeError::BadLength : DecodeError::None;
}

DecodeError decodeFrame(const std::uint8_t* body, std::size_t size, Frame& out)
{
    // Checked here too, since the size comes from the caller. It also means the kind byte below is
    // there, so that read needs no check.
    if (size == 0 || size > kMaxFrameBody)
        return DecodeError::BadLength;
    // Starts from defaults, so nothing of a frame decoded earlier into the same object shows
    // through.
    out = Frame{};
    Reader r(body, size);
    std::uint8_t kind = 0;
    r.u8(kind);
    if (kind < std::uint8_t(Kind::Hello) || kind > kLastKind)
        return DecodeError::UnknownKind;
    out.kind = Kind(kind);
    PM_TRY(readFields(r, out));
    // The fields must use up the body exactly: a Ping with one extra byte is Trailing.
    return r.left() == 0 ? DecodeError::None : DecodeError::Trailing;
}

DecodeError decodeDatagram(const std::uint8_t* data, std::size_t size, Datagram& out)
{
    // An empty datagram passes this test and fails as Truncated in readMagic.
    if (size > kMaxDatagram)
        return DecodeError::BadLength;
    out = Datagram{};
    Reader r(data, size);
    // The magic comes first, so unrelated traffic on the port is dropped before another field is
    // read.
    PM_TRY(readMagic(r, kDiscoveryMagic));
    std::uint8_t kind = 0;
    PM_NEED(r.u8(kind));
    PM_NEED(r.guid(out.app));
    PM_NEED(r.u32(out.nonce));
    if (kind == std::uint8_t(DatagramKind::Query)) {
        out.kind = DatagramKind::Query;
        PM_NEED(r.u8(out.flags));
        PM_NEED(r.u32(out.replyIpv4));
        PM_NEED(r.u16(out.replyPort));
        // A query with a flag bit outside these two is refused, so a new flag has to be added to
        // this mask.
        if (out.flags & ~(kQueryAskRelay | kQueryRelayed))
            return DecodeError::BadValue;
    } else if (kind == std::uint8_t(DatagramKind::Reply)) {
        out.kind = DatagramKind::Reply;
        PM_NEED(r.u16(out.tcpPort));
        PM_TRY(readSession(r, out.session));
        // A reply is there to name a port to connect to, and 0 is none.
        if (out.tcpPort == 0)
            return DecodeError::BadValue;
    } else {
        return DecodeError::UnknownKind;
    }
    return r.left() == 0 ? DecodeError::None : DecodeError::Trailing;
}

// Names, lists and payload vary in size, so the length is known only once the fields are written.
// Oversized lists are cut to the decoder's limits, with the count taken after the cut.
std::vector<std::uint8_t> encodeFrame(const Frame& f)
{
    Writer w;
    w.u32(0); // length, patched below
    w.u8(std::uint8_t(f.kind));
    switch (f.kind) {
    case Kind::Hello:
        w.u32(kLinkMagic);
        w.guid(f.app);
        w.u16(f.port);
        writeWhere(w, f.where);
        break;
    case Kind::Welcome:
    case Kind::Description:
        writeSession(w, f.session);
        break;
    case Kind::Refuse:
        w.u8(std::uint8_t(f.reason));
        break;
    case Kind::JoinRequest:
        w.string(f.name);
        break;
    case Kind::Admit: {
        w.u32(f.id);
        writeSession(w, f.session);
        // The same limit as in readFields. An empty roster would be written with count 0, which
        // the decoder refuses; handleJoinRequest puts the host in first.
        const std::size_t n = std::min(f.roster.size(), kMaxPlayers - 1);
        w.u8(std::uint8_t(n));
        for (std::size_t i = 0; i < n; ++i) {
            w.u32(f.roster[i].id);
            writeWhere(w, f.roster[i].where);
            w.u64(f.roster[i].token);
            w.string(f.roster[i].name);
        }
        break;
    }
    case Kind::NewHost: {
        w.u32(f.nextId);
        // The caller supplies at least one id, as the decoder refuses a count of 0.
        const std::size_t n = std::min(f.ids.size(), kMaxPlayers);
        w.u8(std::uint8_t(n));
        for (std::size_t i = 0; i < n; ++i)
            w.u32(f.ids[i]);
        break;
    }
    case Kind::HostLost:
        w.u32(f.id);
        w.u32(f.nextId);
        break;
    case Kind::Ack:
        w.u32(f.id);
        w.u32(f.seq);
        break;
    case Kind::Introduce:
        w.u32(f.id);
        w.u64(f.token);
        writeWhere(w, f.where);
        w.string(f.name);
        break;
    case Kind::Reach:
        w.u16(f.where.extPort);
        w.ipv6(f.where.ipv6);
        break;
    case Kind::Address:
        w.u32(f.id);
        writeWhere(w, f.where);
        break;
    case Kind::Links:
        writeIds(w, f.ids, kMaxPlayers, 1);
        break;
    case Kind::Pairs:
        writeIds(w, f.ids, kMaxPairs, 2);
        writeIds(w, f.told, kMaxPlayers, 1);
        break;
    case Kind::PeerHello:
        w.u32(kLinkMagic);
        w.guid(f.app);
        w.u64(f.instance);
        w.u32(f.id);
        w.u64(f.token);
        w.u16(f.port);
        break;
    case Kind::PeerWelcome:
    case Kind::Left:
    case Kind::LinkLost:
        w.u32(f.id);
        break;
    case Kind::Data:
        w.u32(f.id);
        w.u32(f.seq);
        w.out.insert(w.out.end(), f.payload.begin(),
                     f.payload.begin() + std::ptrdiff_t(std::min(f.payload.size(), kMaxPayload)));
        break;
    case Kind::Ping:
    case Kind::Bye:
        break;
    }
    // The header does not count itself: a PeerWelcome is 9 bytes in all and its length is 5.
    const std::uint32_t len = std::uint32_t(w.out.size() - kHeaderBytes);
    w.out[0] = std::uint8_t(len >> 24);
    w.out[1] = std::uint8_t(len >> 16);
    w.out[2] = std::uint8_t(len >> 8);
    w.out[3] = std::uint8_t(len);
    // w.out is a member, not a local variable, so without the move the return would copy it.
    return std::move(w.out);
}

// No length goes in front: a datagram arrives whole, and its size is the length. For a Reply the
// caller sets a nonzero tcpPort, or decodeDatagram refuses it.
std::vector<std::uint8_t> encodeDatagram(const Datagram& d)
{
    Writer w;
    w.u32(kDiscoveryMagic);
    w.u8(std::uint8_t(d.kind));
    w.guid(d.app);
    w.u32(d.nonce);
    if (d.kind == DatagramKind::Query) {
        w.u8(d.flags);
        w.u32(d.replyIpv4);
        w.u16(d.replyPort);
    } else {
        w.u16(d.tcpPort);
        writeSession(w, d.session);
    }
    return std::move(w.out);
}

} // namespace pm::transport::wire
