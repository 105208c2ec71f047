#include "transport/link.h"

#include <QTcpSocket>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace pm::transport {

using wire::Kind;

Link::Link(QTcpSocket* socket, LinkId id, qint64 maxUnsent, const Handlers* handlers, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_socket(socket)
    , m_handlers(handlers)
    , m_maxUnsent(maxUnsent)
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Never buffer more than one whole frame ahead of the decoder.
    socket->setReadBufferSize(qint64(wire::kHeaderBytes + wire::kMaxFrameBody));
    // Queued: a failed write reports its error from inside write(), and that
    // may be in the middle of walking the peer list for a broadcast.
    connect(socket, &QTcpSocket::disconnected, this, &Link::fail, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::errorOccurred, this, &Link::fail, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::connected, this,
            [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
}

qint64 Link::unsent() const
{
    return m_socket->bytesToWrite();
}

void Link::fail()
{
    if (m_paused)
        m_failedWhilePaused = true;
    else if (!m_dead && !m_frozen)
        m_handlers->down(this);
}

void Link::setPaused(bool paused)
{
    m_paused = paused;
    if (!paused && m_failedWhilePaused) {
        m_failedWhilePaused = false;
        // What it sent before it went is read first.
        QMetaObject::invokeMethod(this, &Link::fail, Qt::QueuedConnection);
    }
}

void Link::freeze()
{
    m_frozen = true;
    m_socket->disconnect(this);
    disconnect(m_socket, nullptr, this, nullptr);
}

void Link::write(const QByteArray& bytes)
{
    QTcpSocket* s = m_socket;
    // A connection that just closed reports so on the next turn of the loop.
    if (m_dead || m_choked || m_frozen || !s->isOpen() || s->state() == QAbstractSocket::UnconnectedState)
        return;
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    // While Qt holds nothing back for this link, the frame goes straight to the
    // kernel in one send(). Going through QTcpSocket::write() instead switches
    // the socket's write notifier on and off for every frame, and with the glib
    // dispatcher each switch also wakes the event loop: two extra syscalls and
    // an extra poll per frame, a third of a small message's round trip.
    // Anything the kernel does not take, and every error, goes the Qt way
    // below, so order is kept and failures still arrive as errorOccurred.
    if (s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState) {
        const ssize_t n = ::send(int(s->socketDescriptor()), bytes.constData(), std::size_t(bytes.size()),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent = qsizetype(n);
        if (sent == bytes.size())
            return;
    }
#endif
    const qsizetype rest = bytes.size() - sent;
    if (s->bytesToWrite() + rest > m_maxUnsent) {
        // A peer that lets our unsent data pile up is not reading. The link
        // goes down on the next turn of the loop, not here: we may be in the
        // middle of walking the peer list for a broadcast.
        m_choked = true;
        QMetaObject::invokeMethod(this, &Link::fail, Qt::QueuedConnection);
        return;
    }
    s->write(bytes.constData() + sent, rest);
    if (s->state() == QAbstractSocket::ConnectedState)
        s->flush();
}

void Link::close()
{
    if (m_dead)
        return;
    m_dead = true;
    m_socket->disconnect(this);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->flush();
    m_socket->abort();
    deleteLater();
}

// Takes every whole frame Qt has buffered, not just one per readyRead.
void Link::readAvailable()
{
    QTcpSocket* s = m_socket;
    while (!m_dead && !m_frozen && !m_paused) {
        if (m_need == 0) {
            if (s->bytesAvailable() < qint64(wire::kHeaderBytes))
                return;
            std::uint8_t header[wire::kHeaderBytes];
            s->read(reinterpret_cast<char*>(header), sizeof header);
            std::uint32_t length = 0;
            if (wire::frameLength(header, length) != wire::DecodeError::None)
                return m_handlers->down(this);
            m_need = length;
        }
        const qint64 size = qint64(m_need); // at least 1: frameLength refuses 0
        if (s->bytesAvailable() < size)
            return;
        m_need = 0;
        char kind = 0;
        s->getChar(&kind);
        if (Kind(kind) == Kind::Data && size >= qint64(1 + wire::kDataFieldBytes)) {
            // The hot path: the payload is read once, into the buffer the game
            // gets; dropping the fields in front of it moves no bytes.
            QByteArray payload(qsizetype(size - 1), Qt::Uninitialized);
            s->read(payload.data(), payload.size());
            const quint32 peer = qFromBigEndian<quint32>(payload.constData());
            const quint32 seq = qFromBigEndian<quint32>(payload.constData() + 4);
            payload.remove(0, qsizetype(wire::kDataFieldBytes));
            m_handlers->data(this, peer, seq, std::move(payload));
            continue;
        }
        QByteArray body(qsizetype(size), Qt::Uninitialized);
        body[0] = kind;
        s->read(body.data() + 1, size - 1);
        wire::Frame f;
        if (wire::decodeFrame(reinterpret_cast<const std::uint8_t*>(body.constData()), std::size_t(body.size()), f)
            != wire::DecodeError::None)
            return m_handlers->down(this);
        m_handlers->frame(this, f);
    }
}

} // namespace pm::transport
