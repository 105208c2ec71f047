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
// mapped, unmap() removes it. A mapping is renewed at half the lease the
// router granted (renewTick()); the renewal also puts the mapping back on a
// router that restarted and forgot it. While no gateway answers, the same
// tick tries again.
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QThread;
class QTimer;

namespace pm::portmap {

enum class Method { None, NatPmp, Upnp };
const char* methodName(Method m);

// One attempt of the worker: what it did and what the blocking calls cost.
struct Attempt {
    bool ok = false;
    Method method = Method::None;
    QHostAddress external;
    quint16 externalTcpPort = 0;
    int leaseSeconds = 0; // granted by the router (0: permanent)
    qint64 natpmpMs = 0;  // time spent in libnatpmp's calls
    qint64 upnpMs = 0;    // time spent in libminiupnpc's calls
    QString detail;       // why it failed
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
        bool natpmp = true;
        bool upnp = true;
        QString description = QStringLiteral("Peltermesh");
    };
    enum class State { Idle, Trying, Mapped, Failed };

    explicit PortMapper(const Options& options, QObject* parent = nullptr);
    ~PortMapper() override;

    // Maps TCP tcpPort and, unless 0, UDP udpPort, both to the same
    // external port numbers. Reports mapped() or failed() later.
    // (Virtual for tests, which stand in for the router.)
    virtual void map(quint16 tcpPort, quint16 udpPort);
    // Removes the mapping (later, on the worker); reports nothing.
    virtual void unmap();
    // The renewal timer's tick: renew what is mapped, or try again.
    void renewTick();
    // Removes the mapping and waits at most maxMs for the worker to finish.
    // For the end of the program; the mapper does nothing afterwards.
    void shutdown(int maxMs = 3000);

    State state() const { return m_state; }
    QHostAddress externalAddress() const { return m_external; }
    Method method() const { return m_method; }
    const Options& options() const { return m_options; }

signals:
    // The mapping is in place (first time, or at another external address).
    void mapped(const QHostAddress& external, pm::portmap::Method method);
    // No gateway answered or every gateway refused (once per failure spell).
    void failed(const QString& detail);
    // Every finished attempt, renewals included (tests and benchmarks).
    void attempted(const pm::portmap::Attempt& attempt);

private:
    class Worker;
    void onAttempt(quint64 generation, const Attempt& attempt);

    Options m_options;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    QTimer* m_renew = nullptr;
    quint64 m_generation = 0;
    quint16 m_tcpPort = 0;
    quint16 m_udpPort = 0;
    State m_state = State::Idle;
    QHostAddress m_external;
    Method m_method = Method::None;
    bool m_shutDown = false;
};

} // namespace pm::portmap

Q_DECLARE_METATYPE(pm::portmap::Attempt)
