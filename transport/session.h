#pragma once
// What the parts of the session share and nobody else needs: a player's
// state as this end sees it, and small conversions between Qt and the wire.
#include "transport/transport.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QRandomGenerator>

#include <cstring>

namespace pm::transport {

namespace session {

inline wire::Guid toGuid(const QUuid& u)
{
    const QByteArray b = u.toRfc4122();
    wire::Guid g{};
    std::memcpy(g.data(), b.constData(), g.size());
    return g;
}

inline QUuid fromGuid(const wire::Guid& g)
{
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(g.data()), qsizetype(g.size())));
}

inline std::u16string toU16(const QString& s)
{
    const QString c = s.left(kMaxNameLength);
    return std::u16string(reinterpret_cast<const char16_t*>(c.utf16()), std::size_t(c.size()));
}

inline QString fromU16(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

inline QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

inline bool isMappedIpv4(const QHostAddress& a)
{
    bool ok = false;
    a.toIPv4Address(&ok);
    return ok;
}

// One number per source address, for budgets kept per address.
inline quint32 addressKey(const QHostAddress& a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? v4 : quint32(qHash(a));
}

inline quint64 randomToken()
{
    quint64 t = 0;
    while (t == 0)
        t = QRandomGenerator::system()->generate64();
    return t;
}

inline bool validId(std::uint32_t id)
{
    return id > 0 && id <= 0x7fffffffu;
}

// A line break in a name once put lines of its own into the chat.
inline bool isControl(QChar c)
{
    const auto cat = c.category();
    return cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

inline QByteArray idFrame(wire::Kind kind, quint32 id)
{
    wire::Frame f;
    f.kind = kind;
    f.id = id;
    return frameBytes(f);
}

} // namespace session

struct Transport::Peer {
    qint32 id = 0;
    QString name;
    Link* link = nullptr; // the admitted direct link, if any
    bool relayed = false; // no direct link: through the host
    quint32 ipv4 = 0;
    quint16 listenPort = 0;
    quint64 inToken = 0;  // what its PeerHello must carry
    quint64 outToken = 0; // what ours to it carries
    qint64 introducedAt = 0;
    qint64 silentReportedAt = -1; // when we last asked the host to relay a silent direct link
    // Sending to it.
    quint32 nextSeq = 1;
    quint32 sentTo = 0; // the last seq handed to the current path
    std::deque<Out> unacked;
    qint64 unackedBytes = 0;
    bool choked = false;
    // Receiving from it.
    quint32 delivered = 0;
    quint32 ackedTo = 0;
};

template <class F> void Transport::later(F f)
{
    // Bound to this object: a transport destroyed meanwhile reports nothing.
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

} // namespace pm::transport
