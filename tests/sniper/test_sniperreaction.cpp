// The reaction time as the sniper window measures it: from the first frame
// in which the sniper could be hit to the player's press, through the real
// press of the window's elements, with the machine's clock replaced by one
// the test moves. One entry reaches the recorder per encounter, after the
// window has gone.

#include "sniperrig.h"

#include <QtTest>

using pm::FrmSniper;
using pm::Reaction;
using pm::ReactionOutcome;
using namespace pm::test;

Q_DECLARE_METATYPE(ReactionOutcome)

namespace {

class ListRecorder : public pm::ReactionRecorder {
public:
    QList<Reaction> got;
    bool windowVisible = true;
    FrmSniper* window = nullptr;
    void recordReaction(const Reaction& r) override
    {
        got << r;
        windowVisible = window && window->isVisible();
    }
};

enum class Press { None, Hotspot, Border, BorderAfterShot };

} // namespace

Q_DECLARE_METATYPE(Press)

class TestSniperReaction : public QObject {
    Q_OBJECT
private slots:
    void reactionFromPress_data();
    void reactionFromPress();
    void noRecorderNoEntry();
};

void TestSniperReaction::reactionFromPress_data()
{
    QTest::addColumn<int>("doorTicks"); // door ticks before the press
    QTest::addColumn<int>("delayMs");   // clock from the hotspot's first frame to the press
    QTest::addColumn<Press>("press");
    QTest::addColumn<ReactionOutcome>("outcome");
    QTest::addColumn<int>("ms");

    // The first tick uncovers a 2-pixel strip of the body: already a hit.
    QTest::newRow("hit early, on the first strip") << 1 << 180 << Press::Hotspot << ReactionOutcome::Hit << 180;
    // The clock runs 50 ms a tick while the door opens: the time still counts
    // from the first frame, not from the door's rest.
    QTest::newRow("hit late, door open") << 11 << 950 << Press::Hotspot << ReactionOutcome::Hit << 950;
    QTest::newRow("miss beside the sniper") << 11 << 420 << Press::Border << ReactionOutcome::Missed << 420;
    QTest::newRow("miss on the shut door, before it could be hit")
        << 0 << 0 << Press::Border << ReactionOutcome::Missed << -1;
    QTest::newRow("fired first") << 11 << 0 << Press::None << ReactionOutcome::Fired << -1;
    // A press after the shot came too late to be a reaction: the sniper shot
    // first, and no time stretches the chart.
    QTest::newRow("pressed after the shot") << 11 << 1704 << Press::BorderAfterShot << ReactionOutcome::Fired << -1;
}

void TestSniperReaction::reactionFromPress()
{
    QFETCH(int, doorTicks);
    QFETCH(int, delayMs);
    QFETCH(Press, press);
    QFETCH(ReactionOutcome, outcome);
    QFETCH(int, ms);

    Rig rig;
    ListRecorder rec;
    rec.window = &rig.window;
    rig.window.setReactionRecorder(&rec);
    FrmSniper& w = rig.window;

    for (int encounter = 0; encounter < 2; ++encounter) { // the second starts afresh
        rig.platform.clockMs = 10000 + encounter * 7000;
        w.Init(0);
        const qint64 firstFrame = rig.platform.clockMs + FrmSniper::kDoorTickMs;
        for (int t = 0; t < doorTicks; ++t) {
            rig.platform.clockMs += FrmSniper::kDoorTickMs;
            w.tmrOpenClose_Timer();
        }
        if (doorTicks > 0)
            rig.platform.clockMs = firstFrame + delayMs;
        else
            rig.platform.clockMs += delayMs;

        // The press as the window gets it: at a place, routed to the
        // topmost element there.
        if (press == Press::Hotspot) {
            QVERIFY(w.hotspotShown());
            const QRect h = w.hotspotGeometry();
            QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, QPoint(h.center().x(), h.bottom()));
            QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, QPoint(h.center().x(), h.bottom()));
        } else if (press == Press::Border) {
            QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, QPoint(4, 100));
            QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, QPoint(4, 100));
        }
        QCOMPARE(rec.got.size(), encounter); // nothing yet: the shot comes first
        w.tmrShoot_Timer();
        if (press == Press::BorderAfterShot) {
            QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, QPoint(4, 100));
            QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, QPoint(4, 100));
        }
        w.tmrCloseAgain_Timer();
        for (int t = 0; t < 30 && w.isVisible(); ++t)
            w.tmrOpenClose_Timer();
        QVERIFY(!w.isVisible());

        QCOMPARE(rec.got.size(), encounter + 1);
        QVERIFY(!rec.windowVisible); // reported once the window is gone
        QCOMPARE(rec.got.last().outcome, outcome);
        QCOMPARE(rec.got.last().ms, ms);
    }
}

void TestSniperReaction::noRecorderNoEntry()
{
    // Without a recorder the window runs as it always did (the attacker's
    // side, tests, the benchmark's baseline).
    Rig rig;
    rig.window.Init(0);
    rig.doorTicks(3);
    rig.window.imgHotspot_Click();
    QCOMPARE(rig.window.reaction().outcome, ReactionOutcome::Hit);
    rig.window.tmrCloseAgain_Timer();
    rig.doorTicks(30);
    QVERIFY(!rig.window.isVisible());
}

QTEST_MAIN(TestSniperReaction)
#include "test_sniperreaction.moc"
