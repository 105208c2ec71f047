// The session's rules on simulated time and a simulated network: named
// scenarios (the hostile rows, migrations, partitions, kills and stalls),
// then a seeded sweep with faults and the adversary. The invariants of
// simnet.h are checked after every event of every run; a failure prints
// the one line that replays it with a trace.
#include "tests/support/simadversary.h"
#include "tests/support/simnet.h"
#include "tests/support/simrun.h"

#include "transport/framebytes.h"

#include <QTest>
#include <QtEndian>

using namespace pm::sim;
using namespace pm::transport;

namespace {

const char* const kNames[] = {"Hana", "Ivo", "Jun", "Kai", "Lea", "Max", "Noa", "Oda"};

// A session of `n` players formed on a calm network: the first hosts, the
// others join in turn (Ivo is the earliest joined, the rightful successor).
struct Session {
    explicit Session(std::uint64_t seed, int n = 3, SessionCore::Config config = {}) : sim(seed, config)
    {
        for (int i = 0; i < n; ++i)
            add();
    }
    // A failed scenario says how to replay it, with its trace when asked.
    ~Session()
    {
        if (!QTest::currentTestFailed() || !QTest::currentTestFunction())
            return;
        qWarning("%s\nreplay: %s", sim.failure().c_str(),
                 qPrintable(replayCommand(QString::fromLatin1(QTest::currentTestFunction()), sim.seed())));
        for (const QString& l : sim.traceLines)
            qWarning("%s", qPrintable(l));
    }
    Node& add()
    {
        const int i = int(players.size());
        players.push_back(
            &sim.addNode(QString::fromLatin1(kNames[i]), QHostAddress(quint32(0x0A000001u + quint32(i)))));
        return *players.back();
    }
    bool form()
    {
        host().host(host().name());
        if (!sim.runUntilTrue([&] { return host().inSession(); }, 1000))
            return false;
        for (std::size_t i = 1; i < players.size(); ++i)
            if (!joins(*players[i]))
                return false;
        return sim.runFor(500);
    }
    // Joins the host's session (the honest way); true once in.
    bool joins(Node& n, qint64 ms = 10000)
    {
        sim.mustJoin(n.index());
        n.join(entry(), n.name());
        return sim.runUntilTrue([&] { return n.inSession() || n.joinResult.has_value(); }, ms) && n.inSession();
    }
    // The adversary, as one more member.
    Adversary& evilMember()
    {
        Adversary& a = sim.adversary();
        a.join(entry(), QStringLiteral("Evil"));
        sim.runUntilTrue([&] { return a.inSession(); }, 10000);
        sim.runFor(300);
        return a;
    }
    SessionDesc entry()
    {
        for (Node* p : players)
            if (p->alive() && p->core().hosting())
                return p->entry();
        return host().entry();
    }
    // Numbered messages between everyone for ms from now.
    void talk(qint64 everyMs, qint64 ms)
    {
        talkEnd = sim.now() + ms;
        sim.chatter(everyMs, talkEnd);
    }
    // Lets the last messages arrive, then checks that every one did.
    void settle()
    {
        sim.runUntil(std::max(sim.now(), talkEnd) + 5000);
        sim.checkEnd();
    }
    qint64 talkEnd = 0;
    Node& host() { return *players[0]; }
    Node& operator[](int i) { return *players[std::size_t(i)]; }
    bool allIn(std::initializer_list<int> which)
    {
        for (int i : which)
            if (!players[std::size_t(i)]->inSession())
                return false;
        return true;
    }
    Sim sim;
    std::vector<Node*> players;
};

// Prints the failure, the replay command and the trace (with PM_SIM_TRACE=1).
bool passed(Sim& sim, const char* test)
{
    if (!sim.failed())
        return true;
    qWarning("%s\nreplay: %s", sim.failure().c_str(), qPrintable(replayCommand(QString::fromLatin1(test), sim.seed())));
    for (const QString& l : sim.traceLines)
        qWarning("%s", qPrintable(l));
    return false;
}

std::uint64_t seedOr(std::uint64_t s)
{
    return replaySeed().value_or(s);
}

} // namespace

class SimTest : public QObject {
    Q_OBJECT
private slots:
    // ---- Sessions under faults.
    void formsAndTalks();
    void hostGoes_data();
    void hostGoes();
    void stallShorterThanTheDeadLinkTimeKeepsEveryone();
    void stoppedPastTheDeadLinkTimeLosesTheSession_data();
    void stoppedPastTheDeadLinkTimeLosesTheSession();
    void partitionedPairPlaysThroughTheHostAndComesBack_data();
    void partitionedPairPlaysThroughTheHostAndComesBack();
    void memberCutOffFromTheHostIsRemovedAndNeverHosts();
    void successorIsTheEarliestWhoLinksToEveryone();
    void nobodyLinkedToAllEndsTheSessionForEveryone();
    void successionBehindRouters_data();
    void successionBehindRouters();
    void bothDialAtOnceKeepOneLink();
    void relayedPairSurvivesTheHostLeaving();
    void earliestJoinedSucceedsAfterARejoin();

    // ---- The hostile rows.
    void hostLostCannotLockTheSession_data();
    void hostLostCannotLockTheSession();
    void neverAckingRecipientDoesNotCutTheSender();
    void freshCandidatesDoNotKeepJoinersOut_data();
    void freshCandidatesDoNotKeepJoinersOut();
    void parkedPeerHellosDoNotForceTheRelay();
    void fakeRepliesDoNotHideTheRealSession();
    void attackerBehindTheJoinersAddress();
    void falseHostClaimIsRefused();
    void relayFlooderIsCutNotTheVictim();
    void unreachableReportEjectsNobody();
    void idleConnectionsDoNotLockTheSession();
    void brokenFramesCostOnlyTheirLink();
    void slowHandshakesAreClosed();
    void posingAsAMemberGetsNoLink();
    void queryFloodIsAnsweredSparingly();
    void joinStormLeavesTheRosterAsItWas();
    void replaysAndForgedAcksReachNobody();

    // ---- The roster and its notifications.
    void joinBuildsTheSameRosterEverywhere();
    void refusedJoins_data();
    void refusedJoins();
    void silentPlayerIsReportedLeft();
    void idleSessionSleepsUntilSomethingIsDue();
    void leftPlayersLastMessagesAreRead();

    // ---- Strangers and misbehaving members cost their own link.
    void strangerIsCutOff_data();
    void strangerIsCutOff();
    void misbehavingMemberLosesOnlyItsLink_data();
    void misbehavingMemberLosesOnlyItsLink();
    void floodingMemberIsCutOff_data();
    void floodingMemberIsCutOff();
    void memberThatNeverReadsIsCutOff();
    void relayFloodWithForgedNumbersCostsNobody();
    void handshakeHasOneDeadline();
    void halfOpenConnectionsAreCapped();
    void joinStormIsRateLimited();
    void memberCannotPoseAsANewcomer();
    void candidatesDoNotFillTheSession();

    // ---- Everything at once, by seed.
    void sweep();
    void sweepBehindRouters();
};

// ---------------------------------------------------------------- faults

void SimTest::formsAndTalks()
{
    Session s(seedOr(1), 6);
    QVERIFY(s.form());
    s.talk(100, 20000);
    s.sim.runFor(25000);
    s.settle();
    QVERIFY(passed(s.sim, "formsAndTalks"));
    const auto [sent, arrived] = s.sim.numbered();
    QVERIFY(sent > 3000);
    QCOMPARE(arrived, sent);
}

void SimTest::hostGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("killed") << "kill";
    QTest::newRow("leaves") << "leave";
    QTest::newRow("hangs") << "hang";
    QTest::newRow("cut off") << "partition";
}

