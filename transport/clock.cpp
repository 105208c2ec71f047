/*
 * Measures milliseconds since construction on two clocks, the monotonic one standing in when boot
 * time cannot be read.
 */
#include "transport/clock.h"

#include <ctime>

namespace pm::transport {

namespace {

qint64 bootNowMs(const QElapsedTimer& fallback)
{
#ifdef CLOCK_BOOTTIME
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#endif
    return fallback.elapsed();
}

} // namespace

SessionClock::SessionClock()
{
    m_monotonic.start();
    // The timer must already be running, as the fallback reads it.
    m_bootStart = bootNowMs(m_monotonic);
}

qint64 SessionClock::monotonicMs() const
{
    return m_monotonic.elapsed() + m_skewMonotonic;
}

qint64 SessionClock::boottimeMs() const
{
    // The raw reading counts from boot, hence the subtraction.
    return bootNowMs(m_monotonic) - m_bootStart + m_skewBoot;
}

} // namespace pm::transport
