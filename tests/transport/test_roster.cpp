// One roster, kept by the host: broken links between members, a host that
// goes while a pair plays through it, members cut off from the host or the
// successor, and stalls that must not eject anyone.
#include "tests/support/transportprobe.h"
#include "testutil.h"

using namespace pm::test;

namespace {

// Sends count numbered messages, interleaving a message to all now and then.
void stream(Transport* from, Transport* to, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        Message m;
        m.writeLong(i);
        const qint32 addressee = i % 7 == 0 ? 0 : to->localPlayerId();
        QVERIFY(from->send(from->localPlayerId(), addressee, m) == Result::Ok);
    }
}

// Every message from `from` that reached `to`, in order of arrival.
std::vector<int> numbersFrom(Collector& c, Transport* to, Transport* from)
{
    std::vector<int> out;
    for (Received& r : c.messages[to]) {
        if (r.sender != from->localPlayerId())
            continue;
        Message m = r.message;
        out.push_back(m.readLong());
    }
    return out;
}

bool wholeRun(const std::vector<int>& got, int count)
{
    if (int(got.size()) != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (got[std::size_t(i)] != i)
            return false;
    return true;
}

std::vector<qint32> ids(Transport* t)
{
    std::vector<qint32> out;
    for (const PlayerInfo& p : t->players())
        out.push_back(p.id);
    return out;
}

} // namespace

class RosterTest : public QObject {
    Q_OBJECT
private slots:
    void brokenMemberLinkIsRelayedNotDropped();
    void relayedPairSurvivesTheHostLeaving_data();
    void relayedPairSurvivesTheHostLeaving();
    void successorLinksToEveryoneWhoRemains();
    void memberCutOffFromTheHostIsRemovedAndNeverHosts();
    void stallDoesNotEject();
    void stalledPastTheDeadLinkTimeLosesTheSession_data();
    void stalledPastTheDeadLinkTimeLosesTheSession();
    void earliestJoinedSucceedsAfterARejoin();
    void leftPlayersLastMessagesAreRead();
};

void RosterTest::brokenMemberLinkIsRelayedNotDropped()
{
    Lan lan;
    Collector c;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* b = lan.join(h, "B");
    Transport* x = lan.join(h, "C");
    QVERIFY(h && a && b && x);
    for (Transport* t : {h, a, b, x})
        drain(t);

    // Half the stream is still in the link (or in flight) when it breaks;
    // whatever that link did not deliver goes again through the host.
    stream(a, b, 0, 500);
    stream(b, a, 0, 500);
    a->cutLinkForTest(b->localPlayerId());
    stream(a, b, 500, 500);
    stream(b, a, 500, 500);
    QTRY_VERIFY(a->relayedForTest(b->localPlayerId()) && b->relayedForTest(a->localPlayerId()));
    QVERIFY(
        c.waitFor({a, b}, [&] { return numbersFrom(c, b, a).size() >= 1000 && numbersFrom(c, a, b).size() >= 1000; }));
    QVERIFY(wholeRun(numbersFrom(c, b, a), 1000));
    QVERIFY(wholeRun(numbersFrom(c, a, b), 1000));
    QTest::qWait(100);
    const std::vector<qint32> roster = ids(h);
    QCOMPARE(roster.size(), 4u);
    for (Transport* t : {h, a, b, x}) {
        c.take(t);
        QCOMPARE(ids(t), roster);
        QCOMPARE(t->hostId(), h->localPlayerId());
        for (const Note& n : c.notes[t])
            QVERIFY(n.kind == kNotifyPlayerJoined);
    }
}

void RosterTest::relayedPairSurvivesTheHostLeaving_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("host crashes") << "crash";
    QTest::newRow("host hangs") << "freeze";
    QTest::newRow("host leaves") << "leave";
}

