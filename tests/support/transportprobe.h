#pragma once
// The tests' hand inside a transport: the seams that let a suite simulate
// what a live process does to it (a stopped clock, a slow reader, a link that
// goes silent) without sleeping and without test code in the transport.
#include "transport/transport.h"

namespace pm::test {

class TransportProbe {
public:
    // Moves the transport's clocks on, as a process stopped (both) or
    // suspended (boot-time only) for that long would find them.
    static void jumpClock(transport::Transport* t, qint64 monotonicMs, qint64 boottimeMs)
    {
        t->m_clock.m_skewMonotonic += monotonicMs;
        t->m_clock.m_skewBoot += boottimeMs;
    }
    // Runs the heartbeat now, as its timer would.
    static void tick(transport::Transport* t) { t->onTick(); }
    // Stops reading every link while the heartbeat runs on: a player whose
    // machine is too busy to read but still pings.
    static void pauseReading(transport::Transport* t, bool paused) { t->m_network->setPaused(paused); }
    // The direct link to a player stops carrying anything either way, but
    // stays open: a silent partition between two players.
    static bool silenceLink(transport::Transport* t, qint32 to)
    {
        const transport::LinkId l = t->m_core->linkTo(to);
        if (!l)
            return false;
        t->m_network->silence(l);
        return true;
    }
    // How long until the heartbeat's next wake-up; -1 when it is not armed.
    static qint64 nextWakeIn(const transport::Transport* t)
    {
        return t->m_tickDue < 0 ? -1 : t->m_tickDue - t->m_clock.monotonicMs();
    }
};

} // namespace pm::test
