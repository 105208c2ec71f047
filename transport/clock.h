#pragma once
// The session's sense of time. A process can tell that it was the one
// stopped (a laptop lid closed, a debugger, SIGSTOP): its timers fire far
// later than asked. A stopped process sees the jump on the monotonic clock;
// a suspended one only on the boot-time clock, which keeps counting through
// a suspend. Tests move both without sleeping.
#include <QElapsedTimer>
#include <QtGlobal>

namespace pm::test {
class TransportProbe;
} // namespace pm::test

namespace pm::transport {

class SessionClock {
public:
    SessionClock();
    qint64 monotonicMs() const;
    qint64 boottimeMs() const;

private:
    friend class pm::test::TransportProbe;
    QElapsedTimer m_monotonic;
    qint64 m_bootStart = 0;
    qint64 m_skewMonotonic = 0; // test seam: a simulated stop
    qint64 m_skewBoot = 0;      // test seam: a simulated stop or suspend
};

} // namespace pm::transport