// Exactly one new host, the earliest joined; nothing between the others is
// lost or reordered across the migration.
void SimTest::hostGoes()
{
    QFETCH(QString, how);
    Session s(seedOr(2), 4);
    QVERIFY(s.form());
    s.talk(100, 30000);
    s.sim.runFor(2000);
    if (how == "kill")
        s.host().kill();
    else if (how == "leave")
        s.host().leave();
    else if (how == "hang")
        s.host().hang();
    else
        for (int i = 1; i < 4; ++i)
            s.sim.partition(0, i, true);
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().hosting(); }, 20000));
    s.sim.runFor(30000);
    s.settle();
    QVERIFY(passed(s.sim, "hostGoes"));
    for (int i : {2, 3})
        QCOMPARE(s[i].core().hostId(), s[1].id());
    QCOMPARE(s[1].hostNotes, 1);
    QCOMPARE(s[2].hostNotes + s[3].hostNotes, 0);
}

// A process that stops for three seconds (a busy machine, a Wi-Fi glitch)
// carries on where it was; nobody notices.
void SimTest::stallShorterThanTheDeadLinkTimeKeepsEveryone()
{
    Session s(seedOr(3), 4);
    QVERIFY(s.form());
    s.talk(100, 20000);
    s.sim.runFor(1000);
    s[2].stall(3000);
    s.sim.runFor(1000);
    s.host().stall(3000);
    s.sim.runFor(25000);
    s.settle();
    QVERIFY(passed(s.sim, "stallShorterThanTheDeadLinkTimeKeepsEveryone"));
    for (Node* p : s.players)
        QCOMPARE(int(p->roster().size()), 4);
}

void SimTest::stoppedPastTheDeadLinkTimeLosesTheSession_data()
{
    QTest::addColumn<int>("who");
    QTest::addColumn<bool>("suspend");
    QTest::newRow("member stopped") << 2 << false;
    QTest::newRow("member suspended") << 2 << true;
    QTest::newRow("host stopped") << 0 << false;
    QTest::newRow("host suspended") << 0 << true;
}

// A laptop lid closed for longer than the dead-link time: the others have
// rightly moved on. The one that was stopped knows it was the one (its
// wake-up came far later than asked, on one clock or the other) and loses
// the session instead of declaring everybody else gone.
void SimTest::stoppedPastTheDeadLinkTimeLosesTheSession()
{
    QFETCH(int, who);
    QFETCH(bool, suspend);
    Session s(seedOr(4), 4);
    QVERIFY(s.form());
    s.talk(100, 30000);
    s.sim.runFor(1000);
    s[who].stall(15000, suspend);
    QVERIFY(s.sim.runUntilTrue([&] { return s[who].lostNotes > 0; }, 20000));
    s.sim.runFor(20000);
    s.settle();
    QVERIFY(passed(s.sim, "stoppedPastTheDeadLinkTimeLosesTheSession"));
    QVERIFY(!s[who].inSession());
    for (int i = 0; i < 4; ++i)
        if (i != who)
            QCOMPARE(int(s[i].roster().size()), 3);
}

void SimTest::partitionedPairPlaysThroughTheHostAndComesBack_data()
{
    QTest::addColumn<bool>("oneWay");
    QTest::addColumn<bool>("silent");
    QTest::newRow("both ways, silent") << false << true;
    QTest::newRow("one way, silent") << true << true;
    QTest::newRow("links reset") << false << false;
}

// Two members lose each other: they play on through the host with nothing
// lost, and once the network between them heals they link directly again.
void SimTest::partitionedPairPlaysThroughTheHostAndComesBack()
{
    QFETCH(bool, oneWay);
    QFETCH(bool, silent);
    Session s(seedOr(5), 4);
    QVERIFY(s.form());
    s.talk(100, 60000);
    s.sim.runFor(1000);
    if (silent) {
        s.sim.block(1, 2, true);
        if (!oneWay)
            s.sim.block(2, 1, true);
    } else {
        s.sim.resetLinks(1, 2);
        s.sim.partition(1, 2, true);
    }
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().relayedTo(s[2].id()) && s[2].core().relayedTo(s[1].id()); },
                               15000));
    s.sim.runFor(5000);
    s.sim.partition(1, 2, false);
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().linkTo(s[2].id()) && s[2].core().linkTo(s[1].id()); }, 90000));
    s.sim.runFor(10000);
    s.settle();
    QVERIFY(passed(s.sim, "partitionedPairPlaysThroughTheHostAndComesBack"));
    for (Node* p : s.players)
        QCOMPARE(int(p->roster().size()), 4);
}

void SimTest::memberCutOffFromTheHostIsRemovedAndNeverHosts()
{
    Session s(seedOr(6), 4);
    QVERIFY(s.form());
    s.talk(100, 30000);
    s.sim.runFor(1000);
    // Ivo, the successor, loses the host and everyone else.
    for (int i : {0, 2, 3})
        s.sim.partition(1, i, true);
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].lostNotes > 0; }, 30000));
    s.sim.runFor(15000);
    s.settle();
    QVERIFY(passed(s.sim, "memberCutOffFromTheHostIsRemovedAndNeverHosts"));
    QCOMPARE(s[1].hostNotes, 0);
    QVERIFY(s.host().core().hosting());
    for (int i : {0, 2, 3})
        QCOMPARE(int(s[i].roster().size()), 3);
}

// Kai cannot reach Ivo, the earliest joined (they play through the host),
// then the host dies: Jun, who links to both, takes over and relays
// between them; nobody is left out and nothing between them is lost.
void SimTest::successorIsTheEarliestWhoLinksToEveryone()
{
    Session s(seedOr(7), 4);
    QVERIFY(s.form());
    s.talk(100, 30000);
    s.sim.runFor(1000);
    s.sim.partition(1, 3, true);
    s.sim.runFor(12000);
    s.host().kill();
    QVERIFY(s.sim.runUntilTrue([&] { return s[2].core().hosting(); }, 20000));
    s.settle();
    QVERIFY(passed(s.sim, "successorIsTheEarliestWhoLinksToEveryone"));
    for (int i : {1, 2, 3}) {
        QCOMPARE(s[i].core().hostId(), s[2].id());
        QCOMPARE(int(s[i].roster().size()), 3);
        QCOMPARE(s[i].lostNotes + s[i].noSuccessorNotes, 0);
    }
    QCOMPARE(s[1].core().pathTo(s[3].id()), pm::transport::PathKind::Relayed);
}

// Ivo and Jun never could link: when the host goes, neither links to the
// other, so neither can take over for both; both hear so, and nobody
// claims (claiming would split the two).
void SimTest::nobodyLinkedToAllEndsTheSessionForEveryone()
{
    Session s(seedOr(26), 3);
    QVERIFY(s.form());
    s.sim.partition(1, 2, true);
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().relayedTo(s[2].id()); }, 20000));
    s.sim.runFor(s.sim.config.deadMs + 2000);
    s.host().hang();
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].noSuccessorNotes && s[2].noSuccessorNotes; }, 40000));
    QVERIFY(passed(s.sim, "nobodyLinkedToAllEndsTheSessionForEveryone"));
    QCOMPARE(s[1].hostNotes + s[2].hostNotes, 0);
    QCOMPARE(s[1].lostNotes + s[2].lostNotes, 0);
}

