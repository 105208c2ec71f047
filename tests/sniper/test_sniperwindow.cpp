// The sniper window's rules, driven tick by tick without waiting.

#include "sniperrig.h"

#include <QMap>
#include <QtTest>

using pm::FrmSniper;
using pm::SniperState;
using namespace pm::test;

// Drives the sniper window through whole encounters by calling its timer and click handlers
// directly, while fakes record what it asks of the screen, the cues and the rules. Init starts an
// encounter, door ticks uncover the sniper, a click or the shoot tick decides it, and the
// close-again tick sends the door back until the window hides and reports the end. Each window
// test builds its own window and fakes, so no state passes between rows. Click routing alone sends
// real mouse presses; the cue name and file tests use no window. The macro lets SniperState be a
// column type in the data tables.
Q_DECLARE_METATYPE(SniperState)

class TestSniperWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: the one ending in _data fills a table, then its partner runs
    // once per row. Renaming one without the other breaks the pair.
    void initPlacesAndShows_data();
    void initPlacesAndShows();
    void nextEncounterStartsShut();
    void doorOpening_data();
    void doorOpening();
    void doorClosing_data();
    void doorClosing();
    void outcomes_data();
    void outcomes();
    void animation_data();
    void animation();
    void timeline_data();
    void timeline();
    void clickRouting_data();
    void clickRouting();
    void avatarCells();
    void cueNames_data();
    void cueNames();
    void cueFilesFound();
};

// Places are in twips, 15 to a pixel, and the window lands on the nearest pixel: 4507 / 15 =
// 300.47 gives 300, 3008 / 15 = 200.53 gives 201. The far end is (1280 - 104) * 15 = 17640 and
// (1024 - 104) * 15 = 13800, where the window still fits the screen exactly.
void TestSniperWindow::initPlacesAndShows_data()
{
    QTest::addColumn<QPoint>("placeTwips");
    QTest::addColumn<bool>("captureGivesNothing");
    QTest::addColumn<QPoint>("expectPx");

    QTest::newRow("whole pixels") << QPoint(300 * 15, 200 * 15) << false << QPoint(300, 200);
    QTest::newRow("twips round to nearest pixel") << QPoint(4507, 3008) << false << QPoint(300, 201);
    QTest::newRow("corner 1,1 twip") << QPoint(1, 1) << false << QPoint(0, 0);
    QTest::newRow("far end of the free range") << QPoint(17640, 13800) << false << QPoint(1176, 920);
    QTest::newRow("no desktop picture") << QPoint(300 * 15, 200 * 15) << true << QPoint(300, 200);
}

