// Every box and dialog Pelterbox can show, as the X server really draws it:
// its words must stand out from its background. (The panels' light label
// colour once reached the end-of-match boxes and left them blank.)

#include "solofixture.h"

#include "shell/dialogs.h"
#include "tests/support/legibility.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace pm;
using namespace pm::test;

namespace {

// Starts a match whose message boxes really open, besides being recorded. The limits are set
// between start() and the click, so the match begins with 10 points and one minute. An unexposed
// panel only warns, because QVERIFY cannot be used in a function that returns a value.
solo::FrmGame& startMatch(SoloFixture& f)
{
    f.ctx.realBoxes = true;
    f.start();
    f.ctx.intScoreLimit = 10;
    f.ctx.intTimeLimitMinutes = 1;
    f.ctx.frmMain()->cmbStartGame_Click();
    solo::FrmGame& g = *f.ctx.frmGame();
    if (!QTest::qWaitForWindowExposed(&g))
        qWarning("the match panel was not shown");
    return g;
}

} // namespace

class TestBoxes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every case of the class, so on another platform plugin
        // nothing is measured.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server");
    }

    void endOfMatchBoxes_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("text");
        QTest::newRow("player") << "player"
                                << "You reached the score limit.";
        QTest::newRow("computer") << "computer"
                                  << "The computer reached the score limit.";
        QTest::newRow("time") << "time"
                              << "The time limit has been reached.";
    }
    // The step that ends the match is handed over as a function, because the modal box holds up
    // the call that opens it and has to be measured while that call is still running.
    void endOfMatchBoxes()
    {
        QFETCH(QString, end);
        QFETCH(QString, text);
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        solo::SoloMatch& match = f.ctx.match();
        const Measured m = measureModalBox(
            [&] {
                if (end == QLatin1String("player")) {
                    // Ten equals the limit set in startMatch. The other side stays at 0, so only
                    // one box comes; with both at the limit a second would follow.
                    f.ctx.intPlayerScore = 10;
                    g.UpdateScores();
                } else if (end == QLatin1String("computer")) {
                    f.ctx.intComputerScore = 10;
                    g.UpdateScores();
                } else {
                    // The limit is one minute, so a single direct call ends the match without
                    // waiting for the 60-second timer.
                    match.tmrTimelimit_Timer();
                }
            },
            QStringLiteral("box-") + end);
        // Comparing the words first shows that the intended box was measured, not some other
        // window.
        QCOMPARE(m.text, text);
        QVERIFY2(m.lowest >= kReadable, qPrintable(m.report.join(QStringLiteral("; "))));
    }

    void newGameFailureBox()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        f.platform.startSucceeds = false;
        // The exit dialog is opened beforehand, so the measured step holds just the "New Game"
        // click, which brings the failure box when the platform refuses to start a copy.
        g.cmbExit_Click();
        const Measured m = measureModalBox([&] { f.ctx.dlgExit()->cmbNew->click(); }, QStringLiteral("box-newgame"));
        QCOMPARE(m.text, QStringLiteral("A new game could not be started."));
        QVERIFY2(m.lowest >= kReadable, qPrintable(m.report.join(QStringLiteral("; "))));
    }

    void dialogs()
    {
        SoloFixture f;
        solo::FrmGame& g = startMatch(f);
        // The first pause on a fresh store brings up the minimize warning. It does not block, so
        // it can be measured after the call returns.
        g.cmbMinimize_Click();
        const Measured warning = measureWindow(&f.ctx.dlgMinimize(), QStringLiteral("dialog-minimize"));
        QVERIFY2(warning.lowest >= kReadable, qPrintable(warning.report.join(QStringLiteral("; "))));
        f.ctx.dlgMinimize().cmdOk_Click();
        // Restoring the panel ends the pause, so the exit dialog is opened from a running match.
        g.showNormal();
        g.cmbExit_Click();
        const Measured exit = measureWindow(f.ctx.dlgExit(), QStringLiteral("dialog-exit"));
        QVERIFY2(exit.lowest >= kReadable, qPrintable(exit.report.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestBoxes)
#include "test_boxes.moc"