// Players behind routers that forward nothing to them: every pair with one
// reachable member links directly, whoever joined first (both dial); when
// the host goes, the earliest joined who links to all the others takes
// over, and only where nobody does is the session over.
void SimTest::successionBehindRouters_data()
{
    QTest::addColumn<QList<int>>("unreachable");
    QTest::addColumn<QList<int>>("unpunchable"); // of those, behind routers that spoil a dial by both
    QTest::addColumn<int>("successor");          // -1: nobody
    QTest::newRow("everyone reachable") << QList<int>{} << QList<int>{} << 1;
    QTest::newRow("the earliest joined behind a router") << QList<int>{1} << QList<int>{1} << 1;
    QTest::newRow("two behind routers, a reachable one joined last") << QList<int>{1, 2} << QList<int>{1, 2} << 3;
    QTest::newRow("two behind routers, dialled by both at once") << QList<int>{1, 2} << QList<int>{} << 1;
    QTest::newRow("the last two behind routers") << QList<int>{2, 3} << QList<int>{2, 3} << 1;
    QTest::newRow("all behind routers, all dialled by both at once") << QList<int>{1, 2, 3} << QList<int>{} << 1;
    QTest::newRow("all behind routers, one spoils it for itself") << QList<int>{1, 2, 3} << QList<int>{1} << -1;
    QTest::newRow("all behind routers, none can be dialled") << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << -1;
}

void SimTest::successionBehindRouters()
{
    QFETCH(QList<int>, unreachable);
    QFETCH(QList<int>, unpunchable);
    QFETCH(int, successor);
    Session s(seedOr(40), 4);
    for (int i : unreachable)
        s.sim.setUnreachable(i, true);
    for (int i : unpunchable)
        s.sim.setUnpunchable(i, true);
    QVERIFY(s.form());
    // A dial to a player nobody can reach fails after the handshake time;
    // then both dial at once.
    s.sim.runFor(s.sim.config.handshakeMs + 3000);
    using pm::transport::PathKind;
    for (int a = 1; a < 4; ++a)
        for (int b = 1; b < 4; ++b) {
            if (a == b)
                continue;
            const bool behind = unreachable.contains(a) && unreachable.contains(b);
            const PathKind want = !behind                   ? PathKind::Direct
                : s.sim.canLink(s[a].index(), s[b].index()) ? PathKind::Punched
                                                            : PathKind::Relayed;
            QCOMPARE(s[a].core().pathTo(s[b].id()), want);
        }
    s.talk(100, 20000);
    s.sim.runFor(2000);
    s.host().leave();
    if (successor < 0) {
        QVERIFY(s.sim.runUntilTrue(
            [&] { return s[1].noSuccessorNotes && s[2].noSuccessorNotes && s[3].noSuccessorNotes; }, 30000));
        QVERIFY(passed(s.sim, "successionBehindRouters"));
        for (int i : {1, 2, 3})
            QCOMPARE(s[i].hostNotes, 0);
        return;
    }
    QVERIFY(s.sim.runUntilTrue([&] { return s[successor].core().hosting(); }, 20000));
    s.settle();
    QVERIFY(passed(s.sim, "successionBehindRouters"));
    for (int i : {1, 2, 3}) {
        QCOMPARE(s[i].core().hostId(), s[successor].id());
        QCOMPARE(int(s[i].roster().size()), 3);
    }
}

// Two members who both can be reached dial each other at the same moment
// (the newcomer dials the member, the member dials the newcomer): the pair
// ends with one link, the same at both ends, whatever the delays.
void SimTest::bothDialAtOnceKeepOneLink()
{
    for (std::uint64_t seed = 100; seed < 140; ++seed) {
        Session s(seedOr(seed), 3);
        s.sim.faults.maxDelayMs = 1 + qint64(seed % 7) * 15;
        QVERIFY(s.form());
        s.talk(50, 5000);
        s.settle();
        QVERIFY(passed(s.sim, "bothDialAtOnceKeepOneLink"));
        const auto link1 = s[1].core().linkTo(s[2].id());
        const auto link2 = s[2].core().linkTo(s[1].id());
        QVERIFY2(link1 && link2, qPrintable(QStringLiteral("seed %1").arg(seed)));
        QCOMPARE(s[1].conns.at(link1), s[2].conns.at(link2));
    }
}

// B and C cannot link; they play through the host, which then goes. The
// successor relays from then on: nothing between them is lost or reordered.
void SimTest::relayedPairSurvivesTheHostLeaving()
{
    Session s(seedOr(8), 4);
    QVERIFY(s.form());
    s.sim.partition(2, 3, true);
    s.talk(80, 40000);
    QVERIFY(s.sim.runUntilTrue([&] { return s[2].core().relayedTo(s[3].id()); }, 20000));
    s.sim.runFor(2000);
    s.host().leave();
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().hosting(); }, 20000));
    s.sim.runFor(40000);
    s.settle();
    QVERIFY(passed(s.sim, "relayedPairSurvivesTheHostLeaving"));
    QVERIFY(s[2].inSession() && s[3].inSession());
    // Ids stay unique: a newcomer gets one nobody ever had.
    Node& late = s.add();
    QVERIFY(s.joins(late));
    QVERIFY(late.id() > s[3].id());
}

// A kicked or departed player that comes back counts as joined last: Jun,
// who stayed, succeeds rather than Ivo who came back.
void SimTest::earliestJoinedSucceedsAfterARejoin()
{
    Session s(seedOr(9), 3);
    QVERIFY(s.form());
    s[1].leave();
    s.sim.runFor(2000);
    QVERIFY(s.joins(s[1]));
    s.sim.runFor(1000);
    s.host().leave();
    QVERIFY(s.sim.runUntilTrue([&] { return s[2].core().hosting(); }, 20000));
    s.sim.runFor(2000);
    QVERIFY(passed(s.sim, "earliestJoinedSucceedsAfterARejoin"));
    QCOMPARE(s[1].core().hostId(), s[2].id());
}

// ---------------------------------------------------------------- hostile rows

void SimTest::hostLostCannotLockTheSession_data()
{
    QTest::addColumn<bool>("migrate");
    QTest::newRow("under the host") << false;
    QTest::newRow("after a migration") << true;
}

// One HostLost naming the host and the largest id, from any member, once
// made the host's next id jump to the cap: one more joiner got in, then
// every join was refused "full" at half the places.
void SimTest::hostLostCannotLockTheSession()
{
    QFETCH(bool, migrate);
    Session s(seedOr(10), 3);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    QVERIFY(evil.inSession());
    evil.hostLost(s.host().id(), 0x7fffffffu);
    s.sim.runFor(500);
    if (migrate) {
        s.host().kill();
        QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().hosting(); }, 20000));
        evil.hostLost(s[1].id(), 0x7fffffffu);
        s.sim.runFor(500);
    }
    // Every place left is taken by a newcomer.
    const int places = migrate ? 3 : 2;
    for (int i = 0; i < places; ++i)
        QVERIFY2(s.joins(s.add()), qPrintable(QStringLiteral("newcomer %1 refused").arg(i + 1)));
    s.sim.runFor(1000);
    QVERIFY(passed(s.sim, "hostLostCannotLockTheSession"));
}

// A relay recipient that reads and pings but never acknowledges once got
// the sender cut (a Ping counted as "it reads"): the sender stays, the
// excess is dropped.
void SimTest::neverAckingRecipientDoesNotCutTheSender()
{
    Session s(seedOr(11), 3);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    evil.neverAck = true;
    // Ivo and Evil cannot link: Ivo's messages to Evil go through the host.
    s.sim.partition(1, evil.index(), true);
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().relayedTo(evil.id()); }, 20000));
    // 80 KB a second from Ivo to Evil, for 15 s.
    const qint64 until = s.sim.now() + 15000;
    auto flood = std::make_shared<std::function<void()>>();
    *flood = [&, flood, until] {
        if (s.sim.now() >= until)
            return;
        s[1].core().send(s[1].now(), s[1].id(), evil.id(), QByteArray(8000, 'x'));
        s.sim.after(100, *flood);
    };
    s.sim.after(0, *flood);
    s.sim.chatter(200, until);
    s.sim.runFor(20000);
    s.settle();
    QVERIFY(passed(s.sim, "neverAckingRecipientDoesNotCutTheSender"));
    QCOMPARE(int(s.host().roster().size()), 4);
}

