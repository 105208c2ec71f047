#pragma once
// Whole sessions in one process without a socket: an in-process network for
// transports (transport/network.h). Every transport made over it is a
// machine at 127.0.0.1 with a port of its own; links carry the same frames
// as TCP does, in order, one turn of the event loop later; a search asks
// every session hosted on it and reports on the next turn instead of
// waiting for replies. The session's rules are the real ones (the core);
// only the sockets and the waiting are gone.
//
//   auto t = Transport::create(options, pm::test::inProcessNet().endpoint());
#include "transport/network.h"
#include "transport/transport.h"

#include <QHostAddress>
#include <QObject>

#include <map>
#include <memory>
#include <set>

namespace pm::test {

class InProcessEndpoint;

class InProcessNet {
public:
    InProcessNet();
    ~InProcessNet();
    // A network for one transport.
    std::unique_ptr<transport::Network> endpoint();
    // A transport over it (the factory the game's tests hand NetContext).
    std::unique_ptr<transport::Transport> transport(const transport::Transport::Options& options);

private:
    friend class InProcessEndpoint;
    struct Pipe {
        InProcessEndpoint* ends[2] = {nullptr, nullptr};
        transport::LinkId links[2] = {0, 0};
    };
    InProcessEndpoint* listener(const QHostAddress& address, quint16 port) const;
    quint16 freePort(quint16 preferred) const;
    std::set<InProcessEndpoint*> m_endpoints;
    std::map<quint64, Pipe> m_pipes;
    quint64 m_lastPipe = 0;
};

// The test process's one in-process network, for fixtures that make their
// transports independently of each other.
InProcessNet& inProcessNet();

} // namespace pm::test
