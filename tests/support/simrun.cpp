/*
 * Plays whole seeded sessions on simulated time and reports the first thing found wrong, or an
 * empty failure. Both runs share a shape: fill a Cast, draw the scenario from the simulator's own
 * generator, queue it as lambdas, then let runUntil play it before checkEnd judges it. The lambdas
 * refer to locals of the run, so those must live until runUntil returns. Draws happen both while
 * queueing and inside events, so adding, dropping or moving one changes what a seed replays.
 * routerRun also compares who remains with the outcome it expects.
 */
#include "tests/support/simrun.h"

#include "tests/support/simadversary.h"
#include "tests/support/simnet.h"

#include <algorithm>

namespace pm::sim {

namespace {

// Player i takes name i, so a caller's playerCount must not exceed the eight names here.
const char* const kNames[] = {"Hana", "Ivo", "Jun", "Kai", "Lea", "Max", "Noa", "Oda"};

// The honest players of one run; the first hosts.
struct Cast {
    explicit Cast(std::uint64_t seed) : sim(seed) { }
    Node& add()
    {
        // Taken before the push, so it is the newcomer's position in players; name and address
        // both follow from it.
        const int i = int(players.size());
        players.push_back(
            &sim.addNode(QString::fromLatin1(kNames[i]), QHostAddress(quint32(0x0A000001u + quint32(i)))));
        return *players.back();
    }
    Node& host() { return *players[0]; }
    // Where a newcomer finds the session: whoever hosts it now.
    transport::SessionDesc entry()
    {
        // Falls back to the first host when nobody alive is hosting, so a joiner still has an
        // entry to try.
        for (Node* p : players)
            if (p->alive() && p->core().hosting())
                return p->entry();
        return host().entry();
    }
    Sim sim;
    std::vector<Node*> players;
};

} // namespace

RunResult randomRun(std::uint64_t seed, qint64 seconds, bool trace, int playerCount)
{
    Cast s(seed);
    Sim& sim = s.sim;
    sim.tracing = trace;
    Rng& rng = sim.rng();
    sim.faults.maxDelayMs = rng.range(1, 60);
    sim.faults.datagramLoss = rng.chance(0.3) ? 0.2 : 0.0;
    sim.faults.connectLoss = rng.chance(0.2) ? 0.1 : 0.0;
    // A given playerCount skips this draw, so a seed that would choose 4 by itself plays
    // differently when 4 is passed in.
    const int players = playerCount > 0 ? playerCount : int(rng.range(2, 6));
    for (int i = 0; i < players; ++i)
        s.add();
    // With 60 seconds, end is 60000 and quietFrom 30000: joins fall in 0 to 15000 and faults in
    // 2000 to 15000. Below 47 seconds the range for faults would be upside down.
    const qint64 end = seconds * 1000;
    const qint64 quietFrom = end - 30000; // faults and attacks stop; then everything must settle
    // Called directly rather than queued, so a session is being hosted before even a join at time
    // 0.
    s.host().host(s.host().name());
    for (int i = 1; i < players; ++i) {
        const qint64 t = rng.range(0, quietFrom / 2);
        Node* n = s.players[std::size_t(i)];
        // entry() is asked when the event fires, so a late joiner goes to the successor if the
        // host has changed by then.
        sim.at(t, [&s, n] {
            s.sim.mustJoin(n->index());
            n->join(s.entry(), n->name());
        });
    }
    const bool evilMember = rng.chance(0.6);
    Adversary& evil = sim.adversary();
    if (evilMember)
        sim.at(rng.range(0, 3000), [&] { evil.join(s.entry(), QStringLiteral("Evil")); });
    evil.randomAttacks(3000, quietFrom);
    // Faults.
    const int faults = int(rng.range(0, 4));
    for (int k = 0; k < faults; ++k) {
        // The longest fault lasts 14000 ms, so one that starts at the last moment still ends 1000
        // ms before the quiet time.
        const qint64 t = rng.range(2000, quietFrom - 15000);
        const int what = int(rng.range(0, 6));
        sim.at(t, [&s, what, &rng] {
            // Both players are drawn when the fault strikes and may be the same one; faults on a
            // link then do nothing.
            Node& a = *s.players[std::size_t(rng.range(0, qint64(s.players.size()) - 1))];
            Node& b = *s.players[std::size_t(rng.range(0, qint64(s.players.size()) - 1))];
            switch (what) {
            case 0:
                a.stall(rng.range(100, 14000), rng.chance(0.3));
                break;
            case 1:
                if (&a != &b) {
                    s.sim.partition(a.index(), b.index(), true);
                    // a and b are references, so the inner lambda binds to the nodes themselves
                    // and stays valid after this event returns.
                    s.sim.after(rng.range(500, 12000), [&s, &a, &b] { s.sim.partition(a.index(), b.index(), false); });
                }
                break;
            case 2:
                if (&a != &b) {
                    s.sim.block(a.index(), b.index(), true);
                    s.sim.after(rng.range(500, 12000), [&s, &a, &b] { s.sim.block(a.index(), b.index(), false); });
                }
                break;
            case 3:
                if (&a != &b)
                    s.sim.resetLinks(a.index(), b.index());
                break;
            case 4:
                // Nothing here brings the player back, and the pick may be the host, which forces
                // a takeover.
                a.kill();
                break;
            case 5:
                a.leave();
                break;
            case 6:
                a.hang();
                break;
            }
        });
    }
    sim.chatter(rng.range(50, 500), quietFrom);
    sim.runUntil(end);
    sim.checkEnd();
    if (trace)
        for (const QString& p : evil.plan)
            sim.traceLines.prepend(QStringLiteral("plan: ") + p);
    return RunResult{sim.failure(), sim.traceLines, sim.events()};
}

RunResult routerRun(std::uint64_t seed, qint64 seconds, bool trace)
{
    Cast s(seed);
    Sim& sim = s.sim;
    sim.tracing = trace;
    Rng& rng = sim.rng();
    sim.faults.maxDelayMs = rng.range(1, 80);
    sim.faults.connectLoss = rng.chance(0.2) ? 0.05 : 0.0;
    const int players = int(rng.range(3, 6));
    for (int i = 0; i < players; ++i)
        s.add();
    // Starts at 1 because everyone joins through the first host, who must stay reachable.
    for (int i = 1; i < players; ++i)
        sim.setUnreachable(i, rng.chance(0.5));
    s.host().host(s.host().name());
    qint64 t = 0;
    for (int i = 1; i < players; ++i) {
        // Delays add up, so players join in index order, the sixth at 15000 at the latest.
        t += rng.range(0, 3000);
        Node* n = s.players[std::size_t(i)];
        sim.at(t, [&s, n] {
            s.sim.mustJoin(n->index());
            n->join(s.entry(), n->name());
        });
    }
    // Time for everyone to join, the host to go, its successor perhaps too,
    // and the last of it to settle.
    const qint64 end = std::max(seconds * 1000, t + 60000);
    sim.chatter(rng.range(50, 400), end - 20000);
    // Everyone in and linked as it can be (a dial to a player nobody can
    // reach takes the handshake time to fail), then the host goes.
    const qint64 departure = t + 12000 + rng.range(0, 4000);
    const auto leave = [&rng](Node& n) {
        if (rng.chance(0.5))
            n.leave();
        else
            n.kill();
    };
    std::vector<Node*> in; // who played when the host went
    sim.at(departure, [&] {
        // The list is taken before the host goes, so it includes the host; gone, which starts with
        // index 0, removes it again later.
        for (Node* n : s.players)
            if (n->inSession())
                in.push_back(n);
        leave(s.host());
    });
    // Its successor, too, now and then, once it took over.
    std::vector<int> gone{0};
    if (rng.chance(0.3)) {
        sim.at(departure + 20000, [&] {
            for (Node* n : s.players)
                if (n->alive() && n->inSession() && n->core().hosting()) {
                    // Noted before leaving, so the final check expects nothing of this player. If
                    // nobody hosts by now, nobody else goes.
                    gone.push_back(n->index());
                    leave(*n);
                    return;
                }
        });
    }
    sim.runUntil(end);
    sim.checkEnd();
    if (sim.failed())
        return RunResult{sim.failure(), sim.traceLines, sim.events()};
    // The outcome: who remains, and whether one of them links to all.
    std::vector<Node*> remaining;
    // If 0, 1, 2 and 3 were in and 0 and 2 have gone, 1 and 3 are held to the outcome.
    for (Node* n : in)
        if (std::find(gone.begin(), gone.end(), n->index()) == gone.end())
            remaining.push_back(n);
    if (remaining.empty())
        return RunResult{{}, sim.traceLines, sim.events()};
    const bool someoneReachable = std::any_of(remaining.begin(), remaining.end(),
                                              [&](Node* n) { return !sim.unreachable(n->index()); });
    std::string failure;
    // A single player needs no link to anyone, so being unreachable does not excuse it from
    // carrying on.
    if (someoneReachable || remaining.size() == 1) {
        // The first one's host is the yardstick for the rest; the test for 0 below keeps them from
        // agreeing on having no host.
        const qint32 host = remaining.front()->core().hostId();
        for (Node* n : remaining)
            if (!n->inSession() || n->core().hostId() != host || host == 0 || n->noSuccessorNotes || n->lostNotes
                || n->roster().size() != remaining.size())
                failure = QStringLiteral("%1 is not in the one session of all %2 who remain (host %3, roster %4)")
                              .arg(n->name())
                              .arg(remaining.size())
                              .arg(n->core().hostId())
                              .arg(n->roster().size())
                              .toStdString();
    } else {
        for (Node* n : remaining)
            if (n->noSuccessorNotes != 1 || n->inSession())
                failure = QStringLiteral("%1 was not told that nobody could take over").arg(n->name()).toStdString();
    }
    return RunResult{failure, sim.traceLines, sim.events()};
}

} // namespace pm::sim