void SimTest::freshCandidatesDoNotKeepJoinersOut_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("22 IPv4 addresses") << false;
    QTest::newRow("256 IPv6 addresses in 4 prefixes") << true;
}

// An outsider keeping 16 fresh candidates (about 11 Hellos a second from
// many addresses) once got most joins refused "busy".
void SimTest::freshCandidatesDoNotKeepJoinersOut()
{
    QFETCH(bool, ipv6);
    Session s(seedOr(12), 2);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    const QList<QHostAddress> from = ipv6 ? evil.ipv6Addresses(4, 64) : evil.ipv4Addresses(22);
    const qint64 until = s.sim.now() + 40000;
    evil.squat(s.host(), from, 1, 1400 * from.size() / 16, until);
    s.sim.runFor(3000);
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(s.joins(s.add()), qPrintable(QStringLiteral("newcomer %1 refused").arg(i + 1)));
        s.sim.runFor(1500);
    }
    QVERIFY(passed(s.sim, "freshCandidatesDoNotKeepJoinersOut"));
}

// PeerHellos parked on members (no budget applied, never evicted) once made
// every newcomer play with the members through the relay.
void SimTest::parkedPeerHellosDoNotForceTheRelay()
{
    Session s(seedOr(13), 3);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    const qint64 until = s.sim.now() + 30000;
    for (int m : {1, 2})
        evil.parkPeerHellos(s[m], evil.ipv4Addresses(16), 1, 330, until);
    s.sim.runFor(3000);
    Node& kai = s.add();
    QVERIFY(s.joins(kai));
    s.sim.runFor(2000);
    QVERIFY(passed(s.sim, "parkedPeerHellosDoNotForceTheRelay"));
    for (int m : {1, 2}) {
        QVERIFY2(kai.core().linkTo(s[m].id()),
                 qPrintable(QStringLiteral("Kai plays with %1 through the host").arg(s[m].name())));
        QVERIFY(!kai.core().relayedTo(s[m].id()));
    }
}

// Forged search replies from a dozen addresses once filled the list, the
// real session listed first only now and then.
void SimTest::fakeRepliesDoNotHideTheRealSession()
{
    Session s(seedOr(14), 2);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    for (int sources : {8, 10, 12}) {
        evil.fakeReplies(s.host(), evil.ipv4Addresses(sources), 8, s.sim.now() + 5000);
        Node& kai = s.add();
        std::optional<QList<FoundSession>> found;
        s.sim.search(kai.index(), 1000, [&](QList<FoundSession> f) { found = f; });
        QVERIFY(s.sim.runUntilTrue([&] { return found.has_value(); }, 2000));
        QVERIFY2(!found->isEmpty() && found->front().host == s.host().address(),
                 qPrintable(QStringLiteral("%1 sources: the real session is not first").arg(sources)));
        s.sim.runFor(5000);
    }
    QVERIFY(passed(s.sim, "fakeRepliesDoNotHideTheRealSession"));
}

// An attacker behind the joiner's own address (one NAT for both) squats and
// floods Hellos: it once kept the joiner out for a minute.
void SimTest::attackerBehindTheJoinersAddress()
{
    Session s(seedOr(15), 2);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    Node& kai = s.add();
    evil.squat(s.host(), {kai.address()}, 4, 300, s.sim.now() + 30000);
    s.sim.runFor(5000);
    QVERIFY(s.joins(kai));
    QVERIFY(passed(s.sim, "attackerBehindTheJoinersAddress"));
}

// The host dies; a member that joined last claims, with a roster leaving
// the rightful successor out. The claim is refused and counted; Ivo hosts.
void SimTest::falseHostClaimIsRefused()
{
    Session s(seedOr(16), 3);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    s.talk(100, 20000);
    s.host().kill();
    // As soon as the others noticed, before the successor could claim.
    QVERIFY(s.sim.runUntilTrue([&] { return std::string(s[2].core().stateName()) == "BetweenHosts"; }, 20000));
    evil.claim({evil.id(), s[2].id()});
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].core().hosting(); }, 20000));
    s.sim.runFor(20000);
    s.settle();
    QVERIFY(passed(s.sim, "falseHostClaimIsRefused"));
    QCOMPARE(s[2].core().hostId(), s[1].id());
    QCOMPARE(s[2].core().counts().refusedClaims, quint64(1));
}

// A member floods a victim through the host's relay while the victim
// hitches: the flooder is cut for its own excess; the victim stays.
void SimTest::relayFlooderIsCutNotTheVictim()
{
    Session s(seedOr(17), 3);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    s.talk(100, 20000);
    s.sim.partition(evil.index(), 2, true);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.core().relayedTo(s[2].id()); }, 20000));
    s[2].stall(500);
    evil.relayFlood(s[2].id(), 16000, 5, s.sim.now() + 3000, true);
    QVERIFY(s.sim.runUntilTrue([&] { return s.host().core().counts().relayCuts > 0; }, 10000));
    s.sim.runFor(20000);
    s.settle();
    QVERIFY(passed(s.sim, "relayFlooderIsCutNotTheVictim"));
    QVERIFY(!evil.inSession() || s.host().core().playerName(evil.id()) == std::nullopt);
    QCOMPARE(int(s.host().roster().size()), 3);
}

