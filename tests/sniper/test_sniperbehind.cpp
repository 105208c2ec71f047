// The attacker's view, driven tick by tick without waiting: its place on
// screens of two sizes, the two door halves, the outcome animations and
// cues, a second attack while it shows, staying under the sniper window,
// and a match start that keeps every avatar.

#include "sniper/frmsniperbehind.h"
#include "sniperrig.h"

#include <QMap>
#include <QSet>
#include <QtTest>

#include <memory>

using pm::FrmSniper;
using pm::FrmSniperBehind;
using namespace pm::test;

namespace {

// Every cell of every avatar one flat colour of its own: red tells the
// cell, green the avatar.
QColor behindColour(int avatar, int cell)
{
    return QColor(10 + cell * 10, 20 + avatar * 20, 240 - cell * 9);
}

QPixmap avatarFixtureStrip(int avatar)
{
    QPixmap strip(1100, 200);
    QPainter p(&strip);
    for (int cell = 0; cell < 22; ++cell)
        p.fillRect((cell % 11) * 100, (cell / 11) * 100, 100, 100, behindColour(avatar, cell));
    return strip;
}

const QColor kDesktop(0x12, 0x9a, 0x56); // FakeCapture's picture
const QColor kFrame(0x30, 0x30, 0x30);

// The sniper window and the attacker's view on the shared fakes. The view is
// made after the sniper window has its strips, as the program does.
struct BehindRig {
    FakePlatform platform;
    FakeCapture capture;
    FakeCues cues;
    FakeRules rules;
    FrmSniper sniper{platform, capture, cues};
    std::int16_t avatar = 3;
    std::unique_ptr<FrmSniperBehind> view;

    explicit BehindRig(QSize screen = {1280, 1024})
    {
        platform.screen = screen;
        sniper.setRules(&rules);
        for (int a = 0; a < pm::AvatarStrips::kAvatarCount; ++a)
            sniper.setAvatarStrip(a, avatarFixtureStrip(a));
        view = std::make_unique<FrmSniperBehind>(platform, capture, sniper);
        view->setAvatarSource([this] { return avatar; });
    }
    void doorTicks(int n)
    {
        for (int i = 0; i < n; ++i)
            view->tmrOpenClose_Timer();
    }
    void animTicks(int n)
    {
        for (int i = 0; i < n; ++i)
            view->tmrAnim_Timer();
    }
    // What the player sees at a point of the view, as painted.
    QColor seen(QPoint at) { return view->grab().toImage().pixelColor(at); }
    QColor shownColour() { return view->sniperWidget()->grab().toImage().pixelColor(50, 50); }
    QList<QWidget*> topmostSince(int from) const
    {
        QList<QWidget*> ws;
        for (int i = from; i < platform.topmostCalls.size(); ++i) {
            if (!platform.topmostCalls[i].second)
                ws << nullptr; // never wanted: off the band
            else
                ws << platform.topmostCalls[i].first;
        }
        return ws;
    }
};

// Runs the view on a simulated clock of 1-ms steps. Each timer ticks one
// interval after it was enabled and every interval after that; a disabled
// timer forgets its count. Calls at given times stand for the pump and the
// match panel; a call at a time in restartsAt (an Init) starts every running
// timer's count again, as secondInitCountsTheCloseAgain shows of the real
// timers. Returns what happened and when.
struct Timeline {
    QMap<QString, int> at; // first time of each event
    QStringList cueLog;    // "ms:Cue"
    QList<int> cells;      // each cell shown, in order
    QList<int> cellTimes;
};

Timeline runView(BehindRig& rig, const QMap<int, std::function<void()>>& calls, int untilMs = 6000,
                 const QSet<int>& restartsAt = {})
{
    FrmSniperBehind& v = *rig.view;
    struct Clock {
        bool (FrmSniperBehind::*running)() const;
        void (FrmSniperBehind::*tick)();
        int interval;
        int due = -1;
    };
    Clock clocks[] = {
        {&FrmSniperBehind::openCloseRunning, &FrmSniperBehind::tmrOpenClose_Timer, 50},
        {&FrmSniperBehind::animRunning, &FrmSniperBehind::tmrAnim_Timer, 50},
        {&FrmSniperBehind::closeAgainRunning, &FrmSniperBehind::tmrCloseAgain_Timer, 4000},
    };
    auto sync = [&](int now) {
        for (Clock& c : clocks) {
            const bool on = (v.*c.running)();
            if (on && c.due < 0)
                c.due = now + c.interval;
            else if (!on)
                c.due = -1;
        }
    };
    Timeline tl;
    int cuesSeen = 0;
    auto note = [&](int now) {
        for (; cuesSeen < rig.cues.played.size(); ++cuesSeen)
            tl.cueLog << QString("%1:%2").arg(now).arg(rig.cues.played[cuesSeen]);
        if (tl.cells.isEmpty() || v.shownCell() != tl.cells.last()) {
            tl.cells << v.shownCell();
            tl.cellTimes << now;
        }
        if (!tl.at.contains("open") && v.doorRightX() == 107)
            tl.at["open"] = now;
        if (!tl.at.contains("closing") && v.doorStep() > 0)
            tl.at["closing"] = now;
        if (!tl.at.contains("hidden") && !v.isVisible())
            tl.at["hidden"] = now;
    };
    rig.view->Init(500, 500);
    sync(0);
    note(0);
    for (int now = 1; now <= untilMs; ++now) {
        if (calls.contains(now)) {
            calls[now]();
            if (restartsAt.contains(now))
                for (Clock& c : clocks)
                    c.due = -1;
            sync(now);
        }
        for (Clock& c : clocks) {
            if (c.due == now) {
                c.due = -1;
                (v.*c.tick)();
                sync(now);
                if ((v.*c.running)() && c.due < 0)
                    c.due = now + c.interval;
            }
        }
        note(now);
    }
    return tl;
}

} // namespace

