// The lobby on its own: the settings it opens with, the host's steppers,
// what only the host sees, and the chat box.

#include "meshfixture.h"

#include "netui/chatlines.h"
#include "shell/functions.h"

#include <QScrollBar>
#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

// A lobby made for a session that has not begun, as the set-up panel's OK
// makes it.
netui::FrmServer& lobbyOf(MeshFixture& f, bool host = true)
{
    // toDialog starts the program if it isn't running, types the name and clicks the set-up
    // panel's join button. The lobby exists from then on, though it isn't shown.
    f.toDialog(QStringLiteral("Anna"));
    // The role is set by hand because no session has been created or joined. UpdateWaiting has to
    // come after it, since that call brings the lobby's host controls in line with the flag.
    f.ctx.net().bIsHost = host;
    f.lobby()->UpdateWaiting();
    return *f.lobby();
}

// Shown in the browser's place, as after a create or a join.
netui::FrmServer& shownLobby(MeshFixture& f)
{
    // This must run first: it is what brings the dialog, the browser and the lobby into being. The
    // lobby comes up as host, because lobbyOf is called with its default.
    netui::FrmServer& l = lobbyOf(f);
    f.dialog()->hide();
    SwapPanel(f.browser(), &l, true);
    // One known line, so the chat tests can compare the whole text and not just search in it.
    l.setChatText(QStringLiteral("Created a new game."));
    return l;
}

// The order matters: the "row" column of storedSettings indexes this list, 0 for interval, 1 for
// difficulty, 2 for time and 3 for score.
QStringList labels(netui::FrmServer& l)
{
    return {l.lblInterval->text(), l.lblDifficulty->text(), l.lblTimeLimit->text(), l.lblScoreLimit->text()};
}

} // namespace