// Jun freezes for two seconds; meanwhile a member says it cannot reach
// him. A report leads to relaying only; Jun plays on.
void SimTest::unreachableReportEjectsNobody()
{
    Session s(seedOr(18), 3);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    s.talk(100, 20000);
    s[2].stall(2000);
    s.sim.runFor(1700);
    evil.reportUnreachable(s[2].id(), 50, s.sim.now() + 3000);
    s.sim.runFor(20000);
    s.settle();
    QVERIFY(passed(s.sim, "unreachableReportEjectsNobody"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(int(s[i].roster().size()), 4);
}

// Idle connections, four from each of sixteen addresses and reopened as
// soon as they close, once kept a session unjoinable.
void SimTest::idleConnectionsDoNotLockTheSession()
{
    Session s(seedOr(19), 3);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    evil.holdSilent(s.host(), evil.ipv4Addresses(16), 4, s.sim.now() + 30000);
    s.sim.runFor(2000);
    QVERIFY(s.joins(s.add()));
    QVERIFY(passed(s.sim, "idleConnectionsDoNotLockTheSession"));
    QVERIFY(s.host().core().counts().evictedHandshakes > 0);
}

// Every kind of broken frame closes its own link at once (or at the
// handshake's deadline, for a truncated one), and nothing else.
void SimTest::brokenFramesCostOnlyTheirLink()
{
    Session s(seedOr(20), 3);
    QVERIFY(s.form());
    s.talk(100, 15000);
    Adversary& evil = s.sim.adversary();
    for (int m : {0, 1})
        evil.malformed(s[m]);
    s.sim.runFor(s.sim.config.handshakeMs + 2000);
    QCOMPARE(evil.rawOpen(), 0);
    s.sim.runFor(15000);
    s.settle();
    QVERIFY(passed(s.sim, "brokenFramesCostOnlyTheirLink"));
}

void SimTest::slowHandshakesAreClosed()
{
    Session s(seedOr(21), 2);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    evil.slowloris(s.host(), 4, s.sim.now() + 20000);
    s.sim.runFor(s.sim.config.handshakeMs + 1000);
    QCOMPARE(evil.rawOpen(), 0);
    QVERIFY(s.joins(s.add()));
    QVERIFY(passed(s.sim, "slowHandshakesAreClosed"));
}

// PeerHellos posing as a member with made-up secrets never get a welcome.
void SimTest::posingAsAMemberGetsNoLink()
{
    Session s(seedOr(22), 3);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    evil.impersonate(s[1], s[2].id(), 16);
    s.sim.runFor(s.sim.config.handshakeMs + 2000);
    QCOMPARE(evil.rawOpen(), 0);
    s.sim.runFor(1000);
    QVERIFY(passed(s.sim, "posingAsAMemberGetsNoLink"));
    QCOMPARE(s[1].core().linkTo(s[2].id()) != 0, true);
}

void SimTest::queryFloodIsAnsweredSparingly()
{
    Session s(seedOr(23), 2);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    evil.queryFlood(s.host(), 3000, 1); // 3 s of 1000 queries a second
    s.sim.runFor(4000);
    QVERIFY(passed(s.sim, "queryFloodIsAnsweredSparingly"));
    QVERIFY(evil.repliesSeen > 0);
    QVERIFY2(evil.repliesSeen <= wire::kRepliesPerSourcePerSecond * 5,
             qPrintable(QStringLiteral("%1 replies").arg(evil.repliesSeen)));
}

void SimTest::joinStormLeavesTheRosterAsItWas()
{
    Session s(seedOr(24), 3);
    QVERIFY(s.form());
    s.talk(100, 20000);
    Adversary& evil = s.sim.adversary();
    evil.joinStorm(s.host(), evil.ipv4Addresses(16), 40, 300);
    s.sim.runFor(20000);
    s.settle();
    QVERIFY(passed(s.sim, "joinStormLeavesTheRosterAsItWas"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(s[i].roster(), (std::vector<qint32>{s[0].id(), s[1].id(), s[2].id()}));
}

void SimTest::replaysAndForgedAcksReachNobody()
{
    Session s(seedOr(25), 3);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    s.talk(100, 15000);
    s.sim.runFor(2000);
    evil.replay(s[1].id());
    evil.replay(s[2].id());
    s.sim.runFor(15000);
    s.settle();
    QVERIFY(passed(s.sim, "replaysAndForgedAcksReachNobody"));
}


// ---------------------------------------------------------------- roster

// Ids are distinct, non-zero and grow with the order of joining; everybody
// has the same roster with the same names (cut to the cap); everybody
// already there hears of each later joiner once, nobody of itself or of
// those who were there first.
void SimTest::joinBuildsTheSameRosterEverywhere()
{
    Session s(seedOr(30), 1);
    QVERIFY(s.form());
    const QStringList names{"Ann", "Bob", QString(100, QChar('x'))};
    for (const QString& n : names) {
        Node& p = s.add();
        s.sim.mustJoin(p.index());
        p.join(s.entry(), n);
        QVERIFY(s.sim.runUntilTrue([&] { return p.inSession(); }, 10000));
    }
    s.sim.runFor(1000);
    QVERIFY(passed(s.sim, "joinBuildsTheSameRosterEverywhere"));
    QVERIFY(s[0].id() > 0);
    for (int i = 1; i < 4; ++i)
        QVERIFY(s[i].id() > s[i - 1].id());
    const QList<PlayerInfo> roster = s.host().core().players();
    QCOMPARE(roster.size(), 4);
    QCOMPARE(roster[3].name.size(), kMaxNameLength);
    for (Node* p : s.players) {
        const QList<PlayerInfo> r = p->core().players();
        QCOMPARE(r.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(r[i].id, s[i].id());
            QCOMPARE(r[i].name, roster[i].name);
            QCOMPARE(p->core().playerName(r[i].id), std::optional<QString>(roster[i].name));
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 1; j < 4; ++j)
            QCOMPARE(s[i].notesOf(kNotifyPlayerJoined, s[j].id()), j > i ? 1 : 0);
}

void SimTest::refusedJoins_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<Result>("expected");
    QTest::newRow("seventh player") << "full" << Result::SessionFull;
    QTest::newRow("started") << "closed" << Result::SessionClosed;
    QTest::newRow("other application") << "foreign" << Result::WrongApplication;
    QTest::newRow("host gone") << "gone" << Result::SessionGone;
}

// A refused joiner has no player, and the session never hears of it.
void SimTest::refusedJoins()
{
    QFETCH(QString, situation);
    QFETCH(Result, expected);
    Session s(seedOr(31), situation == "full" ? kMaxPlayers : 1);
    QVERIFY(s.form());
    SessionDesc entry = s.entry();
    if (situation == "closed") {
        SessionDesc d;
        s.host().core().sessionDesc(d);
        d.flags = kFlagMigrateHost | kFlagJoinDisabled;
        QCOMPARE(s.host().core().setSessionDesc(s.host().now(), d), Result::Ok);
    } else if (situation == "foreign") {
        entry.appGuid = QUuid::createUuid();
    } else if (situation == "gone") {
        s.host().leave();
        s.players.clear();
    }
    s.sim.runFor(100);
    Node& late = s.sim.addNode(QStringLiteral("Late"), QHostAddress(QStringLiteral("10.0.0.99")));
    late.join(entry, late.name());
    QVERIFY(s.sim.runUntilTrue([&] { return late.joinResult.has_value(); }, 10000));
    QCOMPARE(*late.joinResult, expected);
    QCOMPARE(late.id(), 0);
    s.sim.runFor(100);
    QVERIFY(passed(s.sim, "refusedJoins"));
    for (Node* m : s.players) {
        QCOMPARE(int(m->roster().size()), int(s.players.size()));
        QCOMPARE(m->notesOf(kNotifyPlayerLeft, 0), 0);
        for (const auto& [kind, id] : m->notes)
            QVERIFY(kind != kNotifyPlayerLeft);
    }
}

// Links that are merely idle stay up across many heartbeat periods; a host
// that falls silent is reported left after the dead-link time, and the
// earliest joined takes over.
void SimTest::silentPlayerIsReportedLeft()
{
    SessionCore::Config fast;
    fast.quietMs = 100;
    fast.deadMs = 800;
    Session s(seedOr(32), 3, fast);
    QVERIFY(s.form());
    s.sim.runFor(1500);
    for (Node* p : s.players)
        QCOMPARE(int(p->roster().size()), 3);
    const qint32 hostId = s.host().id();
    s.host().hang();
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].notesOf(kNotifyPlayerLeft, hostId) && s[2].notesOf(kNotifyPlayerLeft, hostId); }, 10000));
    QVERIFY(s.sim.runUntilTrue([&] { return s[1].notesOf(kNotifyBecameHost) == 1; }, 10000));
    QVERIFY(passed(s.sim, "silentPlayerIsReportedLeft"));
    QVERIFY(!s[2].core().hosting());
}

// An idle session once woke every 250 ms whatever was due. Now each core
// sleeps until its next ping, about half a quiet time at least.
void SimTest::idleSessionSleepsUntilSomethingIsDue()
{
    Session s(seedOr(33), 3);
    QVERIFY(s.form());
    s.sim.runFor(1000); // acknowledgements of the join settle
    std::vector<int> before;
    for (Node* p : s.players)
        before.push_back(p->wakes);
    const qint64 minute = 60000;
    s.sim.runFor(minute);
    QVERIFY(passed(s.sim, "idleSessionSleepsUntilSomethingIsDue"));
    for (std::size_t i = 0; i < s.players.size(); ++i) {
        const int wakes = s.players[i]->wakes - before[i];
        QVERIFY2(wakes <= minute / (wire::kQuietMs / 2), qPrintable(QStringLiteral("%1 wakes").arg(wakes)));
    }
}

