// Players meeting: two or three peers in one process on loopback, each
// with its own panels, searching, creating, joining, chatting, kicking and
// leaving, and what a search or its failure leaves behind.

#include "meshfixture.h"

#include <QMessageBox>
#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

// Upper limit in milliseconds for one wait. A wait ends as soon as its condition holds, so a large
// value costs time only when a test fails.
constexpr int kWaitMs = 10000;

// The order is interval, difficulty, time limit, score limit. Expected lists written out by hand
// must follow it.
QStringList labels(netui::FrmServer& l)
{
    return {l.lblInterval->text(), l.lblDifficulty->text(), l.lblTimeLimit->text(), l.lblScoreLimit->text()};
}

// The joiner's browser lists the host's session; select it.
bool selectSession(MeshFixture& f, const QString& line)
{
    // The condition is polled while events run, and it also drives the search: as long as the line
    // is missing, it clicks Refresh whenever the net context is idle. Checking busy() keeps it
    // from asking for a new listing in the middle of another operation.
    if (!QTest::qWaitFor(
            [&] {
                if (f.sessionLines().contains(line))
                    return true;
                if (!f.ctx.net().busy())
                    f.browser()->cmdRefresh->click();
                return false;
            },
            kWaitMs))
        return false;
    // The position in sessionLines() is used as the row of the list widget, so the two must keep
    // the same order.
    f.browser()->lstSessions->setCurrentRow(int(f.sessionLines().indexOf(line)));
    return true;
}

// The text "(1/6)" is fixed, so this works just while the host is alone in its session; a third
// player has to select "(2/6)" itself. True means that the joiner's own lobby is showing. The host
// may not have listed the player yet, so callers wait for that separately.
bool join(MeshFixture& f, const QString& name, const QString& hostName)
{
    if (!f.toBrowser(name) || !selectSession(f, hostName + QStringLiteral(" (1/6)")))
        return false;
    f.browser()->cmdJoin->click();
    return QTest::qWaitFor([&] { return f.lobby() && f.lobby()->isVisible(); }, kWaitMs);
}

} // namespace

