#pragma once
// One TCP link: framing, the straight-to-kernel send and the limit on what
// may wait unsent. It knows nothing of players or sessions; it hears of
// frames and reports them through callbacks, by its id.
#include "transport/framebytes.h"
#include "transport/network.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QTcpSocket;

namespace pm::transport {

class Link : public QObject {
public:
    struct Handlers {
        // A Data frame: peer and seq fields, and the payload read straight
        // into the buffer the game will get.
        std::function<void(Link*, quint32 peer, quint32 seq, QByteArray payload)> data;
        std::function<void(Link*, const wire::Frame&)> frame;
        // The connection closed, failed, broke the framing or went over a limit.
        std::function<void(Link*)> down;
    };

    Link(QTcpSocket* socket, LinkId id, qint64 maxUnsent, const Handlers* handlers, QObject* parent);

    LinkId id() const { return m_id; }
    QTcpSocket* socket() const { return m_socket; }
    // Sends one whole frame, or closes on the next turn of the loop when that
    // would take the unsent bytes over the limit.
    void write(const QByteArray& frame);
    // Decodes every whole frame buffered so far.
    void readAvailable();
    // Closes without reporting; deleted on the next turn of the loop.
    void close();
    // Stops reading and writing, as a hung process would (a test seam).
    void freeze();
    // Leaves what arrives in the socket until unpaused (a stalled process).
    void setPaused(bool paused);

    bool dead() const { return m_dead; }
    qint64 unsent() const;

private:
    void fail();
    LinkId m_id;
    QTcpSocket* m_socket;
    const Handlers* m_handlers;
    qint64 m_maxUnsent;
    quint32 m_need = 0; // body length once its header is read
    bool m_dead = false;
    bool m_choked = false;
    bool m_frozen = false;
    bool m_paused = false;
    bool m_failedWhilePaused = false;
};

} // namespace pm::transport