// The host's word that a player left can overtake that player's last
// messages, which are still in its own link to us: they are read first.
void SimTest::leftPlayersLastMessagesAreRead()
{
    Session s(seedOr(34), 3);
    QVERIFY(s.form());
    const quint64 instance = s.host().core().instance();
    const qint32 ivo = s[1].id(), jun = s[2].id();
    std::optional<std::pair<std::size_t, std::size_t>> atLeft;
    s.sim.onNote = [&](Node& at, qint32 kind, qint32 id) {
        if (&at == &s[2] && kind == kNotifyPlayerLeft && id == ivo)
            atLeft = s.sim.stream(instance, ivo, jun);
    };
    // One hop is quicker than two: Ivo's messages are in Jun's buffers
    // before the host's word, though Jun reads neither yet.
    s.sim.faults.minDelayMs = s.sim.faults.maxDelayMs = 5;
    s[2].stall(800);
    for (int i = 0; i < 50; ++i)
        s.sim.sendNumbered(s[1], jun);
    s[1].leave();
    QVERIFY(s.sim.runUntilTrue([&] { return atLeft.has_value(); }, 10000));
    QVERIFY(passed(s.sim, "leftPlayersLastMessagesAreRead"));
    QCOMPARE(atLeft->first, std::size_t(50));
    QCOMPARE(atLeft->second, std::size_t(50));
    QCOMPARE(int(s[2].roster().size()), 2);
}

// ---------------------------------------------------------------- strangers

void SimTest::strangerIsCutOff_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const auto header = [](quint32 length) {
        QByteArray h(4, Qt::Uninitialized);
        qToBigEndian(length, h.data());
        return h;
    };
    wire::Frame data;
    data.kind = wire::Kind::Data;
    data.payload = {1, 2, 3};
    wire::Frame hello;
    hello.kind = wire::Kind::PeerHello;
    hello.id = 1; // the host's id, with a made-up token
    hello.token = 0x1234;
    QByteArray truncated = frameBytes(hello);
    truncated[3] = char(truncated[3] - 3);
    truncated.chop(3);
    QTest::newRow("2 GiB length") << header(0x7fffffff) + QByteArray(4096, 'x');
    QTest::newRow("one byte over the cap") << header(quint32(wire::kMaxFrameBody + 1)) + QByteArray(64, 'x');
    QTest::newRow("zero length") << header(0);
    QTest::newRow("unknown kind") << header(1) + QByteArray(1, char(99));
    QTest::newRow("data without handshake") << frameBytes(data);
    QTest::newRow("peer hello with a forged token") << frameBytes(hello);
    QTest::newRow("truncated peer hello") << truncated;
}

// A stranger's connection to a member goes, at once or at the handshake's
// deadline, and nobody else notices.
void SimTest::strangerIsCutOff()
{
    QFETCH(QByteArray, bytes);
    Session s(seedOr(35), 3);
    QVERIFY(s.form());
    s.talk(100, 10000);
    Adversary& evil = s.sim.adversary();
    const LinkId l = evil.rawConnect(evil.address(), s[2].address(), kDefaultPort);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->up; }, 1000));
    evil.rawSend(l, bytes);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->closed; }, s.sim.config.handshakeMs + 1000));
    s.settle();
    QVERIFY(passed(s.sim, "strangerIsCutOff"));
    for (Node* p : s.players) {
        QCOMPARE(int(p->roster().size()), 3);
        for (const auto& [kind, id] : p->notes)
            QVERIFY(kind != kNotifyPlayerLeft);
    }
}

void SimTest::misbehavingMemberLosesOnlyItsLink_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("claims the host lost a player") << "left";
    QTest::newRow("introduces a player") << "introduce";
    QTest::newRow("changes the description") << "description";
    QTest::newRow("answers a hello out of turn") << "welcome";
    QTest::newRow("oversized frame") << "oversized";
    QTest::newRow("trailing bytes") << "trailing";
}

// A member saying what only the host may say, out of turn, or in broken
// frames loses its link to that player; only the host removes players, so
// it stays in every roster and the pair plays on through the host.
void SimTest::misbehavingMemberLosesOnlyItsLink()
{
    QFETCH(QString, what);
    Session s(seedOr(36), 3);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    s.talk(100, 20000);
    Node& jun = s[2];
    wire::Frame f;
    QByteArray bytes;
    if (what == "left") {
        f.kind = wire::Kind::Left;
        f.id = std::uint32_t(s.host().id());
    } else if (what == "introduce") {
        f.kind = wire::Kind::Introduce;
        f.id = 77;
        f.token = 5;
        f.name = u"Ghost";
    } else if (what == "description" || what == "welcome") {
        f.kind = what == "description" ? wire::Kind::Description : wire::Kind::Welcome;
        f.session.app = session::toGuid(kSimApp);
        f.session.instance = jun.core().instance();
        f.session.maxPlayers = 6;
        f.session.flags = kFlagJoinDisabled;
    }
    if (what == "oversized") {
        bytes = QByteArray(4, char(0xff));
    } else if (what == "trailing") {
        f.kind = wire::Kind::Bye;
        bytes = frameBytes(f);
        bytes[3] = char(2);
        bytes.append('!');
    } else {
        bytes = frameBytes(f);
    }
    const LinkId toJun = evil.core().linkTo(jun.id());
    QVERIFY(toJun);
    s.sim.send(evil.conns.at(toJun), s.sim.sideOf(evil.conns.at(toJun), evil.index(), toJun), bytes);
    QVERIFY(s.sim.runUntilTrue([&] { return jun.core().relayedTo(evil.id()) && evil.core().relayedTo(jun.id()); }, 10000));
    s.settle();
    QVERIFY(passed(s.sim, "misbehavingMemberLosesOnlyItsLink"));
    SessionDesc d;
    jun.core().sessionDesc(d);
    QCOMPARE(d.flags, kFlagMigrateHost);
    QVERIFY(!jun.core().hosting());
    for (Node* p : s.players) {
        QCOMPARE(int(p->roster().size()), 4);
        QCOMPARE(p->core().hostId(), s.host().id());
        for (const auto& [kind, id] : p->notes)
            QVERIFY(kind != kNotifyPlayerLeft);
    }
}

using Runs = std::vector<std::pair<int, int>>;

// The limits of protocol.h, made small enough to reach quickly.
static SessionCore::Config tightLimits()
{
    SessionCore::Config c;
    c.maxQueuedMessages = 64;
    c.maxQueuedBytes = 64 * 1024;
    c.maxUnsentBytes = 256 * 1024;
    c.deadMs = 60000;
    return c;
}

void SimTest::floodingMemberIsCutOff_data()
{
    // Runs of (payload bytes, how many), forged past the member's own core
    // so that nothing of it is sent again once it is cut.
    QTest::addColumn<Runs>("flood");
    const SessionCore::Config o = tightLimits();
    const int quarter = int(o.maxQueuedBytes / 4);
    QTest::newRow("one message over its share") << Runs{{8, o.maxQueuedMessages + 1}};
    QTest::newRow("one byte over its share") << Runs{{quarter, 4}, {1, 1}};
    QTest::newRow("twenty times its share") << Runs{{8, o.maxQueuedMessages * 20}, {quarter, 80}};
}

