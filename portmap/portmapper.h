#pragma once
// Asks the home router to forward our ports to this machine while we host:
// NAT-PMP first (one datagram to the default gateway, answered within
// milliseconds), then UPnP IGD (its SSDP discovery takes a second or two).
//
// Both libraries block. Every call of theirs runs on this object's own worker
// thread, one job after another; results come back as queued calls on the
// thread that made the mapper, and are reported by signal from there. No
// call here waits, except shutdown() (and the destructor, which runs it):
// the program calls it right before it ends, so the router forgets us at
// once instead of when the lease runs out.
//
// One mapper per program for its whole run. map() replaces whatever was
// mapped, unmap() removes it. While mapped, the forward is checked every
// checkSeconds (checkTick()): NAT-PMP asks again, and a router whose epoch
// went backwards had restarted and forgotten us; UPnP reads the router's
// entry for our port and adds it again if it is gone. So a router that
// restarts has the forward back within a check, and the external address
// reported follows a router whose address changed. The lease is renewed
// on the same tick when half of it has passed. While no gateway answers,
// the tick tries again.
//
// The port asked for is the one outside too when the router has it free;
// when another machine (or another session of this one) holds it there,
// the router's choice of another port is taken, and mapped() says which.
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QThread;
class QTimer;

namespace pm::portmap {

enum class Method { None, NatPmp, Upnp };
const char* methodName(Method m);

// NAT-PMP: every answer carries the router's seconds since it started. An
// epoch lower than the time passed since the last answer allows (7/8 of
// it, less 2 s, as the protocol says) means the router restarted and
// forgot every mapping.
bool natpmpEpochWentBack(quint32 lastEpoch, qint64 lastAtMs, quint32 epoch, qint64 nowMs);

// One attempt of the worker: what it did and what the blocking calls cost.
struct Attempt {
    bool ok = false;
    Method method = Method::None;
    QHostAddress external;
    quint16 externalTcpPort = 0;
    int leaseSeconds = 0; // granted by the router (0: permanent)
    // The router answered and said it cannot forward from outside (NAT-PMP's
    // "network failure", an UPnP gateway that is "not connected"): its own
    // outside address is not on the Internet, as behind a provider's NAT.
    bool routerCannotForward = false;
    // A check found our forward gone (the router restarted, or dropped it)
    // and this attempt put it back.
    bool restored = false;
    qint64 natpmpMs = 0; // time spent in libnatpmp's calls
    qint64 upnpMs = 0;   // time spent in libminiupnpc's calls
    QString detail;      // why it failed
};

class PortMapper : public QObject {
    Q_OBJECT
public:
    struct Options {
        int leaseSeconds = 3600;
        // How long UPnP's discovery listens for routers (the library waits
        // at least about a second whatever is asked).
        int discoveryMs = 2000;
        // How long NAT-PMP waits for the gateway's answer to one request,
        // resends included (the library alone would retry for minutes).
        int natpmpTimeoutMs = 1000;
        // How often a forward in place is checked (and put back if gone).
        int checkSeconds = 30;
        bool natpmp = true;
        bool upnp = true;
        QString description = QStringLiteral("Peltermesh");
    };
    enum class State { Idle, Trying, Mapped, Failed };

    explicit PortMapper(const Options& options, QObject* parent = nullptr);
    ~PortMapper() override;

    // Maps TCP tcpPort and, unless 0, UDP udpPort. The UDP port (older
    // players' searches) only when the TCP port is the same number inside
    // and out, so a search's answer never names another machine's port.
    // Reports mapped() or failed() later.
    // (Virtual for tests, which stand in for the router.)
    virtual void map(quint16 tcpPort, quint16 udpPort);
    // Removes the mapping (later, on the worker); reports nothing.
    virtual void unmap();
    // The check timer's tick: check (and renew) what is mapped, or try again.
    void checkTick();
    // Removes the mapping and waits at most maxMs for the worker to finish.
    // For the end of the program; the mapper does nothing afterwards.
    void shutdown(int maxMs = 3000);

    State state() const { return m_state; }
    QHostAddress externalAddress() const { return m_external; }
    quint16 externalPort() const { return m_externalPort; }
    quint16 internalPort() const { return m_tcpPort; }
    Method method() const { return m_method; }
    // The last attempt that finished (what the router said, also on failure).
    const Attempt& lastAttempt() const { return m_last; }
    const Options& options() const { return m_options; }

signals:
    // map() and unmap() were called: a session opened to newcomers on that
    // TCP port, or stopped taking them.
    void asked(quint16 tcpPort);
    void released();
    // The mapping is in place (first time, or at another external address
    // or port, or again after a failure).
    void mapped(const QHostAddress& external, pm::portmap::Method method, quint16 externalPort);
    // No gateway answered or every gateway refused, or a forward in place
    // was lost and could not be put back (once per failure spell);
    // lastAttempt() says what the router said.
    void failed(const QString& detail);
    // Every finished attempt, renewals included (tests and benchmarks).
    void attempted(const pm::portmap::Attempt& attempt);

private:
    class Worker;
    void onAttempt(quint64 generation, const Attempt& attempt);

    Options m_options;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    QTimer* m_tick = nullptr;
    quint64 m_generation = 0;
    quint16 m_tcpPort = 0;
    quint16 m_udpPort = 0;
    State m_state = State::Idle;
    QHostAddress m_external;
    quint16 m_externalPort = 0;
    Method m_method = Method::None;
    Attempt m_last;
    bool m_everMapped = false; // in this request: a failure now is a loss, retried soon
    bool m_shutDown = false;
};

} // namespace pm::portmap

Q_DECLARE_METATYPE(pm::portmap::Attempt)
