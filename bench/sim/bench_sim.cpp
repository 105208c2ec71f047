// Simulator figures, one "figure: value" line each: how many seeded runs of
// six players over 60 simulated seconds (network faults, stalls, kills and
// the adversary, every invariant checked after every event) one core does
// in a minute, and how many simulated seconds it covers per wall second.
// PM_BENCH_RUNS sets the number of runs (default 200), seeds 1 to N.
#include "tests/support/simrun.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main()
{
    const int runs = qEnvironmentVariableIsSet("PM_BENCH_RUNS") ? qEnvironmentVariableIntValue("PM_BENCH_RUNS") : 200;
    const qint64 seconds = 60;
    int failed = 0;
    std::uint64_t events = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    for (int seed = 1; seed <= runs; ++seed) {
        const pm::sim::RunResult r = pm::sim::randomRun(std::uint64_t(seed), seconds, false, 6);
        events += r.events;
        if (!r.failure.empty()) {
            ++failed;
            std::printf("# seed %d: %s\n", seed, r.failure.c_str());
        }
    }
    const double wallS = double(wall.nsecsElapsed()) / 1e9;
    const double cpuS = cpuSeconds() - cpu0;
    std::printf("sim_runs: %d\n", runs);
    std::printf("sim_failed_runs: %d\n", failed);
    std::printf("sim_six_player_runs_per_minute: %.0f\n", runs / wallS * 60);
    std::printf("sim_six_player_runs_per_cpu_minute: %.0f\n", runs / cpuS * 60);
    std::printf("sim_simulated_seconds_per_wall_second: %.0f\n", runs * double(seconds) / wallS);
    std::printf("sim_events_per_run: %.0f\n", double(events) / runs);
    return failed == 0 ? 0 : 1;
}
