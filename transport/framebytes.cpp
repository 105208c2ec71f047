/*
 * Builds encoded frames as QByteArray, either through wire::encodeFrame or, for id and data
 * frames, by hand in the same layout, which must follow any change there.
 */
#include "transport/framebytes.h"

#include <QtEndian>

#include <cstring>

namespace pm::transport {

using wire::Kind;

QByteArray frameBytes(const wire::Frame& f)
{
    const std::vector<std::uint8_t> v = wire::encodeFrame(f);
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

QByteArray simpleFrame(Kind kind)
{
    wire::Frame f;
    f.kind = kind;
    return frameBytes(f);
}

QByteArray idFrame(Kind kind, quint32 id)
{
    QByteArray out(qsizetype(wire::kHeaderBytes + 5), Qt::Uninitialized);
    qToBigEndian(quint32(5), out.data());
    out[4] = char(kind);
    qToBigEndian(id, out.data() + 5);
    return out;
}

// Nothing cuts the payload here: the caller keeps it within kMaxPayload.
QByteArray dataFrame(quint32 peer, quint32 seq, const QByteArray& payload)
{
    constexpr qsizetype head = qsizetype(wire::kHeaderBytes + 1 + wire::kDataFieldBytes);
    QByteArray out(head + payload.size(), Qt::Uninitialized);
    // The length leaves out the header: a 100-byte payload gives 109, for kind, peer and seq take
    // 9.
    qToBigEndian(quint32(payload.size() + 1 + qsizetype(wire::kDataFieldBytes)), out.data());
    out[4] = char(Kind::Data);
    qToBigEndian(peer, out.data() + 5);
    qToBigEndian(seq, out.data() + 9);
    std::memcpy(out.data() + head, payload.constData(), std::size_t(payload.size()));
    return out;
}

} // namespace pm::transport