// Jun is busy and reads nothing. The host uses its whole share of Jun's
// queue, which is allowed; then a member sends Jun more well-formed data
// than its own share. Its backlog goes and its direct link with it; it is
// not removed (that is the host's word), and the host's share is intact.
void SimTest::floodingMemberIsCutOff()
{
    QFETCH(Runs, flood);
    const SessionCore::Config limits = tightLimits();
    Session s(seedOr(37), 3, limits);
    // Room on the wire for the whole flood: it is Jun who must cut it, not
    // the flooder's own limit on what waits unsent.
    s.sim.faults.window = 4 * 1024 * 1024;
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    Node& jun = s[2];
    jun.readDelayMs = 1000000000;
    for (int i = 0; i < limits.maxQueuedMessages; ++i)
        s.sim.sendNumbered(s.host(), jun.id());
    QVERIFY(s.sim.runUntilTrue([&] { return jun.inbox().size() == limits.maxQueuedMessages; }, 10000));
    quint32 seq = 0;
    for (const auto& [bytes, times] : flood) {
        for (int i = 0; i < times; ++i) {
            wire::Frame f;
            f.kind = wire::Kind::Data;
            f.seq = ++seq;
            f.payload.assign(std::size_t(bytes), 0x5a);
            evil.forge(jun.id(), f);
        }
    }
    QVERIFY(s.sim.runUntilTrue([&] { return jun.core().relayedTo(evil.id()); }, 10000));
    s.sim.runFor(100);
    QCOMPARE(jun.inbox().size(), limits.maxQueuedMessages);
    QCOMPARE(jun.inbox().queuedFrom(s.host().id()), limits.maxQueuedMessages);
    // Once the game reads again, every message of the host's arrives in order.
    jun.readDelayMs = 0;
    jun.waiting();
    s.talk(100, 5000);
    s.settle();
    QVERIFY(passed(s.sim, "floodingMemberIsCutOff"));
    const auto [sent, arrived] = s.sim.stream(jun.core().instance(), s.host().id(), jun.id());
    QCOMPARE(arrived, sent);
    QCOMPARE(s.host().notesOf(kNotifyPlayerLeft, evil.id()), 0);
    QCOMPARE(int(s.host().roster().size()), 4);
}

// A member hangs: its buffers fill and stay full. What waits unsent for it
// stays under the limit, and the host removes it on its own evidence (its
// silence for the dead-link time), not on anyone's report.
void SimTest::memberThatNeverReadsIsCutOff()
{
    SessionCore::Config limits = tightLimits();
    limits.deadMs = 3000;
    Session s(seedOr(38), 3, limits);
    QVERIFY(s.form());
    Node& ivo = s[1];
    Node& jun = s[2];
    const qint32 junId = jun.id();
    jun.hang();
    qint64 mostUnsent = 0;
    const QByteArray big(30 * 1024, 'x');
    for (int sent = 0; sent < 2000 && ivo.roster().size() == 3; ++sent) {
        QCOMPARE(ivo.core().send(ivo.now(), ivo.id(), junId, big), Result::Ok);
        const LinkId l = ivo.core().linkTo(junId);
        if (l)
            mostUnsent = std::max(mostUnsent, ivo.unsent(l));
        s.sim.runFor(2);
    }
    QVERIFY(s.sim.runUntilTrue([&] { return ivo.roster().size() == 2; }, 10000));
    QVERIFY(mostUnsent > 0);
    QVERIFY(mostUnsent <= limits.maxUnsentBytes);
    QCOMPARE(ivo.core().send(ivo.now(), ivo.id(), junId, big), Result::InvalidPlayer);
    s.talk(100, 3000);
    s.settle();
    QVERIFY(passed(s.sim, "memberThatNeverReadsIsCutOff"));
    QCOMPARE(ivo.notesOf(kNotifyPlayerLeft, junId), 1);
    QCOMPARE(int(s.host().roster().size()), 2);
    QCOMPARE(ivo.core().hostId(), s.host().id());
}

// A member floods another through the relay with made-up sequence numbers
// while the victim reads nothing and still pings. The host once removed the
// victim when its link filled; now the excess beyond the sender's share is
// dropped and the victim stays. (The sender is cut only while the victim
// keeps acknowledging: relayFlooderIsCutNotTheVictim.)
void SimTest::relayFloodWithForgedNumbersCostsNobody()
{
    Session s(seedOr(39), 3, tightLimits());
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    Node& jun = s[2];
    s.sim.partition(evil.index(), jun.index(), true);
    QVERIFY(s.sim.runUntilTrue([&] { return jun.core().relayedTo(evil.id()); }, 70000));
    s.talk(100, 10000);
    jun.setReading(false);
    evil.relayFlood(jun.id(), 60000, 20, s.sim.now() + 3000);
    s.sim.runFor(3000);
    const LinkId hostToJun = s.host().core().linkTo(jun.id());
    QVERIFY(hostToJun);
    QVERIFY(s.host().unsent(hostToJun) <= tightLimits().maxUnsentBytes);
    jun.setReading(true);
    s.settle();
    QVERIFY(passed(s.sim, "relayFloodWithForgedNumbersCostsNobody"));
    QVERIFY(jun.inSession());
    QCOMPARE(jun.lostNotes, 0);
    QCOMPARE(int(s.host().roster().size()), 4);
}

// Hello, then only pings: the handshake ends at its deadline all the same,
// and a session of two is not kept full by it.
void SimTest::handshakeHasOneDeadline()
{
    SessionCore::Config c;
    c.handshakeMs = 600;
    Session s(seedOr(40), 1, c);
    s.host().host(s.host().name(), 2);
    QVERIFY(s.sim.runUntilTrue([&] { return s.host().inSession(); }, 1000));
    Adversary& evil = s.sim.adversary();
    const LinkId l = evil.rawConnect(evil.address(), s.host().address(), kDefaultPort);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->up; }, 1000));
    wire::Frame hello;
    hello.kind = wire::Kind::Hello;
    hello.app = session::toGuid(kSimApp);
    evil.rawSend(l, hello);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->welcomes == 1; }, 1000));
    auto ping = std::make_shared<std::function<void()>>();
    *ping = [&, ping, l] {
        if (evil.raw(l)->closed)
            return;
        evil.rawSend(l, simpleFrame(wire::Kind::Ping));
        s.sim.after(100, *ping);
    };
    s.sim.after(100, *ping);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->closed; }, 5000));
    QVERIFY(s.joins(s.add()));
    QCOMPARE(int(s.host().roster().size()), 2);
    QVERIFY(passed(s.sim, "handshakeHasOneDeadline"));
}

// Over a source's share of unfinished handshakes, its oldest makes way and
// is told why; a joiner from elsewhere gets in.
void SimTest::halfOpenConnectionsAreCapped()
{
    SessionCore::Config c;
    c.maxHalfOpenPerAddress = 3;
    Session s(seedOr(41), 1, c);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    std::vector<LinkId> raws;
    for (int i = 0; i < 6; ++i) {
        // One after another, so that the host meets them in this order.
        raws.push_back(evil.rawConnect(evil.address(), s.host().address(), kDefaultPort));
        QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(raws.back())->up; }, 5000));
    }
    s.sim.runFor(200);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(evil.raw(raws[std::size_t(i)])->closed);
        QCOMPARE(evil.raw(raws[std::size_t(i)])->refusals, 1);
        QCOMPARE(evil.raw(raws[std::size_t(i)])->frames.front().reason, wire::RefuseReason::Busy);
    }
    for (int i = 3; i < 6; ++i)
        QVERIFY(!evil.raw(raws[std::size_t(i)])->closed);
    for (int i = 3; i < 6; ++i)
        evil.rawClose(raws[std::size_t(i)]);
    QVERIFY(s.joins(s.add()));
    QVERIFY(passed(s.sim, "halfOpenConnectionsAreCapped"));
}