// B and C cannot link; they play through the host, which then goes. A, the
// successor, relays from then on: nothing B sent C is lost or reordered.
void RosterTest::relayedPairSurvivesTheHostLeaving()
{
    QFETCH(QString, how);
    Transport::Options o;
    if (how == "freeze") {
        o.quietMs = 100;
        o.deadMs = 800;
    }
    Lan lan(o);
    Collector c;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* b = lan.join(h, "B");
    Transport* x = lan.join(h, "C");
    QVERIFY(h && a && b && x);
    for (Transport* t : {h, a, b, x})
        drain(t);
    b->cutLinkForTest(x->localPlayerId());
    QTRY_VERIFY(b->relayedForTest(x->localPlayerId()) && x->relayedForTest(b->localPlayerId()));

    stream(b, x, 0, 400);
    stream(x, b, 0, 400);
    if (how == "crash")
        h->crash();
    else if (how == "freeze")
        h->freeze();
    else
        QCOMPARE(h->destroyPlayer(h->localPlayerId()), Result::Ok);
    stream(b, x, 400, 400);
    stream(x, b, 400, 400);

    QVERIFY(c.waitFor(
        {a, b, x},
        [&] { return a->isHost() && numbersFrom(c, x, b).size() >= 800 && numbersFrom(c, b, x).size() >= 800; },
        20000));
    QVERIFY(wholeRun(numbersFrom(c, x, b), 800));
    QVERIFY(wholeRun(numbersFrom(c, b, x), 800));
    QTest::qWait(200); // time for a second host to show itself
    const std::vector<qint32> roster{a->localPlayerId(), b->localPlayerId(), x->localPlayerId()};
    const Note became{kNotifyBecameHost, 0};
    for (Transport* t : {a, b, x}) {
        c.take(t);
        QCOMPARE(ids(t), roster);
        QCOMPARE(t->hostId(), a->localPlayerId());
        QCOMPARE(c.count(t, became), t == a ? 1 : 0);
        QCOMPARE(c.count(t, Note{kNotifyPlayerLeft, h->localPlayerId()}), 1);
        QCOMPARE(c.count(t, Note{kNotifySessionLost, 0}), 0);
    }
    // Ids stay unique: a newcomer gets one nobody ever had.
    Transport* late = nullptr;
    QCOMPARE(lan.tryJoin(Lan::entryFor(a), "Late", late), Result::Ok);
    QVERIFY(late->localPlayerId() > x->localPlayerId());
}

// A and B play through the host when it dies: the successor is C, who
// links to both, unless A and B linked again in time (A, the earliest
// joined, then). Either way nobody is lost.
void RosterTest::successorLinksToEveryoneWhoRemains()
{
    Lan lan;
    Collector c;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* b = lan.join(h, "B");
    Transport* x = lan.join(h, "C");
    QVERIFY(h && a && b && x);
    for (Transport* t : {h, a, b, x})
        drain(t);
    a->cutLinkForTest(b->localPlayerId());
    QTRY_VERIFY(b->relayedForTest(a->localPlayerId()) && a->relayedForTest(b->localPlayerId()));
    h->crash();

    Transport* next = nullptr;
    QVERIFY(c.waitFor({a, b, x}, [&] {
        next = a->isHost() ? a : x->isHost() ? x : nullptr;
        return next && a->hostId() == next->localPlayerId() && b->hostId() == next->localPlayerId()
            && x->hostId() == next->localPlayerId();
    }));
    QTest::qWait(200);
    for (Transport* t : {a, b, x})
        c.take(t);
    const std::vector<qint32> roster{a->localPlayerId(), b->localPlayerId(), x->localPlayerId()};
    for (Transport* t : {a, b, x}) {
        QCOMPARE(ids(t), roster);
        QCOMPARE(c.count(t, Note{kNotifySessionLost, 0}), 0);
        QCOMPARE(c.count(t, Note{kNotifyBecameHost, 0}), t == next ? 1 : 0);
    }
}

void RosterTest::memberCutOffFromTheHostIsRemovedAndNeverHosts()
{
    Lan lan;
    Collector c;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* b = lan.join(h, "B");
    QVERIFY(h && a && b);
    for (Transport* t : {h, a, b})
        drain(t);
    h->cutLinkForTest(b->localPlayerId());

    const Note lost{kNotifySessionLost, 0};
    QVERIFY(c.waitFor({h, a, b}, [&] { return c.count(b, lost) == 1; }));
    QTest::qWait(200);
    for (Transport* t : {h, a, b})
        c.take(t);
    for (Transport* t : {h, a, b})
        QCOMPARE(c.count(t, Note{kNotifyBecameHost, 0}), 0);
    const std::vector<qint32> roster{h->localPlayerId(), a->localPlayerId()};
    QCOMPARE(ids(h), roster);
    QCOMPARE(ids(a), roster);
    QCOMPARE(a->hostId(), h->localPlayerId());
    QCOMPARE(c.count(a, Note{kNotifyPlayerLeft, b->localPlayerId()}), 1);
}

// A process that stops for a few seconds (a busy machine, a Wi-Fi glitch)
// carries on where it was; with the default dead-link time nobody notices.
// (Just under the silent-pair time: a stop of that length or more may turn
// its pairs to the relay, by design, depending on which link pinged last.)
void RosterTest::stallDoesNotEject()
{
    Lan lan;
    Collector c;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* b = lan.join(h, "B");
    QVERIFY(h && a && b);
    for (Transport* t : {h, a, b})
        drain(t);
    a->stallForTest(wire::kSilentPairMs - 500);
    stream(b, a, 0, 50);
    QTest::qWait(wire::kSilentPairMs - 200);
    QVERIFY(c.waitFor({h, a, b}, [&] { return numbersFrom(c, a, b).size() >= 50; }));
    QVERIFY(wholeRun(numbersFrom(c, a, b), 50));
    for (Transport* t : {h, a, b}) {
        QCOMPARE(t->players().size(), 3);
        QVERIFY(c.notes[t].empty());
        QVERIFY(!t->relayedForTest(a->localPlayerId()));
    }
}

