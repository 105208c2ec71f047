// The match against the computer: the attack clock, scores and limits,
// pause and resume, the exit dialog, and the end of every encounter. The
// rules are driven bare first, then through the panel and the real sniper
// window.

#include "solofixture.h"

#include "shell/dialogs.h"
#include "solo/solomatch.h"
#include "solo/solosniper.h"

#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

// The rules with nothing around them but fakes: no widget anywhere.
struct BareMatch : solo::SoloMatchView {
    EventLog log;
    solo::SoloVariables vars;
    ScriptedRandom random;
    FakeSniper sniper{log};
    solo::SoloMatch match{vars, random, [this] { return &sniper; }};
    QList<solo::Winner> marked;
    std::function<void(const QString&)> whileBoxOpen;

    BareMatch(int intervalMs = 1000, int scoreLimit = 70, int minutes = 0)
    {
        vars.lngAttackInterval = intervalMs;
        vars.intScoreLimit = std::int16_t(scoreLimit);
        vars.intTimeLimitMinutes = std::int16_t(minutes);
        match.setView(this);
        match.start();
        log.events.clear();
    }
    void raisePanel() override { }
    void showScores(std::int16_t p, std::int16_t c) override { log.add(QStringLiteral("scores %1:%2").arg(p).arg(c)); }
    void showEndMessage(const QString& text) override
    {
        log.add(QStringLiteral("box ") + text);
        if (whileBoxOpen)
            whileBoxOpen(text);
        log.add(QStringLiteral("closed"));
    }
    void markWinner(solo::Winner w) override { marked << w; }
    void showPaused(bool) override { }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            match.tmrAttack_Timer();
    }
};

// Starts a match from the preferences panel with the given settings.
solo::FrmGame& startMatch(SoloFixture& f, int intervalMs = 1000, int scoreLimit = 70, int minutes = 0)
{
    f.start();
    f.ctx.lngAttackInterval = intervalMs;
    f.ctx.intScoreLimit = std::int16_t(scoreLimit);
    f.ctx.intTimeLimitMinutes = std::int16_t(minutes);
    f.ctx.frmMain()->cmbStartGame_Click();
    return *f.ctx.frmGame();
}

void ticks(solo::SoloMatch& m, int n)
{
    for (int i = 0; i < n; ++i)
        m.tmrAttack_Timer();
}

} // namespace