// The peers share one process and one event loop. What a click does to its own peer is mostly
// checked at once with QVERIFY, while an effect on another peer has to travel through the session
// and needs a QTRY wait. Each test builds its own fixtures, so no test depends on what another
// left behind.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    void createListJoinChatAndKick()
    {
        const QString anna = uniqueName(QStringLiteral("Anna"));
        const QString bob = uniqueName(QStringLiteral("Bob"));
        MeshFixture a, b;
        // Stored before the panels open, so that the joiner's own settings can be told apart from
        // the host's when its lobby first shows them.
        b.store("Difficulty", "4");
        b.store("Score Limit", "130");

        // The host: an empty list, then its own lobby.
        QVERIFY(a.toBrowser(anna));
        QVERIFY(!a.dialog()->isVisible());
        QVERIFY(a.browser()->tmrRefreshList.isActive());
        a.browser()->cmbCreate->click();
        QTRY_VERIFY_WITH_TIMEOUT(a.lobby() && a.lobby()->isVisible(), kWaitMs);
        netui::FrmServer& hostLobby = *a.lobby();
        QVERIFY(!a.browser()->isVisible());
        QCOMPARE(hostLobby.chatText(), QStringLiteral("Created a new game."));
        QCOMPARE(a.players(), QStringList{anna});
        QVERIFY(!hostLobby.cmbStartGame->isEnabled()); // alone
        QVERIFY(hostLobby.cmbScoreLimitUp->isVisible());
        // One step up moves the host away from the "Interval: Medium" that the joiner starts with,
        // so the later comparison of labels proves that the settings were sent.
        hostLobby.cmbIntervalUp->click();
        QCOMPARE(hostLobby.lblInterval->text(), QStringLiteral("Interval: Common"));

        // The joiner sees the session, and its lobby shows its own stored
        // settings until the host's arrive.
        QVERIFY(b.toBrowser(bob));
        QVERIFY(selectSession(b, anna + QStringLiteral(" (1/6)")));
        QVERIFY(b.browser()->cmdJoin->isEnabled());
        QStringList labelsOnJoining;
        // The labels are copied inside the signal because the wait below runs events, and the
        // host's settings could replace the joiner's own before the test got to read them. The
        // connection must be made before the click, and the lobby must already exist when joined
        // is emitted.
        QObject::connect(&b.ctx.net(), &net::NetContext::joined, [&] { labelsOnJoining = labels(*b.lobby()); });
        b.browser()->cmdJoin->click();
        QTRY_VERIFY_WITH_TIMEOUT(b.lobby() && b.lobby()->isVisible(), kWaitMs);
        netui::FrmServer& joinerLobby = *b.lobby();
        // Difficulty and score limit come from the two values stored above. Nothing was stored for
        // interval and time limit, so those show their defaults.
        QCOMPARE(labelsOnJoining,
                 (QStringList{"Interval: Medium", "Difficulty: Hard", "No time limit", "Score limit: 130"}));
        QVERIFY(joinerLobby.chatText().startsWith(QStringLiteral("Connected to ") + anna));
        QTRY_COMPARE_WITH_TIMEOUT(labels(joinerLobby), labels(hostLobby), kWaitMs);
        QCOMPARE(b.settings.read("Difficulty", ""), QStringLiteral("4")); // received, not stored

        // The host comes first in both peers' lists. The kick steps below rely on this: row 0 is
        // the host and row 1 the joiner.
        QTRY_COMPARE_WITH_TIMEOUT(a.players(), (QStringList{anna, bob}), kWaitMs);
        QVERIFY(hostLobby.cmbStartGame->isEnabled());
        QVERIFY(hostLobby.chatText().contains(bob + QStringLiteral(" joined the game.")));
        QTRY_COMPARE_WITH_TIMEOUT(b.players(), (QStringList{anna, bob}), kWaitMs);
        QVERIFY(!joinerLobby.cmbStartGame->isEnabled());
        QVERIFY(!joinerLobby.cmbScoreLimitUp->isVisible());
        QCOMPARE(joinerLobby.lstPlayers->toolTip(), QString());

        // Chat both ways.
        QTest::keyClicks(hostLobby.txtChatInput, QStringLiteral("hello"));
        hostLobby.cmbChat->click();
        // The sender sees its line at once and under "You", so no wait is needed. The other side
        // gets it under the sender's name, after it has travelled.
        QVERIFY(hostLobby.chatText().endsWith(QStringLiteral("\r\nYou: hello")));
        QTRY_VERIFY_WITH_TIMEOUT(
            joinerLobby.chatText().endsWith(QStringLiteral("\r\n") + anna + QStringLiteral(": hello")), kWaitMs);

        // A joiner cannot kick, nor the host itself.
        b.ctx.answerYes = true;
        // Row 0 is the host in both lists. The joiner's answer is already set to Yes, so a
        // question wrongly asked there would be confirmed, not quietly declined.
        joinerLobby.lstPlayers->setCurrentRow(0);
        joinerLobby.lstPlayers_DblClick();
        hostLobby.lstPlayers->setCurrentRow(0);
        hostLobby.lstPlayers_DblClick();
        // Empty question lists show that both attempts are turned down before the player is asked
        // anything.
        QVERIFY(a.ctx.questions.isEmpty() && b.ctx.questions.isEmpty());

        // No keeps the player; Yes removes it.
        hostLobby.lstPlayers->setCurrentRow(1);
        hostLobby.lstPlayers_DblClick();
        // The whole list is compared, so this also proves that the two refused attempts added no
        // question.
        QCOMPARE(a.ctx.questions, QStringList{QStringLiteral("Are you sure you want to kick ") + bob + "?"});
        QVERIFY(!hostLobby.chatText().contains(QStringLiteral("You kicked")));
        a.ctx.answerYes = true;
        // Row 1 is still selected, since answering No changed nothing. The same handler now runs
        // through to the kick.
        hostLobby.lstPlayers_DblClick();
        QVERIFY(hostLobby.chatText().endsWith(QStringLiteral("\r\nYou kicked ") + bob));
        QTRY_VERIFY_WITH_TIMEOUT(b.main().isVisible(), kWaitMs);
        QCOMPARE(b.ctx.messages, QStringList{"You were disconnected from the host."});
        // A player who is kicked loses both panels, not just their visibility. The joinerLobby
        // reference must not be used from here on.
        QTRY_VERIFY(!b.lobby() && !b.browser());
        QTRY_COMPARE_WITH_TIMEOUT(a.players(), QStringList{anna}, kWaitMs);
        // The host is alone again, so starting is ruled out just as it was before the join.
        QVERIFY(!hostLobby.cmbStartGame->isEnabled());
        QVERIFY(a.ctx.messages.isEmpty());
    }

    void startNeedsASecondPlayer()
    {
        const QString anna = uniqueName(QStringLiteral("Ann"));
        const QString carl = uniqueName(QStringLiteral("Carl"));
        MeshFixture a, c;
        QVERIFY(a.host(anna));
        netui::FrmServer& hostLobby = *a.lobby();
        QVERIFY(!hostLobby.cmbStartGame->isEnabled());
        QVERIFY(join(c, carl, anna));
        QTRY_VERIFY_WITH_TIMEOUT(hostLobby.cmbStartGame->isEnabled(), kWaitMs);

        // Leaving disables it again.
        c.lobby()->cmbCancel->click();
        // The leaving player is back at the main panel without a wait. The host hears of it
        // through the session, so its button is polled.
        QVERIFY(c.main().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!hostLobby.cmbStartGame->isEnabled(), kWaitMs);
        // Read without a wait, so the line about the leaving player must be in the chat by the
        // time the button is disabled.
        QVERIFY(hostLobby.chatText().endsWith(carl + QStringLiteral(" has resigned.")));

        // Back again in a fresh lobby, and the match starts: the match panel
        // takes the lobby's place, the host's at once, the joiner's when the
        // start arrives.
        c.main().cmbJoinGame->click();
        // The lobby exists as soon as the dialog is asked for, well before a join. The empty chat
        // shows that it is a new one and not the lobby just left.
        QVERIFY(c.lobby() && c.lobby()->chatText().isEmpty());
        // Nothing is filled in this time: the dialog is accepted as it stands.
        c.dialog()->cmdOK->click();
        QTRY_VERIFY_WITH_TIMEOUT(c.browser()->isVisible(), kWaitMs);
        // The count is back to one, so the session has to be listed without the player who left.
        QVERIFY(selectSession(c, anna + QStringLiteral(" (1/6)")));
        QCOMPARE(c.browser()->lstSessions->currentRow(), 0); // the first line is selected after a listing
        // A double click on the line joins too.
        QListWidget* list = c.browser()->lstSessions;
        // The rectangle is in viewport coordinates, so the mouse events must go to the viewport
        // and not to the list itself.
        const QRect line = list->visualItemRect(list->item(0));
        // A real double click reaches the view as a click followed by the double click event, so
        // both are sent.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line.center());
        QTRY_VERIFY_WITH_TIMEOUT(c.lobby()->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(hostLobby.cmbStartGame->isEnabled(), kWaitMs);
        hostLobby.cmbStartGame->click();
        // Checked without a wait, as the host changes panels inside the click itself.
        QVERIFY(!hostLobby.isVisible());
        QVERIFY(a.game() && a.game()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(c.game() && c.game()->isVisible(), kWaitMs);
        // The joiner's lobby is hidden here but still exists, unlike after a kick, where the
        // pointer becomes null.
        QVERIFY(!c.lobby()->isVisible());
        QVERIFY(a.ctx.messages.isEmpty());
    }

    // Three players; the host leaves and one of the others takes over with
    // the settings it last received.
    void aJoinerBecomesHost()
    {
        const QString lena = uniqueName(QStringLiteral("Lena"));
        MeshFixture a, b, c;
        QVERIFY(a.host(lena));
        QVERIFY(join(b, uniqueName(QStringLiteral("Max")), lena));
        QVERIFY(c.toBrowser(uniqueName(QStringLiteral("Nia"))));
        // The join helper looks for "(1/6)", but the second player has already raised the count,
        // so the third joins by hand.
        QVERIFY(selectSession(c, lena + QStringLiteral(" (2/6)")));
        c.browser()->cmdJoin->click();
        // All three must be in before the settings change, so that both joiners are there to
        // receive it.
        QTRY_COMPARE_WITH_TIMEOUT(a.players().size(), 3, kWaitMs);
        a.lobby()->cmbDifficultyDown->click(); // Cool
        // Both joiners must have the new difficulty before the host leaves, because either may
        // take over and would carry on with what it last received.
        QTRY_COMPARE_WITH_TIMEOUT(b.lobby()->lblDifficulty->text(), QStringLiteral("Difficulty: Cool"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(c.lobby()->lblDifficulty->text(), QStringLiteral("Difficulty: Cool"), kWaitMs);

        a.lobby()->cmbCancel->click();
        // Neither joiner is host at first, so the two flags differ once exactly one of them has
        // taken over.
        QTRY_VERIFY_WITH_TIMEOUT(b.ctx.net().bIsHost != c.ctx.net().bIsHost, kWaitMs);
        // Which joiner takes over is not fixed. The checks below go by role, with the references
        // bound after the change has settled.
        MeshFixture& host = b.ctx.net().bIsHost ? b : c;
        MeshFixture& other = b.ctx.net().bIsHost ? c : b;
        QTRY_COMPARE_WITH_TIMEOUT(host.players().size(), 2, kWaitMs);
        // The controls hidden from a joiner must appear when it becomes host, and Start is enabled
        // at once because two players remain.
        QVERIFY(host.lobby()->cmbDifficultyUp->isVisible());
        QVERIFY(host.lobby()->cmbStartGame->isEnabled());
        QCOMPARE(host.lobby()->lstPlayers->toolTip(),
                 QStringLiteral("Double click on a player to kick him or her from the game."));
        QVERIFY(host.lobby()->chatText().contains(QStringLiteral("You are now the host.")));
        QVERIFY(host.lobby()->chatText().contains(lena + QStringLiteral(" has resigned.")));
        QCOMPARE(host.settings.read("Difficulty", ""), QStringLiteral("1")); // the new host stores what it announces
        // The player who did not take over keeps a joiner's panel, with the last settings intact
        // though their sender is gone.
        QVERIFY(!other.lobby()->cmbDifficultyUp->isVisible());
        QVERIFY(!other.lobby()->cmbStartGame->isEnabled());
        QCOMPARE(other.lobby()->lblDifficulty->text(), QStringLiteral("Difficulty: Cool"));
    }

    // Nothing is taken from the session while a modal box waits for the
    // player; closing the box lets the waiting line through.
    void aModalBoxHoldsThePump()
    {
        const QString hana = uniqueName(QStringLiteral("Hana"));
        MeshFixture a, c;
        QVERIFY(a.host(hana));
        QVERIFY(join(c, uniqueName(QStringLiteral("Ivo")), hana));
        QTRY_COMPARE_WITH_TIMEOUT(a.players().size(), 2, kWaitMs);

        // A real message box is opened with show() and not exec(), which would block the test. Its
        // modality is set first because it has no effect on a window that is already visible.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Peltermesh"), QStringLiteral("wait"));
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QVERIFY(c.ctx.modalOpen());
        // Sent through the net context and not through the lobby, so the line does not depend on
        // the panels while the box is open.
        a.ctx.net().sendChatLine(QStringLiteral("held"));
        net::NetContext& n = c.ctx.net();
        // The line must be waiting in the joiner's queue before its absence from the chat means
        // anything. Otherwise the check below could pass just because the line was still on its
        // way.
        QTRY_VERIFY_WITH_TIMEOUT(n.objDirectPlay()->messageCount(n.lngMyPlayerId) > 0, kWaitMs);
        QTest::qWait(100); // time for a pump that should not run
        QVERIFY(!c.lobby()->chatText().contains(QStringLiteral("held")));

        box.hide();
        // The line was held and not dropped: it appears after the box closes without being sent
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(c.lobby()->chatText().endsWith(hana + QStringLiteral(": held")), kWaitMs);
    }

    void cancelDuringASearch()
    {
        MeshFixture f;
        netui::DlgServer& d = f.toDialog(uniqueName(QStringLiteral("Dora")));
        d.cmdOK->click();
        // The click returns while the search is still running, which is what leaves Cancel
        // something to interrupt.
        QVERIFY(d.searching());
        QVERIFY(!d.cmdOK->isEnabled());
        QVERIFY(d.cmdCancel->isEnabled());
        // The browser already exists, hidden, during the search. A QPointer turns null when its
        // object is destroyed, so it can show later that cancelling removed the browser.
        QPointer<netui::FrmConnect> browser = f.browser();
        d.cmdCancel->click();
        QVERIFY(!d.isVisible());
        QVERIFY(f.main().isVisible());
        QVERIFY(d.cmdOK->isEnabled());
        // The search would have ended by now; nothing reports after.
        QTest::qWait(3 * testTransportOptions().enumTimeoutMs);
        QVERIFY(!browser);
        QVERIFY(!d.isVisible());
        QVERIFY(f.main().isVisible());
        QVERIFY(f.ctx.messages.isEmpty());
    }

    void cancelDuringAJoin()
    {
        const QString jana = uniqueName(QStringLiteral("Jana"));
        MeshFixture host, guest;
        QVERIFY(host.host(jana));
        QVERIFY(guest.toBrowser(uniqueName(QStringLiteral("Kai"))));
        QVERIFY(selectSession(guest, jana + QStringLiteral(" (1/6)")));
        guest.browser()->cmdJoin->click();
        // No events have run since the click, so the join cannot have finished and the cancel
        // below is certain to fall in the middle of it.
        QVERIFY(guest.ctx.net().busy());
        QVERIFY(!guest.browser()->cmbCreate->isEnabled()); // no input but Cancel meanwhile
        QVERIFY(guest.browser()->cmdCancel->isEnabled());
        guest.browser()->cmdCancel->click();
        QVERIFY(guest.main().isVisible());
        // The join would have finished by now; nothing reports after.
        QTest::qWait(500);
        QVERIFY(guest.main().isVisible());
        // Either outcome will do: the lobby may be gone or merely hidden, as long as the late join
        // does not bring it up.
        QVERIFY(!guest.lobby() || !guest.lobby()->isVisible());
        QVERIFY(guest.ctx.messages.isEmpty());
        // The host may have listed the guest for a moment, so its list is polled until it is alone
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(host.players(), QStringList{jana}, kWaitMs);
    }

    void failedFirstListingKeepsTheDialog()
    {
        MeshFixture f;
        netui::DlgServer& d = f.toDialog(uniqueName(QStringLiteral("Emil")));
        d.txtServer->setText(QStringLiteral("::")); // not a host: no search goes there
        d.cmdOK->click();
        // This tells just that the search is over, not how it ended. The checks that follow
        // establish that it failed: the dialog stays, the browser stays hidden and no message is
        // shown.
        QTRY_VERIFY_WITH_TIMEOUT(!d.searching(), kWaitMs);
        QVERIFY(d.isVisible());
        QVERIFY(d.cmdOK->isEnabled());
        QVERIFY(!f.browser()->isVisible());
        QVERIFY(f.ctx.messages.isEmpty());

        // A fresh transport takes the second address.
        d.txtServer->setText(QStringLiteral("127.0.0.1"));
        // The same dialog is used again without being reopened, so a failed listing must leave it
        // ready for another try.
        d.cmdOK->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.browser()->isVisible(), kWaitMs);
        QVERIFY(!d.isVisible());
    }

    void joiningAGoneSessionFailsAndRefreshes()
    {
        const QString fred = uniqueName(QStringLiteral("Fred"));
        MeshFixture host, guest;
        QVERIFY(host.host(fred));
        QVERIFY(guest.toBrowser(uniqueName(QStringLiteral("Gus"))));
        QVERIFY(selectSession(guest, fred + QStringLiteral(" (1/6)")));
        host.lobby()->cmbCancel->click(); // the session ends
        // Clicked straight after the host leaves, with no wait between, so that the guest's list
        // still holds the line selected above. A wait here could let a refresh remove it, and the
        // join would have nothing to aim at.
        guest.browser()->cmdJoin->click();
        // The whole list is compared, so the failure must be reported exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(guest.ctx.messages, QStringList{"Failed to join game."}, kWaitMs);
        // The line must vanish without the test clicking Refresh. Waiting for the net context to
        // be idle as well matters for the check of the Create button, since input is blocked
        // during an operation.
        QTRY_VERIFY_WITH_TIMEOUT(
            !guest.sessionLines().contains(fred + QStringLiteral(" (1/6)")) && !guest.ctx.net().busy(), kWaitMs);
        QVERIFY(guest.browser()->isVisible());
        QVERIFY(guest.browser()->cmbCreate->isEnabled());
    }
};

// These tests show real widgets, so they need the full application object that QTEST_MAIN sets up.
QTEST_MAIN(TestSession)
#include "test_session.moc"