// A burst of joins from one source is admitted, then the next is told Busy.
void SimTest::joinStormIsRateLimited()
{
    SessionCore::Config c;
    c.admissionsPerSource = 3;
    Session s(seedOr(42), 1, c);
    QVERIFY(s.form());
    Adversary& evil = s.sim.adversary();
    wire::Frame hello;
    hello.kind = wire::Kind::Hello;
    hello.app = session::toGuid(kSimApp);
    wire::Frame request;
    request.kind = wire::Kind::JoinRequest;
    request.name = u"Storm";
    std::vector<LinkId> raws;
    for (int i = 0; i < 4; ++i) {
        const LinkId l = evil.rawConnect(evil.address(), s.host().address(), kDefaultPort);
        raws.push_back(l);
        QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->up; }, 1000));
        evil.rawSend(l, hello);
        QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->welcomes == 1; }, 1000));
        evil.rawSend(l, request);
        QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->frames.size() >= 2; }, 1000));
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(evil.raw(raws[std::size_t(i)])->frames[1].kind, wire::Kind::Admit);
    QCOMPARE(evil.raw(raws[3])->frames[1].kind, wire::Kind::Refuse);
    QCOMPARE(evil.raw(raws[3])->frames[1].reason, wire::RefuseReason::Busy);
    QVERIFY(passed(s.sim, "joinStormIsRateLimited"));
}

// A member learns the secret of its own link to a newcomer and tries it on
// another member's door before the newcomer gets there: it is refused there,
// and the newcomer links to that member directly.
void SimTest::memberCannotPoseAsANewcomer()
{
    Session s(seedOr(43), 2);
    QVERIFY(s.form());
    Adversary& evil = s.evilMember();
    Node& ivo = s[1];
    Node& jun = s.add();
    s.sim.faults.minDelayMs = s.sim.faults.maxDelayMs = 20; // the impostor's hello goes first
    jun.join(s.entry(), jun.name());
    QVERIFY(s.sim.runUntilTrue([&] { return !evil.introduced.empty(); }, 10000));
    const wire::Frame intro = evil.introduced.back();
    s.sim.faults.minDelayMs = s.sim.faults.maxDelayMs = 1;
    const LinkId l = evil.rawConnect(evil.address(), ivo.address(), kDefaultPort);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->up; }, 1000));
    wire::Frame ph;
    ph.kind = wire::Kind::PeerHello;
    ph.app = session::toGuid(kSimApp);
    ph.instance = ivo.core().instance();
    ph.id = intro.id;
    ph.token = intro.token;
    ph.port = 29999;
    evil.rawSend(l, ph);
    QVERIFY(s.sim.runUntilTrue([&] { return jun.inSession(); }, 10000));
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->closed; }, 10000));
    QCOMPARE(evil.raw(l)->frames.size(), std::size_t(0));
    QCOMPARE(qint32(intro.id), jun.id());
    QVERIFY(s.sim.runUntilTrue([&] { return ivo.core().linkTo(jun.id()) && jun.core().linkTo(ivo.id()); }, 1000));
    s.talk(100, 3000);
    s.settle();
    QVERIFY(passed(s.sim, "memberCannotPoseAsANewcomer"));
}

// Candidates that said Hello and sit on their Welcome once kept a session of
// three full: only admitted players count toward the places.
void SimTest::candidatesDoNotFillTheSession()
{
    Session s(seedOr(44), 1);
    s.host().host(s.host().name(), 4);
    QVERIFY(s.sim.runUntilTrue([&] { return s.host().inSession(); }, 1000));
    QVERIFY(s.joins(s.add()) && s.joins(s.add()));
    Adversary& evil = s.sim.adversary();
    const QList<QHostAddress> from = evil.ipv4Addresses(2);
    wire::Frame hello;
    hello.kind = wire::Kind::Hello;
    hello.app = session::toGuid(kSimApp);
    std::vector<LinkId> squatters;
    for (int i = 0; i < 4; ++i) {
        const LinkId l = evil.rawConnect(from[i % 2], s.host().address(), kDefaultPort);
        squatters.push_back(l);
        QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->up; }, 1000));
        evil.rawSend(l, hello);
        QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(l)->welcomes == 1; }, 1000));
    }
    std::optional<QList<FoundSession>> found;
    Node& real = s.add();
    s.sim.search(real.index(), 400, [&](QList<FoundSession> f) { found = f; });
    QVERIFY(s.sim.runUntilTrue([&] { return found.has_value(); }, 1000));
    QCOMPARE(found->size(), 1);
    QVERIFY(s.joins(real));
    QCOMPARE(int(s.host().roster().size()), 4);
    // Now truly full, for candidates too.
    wire::Frame request;
    request.kind = wire::Kind::JoinRequest;
    request.name = u"Late";
    evil.rawSend(squatters[0], request);
    QVERIFY(s.sim.runUntilTrue([&] { return evil.raw(squatters[0])->refusals == 1; }, 1000));
    QCOMPARE(evil.raw(squatters[0])->frames.back().reason, wire::RefuseReason::Full);
    QVERIFY(passed(s.sim, "candidatesDoNotFillTheSession"));
}

// ---------------------------------------------------------------- sweep

// Runs PM_SIM_SEEDS seeds (a thousand unless set) from PM_SIM_FIRST, or
// replays PM_SIM_SEED with its trace; a failing seed says how to replay it.
static void sweepSeeds(const char* test, RunResult (*run)(std::uint64_t, qint64, bool), qint64 seconds)
{
    if (const auto one = replaySeed()) {
        const RunResult r = run(*one, seconds, true);
        for (const QString& l : r.trace)
            qWarning("%s", qPrintable(l));
        QVERIFY2(r.failure.empty(), r.failure.c_str());
        return;
    }
    const int seeds = qEnvironmentVariableIsSet("PM_SIM_SEEDS") ? qEnvironmentVariableIntValue("PM_SIM_SEEDS") : 1000;
    const std::uint64_t first
        = qEnvironmentVariableIsSet("PM_SIM_FIRST") ? qEnvironmentVariable("PM_SIM_FIRST").toULongLong() : 1;
    std::uint64_t events = 0;
    for (std::uint64_t seed = first; seed < first + std::uint64_t(seeds); ++seed) {
        const RunResult r = run(seed, seconds, false);
        events += r.events;
        if (!r.failure.empty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2\nreplay: %3")
                                 .arg(seed)
                                 .arg(QString::fromStdString(r.failure))
                                 .arg(replayCommand(QString::fromLatin1(test), seed))));
    }
    qInfo("%d seeds of %lld simulated seconds, %llu events", seeds, static_cast<long long>(seconds),
          static_cast<unsigned long long>(events));
}

// One seed: 2 to 6 players with some joining late, some leaving, faults on
// the network and the processes, and the adversary inside or outside.
// CI runs a thousand seeds; the "nightly" label twenty thousand more.
void SimTest::sweep()
{
    sweepSeeds(
        "sweep", [](std::uint64_t seed, qint64 seconds, bool trace) { return randomRun(seed, seconds, trace); }, 60);
}

// Players behind routers, host departures, successors leaving in turn.
void SimTest::sweepBehindRouters()
{
    sweepSeeds("sweepBehindRouters", routerRun, 50);
}

QTEST_GUILESS_MAIN(SimTest)
#include "test_sim.moc"