void RosterTest::stalledPastTheDeadLinkTimeLosesTheSession_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<int>("monotonicMs");
    QTest::addColumn<int>("boottimeMs");
    QTest::addColumn<bool>("lost");
    QTest::newRow("host stopped for 12 s") << true << 12000 << 12000 << true;
    QTest::newRow("host suspended for 30 s") << true << 0 << 30000 << true;
    QTest::newRow("member suspended for 12 s") << false << 0 << 12000 << true;
    QTest::newRow("host stopped for 3 s") << true << 3000 << 3000 << false;
}

// A laptop lid closed for longer than the dead-link time: the others have
// rightly moved on. The one that was stopped once came back to a session of
// one, with everybody else reported gone; it knows it was the one stopped
// (its heartbeat fired far later than asked) and loses the session instead.
void RosterTest::stalledPastTheDeadLinkTimeLosesTheSession()
{
    QFETCH(bool, host);
    QFETCH(int, monotonicMs);
    QFETCH(int, boottimeMs);
    QFETCH(bool, lost);
    Lan lan;
    Collector c;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* b = lan.join(h, "B");
    QVERIFY(h && a && b);
    for (Transport* t : {h, a, b})
        drain(t);
    Transport* stopped = host ? h : a;
    TransportProbe::jumpClock(stopped, monotonicMs, boottimeMs);
    TransportProbe::tick(stopped);
    c.take(stopped);
    QCOMPARE(c.count(stopped, Note{kNotifySessionLost, 0}), lost ? 1 : 0);
    for (Transport* other : {h, a, b})
        QCOMPARE(c.count(stopped, Note{kNotifyPlayerLeft, other->localPlayerId()}), 0);
    QCOMPARE(stopped->players().size(), lost ? 0 : 3);
    if (!lost)
        return;
    QVERIFY(!stopped->isHost());
    // The others play on under one host.
    Transport* x = host ? a : h;
    QVERIFY(c.waitFor({x, b}, [&] {
        return x->hostId() != 0 && x->hostId() == b->hostId() && x->players().size() == 2 && b->players().size() == 2;
    }));
}

// A kicks B; B comes back; A leaves. C joined before B's return, so C is the
// earliest joined remaining player and succeeds, whatever B's first join was.
void RosterTest::earliestJoinedSucceedsAfterARejoin()
{
    Lan lan;
    Collector c;
    Transport* h = lan.host("A");
    Transport* b = lan.join(h, "B");
    Transport* x = lan.join(h, "C");
    QVERIFY(h && b && x);
    const qint32 firstB = b->localPlayerId();
    QCOMPARE(b->destroyPlayer(firstB), Result::Ok); // kicked: the game leaves
    lan.drop(b);
    QTRY_COMPARE(x->players().size(), 2);
    Transport* again = lan.join(h, "B");
    QVERIFY(again);
    QTRY_COMPARE(x->players().size(), 3);
    for (Transport* t : {h, again, x})
        drain(t);
    QCOMPARE(h->destroyPlayer(h->localPlayerId()), Result::Ok);

    const Note became{kNotifyBecameHost, 0};
    QVERIFY(c.waitFor({again, x}, [&] { return c.count(x, became) + c.count(again, became) > 0; }));
    QTest::qWait(200);
    for (Transport* t : {again, x})
        c.take(t);
    QCOMPARE(c.count(x, became), 1);
    QCOMPARE(c.count(again, became), 0);
    QCOMPARE(again->hostId(), x->localPlayerId());
    QCOMPARE(ids(again), ids(x));
}

// The host's word that a player left can overtake that player's last
// messages, which are still in its own link: they are read first.
void RosterTest::leftPlayersLastMessagesAreRead()
{
    Lan lan;
    Collector c;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* b = lan.join(h, "B");
    QVERIFY(h && a && b);
    for (Transport* t : {h, a, b})
        drain(t);
    const qint32 aId = a->localPlayerId();
    b->stallForTest(800);
    stream(a, b, 0, 50);
    QCOMPARE(a->destroyPlayer(aId), Result::Ok);
    QTRY_COMPARE(h->players().size(), 2);

    const Note left{kNotifyPlayerLeft, aId};
    QVERIFY(c.waitFor({b}, [&] { return c.count(b, left) == 1; }));
    QVERIFY(wholeRun(numbersFrom(c, b, a), 50));
    QCOMPARE(b->players().size(), 2);
}

QTEST_GUILESS_MAIN(RosterTest)
#include "test_roster.moc"
