/*
 * Stands in for the network by joining endpoints of one process through a shared InProcessNet,
 * without sockets. The net keeps the set of endpoints and a table of pipes; a pipe names its two
 * ends and the link id each end uses for it. Connecting, bytes, the news of a close and search
 * results are posted to the Qt event loop, so nothing arrives until it runs, and then in the order
 * it was sent. Received bytes are collected per link, cut into frames and passed on through
 * events().
 */
#include "tests/support/inprocess.h"

#include "transport/discovery.h"

#include <QMetaObject>
#include <QPointer>
#include <QtEndian>

#include <unordered_map>

namespace pm::test {

using namespace pm::transport;

namespace {

const QHostAddress kHere(QHostAddress::LocalHost);

} // namespace

// One transport's side: links by id, a listening port, a responder.
class InProcessEndpoint : public QObject, public Network {
public:
    // Being in this set is what lets listener() and search() find the endpoint.
    explicit InProcessEndpoint(InProcessNet& net) : m_net(net) { m_net.m_endpoints.insert(this); }
    ~InProcessEndpoint() override
    {
        // The loop walks a copy, because close() erases from m_links.
        for (auto& [id, l] : std::unordered_map<LinkId, Link>(m_links))
            close(id);
        m_net.m_endpoints.erase(this);
    }

    // Side 0 made the connection and side 1 accepted it, so the other end is at index 1 - side.
    // The buffer holds received bytes that do not yet make a whole frame.
    struct Link {
        quint64 pipe = 0;
        int side = 0;
        QByteArray buffer;
    };

    // A port already held is kept, whatever is preferred now. Port 0 means not listening.
    quint16 listen(quint16 preferred) override
    {
        if (!m_port)
            m_port = m_net.freePort(preferred);
        return m_port;
    }
    void stopListening() override { m_port = 0; }

    // The id is returned before the outcome is known; connected or down follows from the event
    // loop, so the caller can note the id first.
    LinkId connect(const QHostAddress& address, quint16 port) override
    {
        const LinkId id = ++m_lastId;
        const quint64 pipe = ++m_net.m_lastPipe;
        InProcessNet::Pipe& p = m_net.m_pipes[pipe];
        p.ends[0] = this;
        p.links[0] = id;
        m_links[id] = Link{pipe, 0, {}};
        QPointer<InProcessEndpoint> self(this);
        QMetaObject::invokeMethod(
            this,
            [this, id, pipe, address, port] {
                // The caller may have closed the link before this ran, and then nothing is
                // reported.
                auto it = m_net.m_pipes.find(pipe);
                if (it == m_net.m_pipes.end() || !m_links.count(id))
                    return;
                InProcessEndpoint* target = m_net.listener(address.isLoopback() ? kHere : address, port);
                if (!target) {
                    m_net.m_pipes.erase(it);
                    m_links.erase(id);
                    events()->down(id);
                    return;
                }
                // Each endpoint counts its own ids, so one pipe usually has a different id at each
                // end.
                const LinkId theirs = ++target->m_lastId;
                // The pipe and the far link are complete before accepted() is called, so its
                // handler can already write or close.
                it->second.ends[1] = target;
                it->second.links[1] = theirs;
                target->m_links[theirs] = Link{pipe, 1, {}};
                target->events()->accepted(theirs, kHere, kHere);
                // The accepted handler may have made this side close the link; connected must not
                // follow then.
                if (m_links.count(id))
                    events()->connected(id);
            },
            Qt::QueuedConnection);
        return id;
    }

    void write(LinkId id, const QByteArray& frame) override
    {
        const auto it = m_links.find(id);
        if (it == m_links.end())
            return;
        const InProcessNet::Pipe& p = m_net.m_pipes[it->second.pipe];
        InProcessEndpoint* other = p.ends[1 - it->second.side];
        const LinkId theirs = p.links[1 - it->second.side];
        // A connection not yet accepted has no other end, so bytes written now are dropped, not
        // kept for later.
        if (!other)
            return;
        QPointer<InProcessEndpoint> to(other);
        QMetaObject::invokeMethod(
            other,
            [to, theirs, frame] {
                if (to)
                    to->arrive(theirs, frame);
            },
            Qt::QueuedConnection);
    }

    // The side that closes gets no down event; only the other side does, through peerClosed(). A
    // second close of the same id finds no link and does nothing.
    void close(LinkId id) override
    {
        const auto it = m_links.find(id);
        if (it == m_links.end())
            return;
        const quint64 pipe = it->second.pipe;
        const int side = it->second.side;
        m_links.erase(it);
        const auto p = m_net.m_pipes.find(pipe);
        if (p == m_net.m_pipes.end())
            return;
        InProcessEndpoint* other = p->second.ends[1 - side];
        const LinkId theirs = p->second.links[1 - side];
        m_net.m_pipes.erase(p);
        if (!other)
            return;
        // After what was written before it.
        QPointer<InProcessEndpoint> to(other);
        QMetaObject::invokeMethod(
            other,
            [to, theirs] {
                if (to)
                    to->peerClosed(theirs);
            },
            Qt::QueuedConnection);
    }

    // write() posts the whole frame at once, so nothing ever waits here.
    qint64 unsent(LinkId) const override { return 0; }

    // The port is not used: search() calls the stored answer directly.
    bool startResponder(quint16, AnswerFn answer) override
    {
        m_answer = std::move(answer);
        return true;
    }
    void stopResponder() override { m_answer = nullptr; }

