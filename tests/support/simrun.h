#pragma once
// One seeded run of whole sessions on simulated time: 2 to 6 players (or as
// many as asked) join a host at random moments, talk all the time, while
// the network delays, drops and partitions, processes stall, hang, die or
// leave, and the adversary (a member or an outsider) attacks at random;
// then faults and attacks stop and everything must settle. The sweep of
// the simulator's tests and the simulator's benchmark both run it.
#include <QStringList>

#include <cstdint>
#include <string>

namespace pm::sim {

struct RunResult {
    std::string failure; // empty: every invariant held
    QStringList trace;   // with `trace`
    std::uint64_t events = 0;
};

// playerCount 0: the seed chooses (2 to 6).
RunResult randomRun(std::uint64_t seed, qint64 seconds, bool trace, int playerCount = 0);

// Players behind routers that forward nothing to them (each but the host
// with even odds), the rest reachable; once all are in, the host leaves or
// dies, and perhaps its successor after it. Beyond the simulator's
// invariants: whenever someone remaining can be dialled (or one player is
// left), the session goes on with everyone who remains under one host;
// otherwise every one of them hears that nobody could take over.
RunResult routerRun(std::uint64_t seed, qint64 seconds, bool trace);

} // namespace pm::sim