class TestMatch : public QObject {
    Q_OBJECT
private slots:
    void attackIntervalIsDrawnAtEveryArming_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("interval");
        // unit / 2 + RandomNumber(unit): from unit/2 + 1 to 3 * unit / 2.
        QTest::newRow("Never? lowest") << 75000 << 0.0 << 37501;
        QTest::newRow("Never? highest") << 75000 << 0.9999999 << 112500;
        QTest::newRow("Medium middle") << 15000 << 0.5 << 15001;
        QTest::newRow("Always? lowest") << 1000 << 0.0 << 501;
        QTest::newRow("Always? highest") << 1000 << 0.9999999 << 1500;
    }
    void attackIntervalIsDrawnAtEveryArming()
    {
        QFETCH(int, unit);
        QFETCH(double, fraction);
        QFETCH(int, interval);
        BareMatch b(unit);
        b.random.script = {fraction};
        b.match.setAttackTimer();
        QCOMPARE(b.match.tmrAttack.interval(), interval);
        QVERIFY(b.match.tmrAttack.isActive());
        // A fresh draw at the next arming.
        b.random.script = {0.25};
        b.match.setAttackTimer();
        QCOMPARE(b.match.tmrAttack.interval(), unit / 2 + unit / 4 + 1);
    }

    void attackComesOnTheTwentiethTick()
    {
        BareMatch b;
        b.ticks(19);
        QVERIFY(b.sniper.inits.isEmpty());
        QVERIFY(b.match.tmrAttack.isActive());
        const int reseeds = b.random.reseeds;
        b.random.script = {0.95};
        b.match.tmrAttack_Timer();
        QCOMPARE(b.sniper.inits, QList<int>{10});
        QCOMPARE(b.random.reseeds, reseeds + 1);
        QVERIFY(!b.match.tmrAttack.isActive());
        QVERIFY(b.match.bUnderAttack);
        QCOMPARE(int(b.match.intAttackTicks), 0);
    }

    void bothSidesReachTheScoreLimit()
    {
        BareMatch b(1000, 10);
        b.vars.intPlayerScore = 10;
        b.vars.intComputerScore = 12;
        b.match.UpdateScores();
        // "StartGame" sounds after each box has been closed.
        QCOMPARE(b.log.events,
                 (QStringList{"scores 10:12", "box You reached the score limit.", "closed", "cue StartGame",
                              "box The computer reached the score limit.", "closed", "cue StartGame"}));
        QVERIFY(b.match.bGameOver);
        QVERIFY(!b.match.tmrAttack.isActive() && !b.match.tmrTimelimit.isActive());
        QVERIFY(b.marked.isEmpty()); // a score-limit end marks nobody
    }

    void timeLimit_data()
    {
        QTest::addColumn<int>("player");
        QTest::addColumn<int>("computer");
        QTest::addColumn<solo::Winner>("winner");
        QTest::newRow("player ahead") << 5 << 3 << solo::Winner::Player;
        QTest::newRow("computer ahead") << 2 << 4 << solo::Winner::Computer;
        QTest::newRow("tie") << 4 << 4 << solo::Winner::Nobody;
    }
    void timeLimit()
    {
        QFETCH(int, player);
        QFETCH(int, computer);
        QFETCH(solo::Winner, winner);
        BareMatch b(1000, 70, 15);
        b.vars.intPlayerScore = std::int16_t(player);
        b.vars.intComputerScore = std::int16_t(computer);
        for (int i = 0; i < 14; ++i)
            b.match.tmrTimelimit_Timer();
        QVERIFY(b.log.events.isEmpty());
        b.match.tmrTimelimit_Timer();
        QCOMPARE(b.log.events, (QStringList{"box The time limit has been reached.", "closed", "cue StartGame"}));
        QCOMPARE(b.marked, QList<solo::Winner>{winner});
        QVERIFY(b.match.bGameOver);
    }

    // While the time-limit box is open the sniper still out lands its point:
    // it is shown, the marking keeps the moment the time ran out, and a point
    // that reaches the score limit brings its box after the first is closed.
    void timeLimitWhileASniperIsOut()
    {
        BareMatch b(1000, 5, 3);
        b.vars.intPlayerScore = 4;
        b.vars.intComputerScore = 4;
        b.ticks(20);
        b.log.events.clear();
        b.whileBoxOpen = [&](const QString& text) {
            if (text.startsWith(QStringLiteral("The time")))
                b.match.encounterEnded(true);
        };
        for (int i = 0; i < 3; ++i)
            b.match.tmrTimelimit_Timer();
        QCOMPARE(b.log.events,
                 (QStringList{"box The time limit has been reached.", "scores 5:4", "closed", "cue StartGame",
                              "box You reached the score limit.", "closed", "cue StartGame"}));
        QCOMPARE(b.marked, QList<solo::Winner>{solo::Winner::Nobody});
        QVERIFY(!b.match.tmrAttack.isActive());
    }

    void noTimeLimitNeverEnds()
    {
        BareMatch b;
        for (int i = 0; i < 40000; ++i) // past the 16-bit range of the count
            b.match.tmrTimelimit_Timer();
        QVERIFY(!b.match.bGameOver);
        QVERIFY(b.log.events.isEmpty());
    }

    void matchStart()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& m = f.ctx.match();
        QCOMPARE(g.size(), QSize(150, 73));
        QCOMPARE(g.lblScorePlayer->text(), QStringLiteral("0"));
        QCOMPARE(g.lblNameComputer->text(), QStringLiteral("Computer"));
        QCOMPARE(g.cmbMinimize->toolTip(), QStringLiteral("Pause"));
        QVERIFY(FakePlatform::isTopmost(&g));
        QVERIFY(m.tmrTimelimit.isActive());
        QCOMPARE(m.tmrTimelimit.interval(), 60000);
        QVERIFY(m.attackTimerEnabled() && m.tmrAttack.isActive());
        QVERIFY(!m.bGameOver && !m.bUnderAttack && !m.bAmPaused);
        QVERIFY(f.random.reseeds >= 1);
    }

    void pauseKeepsTheCount()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& m = f.ctx.match();
        const int interval = m.tmrAttack.interval();
        ticks(m, 7);
        g.cmbMinimize->click();
        QVERIFY(!m.tmrAttack.isActive());
        QVERIFY(m.tmrTimelimit.isActive()); // wall-clock minutes count on
        QVERIFY(m.bAmPaused);
        QCOMPARE(g.windowTitle(), QStringLiteral("Pelterbox - Paused"));
        QVERIFY(g.isMinimized());
        QVERIFY(f.ctx.dlgMinimize().isVisible()); // first pause warns

        g.showNormal(); // restored from the taskbar
        QVERIFY(m.tmrAttack.isActive());
        QVERIFY(!m.bAmPaused);
        QCOMPARE(g.windowTitle(), QStringLiteral("Pelterbox"));
        QCOMPARE(m.tmrAttack.interval(), interval);
        ticks(m, 12);
        QVERIFY(f.sniper.inits.isEmpty());
        m.tmrAttack_Timer();
        QCOMPARE(f.sniper.inits.size(), 1);
    }

    // sway, among others, ignores a minimize request, and the toolkit still
    // calls the panel minimized: the pause must show on the panel itself
    // and the same button must end it, or the player is stuck in it.
    void pauseOnAPanelThatStaysOnScreen()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& m = f.ctx.match();
        g.cmbMinimize->click();
        QVERIFY(m.bAmPaused);
        QCOMPARE(g.lblCaption->text(), QStringLiteral("Paused"));
        QCOMPARE(g.cmbMinimize->toolTip(), QStringLiteral("Resume"));
        g.cmbMinimize->click(); // pressed again: it is on screen after all
        QVERIFY(!m.bAmPaused);
        QVERIFY(m.tmrAttack.isActive());
        QVERIFY(!g.isMinimized());
        QCOMPARE(g.windowTitle(), QStringLiteral("Pelterbox"));
        QCOMPARE(g.lblCaption->text(), QStringLiteral("Pelterbox"));
        QCOMPARE(g.cmbMinimize->toolTip(), QStringLiteral("Pause"));
        g.cmbMinimize->click(); // and a pause again, not a resume
        QVERIFY(m.bAmPaused);
    }

    // Tiling window managers float a window whose smallest and largest
    // sizes are one: every size the panel takes is fixed so.
    void panelSizeIsAlwaysFixed()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(g.minimumSize(), g.size());
            QCOMPARE(g.maximumSize(), g.size());
            g.tgbSlim->click();
        }
        QCOMPARE(g.size(), QSize(150, 25));
        QCOMPARE(f.ctx.frmMain()->minimumSize(), QSize(150, 250));
        QCOMPARE(f.ctx.frmMain()->maximumSize(), QSize(150, 250));
    }

    void restoreDuringAnAttackEndsThePauseWithIt()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& m = f.ctx.match();
        ticks(m, 20);
        g.cmbMinimize_Click();
        g.showNormal();
        QVERIFY(!m.tmrAttack.isActive()); // the sniper is still out
        QCOMPARE(g.windowTitle(), QStringLiteral("Pelterbox"));
        m.encounterEnded(true);
        QVERIFY(m.tmrAttack.isActive());
    }

    void pausedAttackEndLeavesTheClockOff()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& m = f.ctx.match();
        ticks(m, 20);
        g.cmbMinimize_Click();
        m.encounterEnded(false);
        QVERIFY(!m.tmrAttack.isActive());
        QVERIFY(!m.bUnderAttack);
        g.showNormal();
        QVERIFY(m.tmrAttack.isActive());
    }

    void attackEndingDuringTheExitDialogRearmsTheClock()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& m = f.ctx.match();
        ticks(m, 20);
        g.cmbExit->click();
        QVERIFY(!g.isVisible());
        QVERIFY(f.ctx.dlgExit());
        QVERIFY(m.tmrTimelimit.isActive()); // wall-clock minutes count on
        m.encounterEnded(true);
        QVERIFY(m.tmrAttack.isActive());
        QVERIFY(!g.isVisible());
        QCOMPARE(g.lblScorePlayer->text(), QStringLiteral("1"));
    }

    void cancelResumesButNotDuringAnAttack()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& m = f.ctx.match();
        g.cmbExit->click();
        QVERIFY(!m.tmrAttack.isActive());
        f.ctx.dlgExit()->CancelButton->click();
        QVERIFY(g.isVisible());
        QVERIFY(m.tmrAttack.isActive());

        ticks(m, 20);
        g.cmbExit->click();
        f.ctx.dlgExit()->CancelButton->click();
        QVERIFY(!m.tmrAttack.isActive()); // re-armed by the attack's end
    }

    void afterTheMatchNoSniperComes()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f, 1000, 10);
        solo::SoloMatch& m = f.ctx.match();
        f.ctx.intComputerScore = 10;
        g.UpdateScores();
        QVERIFY(m.bGameOver);
        g.setAttackTimer();
        g.cmbMinimize_Click();
        g.showNormal();
        g.tgbSlim->click();
        g.tgbSlim->click();
        g.cmbExit->click();
        f.ctx.dlgExit()->CancelButton->click();
        QVERIFY(!m.tmrAttack.isActive());
        QVERIFY(!m.attackTimerEnabled());
        QCOMPARE(f.ctx.messages.size(), 1);
    }

    void slimMatchPanel()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        g.tgbSlim->click();
        QCOMPARE(g.height(), 25);
        QVERIFY(f.ctx.match().tmrAttack.isActive());
        QTest::mouseDClick(g.lblCaption, Qt::LeftButton);
        QCOMPARE(g.height(), 73);
    }

    // "New Game" starts the fresh copy first, then stores the place the
    // preferences panel had when the match began, then ends.
    void newGameStartsTheCopyBeforeStoringThePlace()
    {
        SoloFixture f;
        f.store("Window Left Pelterbox", "1500");
        f.store("Window Top Pelterbox", "3000");
        solo::FrmGame& g = startMatch(f);
        g.move(700, 500); // dragged during the match
        f.log.events.clear();
        g.cmbExit->click();
        f.ctx.dlgExit()->cmbNew->click();
        QCOMPARE(f.log.events,
                 (QStringList{"start " + QCoreApplication::applicationFilePath(), "write Window Left Pelterbox=1500",
                              "write Window Top Pelterbox=3000", "end"}));
    }

    // The real sniper window: its end of an encounter books one point, then
    // shows the scores, then arms the clock.
    void encounterEndBooksOnePoint_data()
    {
        QTest::addColumn<bool>("hit");
        QTest::addColumn<int>("playerBefore");
        QTest::addColumn<int>("player");
        QTest::addColumn<int>("computer");
        QTest::addColumn<bool>("rearmed");
        QTest::newRow("hit") << true << 0 << 1 << 0 << true;
        QTest::newRow("shot") << false << 0 << 0 << 1 << true;
        QTest::newRow("hit reaches the limit") << true << 9 << 10 << 0 << false;
    }
    void encounterEndBooksOnePoint()
    {
        QFETCH(bool, hit);
        QFETCH(int, playerBefore);
        QFETCH(int, player);
        QFETCH(int, computer);
        QFETCH(bool, rearmed);
        SoloFixture f;
        f.ctx.realSniper = true;
        solo::FrmMain& prefs = f.start();
        // The shoot time follows the difficulty chosen, not the default.
        prefs.cmbDifficultyUp_Click();
        f.ctx.intScoreLimit = 10;
        prefs.cmbStartGame_Click();
        solo::SoloMatch& m = f.ctx.match();
        FrmSniper& w = f.ctx.realSniperWindow()->window();
        QCOMPARE(w.shootTime(), 1150);
        f.ctx.intPlayerScore = std::int16_t(playerBefore);

        f.random.script = {0.0, 0.5, 0.999}; // avatar, then top and left
        ticks(m, 20);
        QVERIFY(w.isVisible());
        // Top is drawn before left, each in whole twips from 1 to the free range.
        QCOMPARE(w.pos(), QPoint(1175, 460));
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        if (hit)
            w.imgHotspot_Click();
        else
            w.tmrShoot_Timer();
        w.tmrCloseAgain_Timer();
        QCOMPARE(int(f.ctx.intPlayerScore + f.ctx.intComputerScore), playerBefore); // only once it has gone
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        QVERIFY(!w.isVisible());
        QCOMPARE(int(f.ctx.intPlayerScore), player);
        QCOMPARE(int(f.ctx.intComputerScore), computer);
        QCOMPARE(f.ctx.frmGame()->lblScorePlayer->text(), QString::number(player));
        QCOMPARE(m.tmrAttack.isActive(), rearmed);
        QVERIFY(!m.bUnderAttack || !rearmed);
    }

    // The whole edge case on the real window: the time runs out at a tie
    // while the sniper is out; the player hits it while the box is open and
    // that point reaches the score limit.
    void timeLimitWithTheRealSniperOut()
    {
        SoloFixture f;
        f.ctx.realSniper = true;
        solo::FrmGame& g = startMatch(f, 1000, 10, 2);
        solo::SoloMatch& m = f.ctx.match();
        FrmSniper& w = f.ctx.realSniperWindow()->window();
        f.ctx.intPlayerScore = 9;
        f.ctx.intComputerScore = 9;
        ticks(m, 20);
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        f.ctx.onMessage = [&](const QString& text) {
            if (!text.startsWith(QStringLiteral("The time")))
                return;
            // The player's windows run while the box is open.
            w.imgHotspot_Click();
            w.tmrCloseAgain_Timer();
            for (int i = 0; i < 11; ++i)
                w.tmrOpenClose_Timer();
        };
        m.tmrTimelimit_Timer();
        m.tmrTimelimit_Timer();
        QCOMPARE(f.ctx.messages, (QStringList{"The time limit has been reached.", "You reached the score limit."}));
        QCOMPARE(g.lblScorePlayer->text(), QStringLiteral("10"));
        for (QLabel* l : {g.lblScorePlayer, g.lblNamePlayer, g.lblScoreComputer, g.lblNameComputer})
            QVERIFY2(!l->font().bold(), qPrintable(l->text()));
        QVERIFY(!m.tmrAttack.isActive());
    }
};

QTEST_MAIN(TestMatch)
#include "test_match.moc"