    bool search(const SearchRequest& request, SearchDone done) override
    {
        if (m_searching)
            return false;
        m_searching = true;
        // The number tells a cancelled search from a later one. Search 1, a cancel and a new
        // search bring the counter to 3, so the call posted with 1 returns without reporting.
        const quint64 generation = ++m_searchGeneration;
        QMetaObject::invokeMethod(
            this,
            [this, request, generation, done = std::move(done)] {
                if (generation != m_searchGeneration || !m_searching)
                    return;
                // Cleared before done is called, so that done can start the next search.
                m_searching = false;
                QHostAddress host(request.hostText);
                // Text that is not a numeric address fails, since names are not looked up; empty
                // text asks everybody.
                if (!request.hostText.isEmpty() && host.isNull())
                    return done(Result::Failed, {});
                if (host.isEqual(QHostAddress::AnyIPv6) || host.isEqual(QHostAddress::AnyIPv4) || host.isMulticast())
                    return done(Result::Failed, {});
                // Every machine here is this one: any other address has nobody.
                SessionList list(request.app);
                // Only other endpoints that have both a responder and a port are asked. The answer
                // must not create or destroy an endpoint, as the set is being walked.
                if (request.hostText.isEmpty() || host.isLoopback())
                    for (InProcessEndpoint* e : m_net.m_endpoints)
                        if (e != this && e->m_answer && e->m_port)
                            if (const auto s = e->m_answer(request.app))
                                list.add(*s, kHere, e->m_port, true);
                done(Result::Ok, list.found());
            },
            Qt::QueuedConnection);
        return true;
    }
    void cancelSearch() override
    {
        m_searching = false;
        ++m_searchGeneration;
    }

    quint16 port() const { return m_port; }

private:
    void arrive(LinkId id, const QByteArray& bytes)
    {
        auto it = m_links.find(id);
        if (it == m_links.end())
            return;
        it->second.buffer += bytes;
        // As Link takes a stream apart: whole frames, in order.
        for (;;) {
            // The link is looked up again for each frame, because a handler may have closed it or
            // added links, which can make the old iterator invalid.
            it = m_links.find(id);
            if (it == m_links.end())
                return;
            QByteArray& b = it->second.buffer;
            if (b.size() < qsizetype(wire::kHeaderBytes))
                return;
            std::uint32_t length = 0;
            if (wire::frameLength(reinterpret_cast<const std::uint8_t*>(b.constData()), length)
                != wire::DecodeError::None)
                return fail(id);
            // The rest of the frame is still to come; what is here stays in the buffer for the
            // next arrive().
            if (b.size() < qsizetype(wire::kHeaderBytes + length))
                return;
            const QByteArray body = b.mid(qsizetype(wire::kHeaderBytes), qsizetype(length));
            b.remove(0, qsizetype(wire::kHeaderBytes + length));
            // Data frames skip decodeFrame(): after the kind byte come the peer at offset 1 and
            // the sequence number at offset 5, both big-endian, then the payload. A Data body too
            // short for these goes to the decoder below.
            if (wire::Kind(body[0]) == wire::Kind::Data && body.size() >= qsizetype(1 + wire::kDataFieldBytes)) {
                const quint32 peer = qFromBigEndian<quint32>(body.constData() + 1);
                const quint32 seq = qFromBigEndian<quint32>(body.constData() + 5);
                events()->data(id, peer, seq, body.mid(qsizetype(1 + wire::kDataFieldBytes)));
                continue;
            }
            wire::Frame f;
            if (wire::decodeFrame(reinterpret_cast<const std::uint8_t*>(body.constData()), std::size_t(body.size()), f)
                != wire::DecodeError::None)
                return fail(id);
            events()->frame(id, f);
        }
    }
    // close() tells only the other side, so this side's down is reported here, after the link is
    // gone.
    void fail(LinkId id)
    {
        close(id);
        events()->down(id);
    }
    void peerClosed(LinkId id)
    {
        // If this side closed too while the news was on its way, the link is already gone and no
        // down is reported.
        if (!m_links.erase(id))
            return;
        events()->down(id);
    }

    friend class pm::test::InProcessNet;
    // Used even in the destructor, so the net has to outlive its endpoints.
    InProcessNet& m_net;
    std::unordered_map<LinkId, Link> m_links;
    LinkId m_lastId = 0;
    quint16 m_port = 0;
    AnswerFn m_answer;
    bool m_searching = false;
    quint64 m_searchGeneration = 0;
};

InProcessNet::InProcessNet() = default;

InProcessNet::~InProcessNet() = default;

std::unique_ptr<Network> InProcessNet::endpoint()
{
    return std::make_unique<InProcessEndpoint>(*this);
}

std::unique_ptr<Transport> InProcessNet::transport(const Transport::Options& options)
{
    return Transport::create(options, endpoint());
}

// The port alone decides between endpoints, since they all share the loopback address. Port 0 is
// refused, or it would match an endpoint that is not listening.
InProcessEndpoint* InProcessNet::listener(const QHostAddress& address, quint16 port) const
{
    if (!address.isLoopback() || port == 0)
        return nullptr;
    for (InProcessEndpoint* e : m_endpoints)
        if (e->port() == port)
            return e;
    return nullptr;
}

// Tries the preferred port, or 40000 if there is none, and counts up past those taken. After 65535
// the 16-bit counter becomes 0 and goes on at 40000.
quint16 InProcessNet::freePort(quint16 preferred) const
{
    for (quint16 p = preferred ? preferred : 40000;; ++p) {
        if (p == 0)
            p = 40000;
        if (!listener(kHere, p))
            return p;
    }
}

// One net for the whole process, made on first use, so transports created in different places can
// reach each other.
InProcessNet& inProcessNet()
{
    static InProcessNet net;
    return net;
}

} // namespace pm::test