// Each test builds its own MeshFixture with its own temporary directory, so a setting stored by
// one test or data row never reaches the next.
class TestLobby : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheDefaults()
    {
        // Nothing is stored beforehand, so what shows here is what an empty store leads to.
        MeshFixture f;
        netui::FrmServer& l = lobbyOf(f, false);
        QCOMPARE(labels(l), (QStringList{"Interval: Medium", "Difficulty: Medium", "No time limit", "No score limit"}));
        // The values the match works with are already set when the lobby opens, before any step is
        // taken.
        QCOMPARE(f.ctx.intEnergyInterval, 1000);
        QCOMPARE(f.ctx.intShootTime, 1300);
        QCOMPARE(f.ctx.intTimeLimitMinutes, 0);
        QCOMPARE(l.windowTitle(), QStringLiteral("Peltermesh"));
        QCOMPARE(l.cmbMinimize->toolTip(), QStringLiteral("Pause"));
        QVERIFY(!l.cmbStartGame->isEnabled());
        // The input box is still empty, and the chat button is enabled only by text worth sending.
        QVERIFY(!l.cmbChat->isEnabled());
        QCOMPARE(l.txtChatInput->maxLength(), 60);
        QVERIFY(l.txtChat->isReadOnly());
    }

    // Stored values outside their tables, or not numbers, show the defaults.
    void storedSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        // Zero is a real entry, the low end of the interval table, and must not be taken for a
        // missing value.
        QTest::newRow("interval 0") << "Interval"
                                    << "0" << 0 << "Interval: Never?";
        QTest::newRow("interval 7") << "Interval"
                                    << "7" << 0 << "Interval: Medium";
        QTest::newRow("interval word") << "Interval"
                                       << "often" << 0 << "Interval: Medium";
        QTest::newRow("difficulty 4") << "Difficulty"
                                      << "4" << 1 << "Difficulty: Hard";
        // The difficulty table ends at 4, so 4 above shows as Hard while 7 falls back to Medium.
        QTest::newRow("difficulty 7") << "Difficulty"
                                      << "7" << 1 << "Difficulty: Medium";
        QTest::newRow("time 9") << "Time Limit"
                                << "9" << 2 << "Time limit: 8 hours";
        QTest::newRow("time -1") << "Time Limit"
                                 << "-1" << 2 << "No time limit";
        // A score limit is stored as the number itself and not as a table index, so 130 and 55
        // show as they are although the steppers would not stop there. Outside 50 to 250, as with
        // 300 and 40, it counts as no limit.
        QTest::newRow("score 130") << "Score Limit"
                                   << "130" << 3 << "Score limit: 130";
        QTest::newRow("score between steps") << "Score Limit"
                                             << "55" << 3 << "Score limit: 55";
        QTest::newRow("score 300") << "Score Limit"
                                   << "300" << 3 << "No score limit";
        QTest::newRow("score 40") << "Score Limit"
                                  << "40" << 3 << "No score limit";
    }
    void storedSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, row);
        QFETCH(QString, shown);
        MeshFixture f;
        // The value has to be stored before the lobby is made, because the test checks what the
        // lobby opens with and not a later change.
        f.store(key, stored);
        QCOMPARE(labels(lobbyOf(f, false)).at(row), shown);
    }

    // Every step wraps at both ends; the new value is stored at once.
    void hostSteps_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("write");
        // The lowest score value, 50, stands for no limit. Going up from 250 therefore wraps to
        // 50, and the label reads "No score limit", not "Score limit: 50".
        QTest::newRow("score up at 250") << "Score Limit"
                                         << "250"
                                         << "cmbScoreLimitUp"
                                         << "No score limit"
                                         << "Score Limit=50";
        QTest::newRow("score down at none") << "Score Limit"
                                            << "50"
                                            << "cmbScoreLimitDown"
                                            << "Score limit: 250"
                                            << "Score Limit=250";
        // A value between steps moves to the next step in the direction pressed, here from 55 to
        // 75, so one press brings it back onto the steps.
        QTest::newRow("score up from between steps") << "Score Limit"
                                                     << "55"
                                                     << "cmbScoreLimitUp"
                                                     << "Score limit: 75"
                                                     << "Score Limit=75";
        // The time limit is stored as an index from 0 to 9, not in minutes: 9 is 8 hours, and one
        // more wraps to 0, no limit.
        QTest::newRow("time up at 8 hours") << "Time Limit"
                                            << "9"
                                            << "cmbTimeLimitUp"
                                            << "No time limit"
                                            << "Time Limit=0";
        QTest::newRow("time down at none") << "Time Limit"
                                           << "0"
                                           << "cmbTimeLimitDown"
                                           << "Time limit: 8 hours"
                                           << "Time Limit=9";
        QTest::newRow("interval down at never") << "Interval"
                                                << "0"
                                                << "cmbIntervalDown"
                                                << "Interval: Always?"
                                                << "Interval=6";
        QTest::newRow("interval up at always") << "Interval"
                                               << "6"
                                               << "cmbIntervalUp"
                                               << "Interval: Never?"
                                               << "Interval=0";
        QTest::newRow("difficulty up at hard") << "Difficulty"
                                               << "4"
                                               << "cmbDifficultyUp"
                                               << "Difficulty: Easy"
                                               << "Difficulty=0";
        QTest::newRow("difficulty down at easy") << "Difficulty"
                                                 << "0"
                                                 << "cmbDifficultyDown"
                                                 << "Difficulty: Hard"
                                                 << "Difficulty=4";
    }
    void hostSteps()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, button);
        QFETCH(QString, shown);
        QFETCH(QString, write);
        MeshFixture f;
        f.store(key, stored);
        netui::FrmServer& l = lobbyOf(f);
        // Cleared after the lobby is made, so that only the write caused by the click is left to
        // compare.
        f.settings.writes.clear();
        const std::map<QString, QPushButton*> buttons{
            {"cmbIntervalDown", l.cmbIntervalDown},     {"cmbIntervalUp", l.cmbIntervalUp},
            {"cmbDifficultyDown", l.cmbDifficultyDown}, {"cmbDifficultyUp", l.cmbDifficultyUp},
            {"cmbTimeLimitDown", l.cmbTimeLimitDown},   {"cmbTimeLimitUp", l.cmbTimeLimitUp},
            {"cmbScoreLimitDown", l.cmbScoreLimitDown}, {"cmbScoreLimitUp", l.cmbScoreLimitUp},
        };
        // at() throws for a name that isn't in the map, so a misspelt data row fails instead of
        // clicking a null button.
        buttons.at(button)->click();
        // Searching all four labels is enough: each text names its own setting, and none of the
        // expected texts is there before the click.
        QVERIFY(labels(l).contains(shown));
        // Comparing the whole list also proves that one press writes once and leaves the other
        // settings alone.
        QCOMPARE(f.settings.writes, QStringList{write});
    }

    void derivedValuesFollowTheLabels()
    {
        MeshFixture f;
        netui::FrmServer& l = lobbyOf(f);
        l.cmbIntervalDown->click();  // Seldom
        l.cmbDifficultyUp->click();  // Tough
        l.cmbTimeLimitDown->click(); // 8 hours
        // One step down from Medium doubles the energy interval from 1000 to 2000, and one step up
        // in difficulty cuts the shoot time from 1300 to 1150. The time limit wraps from index 0
        // to 9, which gives 8 × 60 = 480 minutes.
        QCOMPARE(f.ctx.intEnergyInterval, 2000);
        QCOMPARE(f.ctx.intShootTime, 1150);
        QCOMPARE(f.ctx.intTimeLimitMinutes, 480);
    }

    void hostOnlyControls_data()
    {
        QTest::addColumn<bool>("host");
        QTest::newRow("host") << true;
        QTest::newRow("joiner") << false;
    }
    void hostOnlyControls()
    {
        QFETCH(bool, host);
        MeshFixture f;
        // The lobby must be on screen here, since isVisible() is false for any child of a hidden
        // window and the host row would fail.
        netui::FrmServer& l = shownLobby(f);
        // shownLobby leaves the lobby in the host's state, so the joiner row also checks that
        // UpdateWaiting takes the controls away again.
        f.ctx.net().bIsHost = host;
        l.UpdateWaiting();
        for (QPushButton* b : l.stepButtons())
            QCOMPARE(b->isVisible(), host);
        QCOMPARE(l.lstPlayers->toolTip(),
                 host ? QStringLiteral("Double click on a player to kick him or her from the game.") : QString());
        QVERIFY(!l.cmbStartGame->isEnabled()); // nobody else is there
    }

    void chatEchoesLocally()
    {
        MeshFixture f;
        netui::FrmServer& l = shownLobby(f);
        // Drops sounds from the way to the lobby, so the comparisons below see only those of the
        // chat.
        f.cues.played.clear();
        QTest::keyClicks(l.txtChatInput, QStringLiteral("hello"));
        QVERIFY(l.cmbChat->isEnabled());
        l.cmbChat->click();
        // The line shows although no session is running, so the echo doesn't depend on a peer.
        // chatText() joins lines with CR LF, while the text box itself uses a bare line feed.
        QCOMPARE(l.chatText(), QStringLiteral("Created a new game.\r\nYou: hello"));
        // (Shown with the long line going on below an arrow.)
        QCOMPARE(l.txtChat->toPlainText().remove(QStringLiteral("\n\u21B3 ")),
                 QStringLiteral("Created a new game.\nYou: hello"));
        QCOMPARE(l.txtChatInput->text(), QString());
        QVERIFY(!l.cmbChat->isEnabled());
        QCOMPARE(f.cues.played, QStringList{"Message"});

        // One character more than the box takes: the 61st is dropped as it is typed.
        QTest::keyClicks(l.txtChatInput, QString(61, QLatin1Char('x')));
        QCOMPARE(l.txtChatInput->text().size(), 60);

        // A line of only spaces says nothing: neither the button nor Return
        // sends it (it would show as a bare "You:").
        l.txtChatInput->clear();
        QTest::keyClicks(l.txtChatInput, QStringLiteral("   "));
        QVERIFY(!l.cmbChat->isEnabled());
        // Return is tried separately because it is a second way to send, and a disabled button
        // alone wouldn't stop it.
        QTest::keyClick(l.txtChatInput, Qt::Key_Return);
        QCOMPARE(l.chatText(), QStringLiteral("Created a new game.\r\nYou: hello"));
        QCOMPARE(f.cues.played, QStringList{"Message"});
    }

    void chatKeepsTheLast25Lines()
    {
        MeshFixture f;
        netui::FrmServer& l = shownLobby(f);
        for (int i = 1; i <= 26; ++i)
            f.ctx.AddChatLine(QStringLiteral("line %1").arg(i));
        const QStringList shown = l.chatText().split(QStringLiteral("\r\n"));
        QCOMPARE(shown.size(), 25);
        QCOMPARE(shown.first(), QStringLiteral("line 2"));
        QCOMPARE(shown.last(), QStringLiteral("line 26"));
        // The view has followed the newest line down to the end.
        QCOMPARE(l.txtChat->verticalScrollBar()->value(), l.txtChat->verticalScrollBar()->maximum());
        // Each added line sounds once, including the one that has since dropped out. The text set
        // by shownLobby makes no such sound, or the count would be 27.
        QCOMPARE(f.cues.played.count(QStringLiteral("Message")), 26);
    }

    // A peer's line cannot start a line of its own or turn into markup.
    void peerLinesStayOneLineOfPlainText()
    {
        MeshFixture f;
        netui::FrmServer& l = shownLobby(f);
        // If the line break got through, the second half would stand on a line of its own and look
        // like a message from the program.
        f.ctx.AddChatLine(QStringLiteral("Bob: <b>hi</b>\r\nYou are now the host."));
        const QStringList shown = l.chatText().split(QStringLiteral("\r\n"));
        // Two lines: the one from shownLobby and the peer's. A break that got through would make
        // three.
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().startsWith(QStringLiteral("Bob: <b>hi</b>")));
        // Had the box read the tags as markup, its plain text would hold only "hi".
        QVERIFY(l.txtChat->toPlainText().contains(QStringLiteral("<b>hi</b>")));
    }

    void lineWhileNoLobbyShowsOnlySounds()
    {
        MeshFixture f;
        netui::FrmServer& l = lobbyOf(f); // made, not shown
        f.cues.played.clear();
        f.ctx.AddChatLine(QStringLiteral("Bob joined the game."));
        // The line is not kept for later either: the chat text stays empty, and only the sound
        // tells of it.
        QCOMPARE(l.chatText(), QString());
        QCOMPARE(f.cues.played, QStringList{"Message"});
    }

    // A disabled button must not look like one that can be pressed (the
    // panel's own button style once hid it).
    void disabledButtonsLookDisabled()
    {
        MeshFixture f;
        netui::FrmServer& l = shownLobby(f);
        // shownLobby swapped the browser out, so it is shown again before its button is drawn.
        f.browser()->show();
        // Sets both states itself, so it doesn't matter how the button started, and compares the
        // two pictures whole. The button is left disabled.
        const auto check = [](QPushButton* b) {
            b->setEnabled(true);
            const QImage enabled = b->grab().toImage();
            b->setEnabled(false);
            return b->grab().toImage() != enabled;
        };
        QVERIFY(check(l.cmbStartGame));
        QVERIFY(check(f.browser()->cmdJoin));
        // This comes after the checks on the lobby and the browser, whose buttons must not be used
        // once their panels are closed.
        f.main().show(); // which closes the session panels
        QVERIFY(check(f.main().cmbJoinGame));
    }

    void cancelGoesBackToTheSetupPanel()
    {
        MeshFixture f;
        netui::FrmServer& l = shownLobby(f);
        // A position away from the default, to show that the set-up panel takes the lobby's place
        // on the screen.
        l.move(200, 150);
        // Cancel leads to the lobby being deleted, after which the reference l dangles. The
        // QPointer turns null at that moment and can still be asked.
        QPointer<netui::FrmServer> lobby(&l);
        l.cmbCancel->click();
        QVERIFY(f.main().isVisible());
        QCOMPARE(f.main().pos(), QPoint(200, 150));
        // The lobby was opened as host, so this checks that leaving clears the role.
        QVERIFY(!f.ctx.net().bIsHost);
        // Waits, because the deletion need not have happened by the time click() returns.
        QTRY_VERIFY(!lobby);
    }
};

// Makes the QApplication the panels need, then runs the private slots. Those ending in _data only
// supply rows to the test of the same name.
QTEST_MAIN(TestLobby)
#include "test_lobby.moc"