class TestSniperBehind : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void initShowsShutDoorAndAim();
    void doorOpensSideways_data();
    void doorOpensSideways();
    void doorClosesAndHides_data();
    void doorClosesAndHides();
    void outcomeAnimation_data();
    void outcomeAnimation();
    void timeline_data();
    void timeline();
    void secondInitWhileShowing_data();
    void secondInitWhileShowing();
    void secondInitCountsTheCloseAgain();
    void keepOnTopOrdering_data();
    void keepOnTopOrdering();
    void takesNoClicks_data();
    void takesNoClicks();
    void cleanUpKeepsEveryStrip();
};

// The per-mille pair as a share of this screen's free range, in twips with
// halves to even, then to the nearest pixel.
void TestSniperBehind::placement_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("perMille"); // left, top
    QTest::addColumn<QPoint>("twips");
    QTest::addColumn<QPoint>("px");

    // 1280 x 1024: free range 1176 x 920 pixels, 17640 x 13800 twips.
    QTest::newRow("1280: 0 on the top-left edges") << QSize(1280, 1024) << QPoint(0, 0) << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("1280: 1000 on the bottom-right edges")
        << QSize(1280, 1024) << QPoint(1000, 1000) << QPoint(17640, 13800) << QPoint(1176, 920);
    QTest::newRow("1280: 1001 just past them")
        << QSize(1280, 1024) << QPoint(1001, 1001) << QPoint(17658, 13814) << QPoint(1177, 921);
    QTest::newRow("1280: 500, 250") << QSize(1280, 1024) << QPoint(500, 250) << QPoint(8820, 3450) << QPoint(588, 230);
    // 800 x 600: free range 696 x 496 pixels, 10440 x 7440 twips.
    QTest::newRow("800: 0 on the top-left edges") << QSize(800, 600) << QPoint(0, 0) << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("800: 1000 on the bottom-right edges")
        << QSize(800, 600) << QPoint(1000, 1000) << QPoint(10440, 7440) << QPoint(696, 496);
    QTest::newRow("800: 1001 just past them")
        << QSize(800, 600) << QPoint(1001, 1001) << QPoint(10450, 7447) << QPoint(697, 496);
    QTest::newRow("800: 500, 250") << QSize(800, 600) << QPoint(500, 250) << QPoint(5220, 1860) << QPoint(348, 124);
    // 404 x 204: free range 4500 x 1500 twips, where thousandths fall on
    // halves: 13.5 and 1.5 go up to the even twip, 4.5 goes down.
    QTest::newRow("halves to even, up") << QSize(404, 204) << QPoint(3, 1) << QPoint(14, 2) << QPoint(1, 0);
    QTest::newRow("halves to even, down") << QSize(404, 204) << QPoint(1, 3) << QPoint(4, 4) << QPoint(0, 0);
}