// Checks the full state Init leaves behind before any tick: place, window flags, door picture,
// timers and the first cue. The fakes are set up before Init because it asks for the place and the
// desktop picture during the call.
void TestSniperWindow::initPlacesAndShows()
{
    QFETCH(QPoint, placeTwips);
    QFETCH(bool, captureGivesNothing);
    QFETCH(QPoint, expectPx);

    Rig rig;
    rig.rules.place = placeTwips;
    rig.capture.giveNothing = captureGivesNothing;
    FrmSniper& w = rig.window;
    QVERIFY(!w.isVisible());
    w.Init(3);

    // Free range of a 1280 x 1024 screen at 15 twips a pixel.
    QCOMPARE(rig.rules.freeW, qint64((1280 - 104) * 15));
    QCOMPARE(rig.rules.freeH, qint64((1024 - 104) * 15));
    // The window keeps the unrounded twips it was given; rounding applies to the pixel position
    // alone. With 4507 it reports 4507 here, yet stands at pixel 300.
    QCOMPARE(w.sniperLeftTwips(), placeTwips.x());
    QCOMPARE(w.sniperTopTwips(), placeTwips.y());
    // Comparing the whole list also proves that the desktop was captured once. The patch must
    // start at the same rounded pixel as the window, or the shut door would not blend with what
    // lies around it.
    QCOMPARE(rig.capture.calls, QVector<QRect>{QRect(expectPx, QSize(104, 104))});
    QCOMPARE(w.pos(), expectPx);
    QCOMPARE(w.size(), QSize(104, 104));
    QVERIFY(w.isVisible());
    // The window has to stay above the others without taking the keyboard focus from whatever the
    // player is using, so it both refuses focus and shows without activating.
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(w.testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(rig.platform.topmostOnCalls(), 1);

    QCOMPARE(w.doorTop(), 0);
    const QImage door = w.doorPicture().toImage();
    QCOMPARE(door.size(), QSize(104, 104));
    // A failed capture must not stop the encounter: the door gets the neutral picture at the same
    // size instead.
    if (captureGivesNothing)
        QCOMPARE(door, pm::neutralDoorPicture(104, 104).toImage());
    else
        QCOMPARE(door.pixelColor(50, 50), QColor(0x12, 0x9a, 0x56));
    QCOMPARE(w.sniperState(), SniperState::Aiming);
    QCOMPARE(w.currentSniper(), qint16(3));
    QCOMPARE(w.shownCell(), 0);
    QCOMPARE(rig.shownColour(), cellColour(0));
    QVERIFY(!w.hotspotShown());
    // The step is in pixels per door tick and its sign is the direction: negative slides the door
    // up and open, positive brings it down again.
    QCOMPARE(w.doorStep(), qint16(-10));
    QVERIFY(!w.clicked());
    // Door, close-again and shoot timers all start with Init. The animation timer waits for an
    // outcome, since an aiming sniper holds cell 0.
    QVERIFY(w.openCloseRunning());
    QVERIFY(w.closeAgainRunning());
    QVERIFY(w.shootRunning());
    QVERIFY(!w.animRunning());
    QCOMPARE(rig.cues.played, QStringList{"OpenDoor"});

    // What the player sees with the door shut: the desktop patch and the frame.
    const QImage seen = w.grab().toImage();
    // The middle pixel comes from the door, but the edge pixels show the frame's colour although
    // the door covers the full 104 x 104, so the frame must be drawn above the door.
    QCOMPARE(seen.pixelColor(52, 52), door.pixelColor(52, 52));
    QCOMPARE(seen.pixelColor(0, 0), QColor(0x30, 0x30, 0x30));
    QCOMPARE(seen.pixelColor(103, 60), QColor(0x30, 0x30, 0x30));
}

// Reuses one window for two encounters. The first is played to its end with a click, a shot and
// the full animation, so that as much state as possible has changed and the second Init has to
// reset it all.
void TestSniperWindow::nextEncounterStartsShut()
{
    Rig rig;
    FrmSniper& w = rig.window;
    w.Init(2);
    rig.doorTicks(11);
    // With the door open this border click is a miss. It uses up the player's one decisive click
    // but leaves the sniper aiming, so the shoot tick that follows still fires.
    w.imgBorder_Click();
    w.tmrShoot_Timer();
    for (int i = 0; i < 11; ++i)
        w.tmrAnim_Timer();
    w.tmrCloseAgain_Timer();
    rig.doorTicks(11);
    QVERIFY(!w.isVisible());
    // Hiding does not reset the picture: the last shot cell, 21, is still set until the next Init
    // puts it back to 0.
    QCOMPARE(w.shownCell(), 21);

    rig.rules.place = QPoint(15 * 10, 15 * 20);
    w.Init(5);
    QCOMPARE(w.doorTop(), 0);
    QCOMPARE(w.shownCell(), 0);
    QCOMPARE(w.currentSniper(), qint16(5));
    QCOMPARE(w.sniperState(), SniperState::Aiming);
    QVERIFY(!w.clicked());
    QVERIFY(!w.hotspotShown());
    QCOMPARE(w.doorStep(), qint16(-10));
    QCOMPARE(w.pos(), QPoint(10, 20));
    QVERIFY(w.isVisible());
    QVERIFY(w.shootRunning());
}

// Door top, and the hotspot (shown, top, height) while the sniper aims.
void TestSniperWindow::doorOpening_data()
{
    // The hotspot is the part of the body below the door's lower edge. Its top is 104 + door top,
    // but not less than 8, and its bottom stays at 96. Tick 1: 104 - 10 = 94, height 2. Tick 9:
    // 14, height 82. Tick 10 would give 4, so 8 holds and the height is 88. Tick 11 moves the door
    // out of sight without changing the hotspot.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("hotspot");
    QTest::addColumn<int>("hotTop");
    QTest::addColumn<int>("hotHeight");
    QTest::addColumn<bool>("stillMoving");

    QTest::newRow("shut") << 0 << 0 << false << -1 << -1 << true;
    QTest::newRow("tick 1: 2-px strip") << 1 << -10 << true << 94 << 2 << true;
    QTest::newRow("tick 2") << 2 << -20 << true << 84 << 12 << true;
    QTest::newRow("tick 5") << 5 << -50 << true << 54 << 42 << true;
    QTest::newRow("tick 9") << 9 << -90 << true << 14 << 82 << true;
    QTest::newRow("tick 10: whole body") << 10 << -100 << true << 8 << 88 << true;
    QTest::newRow("tick 11: open, rests") << 11 << -110 << true << 8 << 88 << false;
}

void TestSniperWindow::doorOpening()
{
    QFETCH(int, ticks);
    QFETCH(int, top);
    QFETCH(bool, hotspot);
    QFETCH(int, hotTop);
    QFETCH(int, hotHeight);
    QFETCH(bool, stillMoving);

    Rig rig;
    rig.window.Init(0);
    rig.doorTicks(ticks);
    QCOMPARE(rig.window.doorTop(), top);
    QCOMPARE(rig.window.hotspotShown(), hotspot);
    // While the hotspot is hidden its geometry has no meaning, so the -1 entries in such rows are
    // not compared.
    if (hotspot)
        QCOMPARE(rig.window.hotspotGeometry(), QRect(32, hotTop, 41, hotHeight));
    QCOMPARE(rig.window.openCloseRunning(), stillMoving);
    // The window asks to be topmost once in Init and again on each door tick, so 11 ticks make 12
    // calls.
    QCOMPARE(rig.platform.topmostOnCalls(), 1 + ticks);
    QCOMPARE(rig.window.doorWidget()->geometry(), QRect(0, top, 104, 104));
}

// Closing with a sniper still aiming (a shoot time past the closing) shows
// the hotspot rules on the way down; once it has fired it stays hidden.
void TestSniperWindow::doorClosing_data()
{
    // Closing mirrors opening: after n closing ticks the door stands where it stood after 11 - n
    // opening ticks. Closing tick 2 gives -90 and a hotspot top of 14, the same as opening tick 9.
    QTest::addColumn<bool>("fired");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("hotspot");
    QTest::addColumn<int>("hotTop");
    QTest::addColumn<bool>("windowShown");

    QTest::newRow("aiming, tick 1") << false << 1 << -100 << true << 8 << true;
    QTest::newRow("aiming, tick 2") << false << 2 << -90 << true << 14 << true;
    QTest::newRow("aiming, tick 10") << false << 10 << -10 << true << 94 << true;
    QTest::newRow("aiming, tick 11: shut and gone") << false << 11 << 0 << false << -1 << false;
    QTest::newRow("fired, tick 1") << true << 1 << -100 << false << -1 << true;
    QTest::newRow("fired, tick 5") << true << 5 << -60 << false << -1 << true;
    QTest::newRow("fired, tick 11: shut and gone") << true << 11 << 0 << false << -1 << false;
}

// Opens the door fully, optionally lets the sniper fire, then starts the closing by hand and
// checks the door part of the way down or at its end.
void TestSniperWindow::doorClosing()
{
    QFETCH(bool, fired);
    QFETCH(int, ticks);
    QFETCH(int, top);
    QFETCH(bool, hotspot);
    QFETCH(int, hotTop);
    QFETCH(bool, windowShown);

    Rig rig;
    FrmSniper& w = rig.window;
    w.Init(0);
    rig.doorTicks(11);
    if (fired)
        w.tmrShoot_Timer();
    // This tick turns the step from -10 to 10, restarts the resting door timer and stops its own
    // timer, so the door closes once per encounter.
    w.tmrCloseAgain_Timer();
    QCOMPARE(w.doorStep(), qint16(10));
    QVERIFY(!w.closeAgainRunning());
    QVERIFY(w.openCloseRunning());
    rig.doorTicks(ticks);

    QCOMPARE(w.doorTop(), top);
    QCOMPARE(w.hotspotShown(), hotspot);
    if (hotspot)
        QCOMPARE(w.hotspotGeometry().top(), hotTop);
    QCOMPARE(w.isVisible(), windowShown);
    QCOMPARE(w.openCloseRunning(), windowShown);
    const SniperState s = fired ? SniperState::Fired : SniperState::Aiming;
    // The end is reported with the final state, and not before the door is shut. A sniper that
    // never fired ends as Aiming.
    QCOMPARE(rig.rules.ended, windowShown ? QVector<SniperState>{} : QVector<SniperState>{s});
    // The window must already be hidden when the rules hear of the end, so that they can go on, or
    // start another encounter, without the old window still showing.
    if (!windowShown)
        QVERIFY(!rig.rules.visibleAtEnd);
    // The door's sound plays at Init and again when the closing starts.
    QCOMPARE(rig.cues.played.count("OpenDoor"), 2);
}

// A script of events: tN door ticks, "hot" and "border" clicks, "shoot" the
// shoot timer's tick.
void TestSniperWindow::outcomes_data()
{
    // The first click of an encounter is the one that counts: on the hotspot it hits, on the
    // border it misses. Clicks after it play PlayerClicks and change nothing. A shot does not use
    // up that click, so a first border click after it still sounds as a miss, while a click on the
    // sniper can no longer hit.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("cues");
    QTest::addColumn<SniperState>("state");
    QTest::addColumn<bool>("hotspotAfter");

    const QString o = "OpenDoor";
    QTest::newRow("hit at once on the 2-px strip")
        << "t1 hot" << QStringList{o, "PlayerHits"} << SniperState::Hit << false;
    // The shoot handler is called here although the hit has stopped its timer, which shows that
    // the handler itself ignores a sniper that is already hit.
    QTest::newRow("hit, later shoot tick is silent")
        << "t11 hot shoot" << QStringList{o, "PlayerHits"} << SniperState::Hit << false;
    QTest::newRow("miss on the shut door, the hotspot still grows")
        << "border t5" << QStringList{o, "PlayerMisses"} << SniperState::Aiming << true;
    // The ticks add up to 3 + 8 = 11, so the door is fully open. The early miss has spent the
    // click, so even a press on the body cannot prevent the shot.
    QTest::newRow("miss, then the body only clicks, then the shot")
        << "t3 border t8 hot shoot" << QStringList{o, "PlayerMisses", "PlayerClicks", "SniperShoots"}
        << SniperState::Fired << false;
    QTest::newRow("shot without a click")
        << "t11 shoot" << QStringList{o, "SniperShoots"} << SniperState::Fired << false;
    QTest::newRow("click on the sniper after the shot")
        << "t11 shoot hot" << QStringList{o, "SniperShoots", "PlayerClicks"} << SniperState::Fired << false;
    QTest::newRow("click on the border after the shot is the decisive miss")
        << "t11 shoot border border" << QStringList{o, "SniperShoots", "PlayerMisses", "PlayerClicks"}
        << SniperState::Fired << false;
    QTest::newRow("every click after a hit")
        << "t11 hot hot border" << QStringList{o, "PlayerHits", "PlayerClicks", "PlayerClicks"} << SniperState::Hit
        << false;
}

void TestSniperWindow::outcomes()
{
    QFETCH(QString, script);
    QFETCH(QStringList, cues);
    QFETCH(SniperState, state);
    QFETCH(bool, hotspotAfter);

    Rig rig;
    FrmSniper& w = rig.window;
    w.Init(1);
    int outcomesSeen = 0;
    for (const QString& step : script.split(' ')) {
        // Any step that begins with t is read as door ticks, so t11 means 11. A new script word
        // must not begin with that letter.
        if (step.startsWith('t'))
            rig.doorTicks(step.mid(1).toInt());
        else if (step == "hot")
            w.imgHotspot_Click();
        else if (step == "border")
            w.imgBorder_Click();
        else if (step == "shoot")
            w.tmrShoot_Timer();
        // The outcome is reported at the moment it happens, once.
        if (w.sniperState() != SniperState::Aiming && outcomesSeen == 0) {
            // Checked inside the loop, straight after the step that caused it. A check after the
            // script alone could not tell a prompt report from a late one.
            QCOMPARE(rig.rules.outcomes, QVector<SniperState>{w.sniperState()});
            outcomesSeen = 1;
        }
    }
    QCOMPARE(rig.cues.played, cues);
    QCOMPARE(w.sniperState(), state);
    QCOMPARE(w.hotspotShown(), hotspotAfter);
    // Later clicks and shoot ticks must not report a second outcome. A miss is no outcome to the
    // rules: the state stays Aiming and the list stays empty.
    QCOMPARE(rig.rules.outcomes.size(), state == SniperState::Aiming ? 0 : 1);
    // The outcome swaps the timers: shooting stops and the animation starts.
    QCOMPARE(w.shootRunning(), state == SniperState::Aiming);
    QCOMPARE(w.animRunning(), state != SniperState::Aiming);
    QVERIFY(rig.rules.ended.isEmpty());
}

void TestSniperWindow::animation_data()
{
    // Cells 1 to 10 show the hit and 11 to 21 the shot. By default the outcome leaves cell 0 up
    // and the first animation tick brings the first new cell. With the firing cell at once, a shot
    // shows 11 immediately and has ten ticks left instead of eleven.
    QTest::addColumn<bool>("hit");
    QTest::addColumn<bool>("firingCellAtOnce");
    QTest::addColumn<int>("cellAtOutcome");
    QTest::addColumn<QList<int>>("cells");

    QTest::newRow("hit falls 1..10") << true << false << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("shot 11..21") << false << false << 0 << QList<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    QTest::newRow("network shot: 11 at once, then 12..21")
        << false << true << 11 << QList<int>{12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    QTest::newRow("network hit is unchanged") << true << true << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

void TestSniperWindow::animation()
{
    QFETCH(bool, hit);
    QFETCH(bool, firingCellAtOnce);
    QFETCH(int, cellAtOutcome);
    QFETCH(QList<int>, cells);

    Rig rig;
    FrmSniper& w = rig.window;
    w.setFiringCellAtOnce(firingCellAtOnce);
    w.Init(4);
    rig.doorTicks(11);
    hit ? w.imgHotspot_Click() : w.tmrShoot_Timer();
    QCOMPARE(w.shownCell(), cellAtOutcome);
    QCOMPARE(rig.shownColour(), cellColour(cellAtOutcome));
    for (int i = 0; i < cells.size(); ++i) {
        // The timer must still run before each expected cell and have stopped after the last one,
        // so the sequence can be neither shorter nor longer than the list.
        QVERIFY2(w.animRunning(), qPrintable(QString("stopped before cell %1").arg(cells[i])));
        w.tmrAnim_Timer();
        QCOMPARE(w.shownCell(), cells[i]);
        QCOMPARE(rig.shownColour(), cellColour(cells[i]));
    }
    QVERIFY(!w.animRunning());
    // The last pose stays through the closing door.
    w.tmrCloseAgain_Timer();
    rig.doorTicks(11);
    QCOMPARE(w.shownCell(), cells.last());
}

// Runs one encounter on a simulated clock of 1-ms steps. Each timer ticks one
// interval after it was enabled and every interval after that; a disabled
// timer forgets its count. Returns what happened and when.
struct Timeline {
    QMap<QString, int> at; // first time of each event
    QStringList cueLog;    // "ms:Cue"
    QList<int> cellTimes;  // time each animation cell appeared
    // Runs parallel to cellTimes: entry i appeared at cellTimes[i]. The first entry is cell 0 at 0
    // ms, so index 1 is the first animation cell.
    QList<int> cells;
};

// Plays one encounter over 6000 simulated milliseconds and returns its log. A hitAtMs of 0 means
// no click, because the loop starts at 1. The intervals are set in the table below, not read from
// the window, so a changed timer interval has to be changed here too.
static Timeline runEncounter(Rig& rig, int shootMs, int hitAtMs)
{
    FrmSniper& w = rig.window;
    w.setShootTime(shootMs);
    Timeline tl;
    // Stands for one window timer: running tells whether the window has it enabled, tick is its
    // handler, and due is the millisecond of its next tick, or -1 while it is off.
    struct Clock {
        bool (FrmSniper::*running)() const;
        void (FrmSniper::*tick)();
        int interval;
        int due = -1;
    };
    Clock clocks[] = {
        {&FrmSniper::openCloseRunning, &FrmSniper::tmrOpenClose_Timer, 50},
        {&FrmSniper::animRunning, &FrmSniper::tmrAnim_Timer, 50},
        {&FrmSniper::shootRunning, &FrmSniper::tmrShoot_Timer, shootMs},
        {&FrmSniper::closeAgainRunning, &FrmSniper::tmrCloseAgain_Timer, 4000},
    };
    // Brings the due times in line with the window after anything that may start or stop a timer.
    // A timer already counting keeps its due time. One that was stopped loses it: a hit at 999 ms
    // cancels the shot due at 1000.
    auto sync = [&](int now) {
        for (Clock& c : clocks) {
            const bool on = (w.*c.running)();
            if (on && c.due < 0)
                c.due = now + c.interval;
            else if (!on)
                c.due = -1;
        }
    };
    int cuesSeen = 0;
    // Looks at the window once per millisecond, after the click and the ticks of that moment, and
    // logs what is new. The contains checks keep the first time of each event.
    auto note = [&](int now) {
        for (; cuesSeen < rig.cues.played.size(); ++cuesSeen)
            tl.cueLog << QString("%1:%2").arg(now).arg(rig.cues.played[cuesSeen]);
        if (tl.cells.isEmpty() || w.shownCell() != tl.cells.last()) {
            tl.cells << w.shownCell();
            tl.cellTimes << now;
        }
        if (!tl.at.contains("open") && w.doorTop() == -110)
            tl.at["open"] = now;
        if (!tl.at.contains("outcome") && w.sniperState() != SniperState::Aiming)
            tl.at["outcome"] = now;
        if (!tl.at.contains("closing") && w.doorStep() > 0)
            tl.at["closing"] = now;
        if (!tl.at.contains("hidden") && !w.isVisible())
            tl.at["hidden"] = now;
        if (!tl.at.contains("ended") && !rig.rules.ended.isEmpty())
            tl.at["ended"] = now;
    };
    w.Init(6);
    sync(0);
    note(0);
    for (int now = 1; now <= 6000; ++now) {
        // The click comes before the timers of the same millisecond, so a hit at the very moment
        // of the shot would win.
        if (now == hitAtMs) {
            w.imgHotspot_Click();
            sync(now);
        }
        for (Clock& c : clocks) {
            if (c.due == now) {
                // Cleared before the handler runs, so that sync sees a timer that is still enabled
                // as newly started and sets its next tick one interval from now.
                c.due = -1;
                (w.*c.tick)();
                sync(now);
                if ((w.*c.running)() && c.due < 0)
                    c.due = now + c.interval;
            }
        }
        note(now);
    }
    return tl;
}

void TestSniperWindow::timeline_data()
{
    // An animation tick comes every 50 ms after the outcome. A shot has eleven cells: 1000 + 11 *
    // 50 = 1550. A hit has ten: 700 + 10 * 50 = 1200.
    QTest::addColumn<int>("shootMs");
    QTest::addColumn<int>("hitAtMs"); // 0: no click
    QTest::addColumn<int>("outcomeMs");
    QTest::addColumn<int>("lastCellMs");
    QTest::addColumn<int>("lastCell");

    QTest::newRow("hardest, shot") << 1000 << 0 << 1000 << 1550 << 21;
    QTest::newRow("easiest, shot") << 1600 << 0 << 1600 << 2150 << 21;
    QTest::newRow("default, shot") << 1300 << 0 << 1300 << 1850 << 21;
    QTest::newRow("hit at 700 ms") << 1000 << 700 << 700 << 1200 << 10;
    QTest::newRow("hit just before the shot") << 1000 << 999 << 999 << 1499 << 10;
}

void TestSniperWindow::timeline()
{
    QFETCH(int, shootMs);
    QFETCH(int, hitAtMs);
    QFETCH(int, outcomeMs);
    QFETCH(int, lastCellMs);
    QFETCH(int, lastCell);

    Rig rig;
    const Timeline tl = runEncounter(rig, shootMs, hitAtMs);

    // Eleven door ticks of 50 ms open the door by 550 ms. Closing starts 4000 ms after Init
    // whatever the outcome, and takes the same 550 ms, hence 4550.
    QCOMPARE(tl.at.value("open", -1), 550);
    QCOMPARE(tl.at.value("outcome", -1), outcomeMs);
    QCOMPARE(tl.cells.last(), lastCell);
    QCOMPARE(tl.cellTimes.last(), lastCellMs);
    QCOMPARE(tl.cellTimes.at(1), outcomeMs + 50);
    QCOMPARE(tl.at.value("closing", -1), 4000);
    QCOMPARE(tl.at.value("hidden", -1), 4550);
    QCOMPARE(tl.at.value("ended", -1), 4550);
    // The simulation runs on well past 4550 ms, so a repeated end report or a stray cue would show
    // up here or in the cue log.
    QCOMPARE(rig.rules.ended.size(), 1);

    QStringList expectCues{"0:OpenDoor"};
    expectCues << (hitAtMs ? QString("%1:PlayerHits").arg(hitAtMs) : QString("%1:SniperShoots").arg(shootMs));
    expectCues << "4000:OpenDoor";
    QCOMPARE(tl.cueLog, expectCues);
}

// Presses at window positions, delivered to whatever element lies on top.
void TestSniperWindow::clickRouting_data()
{
    // Points are window pixels. At tick 1 the strip covers x 32 to 72 and y 94 to 95, so the rows
    // test each edge from inside and outside. At tick 5 the door's lower edge is at 54: y 40 is
    // still covered and y 60 is free.
    QTest::addColumn<int>("doorTicks");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("cue");

    QTest::newRow("tick 1, strip top-left 32,94") << 1 << QPoint(32, 94) << "PlayerHits";
    QTest::newRow("tick 1, strip bottom-right 72,95") << 1 << QPoint(72, 95) << "PlayerHits";
    QTest::newRow("tick 1, just above the strip") << 1 << QPoint(52, 93) << "PlayerMisses";
    QTest::newRow("tick 1, just below the strip") << 1 << QPoint(52, 96) << "PlayerMisses";
    QTest::newRow("tick 1, left of the strip") << 1 << QPoint(31, 95) << "PlayerMisses";
    QTest::newRow("tick 1, right of the strip") << 1 << QPoint(73, 95) << "PlayerMisses";
    QTest::newRow("shut door over the body") << 0 << QPoint(52, 50) << "PlayerMisses";
    QTest::newRow("half open, on the covered body") << 5 << QPoint(52, 40) << "PlayerMisses";
    QTest::newRow("half open, on the uncovered body") << 5 << QPoint(52, 60) << "PlayerHits";
    QTest::newRow("open, top of the body") << 11 << QPoint(52, 8) << "PlayerHits";
    QTest::newRow("open, above the body") << 11 << QPoint(52, 7) << "PlayerMisses";
    // (QTest reads the point 0,0 as "the middle of the window".)
    QTest::newRow("open, the left frame") << 11 << QPoint(0, 50) << "PlayerMisses";
    QTest::newRow("open, the bottom-right corner") << 11 << QPoint(103, 103) << "PlayerMisses";
    QTest::newRow("open, beside the body") << 11 << QPoint(20, 50) << "PlayerMisses";
}

void TestSniperWindow::clickRouting()
{
    QFETCH(int, doorTicks);
    QFETCH(QPoint, at);
    QFETCH(QString, cue);

    Rig rig;
    FrmSniper& w = rig.window;
    w.Init(0);
    // The presses go through the native window, which must be on screen before it can take them.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    rig.doorTicks(doorTicks);
    // Drops the opening door's cue, so that the list holds just what the presses cause.
    rig.cues.played.clear();
    // Sent to the window rather than to a chosen child, so Qt itself finds the element on top.
    // That tests the stacking and the hotspot's real extent, which direct handler calls cannot.
    QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(rig.cues.played, QStringList{cue});
    QCOMPARE(w.sniperState(), cue == "PlayerHits" ? SniperState::Hit : SniperState::Aiming);

    // A second press anywhere only clicks.
    QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, at);
    // No release has followed this press, so the cue must come from the press itself.
    QCOMPARE(rig.cues.played, (QStringList{cue, "PlayerClicks"}));
}

// Builds the window without a Rig to test how cells are cut from a strip. The fakes are declared
// before the window and so outlive it.
void TestSniperWindow::avatarCells()
{
    FakePlatform platform;
    FakeCapture capture;
    FakeCues cues;
    FrmSniper w(platform, capture, cues);
    // Cells are numbered row by row: 11 is the first of the second row.
    w.setAvatarStrip(7, fixtureStrip());
    // The first and last cell of both rows. Opposite corner pixels must have the cell's own
    // colour, which catches a cut that is off by a pixel or runs into a neighbour.
    for (int cell : {0, 10, 11, 21}) {
        const QImage img = w.avatarCell(7, cell).toImage();
        QCOMPARE(img.size(), QSize(100, 100));
        QCOMPARE(img.pixelColor(0, 0), cellColour(cell));
        QCOMPARE(img.pixelColor(99, 99), cellColour(cell));
    }
    // An avatar without a strip, or out of range, shows a blank cell; the
    // encounter still runs.
    w.setAvatarStrip(9, QPixmap());
    // In turn: an avatar given an empty picture, avatar numbers above and below the range, and
    // cell 22, one past the last cell of a valid strip.
    for (auto [avatar, cell] : {std::pair{9, 0}, {11, 0}, {-1, 0}, {7, 22}}) {
        const QImage img = w.avatarCell(avatar, cell).toImage();
        QCOMPARE(img.size(), QSize(100, 100));
        QCOMPARE(img.pixelColor(50, 50), QColor(Qt::black));
    }
    FakeRules rules;
    w.setRules(&rules);
    w.Init(42);
    QVERIFY(w.isVisible());
    QCOMPARE(w.shownCell(), 0);
}

// Names match without regard to case, but must match whole. Anything else gives -1.
void TestSniperWindow::cueNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("cue");
    QTest::newRow("StartGame") << "StartGame" << int(pm::SoundCues::StartGame);
    QTest::newRow("Startgame") << "Startgame" << int(pm::SoundCues::StartGame);
    QTest::newRow("startgame") << "startgame" << int(pm::SoundCues::StartGame);
    QTest::newRow("ACTIVATE") << "ACTIVATE" << int(pm::SoundCues::Activate);
    QTest::newRow("Message") << "Message" << int(pm::SoundCues::Message);
    QTest::newRow("OpenDoor") << "OpenDoor" << int(pm::SoundCues::OpenDoor);
    QTest::newRow("PlayerClicks") << "PlayerClicks" << int(pm::SoundCues::PlayerClicks);
    QTest::newRow("playerhits") << "playerhits" << int(pm::SoundCues::PlayerHits);
    QTest::newRow("PlayerMisses") << "PlayerMisses" << int(pm::SoundCues::PlayerMisses);
    QTest::newRow("SniperShoots") << "SniperShoots" << int(pm::SoundCues::SniperShoots);
    QTest::newRow("unknown") << "Explosion" << -1;
    QTest::newRow("file name is not a cue") << "OpenDoor.wav" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSniperWindow::cueNames()
{
    QFETCH(QString, name);
    QFETCH(int, cue);
    QCOMPARE(pm::SoundCues::cueIndex(name), cue);
}

// The click lies in the folder itself, the seven others in its Sounds folder;
// a folder that lacks a file falls through to the next.
void TestSniperWindow::cueFilesFound()
{
    // Two folders are searched in order, work before exeDir. OpenDoor is in both, so the first
    // wins; StartGame is in the second alone; Message is in neither and gives an empty path.
    QTemporaryDir work, exeDir;
    QVERIFY(work.isValid() && exeDir.isValid());
    QDir(work.path()).mkdir("Sounds");
    QDir(exeDir.path()).mkdir("Sounds");
    // Creates an empty file, which is enough because the search does not need valid sound data.
    // The lambda must return void, since a failing QVERIFY leaves it with a bare return.
    auto touch = [](const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    touch(work.filePath("PlayerClicks.wav"));
    touch(work.filePath("Sounds/OpenDoor.wav"));
    touch(work.filePath("OpenDoor.wav"));            // wrong place: ignored
    touch(work.filePath("Sounds/PlayerClicks.wav")); // wrong place: ignored
    touch(exeDir.filePath("Sounds/OpenDoor.wav"));
    touch(exeDir.filePath("Sounds/StartGame.wav"));

    const QStringList dirs{work.path(), exeDir.path()};
    using pm::SoundCues;
    QCOMPARE(SoundCues::findCueFile(SoundCues::PlayerClicks, dirs), work.filePath("PlayerClicks.wav"));
    QCOMPARE(SoundCues::findCueFile(SoundCues::OpenDoor, dirs), QDir(work.path()).filePath("Sounds/OpenDoor.wav"));
    QCOMPARE(SoundCues::findCueFile(SoundCues::StartGame, dirs), QDir(exeDir.path()).filePath("Sounds/StartGame.wav"));
    QCOMPARE(SoundCues::findCueFile(SoundCues::Message, dirs), QString());
    // The index that cueIndex gives for an unknown name must be accepted here and find nothing.
    QCOMPARE(SoundCues::findCueFile(-1, dirs), QString());
}

// The window tests need a widget application, which this macro sets up when Qt Widgets is in use;
// a guiless main could not create the window.
QTEST_MAIN(TestSniperWindow)
#include "test_sniperwindow.moc"
