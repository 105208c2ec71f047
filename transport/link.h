#pragma once
// One TCP link of a session: framing, the straight-to-kernel send and the
// limit on what may wait unsent. It knows nothing of players or sessions;
// the session gives it a role and a player id and hears of frames through
// callbacks.
#include "transport/frame.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

class QTcpSocket;

namespace pm::transport {

class Link : public QObject {
public:
    enum class Role { Incoming, ToHost, Candidate, Outgoing, Peer };

    struct Handlers {
        // A Data frame: peer and seq fields, and the payload read straight
        // into the buffer the game will get.
        std::function<void(Link*, quint32 peer, quint32 seq, QByteArray payload)> data;
        std::function<void(Link*, const wire::Frame&)> frame;
        // The connection closed, failed, broke the framing or went over a limit.
        std::function<void(Link*)> down;
    };

    Link(QTcpSocket* socket, Role role, qint64 now, qint64 maxUnsent, const Handlers* handlers, QObject* parent);

    QTcpSocket* socket() const { return m_socket; }
    // Sends one whole frame, or closes on the next turn of the loop when that
    // would take the unsent bytes over the limit.
    void write(const QByteArray& frame, qint64 now);
    // Decodes every whole frame buffered so far.
    void readAvailable(qint64 now);
    // Closes without reporting; deleted on the next turn of the loop.
    void close();
    // Stops reading and writing, as a hung process would (a test seam).
    void freeze();

    bool dead() const { return m_dead; }
    bool choked() const { return m_choked; }
    qint64 unsent() const;

    Role m_role;
    qint32 m_peerId = 0;
    quint16 m_listenPort = 0;
    qint64 m_created = 0;
    qint64 m_lastRx = 0;
    qint64 m_lastTx = 0;
    // A PeerHello that came before the host's Introduce of that player.
    std::optional<wire::Frame> m_deferredHello;

private:
    void fail();
    QTcpSocket* m_socket;
    const Handlers* m_handlers;
    qint64 m_maxUnsent;
    quint32 m_need = 0; // body length once its header is read
    bool m_dead = false;
    bool m_choked = false;
    bool m_frozen = false;
};

QByteArray frameBytes(const wire::Frame& f);
QByteArray simpleFrame(wire::Kind kind);
// The hot path: built straight from the payload, no intermediate copies.
QByteArray dataFrame(quint32 peer, quint32 seq, const QByteArray& payload);

} // namespace pm::transport
