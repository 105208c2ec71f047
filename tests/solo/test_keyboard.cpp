// Pelterbox played with the keyboard alone: every key goes where the focus
// is, as a player's would, and no pointer event is sent. The window system's
// own part (a panel activated when it shows, restored from the taskbar) is
// left to it.

#include "solofixture.h"

#include "shell/dialogs.h"
#include "solo/solomatch.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

// Where the keyboard is now: the focused control, else the active window.
QWidget* keyTarget()
{
    if (QWidget* w = QApplication::focusWidget())
        return w;
    return QApplication::activeWindow();
}

bool press(const QKeySequence& k)
{
    QWidget* to = keyTarget();
    if (!to)
        return false;
    QTest::keySequence(to, k);
    return true;
}

// The window system activates a panel that shows.
bool activated(QWidget* w)
{
    w->activateWindow();
    return QTest::qWaitFor([w] { return w->isActiveWindow(); });
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    // Set up, start, fold and unfold, pause and return, leave: the whole
    // match without a pointer.
    void keyboardOnlyMatch()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        QVERIFY(activated(&m));
        QCOMPARE(keyTarget(), m.cmbStartGame);

        // Tab on from "Start game" round to the difficulty's arrows: the
        // title buttons come first, then the rows.
        const QList<QWidget*> chain = m.tabChain();
        for (int i = 0; keyTarget() != m.cmbDifficultyDown && i < chain.size() + 1; ++i)
            QVERIFY(press(Qt::Key_Tab));
        QCOMPARE(keyTarget(), m.cmbDifficultyDown);
        QVERIFY(press(Qt::Key_Right)); // Tough
        QVERIFY(press(Qt::Key_Right)); // Hard
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Hard"));
        QVERIFY(press(Qt::Key_Tab));
        QVERIFY(press(Qt::Key_Tab));
        QCOMPARE(keyTarget(), m.cmbTimeLimitDown);
        QVERIFY(press(Qt::Key_Space)); // back round to "Time limit: 8 hours"
        QCOMPARE(m.lblTimeLimit->text(), QStringLiteral("Time limit: 8 hours"));
        QVERIFY(press(QKeySequence(Qt::SHIFT | Qt::Key_Tab)));
        QVERIFY(press(Qt::Key_Return)); // Return on a focused arrow presses it: Hard wraps to Easy
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Easy"));

        // Return on "Start game" starts the match with those settings.
        for (int i = 0; keyTarget() != m.cmbStartGame && i < chain.size() + 1; ++i)
            QVERIFY(press(Qt::Key_Tab));
        QVERIFY(press(Qt::Key_Return));
        solo::FrmGame* g = f.ctx.frmGame();
        QVERIFY(g && g->isVisible());
        QVERIFY(!m.isVisible());
        QCOMPARE(f.settings.SettingsStore::read(QStringLiteral("Difficulty Pelterbox"), {}), QStringLiteral("0"));
        QCOMPARE(f.sniper.shootTimes.last(), 1600);
        QVERIFY(activated(g));

        // S folds the panel to its title strip and back, without a pause.
        QVERIFY(press(Qt::Key_S));
        QCOMPARE(g->height(), 25);
        QVERIFY(press(Qt::Key_S));
        QCOMPARE(g->height(), 73);
        QVERIFY(!f.ctx.match().bAmPaused);

        // P pauses: the panel goes to the taskbar; the window system
        // restores it and the match goes on.
        f.ctx.bNoMinimizeWarning = true;
        QVERIFY(press(Qt::Key_P));
        QVERIFY(f.ctx.match().bAmPaused);
        QVERIFY(g->isMinimized());
        QCOMPARE(g->windowTitle(), QStringLiteral("Pelterbox - Paused"));
        g->showNormal();
        QTRY_VERIFY(!f.ctx.match().bAmPaused);
        QVERIFY(activated(g));
        // The Pause key does the same.
        QVERIFY(press(Qt::Key_Pause));
        QVERIFY(f.ctx.match().bAmPaused);
        g->showNormal();
        QTRY_VERIFY(!f.ctx.match().bAmPaused);
        QVERIFY(activated(g));

        // Ctrl+Q asks as the exit button does; Escape goes back to the match.
        QVERIFY(press(QKeySequence(Qt::CTRL | Qt::Key_Q)));
        DlgExit* d = f.ctx.dlgExit();
        QVERIFY(d && d->isVisible());
        QVERIFY(!g->isVisible());
        QVERIFY(activated(d));
        QCOMPARE(keyTarget(), d->cmbNew);
        QVERIFY(press(Qt::Key_Escape));
        QTRY_VERIFY(!f.ctx.dlgExit());
        QVERIFY(g->isVisible());
        QVERIFY(activated(g));

        // Leave: Ctrl+Q, Tab to "Quit", Return (not the default "New Game").
        QVERIFY(press(QKeySequence(Qt::CTRL | Qt::Key_Q)));
        d = f.ctx.dlgExit();
        QVERIFY(d);
        QVERIFY(activated(d));
        QVERIFY(press(Qt::Key_Tab));
        QCOMPARE(keyTarget(), d->cmbQuit);
        QVERIFY(press(Qt::Key_Return));
        QCOMPARE(f.platform.ended, 1);
        QVERIFY(f.platform.started.isEmpty()); // no new copy
        QCOMPARE(f.settings.writes.mid(f.settings.writes.size() - 2).first().section(QLatin1Char('='), 0, 0),
                 QStringLiteral("Window Left Pelterbox"));
    }

    // Return on each focused button of the exit dialog presses that button,
    // as Space does; Enter elsewhere is the default "New Game".
    void exitDialogButtonsOnReturn_data()
    {
        QTest::addColumn<int>("button"); // 0 New Game, 1 Quit, 2 Cancel
        QTest::newRow("New Game") << 0;
        QTest::newRow("Quit") << 1;
        QTest::newRow("Cancel") << 2;
    }
    void exitDialogButtonsOnReturn()
    {
        QFETCH(int, button);
        SoloFixture f;
        f.start().cmbStartGame->click();
        solo::FrmGame* g = f.ctx.frmGame();
        g->cmbExit->click();
        DlgExit* d = f.ctx.dlgExit();
        QVERIFY(activated(d));
        QPushButton* b = QList<QPushButton*>{d->cmbNew, d->cmbQuit, d->CancelButton}[button];
        b->setFocus();
        QVERIFY(press(Qt::Key_Return));
        QCOMPARE(f.platform.started.size(), button == 0 ? 1 : 0);
        QCOMPARE(f.platform.ended, button == 2 ? 0 : 1);
        if (button == 2)
            QTRY_VERIFY(!f.ctx.dlgExit());
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
