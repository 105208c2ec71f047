// The preferences panel: placement, reading and stepping the settings,
// and the three ways off it (start, exit, minimize).

#include "solofixture.h"

#include "shell/dialogs.h"
#include "shell/matchsettings.h"

#include "tests/support/legibility.h"

#include <QTest>

using namespace pm;
using namespace pm::test;

// Runs the preferences form on a faked platform and store, and checks what it shows, what it puts
// into the program context and what it writes. Each test builds its own SoloFixture, sets the
// screen and the stored values, and only then calls start(), because the panel is placed and
// filled in from them as it opens. A slot ending in _data supplies the rows for the slot of the
// same name. A step changes the context at once, but the store gets the four settings only on
// start and the window's place only on exit.
class TestPrefs : public QObject {
    Q_OBJECT
private slots:
    // Without a mouse: Tab walks the title buttons, the four steppers row by
    // row and then "Start game"; on an arrow the Left and Right keys step its
    // row; the menu key and Shift+F10 open the title strip's menu.
    void keyboard()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        // The whole chain is compared, so a widget added to the panel, removed or reordered has to
        // be entered here too.
        QCOMPARE(m.tabChain(),
                 (QList<QWidget*>{m.cmbMinimize, m.tgbSlim, m.cmbExit, m.cmbAttacksDown, m.cmbAttacksUp,
                                  m.cmbDifficultyDown, m.cmbDifficultyUp, m.cmbTimeLimitDown, m.cmbTimeLimitUp,
                                  m.cmbScoreLimitDown, m.cmbScoreLimitUp, m.cmbStartGame}));
        // Qt reports no focus widget while the program has no active window, and activation may
        // take a few turns of the event loop, hence the wait.
        m.activateWindow();
        QTRY_VERIFY(m.isActiveWindow());
        // "Start game" has the focus when the panel opens.
        QCOMPARE(QApplication::focusWidget(), m.cmbStartGame);
        // The keys go to the Down arrow, yet Right steps the row up: the key sets the direction,
        // not the arrow that has the focus. From Medium, Right gives Tough, and two Lefts go back
        // through Medium to Cool.
        m.cmbDifficultyDown->setFocus();
        QTest::keyClick(m.cmbDifficultyDown, Qt::Key_Right);
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Tough"));
        QTest::keyClick(m.cmbDifficultyDown, Qt::Key_Left);
        QTest::keyClick(m.cmbDifficultyDown, Qt::Key_Left);
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Cool"));
        // Return presses a focused arrow as Space does.
        QTest::keyClick(m.cmbDifficultyDown, Qt::Key_Return);
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Easy"));
        // An open menu can take the activation, so the panel is activated again for each key.
        // Hiding the menu makes the second pass prove that its own key opened it.
        for (const QKeySequence& k : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
            m.activateWindow();
            QTRY_VERIFY(m.isActiveWindow());
            QTest::keySequence(m.cmbDifficultyDown, k);
            QVERIFY(m.titleMenu()->isVisible());
            m.titleMenu()->hide();
        }
        // The arrows and their focus frames leave the values' letters free.
        for (QPushButton* b : {m.cmbAttacksDown, m.cmbAttacksUp})
            QVERIFY(!b->geometry().intersects(m.lblAttacks->geometry()));
    }

    // With nothing stored the panel shows its defaults and stands in the middle of the screen:
    // (1280 - 150) / 2 = 565 and (1024 - 250) / 2 = 387.
    void emptyStoreOnA1280x1024Screen()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        QVERIFY(m.isVisible());
        QCOMPARE(m.geometry(), QRect(565, 387, 150, 250));
        QCOMPARE(m.lblAttacks->text(), QStringLiteral("Interval: Medium"));
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Medium"));
        QCOMPARE(m.lblTimeLimit->text(), QStringLiteral("No time limit"));
        QCOMPARE(m.lblScoreLimit->text(), QStringLiteral("Score limit: 70"));
        QCOMPARE(m.windowTitle(), QStringLiteral("Pelterbox"));
        QCOMPARE(m.cmbMinimize->toolTip(), QStringLiteral("Minimize"));
        QVERIFY(m.cmbAttacksDown->isVisible());
        QCOMPARE(f.ctx.lngAttackInterval, 15000);
        QCOMPARE(int(f.ctx.intShootTime), 1300);
        QCOMPARE(int(f.ctx.intTimeLimitMinutes), 0);
        QVERIFY(f.ctx.sniper()); // loaded hidden with the panel

        m.cmbExit->click();
        // The place is stored in units of 15 to the pixel: 565 * 15 = 8475 and 387 * 15 = 5805.
        QCOMPARE(f.settings.writes, (QStringList{"Window Left Pelterbox=8475", "Window Top Pelterbox=5805"}));
        // The fake only counts the call and returns, so the test runs on after the program's end.
        QCOMPARE(f.platform.ended, 1);
    }

    // A stored place is divided by 15 and used if it is on the screen or left of or above it by a
    // little, as in these rows. If either value is not a number or reaches the screen's size, both
    // are dropped and the panel is centred.
    void placement_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        const QSize s(1280, 1024);
        QTest::newRow("stored place") << "1500"
                                      << "3000" << s << QPoint(100, 200);
        QTest::newRow("negative accepted") << "-600"
                                           << "-45" << s << QPoint(-40, -3);
        QTest::newRow("just inside right edge") << "19185"
                                                << "100" << s << QPoint(1279, 6);
        // 19199 / 15 = 1279.93 and 15359 / 15 = 1023.93 must be rounded down; rounding to the
        // nearest would give 1280 and 1024, just off the screen.
        QTest::newRow("inside the last pixel") << "19199"
                                               << "15359" << s << QPoint(1279, 1023);
        // Rounding goes down below zero as well: -7 / 15 = -0.47 becomes -1, where plain integer
        // division would give 0.
        QTest::newRow("inside the first pixel left of 0") << "-7"
                                                          << "-1" << s << QPoint(-1, -1);
        QTest::newRow("left at screen width") << "19200"
                                              << "100" << s << QPoint(565, 387);
        // 15360 is 1024 * 15, the first value past the bottom. The left value alone would do, but
        // the pair stands or falls together.
        QTest::newRow("only top too large") << "100"
                                            << "15360" << s << QPoint(565, 387);
        // 15000 / 15 = 1000 lies beyond 800 columns, so the panel is centred on the smaller
        // screen: (800 - 150) / 2 = 325 and (600 - 250) / 2 = 175.
        QTest::newRow("smaller screen now") << "15000"
                                            << "100" << QSize(800, 600) << QPoint(325, 175);
        QTest::newRow("not a number") << "left"
                                      << "100" << s << QPoint(565, 387);
        // 36000 is more than 32767, the most a signed 16-bit integer holds, but 36000 / 15 = 2400
        // is still on this screen and has to be kept.
        QTest::newRow("beyond 16 bits") << "36000"
                                        << "100" << QSize(2560, 1440) << QPoint(2400, 6);
    }
    void placement()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        SoloFixture f;
        f.platform.screen = screen;
        f.store("Window Left Pelterbox", left);
        f.store("Window Top Pelterbox", top);
        QCOMPARE(f.start().pos(), expected);
    }

    // The match is exact: of these spellings only lower-case "no" turns the warning off, and a
    // missing entry leaves it on.
    void minimizeWarningSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("noWarning");
        QTest::newRow("no") << "no" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("NO") << "NO" << false;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("missing") << QString() << false;
    }
    void minimizeWarningSetting()
    {
        QFETCH(QString, stored);
        QFETCH(bool, noWarning);
        SoloFixture f;
        // A null string stands for no entry at all, which is not the same as an entry with empty
        // text.
        if (!stored.isNull())
            f.store("Minimize Warning", stored);
        f.start();
        QCOMPARE(f.ctx.bNoMinimizeWarning, noWarning);
    }

    void storedSettings()
    {
        SoloFixture f;
        f.store("Time Limit Pelterbox", "9");
        f.store("Score Limit Pelterbox", "150");
        f.store("Attack Frequency Pelterbox", "7");
        f.store("Difficulty Pelterbox", "4");
        solo::FrmMain& m = f.start();
        QCOMPARE(m.lblTimeLimit->text(), QStringLiteral("Time limit: 8 hours"));
        QCOMPARE(m.lblScoreLimit->text(), QStringLiteral("Score limit: 10"));
        QCOMPARE(m.lblAttacks->text(), QStringLiteral("Interval: Medium"));
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Hard"));
        // The label shows 10 for the stored 150, but this field keeps the stored text, so the two
        // can differ until the row is stepped.
        QCOMPARE(m.gCurScoreLimit, QStringLiteral("150"));
        QCOMPARE(int(f.ctx.intTimeLimitMinutes), 480);
        QCOMPARE(int(f.ctx.intShootTime), 1000);
    }

    void steppers()
    {
        SoloFixture f;
        f.store("Score Limit Pelterbox", "55");
        solo::FrmMain& m = f.start();
        // The default interval is stored as 3, so the fourth click is one more than the steps down
        // to 0 and the row has to go round.
        m.cmbAttacksDown->click();
        m.cmbAttacksDown->click();
        m.cmbAttacksDown->click();
        m.cmbAttacksDown->click();
        QCOMPARE(m.lblAttacks->text(), QStringLiteral("Interval: Always?"));
        QCOMPARE(f.ctx.lngAttackInterval, 1000);
        m.cmbDifficultyUp->click();
        QCOMPARE(m.lblDifficulty->text(), QStringLiteral("Difficulty: Tough"));
        QCOMPARE(int(f.ctx.intShootTime), 1150);
        m.cmbTimeLimitDown->click();
        QCOMPARE(m.lblTimeLimit->text(), QStringLiteral("Time limit: 8 hours"));
        m.cmbTimeLimitUp->click();
        QCOMPARE(m.lblTimeLimit->text(), QStringLiteral("No time limit"));
        // A stored odd score limit keeps stepping by ten until it wraps.
        m.cmbScoreLimitUp->click();
        QCOMPARE(m.lblScoreLimit->text(), QStringLiteral("Score limit: 65"));
        // The steps are 75, 85 and 95; the fourth would pass 100, so the row goes round to 10, not
        // to 5. A step down from 10 then gives 100.
        for (int i = 0; i < 4; ++i)
            m.cmbScoreLimitUp->click();
        QCOMPARE(m.lblScoreLimit->text(), QStringLiteral("Score limit: 10"));
        m.cmbScoreLimitDown->click();
        QCOMPARE(m.lblScoreLimit->text(), QStringLiteral("Score limit: 100"));
        QVERIFY(f.settings.writes.isEmpty()); // nothing stored until the start
    }

    void startGameStoresInOrderAndHandsOver()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        // A place other than the centred one shows that the game window takes over the panel's
        // position.
        m.move(200, 100);
        m.cmbDifficultyUp->click();
        m.cmbScoreLimitDown->click();
        m.cmbStartGame->click();
        // All four settings are written, the untouched ones too. Difficulty went from 2 to 3 and
        // the score limit from 70 to 60.
        QCOMPARE(f.settings.writes,
                 (QStringList{"Time Limit Pelterbox=0", "Attack Frequency Pelterbox=3", "Difficulty Pelterbox=3",
                              "Score Limit Pelterbox=60"}));
        QVERIFY(!m.isVisible());
        solo::FrmGame* g = f.ctx.frmGame();
        QVERIFY(g && g->isVisible());
        QCOMPARE(g->geometry(), QRect(200, 100, 150, 73));
        QCOMPARE(f.sniper.shootTimes, QList<int>{1150}); // the new shoot delay
        QCOMPARE(f.sniper.cues, QStringList{"StartGame"});
    }

    // Difficulty was stepped up from the stored 1, yet the store still holds 1 after the exit; the
    // two writes are the window's left and top.
    void exitAfterChangesStoresOnlyThePlace()
    {
        SoloFixture f;
        f.store("Difficulty Pelterbox", "1");
        solo::FrmMain& m = f.start();
        m.cmbDifficultyUp->click();
        m.cmbExit->click();
        QCOMPARE(f.settings.writes.size(), 2);
        QCOMPARE(f.settings.read("Difficulty Pelterbox", ""), QStringLiteral("1"));
    }

    // Every label, with every text it can show, at the panels' own font.
    void everyLabelTextFits()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        // Misfits are collected and checked once at the end, so a single run names them all.
        QStringList misfits;
        const auto check
            = [&](QLabel* l, const QString& text, bool bold = false) { checkLabelFits(misfits, l, text, bold); };
        check(m.Label1, m.Label1->text(), true);
        for (const auto& level : match::kIntervals)
            check(m.lblAttacks, QString::fromLatin1(level.label));
        for (const auto& level : match::kDifficulties)
            check(m.lblDifficulty, QString::fromLatin1(level.label));
        for (const auto& level : match::kTimeLimits)
            check(m.lblTimeLimit, QString::fromLatin1(level.label));
        for (int v = 1; v <= 109; ++v) // a stored odd limit steps by ten too
            check(m.lblScoreLimit, match::soloScoreLabel(std::int16_t(v)));

        // The game window exists only after a start, so this has to come before frmGame() is
        // dereferenced.
        m.cmbStartGame_Click();
        solo::FrmGame& g = *f.ctx.frmGame();
        for (bool bold : {false, true}) { // the winner is marked bold
            for (const QString score : {"0", "88", "101"}) {
                check(g.lblScorePlayer, score, bold);
                check(g.lblScoreComputer, score, bold);
            }
            check(g.lblNamePlayer, QStringLiteral("You"), bold);
            check(g.lblNameComputer, QStringLiteral("Computer"), bold);
        }
        check(g.lblCaption, g.lblCaption->text());

        DlgMinimize& warning = f.ctx.dlgMinimize();
        check(warning.lblText, warning.lblText->text());
        // Leaving the running game brings up the exit dialog, which has to be there before its
        // heading can be measured.
        g.cmbExit_Click();
        check(f.ctx.dlgExit()->lblHeading, f.ctx.dlgExit()->lblHeading->text());
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("; "))));
    }

    // The store is empty, so the warning is still switched on, as the "missing" row above shows.
    // The panel minimizes without it all the same.
    void minimizeWithoutWarning()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        m.cmbMinimize->click();
        QVERIFY(m.isMinimized());
        QVERIFY(!f.ctx.dlgMinimize().isVisible());
        QVERIFY(!f.ctx.frmGame()); // nothing else was started
    }
};

// The moc output is included here because the Q_OBJECT class is declared in a .cpp file, and it
// has to follow the class.
QTEST_MAIN(TestPrefs)
#include "test_prefs.moc"
