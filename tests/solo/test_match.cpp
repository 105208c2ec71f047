// The match against the computer: the attack clock, scores and limits,
// pause and resume, the exit dialog, and the end of every encounter.

#include "solofixture.h"

#include "shell/dialogs.h"
#include "sniper/desktopcapture.h"
#include "sniper/soundcues.h"
#include "solo/solosniper.h"

#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

// Starts a match from the preferences panel with the given settings.
solo::FrmGame& startMatch(SoloFixture& f, int intervalMs = 1000, int scoreLimit = 70, int minutes = 0)
{
    f.start();
    f.ctx.lngAttackInterval = intervalMs;
    f.ctx.intScoreLimit = std::int16_t(scoreLimit);
    f.ctx.intTimeLimitMinutes = std::int16_t(minutes);
    f.ctx.frmMain()->cmbStartGame_Click();
    return *f.ctx.frmGameIfLoaded();
}

void ticks(solo::FrmGame& g, int n)
{
    for (int i = 0; i < n; ++i)
        g.tmrAttack_Timer();
}

class NullCapture : public DesktopCapture {
public:
    QPixmap CaptureDesktopRect(int, int, int w, int h) override { return neutralDoorPicture(w, h); }
};

class RecordingCues : public CuePlayer {
public:
    QStringList played;
    void play(const QString& cue) override { played << cue; }
};

} // namespace