void TestSniperBehind::placement()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, perMille);
    QFETCH(QPoint, twips);
    QFETCH(QPoint, px);

    BehindRig rig(screen);
    FrmSniperBehind& v = *rig.view;
    v.Init(perMille.x(), perMille.y());

    QCOMPARE(v.SniperBehindLeft, twips.x());
    QCOMPARE(v.SniperBehindTop, twips.y());
    QCOMPARE(v.pos(), px);
    QCOMPARE(v.size(), QSize(104, 104));
    // Both halves of the door come from where the view now stands.
    QCOMPARE(rig.capture.calls, (QVector<QRect>{QRect(px, QSize(52, 104)), QRect(px + QPoint(52, 0), QSize(52, 104))}));
    if (perMille == QPoint(1000, 1000)) {
        QCOMPARE(v.geometry().right(), screen.width() - 1);
        QCOMPARE(v.geometry().bottom(), screen.height() - 1);
    }
}

void TestSniperBehind::initShowsShutDoorAndAim()
{
    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    QVERIFY(!v.isVisible());
    QCOMPARE(v.shownCell(), -1);
    v.Init(300, 700);

    QVERIFY(v.isVisible());
    // Like the sniper window: borderless, on top, out of the taskbar, never
    // taking the keyboard.
    QCOMPARE(v.windowFlags(), rig.sniper.windowFlags());
    QVERIFY(v.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(v.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    QVERIFY(v.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(v.testAttribute(Qt::WA_ShowWithoutActivating));

    QCOMPARE(v.doorStep(), qint16(-5));
    QCOMPARE(v.doorLeftX(), 0);
    QCOMPARE(v.doorRightX(), 52);
    QCOMPARE(v.doorLeftPicture().size(), QSize(52, 104));
    QCOMPARE(v.doorRightPicture().size(), QSize(52, 104));
    QCOMPARE(v.shownCell(), 0);
    QCOMPARE(v.nextCell(), qint16(0));
    QCOMPARE(rig.shownColour(), behindColour(3, 0));
    QVERIFY(v.openCloseRunning());
    QVERIFY(v.closeAgainRunning());
    QVERIFY(!v.animRunning());
    QCOMPARE(rig.cues.played, QStringList{"OpenDoor"});
    QVERIFY(FakePlatform::isTopmost(&v));

    // Shut, the player sees the desktop patch inside the frame.
    QCOMPARE(rig.seen({0, 0}), kFrame);
    QCOMPARE(rig.seen({103, 50}), kFrame);
    QCOMPARE(rig.seen({26, 50}), kDesktop);
    QCOMPARE(rig.seen({52, 50}), kDesktop);
    QCOMPARE(rig.seen({78, 50}), kDesktop);
}

// The halves part by 5 pixels each per tick; the sniper shows between them.
void TestSniperBehind::doorOpensSideways_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("stillMoving");

    QTest::newRow("shut") << 0 << 0 << 52 << true;
    QTest::newRow("tick 1") << 1 << -5 << 57 << true;
    QTest::newRow("tick 5") << 5 << -25 << 77 << true;
    QTest::newRow("tick 10") << 10 << -50 << 102 << true;
    QTest::newRow("tick 11: open, rests") << 11 << -55 << 107 << false;
}

void TestSniperBehind::doorOpensSideways()
{
    QFETCH(int, ticks);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(bool, stillMoving);

    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    v.Init(500, 500);
    rig.doorTicks(ticks);
    QCOMPARE(v.doorLeftX(), left);
    QCOMPARE(v.doorRightX(), right);
    QCOMPARE(v.openCloseRunning(), stillMoving);
    QVERIFY(v.isVisible());

    // In the gap between the halves the sniper shows; outside it the door.
    const QColor sniper = behindColour(3, 0);
    QCOMPARE(rig.seen({51, 50}), ticks == 0 ? kDesktop : sniper);
    if (right <= 102) // the picture ends at 101, then the gap and the frame
        QCOMPARE(rig.seen({right - 1, 50}), ticks == 0 ? kDesktop : sniper);
    if (right < 103)
        QCOMPARE(rig.seen({right, 50}), kDesktop);
    if (left + 51 >= 1)
        QCOMPARE(rig.seen({left + 51, 50}), kDesktop);
    if (!stillMoving) {
        // Fully open: nothing of the door is left in the window.
        QCOMPARE(rig.seen({2, 50}), sniper);
        QCOMPARE(rig.seen({101, 50}), sniper);
    }
}

void TestSniperBehind::doorClosesAndHides_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("visible");

    QTest::newRow("closing tick 1") << 1 << -50 << 102 << true;
    QTest::newRow("closing tick 6") << 6 << -25 << 77 << true;
    QTest::newRow("closing tick 10") << 10 << -5 << 57 << true;
    QTest::newRow("closing tick 11: shut and gone") << 11 << 0 << 52 << false;
}

void TestSniperBehind::doorClosesAndHides()
{
    QFETCH(int, ticks);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(bool, visible);

    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    v.Init(500, 500);
    rig.doorTicks(11);
    rig.cues.played.clear();
    v.tmrCloseAgain_Timer();
    QCOMPARE(rig.cues.played, QStringList{"OpenDoor"});
    QCOMPARE(v.doorStep(), qint16(5));
    QVERIFY(!v.closeAgainRunning());
    QVERIFY(v.openCloseRunning());

    rig.doorTicks(ticks);
    QCOMPARE(v.doorLeftX(), left);
    QCOMPARE(v.doorRightX(), right);
    QCOMPARE(v.isVisible(), visible);
    QCOMPARE(v.openCloseRunning(), visible);
    QCOMPARE(rig.cues.played, QStringList{"OpenDoor"});
}

// killed: the shot at once, then 12..21; gotKilled: the aiming pose until
// the first tick, then 1..10. Each with the cue the victim hears.
void TestSniperBehind::outcomeAnimation_data()
{
    QTest::addColumn<bool>("shot");
    QTest::addColumn<int>("cellAtOutcome");
    QTest::addColumn<QString>("cue");
    QTest::addColumn<QList<int>>("cells");

    QTest::newRow("killed: 11 at once, then 12..21")
        << true << 11 << "SniperShoots" << QList<int>{12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    QTest::newRow("gotKilled: 0 stays, then 1..10")
        << false << 0 << "PlayerHits" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

void TestSniperBehind::outcomeAnimation()
{
    QFETCH(bool, shot);
    QFETCH(int, cellAtOutcome);
    QFETCH(QString, cue);
    QFETCH(QList<int>, cells);

    BehindRig rig;
    rig.avatar = 6;
    FrmSniperBehind& v = *rig.view;
    v.Init(500, 500);
    rig.doorTicks(11);
    rig.cues.played.clear();
    shot ? v.killed() : v.gotKilled();
    QCOMPARE(rig.cues.played, QStringList{cue});
    QCOMPARE(v.shownCell(), cellAtOutcome);
    QCOMPARE(rig.shownColour(), behindColour(6, cellAtOutcome));
    for (int i = 0; i < cells.size(); ++i) {
        QVERIFY2(v.animRunning(), qPrintable(QString("stopped before cell %1").arg(cells[i])));
        const int before = rig.platform.topmostCalls.size();
        v.tmrAnim_Timer();
        QCOMPARE(v.shownCell(), cells[i]);
        QCOMPARE(rig.shownColour(), behindColour(6, cells[i]));
        QCOMPARE(rig.topmostSince(before), QList<QWidget*>{&v}); // every tick keeps it on top
    }
    QVERIFY(!v.animRunning());
    // The last pose stays through the closing door.
    v.tmrCloseAgain_Timer();
    rig.doorTicks(11);
    QVERIFY(!v.isVisible());
    QCOMPARE(v.shownCell(), cells.last());
    QCOMPARE(rig.cues.played, (QStringList{cue, "OpenDoor"}));
}

// One attack from the view's side, the outcome coming when the victim's
// message does (or never, when the victim refused the attack).
void TestSniperBehind::timeline_data()
{
    QTest::addColumn<QString>("outcome"); // "", "killed", "gotKilled"
    QTest::addColumn<int>("atMs");
    QTest::addColumn<QString>("cue");
    QTest::addColumn<int>("lastCell");
    QTest::addColumn<int>("lastCellMs");

    QTest::newRow("refused: aims until it closes") << "" << 0 << "" << 0 << 0;
    QTest::newRow("killed at 1300 ms") << "killed" << 1300 << "SniperShoots" << 21 << 1800;
    QTest::newRow("gotKilled at 700 ms") << "gotKilled" << 700 << "PlayerHits" << 10 << 1200;
    QTest::newRow("killed while the door still opens") << "killed" << 200 << "SniperShoots" << 21 << 700;
}

void TestSniperBehind::timeline()
{
    QFETCH(QString, outcome);
    QFETCH(int, atMs);
    QFETCH(QString, cue);
    QFETCH(int, lastCell);
    QFETCH(int, lastCellMs);

    BehindRig rig;
    QMap<int, std::function<void()>> calls;
    if (outcome == "killed")
        calls[atMs] = [&] { rig.view->killed(); };
    else if (outcome == "gotKilled")
        calls[atMs] = [&] { rig.view->gotKilled(); };
    const Timeline tl = runView(rig, calls);

    QCOMPARE(tl.at.value("open", -1), 550);
    QCOMPARE(tl.at.value("closing", -1), 4000);
    QCOMPARE(tl.at.value("hidden", -1), 4550);
    QCOMPARE(tl.cells.last(), lastCell);
    QCOMPARE(tl.cellTimes.last(), lastCellMs);
    QStringList expectCues{"0:OpenDoor"};
    if (!cue.isEmpty())
        expectCues << QString("%1:%2").arg(atMs).arg(cue);
    expectCues << "4000:OpenDoor";
    QCOMPARE(tl.cueLog, expectCues);
}

// A second attack while the view still shows: a new capture at the new
// place, taken with the old view still standing, then the door shut, the
// aiming pose, and the door opening again.
void TestSniperBehind::secondInitWhileShowing_data()
{
    QTest::addColumn<int>("openTicks");
    QTest::addColumn<QString>("then"); // what happened before the new Init

    QTest::newRow("while the door opens") << 5 << "";
    QTest::newRow("open, shot animation running") << 11 << "killed";
    QTest::newRow("open, fall animation running") << 11 << "gotKilled";
    QTest::newRow("while the door closes") << 11 << "closing";
}

void TestSniperBehind::secondInitWhileShowing()
{
    QFETCH(int, openTicks);
    QFETCH(QString, then);

    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    v.Init(100, 100);
    rig.doorTicks(openTicks);
    if (then == "killed") {
        v.killed();
        rig.animTicks(3);
    } else if (then == "gotKilled") {
        v.gotKilled();
        rig.animTicks(3);
    } else if (then == "closing") {
        v.tmrCloseAgain_Timer();
        rig.doorTicks(4);
    }
    QVERIFY(v.isVisible());
    rig.capture.calls.clear();
    rig.cues.played.clear();

    v.Init(900, 800); // 1280 x 1024: 15876, 11040 twips = 1058, 736 px
    QCOMPARE(rig.capture.calls, (QVector<QRect>{QRect(1058, 736, 52, 104), QRect(1110, 736, 52, 104)}));
    QCOMPARE(v.pos(), QPoint(1058, 736));
    QVERIFY(v.isVisible());
    QCOMPARE(v.doorStep(), qint16(-5));
    QCOMPARE(v.doorLeftX(), 0);
    QCOMPARE(v.doorRightX(), 52);
    QCOMPARE(v.shownCell(), 0);
    QCOMPARE(rig.shownColour(), behindColour(3, 0));
    QVERIFY(!v.animRunning()); // the earlier animation does not walk over the aim
    QVERIFY(v.closeAgainRunning());
    QCOMPARE(rig.cues.played, QStringList{"OpenDoor"});

    // It opens again in 11 ticks and stays until its own close.
    rig.doorTicks(11);
    QCOMPARE(v.doorRightX(), 107);
    QVERIFY(!v.openCloseRunning());
    QCOMPARE(v.shownCell(), 0);
    QVERIFY(v.isVisible());
}

// The close of the earlier attack starts counting again from the new Init:
// the new attack gets its whole four seconds, so its outcome still finds
// the view showing. (Compares the timer's own deadline before and after;
// nothing here depends on how fast the machine is.)
void TestSniperBehind::secondInitCountsTheCloseAgain()
{
    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    v.Init(100, 100);
    QTRY_VERIFY_WITH_TIMEOUT(v.closeAgainRemainingMs() <= 3000, 10000);
    const int before = v.closeAgainRemainingMs();
    v.Init(900, 800);
    QVERIFY2(v.closeAgainRemainingMs() > before, "the earlier close kept its time");

    // On the simulated clock: a second attack at 2000 ms closes at 6000 and
    // is gone at 6550, with a killed at 5000 still seen.
    BehindRig sim;
    QMap<int, std::function<void()>> calls;
    calls[2000] = [&] { sim.view->Init(900, 800); };
    calls[5000] = [&] { sim.view->killed(); };
    const Timeline tl = runView(sim, calls, 8000, {2000});
    QCOMPARE(tl.at.value("closing", -1), 6000);
    QCOMPARE(tl.at.value("hidden", -1), 6550);
    QCOMPARE(tl.cueLog, (QStringList{"0:OpenDoor", "2000:OpenDoor", "5000:SniperShoots", "6000:OpenDoor"}));
    QCOMPARE(tl.cells.last(), 21);
}

// keepOnTop puts the view on the band, then the sniper window above it
// whenever a sniper attacks this player at the same time; at Init, at every
// door tick that leaves the view showing and at every animation tick.
void TestSniperBehind::keepOnTopOrdering_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("sniperShowing");

    for (const char* trigger : {"Init", "door tick", "animation tick", "keepOnTop"}) {
        QTest::addRow("%s, sniper window hidden", trigger) << QString(trigger) << false;
        QTest::addRow("%s, sniper window showing", trigger) << QString(trigger) << true;
    }
}

void TestSniperBehind::keepOnTopOrdering()
{
    QFETCH(QString, trigger);
    QFETCH(bool, sniperShowing);

    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    if (sniperShowing) {
        rig.sniper.Init(2);
        QVERIFY(rig.sniper.isVisible());
    }
    if (trigger != "Init") {
        v.Init(500, 500);
        if (trigger == "animation tick")
            v.gotKilled();
    }
    const int before = rig.platform.topmostCalls.size();
    if (trigger == "Init")
        v.Init(500, 500);
    else if (trigger == "door tick")
        v.tmrOpenClose_Timer();
    else if (trigger == "animation tick")
        v.tmrAnim_Timer();
    else
        v.keepOnTop();

    QList<QWidget*> expect{&v};
    if (sniperShowing)
        expect << &rig.sniper;
    QCOMPARE(rig.topmostSince(before), expect);
}

// Presses anywhere on the view, door shut or open, do nothing at all.
void TestSniperBehind::takesNoClicks_data()
{
    QTest::addColumn<int>("doorTicks");
    QTest::addColumn<QPoint>("at");

    QTest::newRow("shut, on the door") << 0 << QPoint(30, 50);
    QTest::newRow("open, on the sniper's body") << 11 << QPoint(52, 50);
    QTest::newRow("open, on the frame") << 11 << QPoint(1, 1);
    QTest::newRow("half open, on the right half") << 5 << QPoint(95, 50);
}

void TestSniperBehind::takesNoClicks()
{
    QFETCH(int, doorTicks);
    QFETCH(QPoint, at);

    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    v.Init(500, 500);
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    rig.doorTicks(doorTicks);
    rig.cues.played.clear();
    QTest::mousePress(v.windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(v.windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(rig.cues.played.isEmpty());
    QCOMPARE(v.shownCell(), 0);
    QVERIFY(!v.animRunning());
    QCOMPARE(v.doorRightX(), 52 + 5 * doorTicks);
    QVERIFY(v.isVisible());
}

// A match start keeps all eleven strips, shared with the sniper window: a
// player who picks another avatar after a lost session sees it in the next
// match's attacks.
void TestSniperBehind::cleanUpKeepsEveryStrip()
{
    BehindRig rig;
    FrmSniperBehind& v = *rig.view;
    // The view's cells are the sniper window's, not copies of them.
    for (int a : {0, 3, 10})
        for (int cell : {0, 11, 21})
            QCOMPARE(v.avatarStrips().cell(a, cell).cacheKey(), rig.sniper.avatarStrips().cell(a, cell).cacheKey());

    v.CleanUp();
    for (int a = 0; a < pm::AvatarStrips::kAvatarCount; ++a)
        QVERIFY2(v.avatarStrips().hasStrip(a), qPrintable(QString("avatar %1 dropped").arg(a)));

    rig.avatar = 7; // picked in the set-up panel after a lost session
    v.CleanUp();    // the next match
    v.Init(500, 500);
    QCOMPARE(rig.shownColour(), behindColour(7, 0));
    rig.doorTicks(11);
    v.killed();
    QCOMPARE(rig.shownColour(), behindColour(7, 11));
    rig.animTicks(10);
    QCOMPARE(rig.shownColour(), behindColour(7, 21));

    // An avatar the strips do not have shows black cells; the view still runs.
    rig.avatar = 42;
    v.Init(500, 500);
    QVERIFY(v.isVisible());
    QCOMPARE(rig.shownColour(), QColor(Qt::black));
}

QTEST_MAIN(TestSniperBehind)
#include "test_sniperbehind.moc"
