#pragma once
// The shim between a transport and the network: links that carry frames,
// a listening port, a search responder and searches. SocketNetwork
// (socketnetwork.h) is the real one over Qt's sockets; tests plug in an
// in-process one (tests/support/inprocess.h) so that whole sessions run
// without a socket. Nothing here knows the session's rules.
//
// A network reports to its transport through NetworkEvents, always from the
// event loop and never from inside one of its own calls. The network hands
// out link ids, for links it accepted and links it was asked to connect.
// After close(id) nothing more is reported about that link.
#include "transport/frame.h"
#include "transport/sessiontypes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <functional>
#include <optional>

namespace pm::transport {

using LinkId = quint32; // 0: no link

class NetworkEvents {
public:
    virtual ~NetworkEvents() = default;
    // A connection arrived on our listening port, with an id of the network's.
    virtual void accepted(LinkId link, const QHostAddress& from, const QHostAddress& local) = 0;
    virtual void connected(LinkId link) = 0;
    virtual void frame(LinkId link, const wire::Frame& frame) = 0;
    // A Data frame taken apart on the hot path.
    virtual void data(LinkId link, quint32 peer, quint32 seq, QByteArray payload) = 0;
    // Closed, failed, broke the framing or went over the unsent limit.
    virtual void down(LinkId link) = 0;
    // What waited in the link went out.
    virtual void drained(LinkId link) = 0;
};

// One session found by a search.
struct FoundSession {
    wire::SessionFields session;
    QHostAddress host;
    quint16 tcpPort = 0;
    bool asked = true; // the reply came from where our query went
};

class Network {
public:
    // What a hosted session answers a search with; nothing while it does not
    // take newcomers.
    using AnswerFn = std::function<std::optional<wire::SessionFields>(const wire::Guid&)>;
    using SearchDone = std::function<void(Result, const QList<FoundSession>&)>;
    struct SearchRequest {
        wire::Guid app{};
        QString hostText; // empty: the local network
        quint16 port = 0; // the discovery port
        bool loopbackOnly = false;
        int timeoutMs = 0;
    };

    virtual ~Network() = default;
    void setEvents(NetworkEvents* events) { m_events = events; }

    // Listens for session links on `preferred` when free, else on any port;
    // returns the port, 0 on failure.
    virtual quint16 listen(quint16 preferred) = 0;
    virtual void stopListening() = 0;
    // Reports connected() or down() later.
    virtual LinkId connect(const QHostAddress& address, quint16 port) = 0;
    // A link bound to a port of its own (0: this network cannot), to be
    // connected later from that port: both of a pair behind routers dial
    // each other from such ports at once, as the host tells them (a router
    // that keeps the source port lets the other's dial in as the answer to
    // ours). Reports nothing until connectReserved().
    virtual LinkId reserve(quint16& port)
    {
        port = 0;
        return 0;
    }
    virtual void connectReserved(LinkId, const QHostAddress&, quint16) { }
    // One whole frame; a link that would hold more than maxUnsent bytes
    // unsent goes down instead.
    virtual void write(LinkId link, const QByteArray& frame) = 0;
    virtual void close(LinkId link) = 0;
    virtual qint64 unsent(LinkId link) const = 0;

    // Answers searches on `port` while started.
    virtual bool startResponder(quint16 port, AnswerFn answer) = 0;
    virtual void stopResponder() = 0;
    // One search at a time; `done` is called once, later (never after the
    // network is destroyed or cancelSearch()).
    virtual bool search(const SearchRequest& request, SearchDone done) = 0;
    virtual void cancelSearch() = 0;

    // Test seams of live processes; an in-process network may ignore them.
    // freeze: every link stops reading and writing for good, nothing more is
    // reported (a hung process). paused: links leave what arrives unread
    // until unpaused (a stopped one). silence: that one link stops carrying
    // anything either way but stays open.
    virtual void freeze() { }
    virtual void setPaused(bool) { }
    virtual void silence(LinkId) { }
    virtual bool writeRaw(LinkId link, const QByteArray& bytes)
    {
        write(link, bytes);
        return true;
    }
    // Turns of the event loop that read a link (benchmarks).
    virtual quint64 readWakeups() const { return 0; }

protected:
    NetworkEvents* events() const { return m_events; }

private:
    NetworkEvents* m_events = nullptr;
};

} // namespace pm::transport