class TestMatch : public QObject {
    Q_OBJECT
private slots:
    void matchStart()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        QCOMPARE(g.size(), QSize(150, 73));
        QCOMPARE(g.lblScorePlayer->text(), QStringLiteral("0"));
        QCOMPARE(g.lblNameComputer->text(), QStringLiteral("Computer"));
        QCOMPARE(g.cmbMinimize->toolTip(), QStringLiteral("Pause"));
        QVERIFY(FakePlatform::isTopmost(&g));
        QVERIFY(g.tmrTimelimit.isActive());
        QCOMPARE(g.tmrTimelimit.interval(), 60000);
        QVERIFY(g.attackTimerEnabled() && g.tmrAttack.isActive());
        QVERIFY(!g.bGameOver && !g.bUnderAttack && !g.bAmPaused);
        QVERIFY(f.random.reseeds >= 1);
    }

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
        SoloFixture f;
        solo::FrmGame& g = startMatch(f, unit);
        f.random.script = {fraction};
        g.setAttackTimer();
        QCOMPARE(g.tmrAttack.interval(), interval);
        QVERIFY(g.tmrAttack.isActive());
        // A fresh draw at the next arming.
        f.random.script = {0.25};
        g.setAttackTimer();
        QCOMPARE(g.tmrAttack.interval(), unit / 2 + unit / 4 + 1);
    }

    void attackComesOnTheTwentiethTick()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        ticks(g, 19);
        QVERIFY(f.sniper.inits.isEmpty());
        QVERIFY(g.tmrAttack.isActive());
        const int reseeds = f.random.reseeds;
        f.random.script = {0.95};
        g.tmrAttack_Timer();
        QCOMPARE(f.sniper.inits, QList<int>{10});
        QCOMPARE(f.random.reseeds, reseeds + 1);
        QVERIFY(!g.tmrAttack.isActive());
        QVERIFY(g.bUnderAttack);
        QCOMPARE(int(g.intAttackTicks), 0);
    }

    void pauseKeepsTheCount()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        const int interval = g.tmrAttack.interval();
        ticks(g, 7);
        g.cmbMinimize->click();
        QVERIFY(!g.tmrAttack.isActive());
        QVERIFY(g.bAmPaused);
        QCOMPARE(g.windowTitle(), QStringLiteral("Pelterbox - Paused"));
        QVERIFY(g.isMinimized());
        QVERIFY(f.ctx.dlgMinimize().isVisible()); // first pause warns

        g.showNormal(); // restored from the taskbar
        QVERIFY(g.tmrAttack.isActive());
        QVERIFY(!g.bAmPaused);
        QCOMPARE(g.windowTitle(), QStringLiteral("Pelterbox"));
        QCOMPARE(g.tmrAttack.interval(), interval);
        ticks(g, 12);
        QVERIFY(f.sniper.inits.isEmpty());
        g.tmrAttack_Timer();
        QCOMPARE(f.sniper.inits.size(), 1);
    }

    void restoreDuringAnAttackEndsThePauseWithIt()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        ticks(g, 20);
        g.cmbMinimize_Click();
        g.showNormal();
        QVERIFY(!g.tmrAttack.isActive()); // the sniper is still out
        QCOMPARE(g.windowTitle(), QStringLiteral("Pelterbox"));
        ++f.ctx.intPlayerScore;
        g.UpdateScores();
        g.setAttackTimer();
        QVERIFY(g.tmrAttack.isActive());
    }

    void pausedAttackEndLeavesTheClockOff()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        ticks(g, 20);
        g.cmbMinimize_Click();
        ++f.ctx.intComputerScore;
        g.UpdateScores();
        g.setAttackTimer();
        QVERIFY(!g.tmrAttack.isActive());
        QVERIFY(!g.bUnderAttack);
        g.showNormal();
        QVERIFY(g.tmrAttack.isActive());
    }

    void bothSidesReachTheScoreLimit()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f, 1000, 10);
        f.sniper.cues.clear();
        QStringList cuesWhileOpen;
        f.ctx.onMessage = [&](const QString&) { cuesWhileOpen << f.sniper.cues.join(','); };
        f.ctx.intPlayerScore = 10;
        f.ctx.intComputerScore = 12;
        g.UpdateScores();
        QCOMPARE(f.ctx.messages,
                 (QStringList{"You reached the score limit.", "The computer reached the score limit."}));
        // "StartGame" sounds after each box has been closed.
        QCOMPARE(cuesWhileOpen, (QStringList{"", "StartGame"}));
        QCOMPARE(f.sniper.cues, (QStringList{"StartGame", "StartGame"}));
        QVERIFY(g.bGameOver);
        QVERIFY(!g.tmrAttack.isActive() && !g.tmrTimelimit.isActive());
        QCOMPARE(g.lblScoreComputer->text(), QStringLiteral("12"));
        QVERIFY(!g.lblNamePlayer->font().bold() && !g.lblNameComputer->font().bold());
    }

    void timeLimit_data()
    {
        QTest::addColumn<int>("player");
        QTest::addColumn<int>("computer");
        QTest::addColumn<bool>("playerBold");
        QTest::addColumn<bool>("computerBold");
        QTest::newRow("player ahead") << 5 << 3 << true << false;
        QTest::newRow("computer ahead") << 2 << 4 << false << true;
        QTest::newRow("tie") << 4 << 4 << false << false;
    }
    void timeLimit()
    {
        QFETCH(int, player);
        QFETCH(int, computer);
        QFETCH(bool, playerBold);
        QFETCH(bool, computerBold);
        SoloFixture f;
        solo::FrmGame& g = startMatch(f, 1000, 70, 15);
        f.ctx.intPlayerScore = std::int16_t(player);
        f.ctx.intComputerScore = std::int16_t(computer);
        for (int i = 0; i < 14; ++i)
            g.tmrTimelimit_Timer();
        QVERIFY(f.ctx.messages.isEmpty());
        g.tmrTimelimit_Timer();
        QCOMPARE(f.ctx.messages, QStringList{"The time limit has been reached."});
        QVERIFY(g.bGameOver);
        QCOMPARE(g.lblScorePlayer->font().bold(), playerBold);
        QCOMPARE(g.lblNamePlayer->font().bold(), playerBold);
        QCOMPARE(g.lblScoreComputer->font().bold(), computerBold);
        QCOMPARE(g.lblNameComputer->font().bold(), computerBold);
    }

    void noTimeLimitNeverEnds()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        for (int i = 0; i < 40000; ++i) // past the 16-bit range of the count
            g.tmrTimelimit_Timer();
        QVERIFY(!g.bGameOver);
        QVERIFY(f.ctx.messages.isEmpty());
    }

    void attackEndingDuringTheExitDialogRearmsTheClock()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        ticks(g, 20);
        g.cmbExit->click();
        QVERIFY(!g.isVisible());
        QVERIFY(f.ctx.dlgExit());
        ++f.ctx.intPlayerScore;
        g.UpdateScores();
        g.setAttackTimer();
        QVERIFY(g.tmrAttack.isActive());
        QVERIFY(!g.isVisible());
        QCOMPARE(g.lblScorePlayer->text(), QStringLiteral("1"));
    }

    void cancelResumesButNotDuringAnAttack()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        g.cmbExit->click();
        QVERIFY(!g.tmrAttack.isActive());
        f.ctx.dlgExit()->CancelButton->click();
        QVERIFY(g.isVisible());
        QVERIFY(g.tmrAttack.isActive());

        ticks(g, 20);
        g.cmbExit->click();
        f.ctx.dlgExit()->CancelButton->click();
        QVERIFY(!g.tmrAttack.isActive()); // re-armed by the attack's end
    }

    void afterTheMatchNoSniperComes()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f, 1000, 10);
        f.ctx.intComputerScore = 10;
        g.UpdateScores();
        QVERIFY(g.bGameOver);
        g.setAttackTimer();
        g.cmbMinimize_Click();
        g.showNormal();
        g.tgbSlim->click();
        g.tgbSlim->click();
        g.cmbExit->click();
        f.ctx.dlgExit()->CancelButton->click();
        QVERIFY(!g.tmrAttack.isActive());
        QVERIFY(!g.attackTimerEnabled());
        QCOMPARE(f.ctx.messages.size(), 1);
    }

    void slimMatchPanel()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        g.tgbSlim->click();
        QCOMPARE(g.height(), 25);
        QVERIFY(g.tmrAttack.isActive());
        QTest::mouseDClick(g.lblCaption, Qt::LeftButton);
        QCOMPARE(g.height(), 73);
    }

    // The real sniper window's end of an encounter books one point, then
    // shows the scores, then arms the clock.
    void encounterEndBooksOnePoint_data()
    {
        QTest::addColumn<bool>("hit");
        QTest::addColumn<int>("scoreLimit");
        QTest::addColumn<int>("player");
        QTest::addColumn<int>("computer");
        QTest::addColumn<bool>("rearmed");
        QTest::newRow("hit") << true << 70 << 1 << 0 << true;
        QTest::newRow("shot") << false << 70 << 0 << 1 << true;
        QTest::newRow("hit reaches the limit") << true << 1 << 1 << 0 << false;
    }
    void encounterEndBooksOnePoint()
    {
        QFETCH(bool, hit);
        QFETCH(int, scoreLimit);
        QFETCH(int, player);
        QFETCH(int, computer);
        QFETCH(bool, rearmed);
        QTemporaryDir dir;
        FakePlatform platform;
        LoggingSettings settings(dir);
        ScriptedRandom random;
        TestSoloContext ctx(settings, platform, random);
        NullCapture capture;
        RecordingCues cues;
        std::unique_ptr<solo::SoloSniper> sniper;
        ctx.setSniperLoader([&](solo::SoloContext& c) {
            sniper = std::make_unique<solo::SoloSniper>(c, capture, cues);
            return sniper.get();
        });
        ctx.startProgram();
        ctx.intScoreLimit = std::int16_t(scoreLimit);
        ctx.frmMain()->cmbStartGame_Click();
        solo::FrmGame& g = *ctx.frmGameIfLoaded();
        QCOMPARE(sniper->window().shootTime(), 1300);

        random.script = {0.0, 0.5, 0.999}; // avatar, then top and left
        ticks(g, 20);
        FrmSniper& w = sniper->window();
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
        QCOMPARE(ctx.intPlayerScore + ctx.intComputerScore, 0); // only once it has gone
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        QVERIFY(!w.isVisible());
        QCOMPARE(int(ctx.intPlayerScore), player);
        QCOMPARE(int(ctx.intComputerScore), computer);
        QCOMPARE(g.lblScorePlayer->text(), QString::number(player));
        QCOMPARE(g.tmrAttack.isActive(), rearmed);
        QVERIFY(!g.bUnderAttack || !rearmed);
    }
};

QTEST_MAIN(TestMatch)
#include "test_match.moc"
