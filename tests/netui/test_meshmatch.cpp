// The match panel with real peers in one process: each player has its own
// panels, the real sniper window and attacker's view on the fakes, and a
// loopback transport. The rules themselves are tested on their own; here
// the panels show them and hand them the players' presses.

#include "meshmatchfixture.h"

#include "net/gamemessages.h"
#include "netui/meshpanel.h"

#include "net/netmatch.h"
#include "netui/chatlines.h"
#include "netui/frmprivatemessage.h"
#include "netui/netsniper.h"
#include "shell/functions.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace pm;
using namespace pm::test;

namespace {

bool isBold(QLabel* l)
{
    return l->font().bold();
}

// The label as the panel shows it, measured at the font it chose.
void checkFits(QStringList& misfits, QLabel* l, const QString& text)
{
    l->ensurePolished();
    const QSize need = l->sizeHint();
    if (need.width() > l->width() || need.height() > l->height())
        misfits << QStringLiteral("%1 (%2, bold %3) needs %4x%5 in %6x%7")
                       .arg(text, l->text())
                       .arg(l->font().bold())
                       .arg(need.width())
                       .arg(need.height())
                       .arg(l->width())
                       .arg(l->height());
}

} // namespace

class TestMeshMatch : public QObject {
    Q_OBJECT
private slots:
    // Host and joiners alike: the match panel in the lobby's place, every
    // row at 50, the meter between 2 and 40, nothing to attack with yet.
    void theMatchTakesTheLobbysPlace()
    {
        Match m;
        QVERIFY(m.ok);
        for (int i = 0; i < 3; ++i) {
            MeshFixture& f = m[i];
            netui::FrmGame& g = m.game(i);
            QVERIFY(!f.lobby()->isVisible());
            QCOMPARE(g.pos(), f.lobby()->pos());
            QCOMPARE(g.backgroundPicture().cacheKey(), f.lobby()->backgroundPicture().cacheKey());
            QCOMPARE(g.height(), 112 + 23 * 3);
            QCOMPARE(g.lblBackground->height(), 112 + 23 * 3);
            QCOMPARE(g.windowTitle(), QStringLiteral("Peltermesh"));
            QCOMPARE(g.chatText(), QStringLiteral("The game has started."));
            QCOMPARE(g.txtChat->geometry(), QRect(5, 26 + 69, 140, 59));
            QCOMPARE(g.txtChatInput->geometry(), QRect(5, 87 + 69, 97, 20));
            QCOMPARE(g.cmbChat->geometry(), QRect(104, 87 + 69, 42, 21));
            QVERIFY(f.cues.played.contains(QStringLiteral("StartGame")));
            QVERIFY(g.imgIconInactive->isVisible());
            QVERIFY(g.imgHeadingEnergy->isVisible());
            QVERIFY(g.imgHeadingEnergy->width() >= 2 && g.imgHeadingEnergy->width() <= 40);
            QCOMPARE(g.imgHeadingEnergy->width(), int(m.rules(i).intEnergy()));
            QCOMPARE(f.platform.topmostCalls.last(), (QPair<QWidget*, bool>(&g, true)));
            for (int of = 0; of < 3; ++of) {
                const int r = m.row(i, of);
                QCOMPARE(r, of); // the session's order, the same everywhere
                QCOMPARE(g.lblScore[r]->text(), QStringLiteral("50"));
                QVERIFY(g.lblScore[r]->isVisible() && g.lblName[r]->isVisible());
                QCOMPARE(g.lblScore[r]->geometry(), QRect(30, 26 + 23 * r, 35, 19));
                QCOMPARE(g.lblName[r]->geometry(), QRect(68, 26 + 23 * r, 77, 19));
                QCOMPARE(g.cmbAttack[r]->geometry(), QRect(5, 25 + 23 * r, 21, 21));
                QVERIFY(!g.cmbAttack[r]->isEnabled());
                if (of == i) {
                    QVERIFY(!g.cmbAttack[r]->isVisible());
                    QCOMPARE(g.lblName[r]->toolTip(), QString());
                } else {
                    QVERIFY(g.cmbAttack[r]->isVisible());
                    QCOMPARE(g.cmbAttack[r]->toolTip(), QStringLiteral("Attack ") + m.names[of]);
                    QCOMPARE(g.lblName[r]->toolTip(),
                             QStringLiteral("Double-click to send a private message to ") + m.names[of]);
                }
            }
            for (int r = 3; r < net::kMatchRows; ++r)
                QVERIFY(!g.lblName[r]->isVisible() && !g.lblScore[r]->isVisible() && !g.cmbAttack[r]->isVisible());
        }
    }

    // Scores far either side of the start and names as long as a name may
    // be, plain and in a winner's bold, all fit their labels: whole where
    // a smaller font lets them, cut with an ellipsis only past that.
    void everyLabelTextFits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("score");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << "Bo"
                               << "50" << true;
        QTest::newRow("long") << "Maximilianus1"
                              << "-999" << true;
        QTest::newRow("long, with a space") << "Wilhelmina Mo"
                                            << "1001" << true;
        QTest::newRow("wide letters") << "Bartholomew99"
                                      << "-1000" << true;
        QTest::newRow("too wide for any font") << "MMMMMMMMMMMMM"
                                               << "-32768" << false;
    }
    void everyLabelTextFits()
    {
        QFETCH(QString, name);
        QFETCH(QString, score);
        QFETCH(bool, whole);
        Match m(2);
        QVERIFY(m.ok);
        netui::FrmGame& g = m.game(0);
        net::MatchRow row = m.rules(0).rows()[1];
        QStringList misfits;
        for (bool bold : {false, true}) {
            row.name = name;
            row.score = score.toInt();
            row.bold = bold;
            g.showRow(1, row);
            checkFits(misfits, g.lblName[1], name);
            checkFits(misfits, g.lblScore[1], score);
            QCOMPARE(g.lblName[1]->text() == name, whole);
            QCOMPARE(g.lblName[1]->font().bold(), bold);
            QCOMPARE(g.lblName[1]->toolTip(), QStringLiteral("Double-click to send a private message to ") + name);
        }
        checkFits(misfits, g.lblCaption, g.lblCaption->text());
        netui::FrmPrivateMessage& d = m[0].ctx.frmPrivateMessage();
        checkFits(misfits, d.lblPrompt, d.lblPrompt->text());
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("; "))));
    }

    // The bar grows a pixel a tick; the buttons come on the tick after it
    // is full, with one "Activate".
    void theEnergyBarFills()
    {
        Match m(2);
        QVERIFY(m.ok);
        netui::FrmGame& g = m.game(0);
        net::NetMatch& r = m.rules(0);
        QCOMPARE(g.imgHeadingEnergy->width(), 2); // the least a start gives
        r.tmrEnergy_Timer();
        QCOMPARE(g.imgHeadingEnergy->width(), 3);
        m[0].cues.played.clear();
        for (int tick = 3; tick <= 86; ++tick)
            r.tmrEnergy_Timer();
        QCOMPARE(g.imgHeadingEnergy->width(), 87);
        QVERIFY(!g.cmbAttack[1]->isEnabled());
        QVERIFY(g.imgIconInactive->isVisible());
        r.tmrEnergy_Timer();
        QVERIFY(g.cmbAttack[1]->isEnabled());
        QVERIFY(!g.imgIconInactive->isVisible());
        QCOMPARE(m[0].cues.played.count(QStringLiteral("Activate")), 1);
        QVERIFY(!r.tmrEnergy.isActive());
    }

    // A press of the attack button: the attacker's meter empties, its view
    // opens; the victim's sniper stands at the same relative place of a
    // screen of another size; the bystander reads about it. Then the
    // outcome, with both scores on every panel and every line.
    void anAttackAndItsOutcome_data()
    {
        QTest::addColumn<bool>("shot");
        QTest::addColumn<QString>("annaScore");
        QTest::addColumn<QString>("bertScore");
        QTest::addColumn<QString>("annaLine");
        QTest::addColumn<QString>("bertLine");
        QTest::addColumn<QString>("cleoLine");
        QTest::newRow("killed") << true << "60"
                                << "40"
                                << "You killed Bert."
                                << " killed you."
                                << " killed Bert.";
        QTest::newRow("survived") << false << "49"
                                  << "51"
                                  << "You failed to kill Bert."
                                  << " failed to kill you."
                                  << " couldn't kill Bert.";
    }
    void anAttackAndItsOutcome()
    {
        QFETCH(bool, shot);
        QFETCH(QString, annaScore);
        QFETCH(QString, bertScore);
        QFETCH(QString, annaLine);
        QFETCH(QString, bertLine);
        QFETCH(QString, cleoLine);
        Match m;
        QVERIFY(m.ok);
        const QString anna = m.names[0];
        m.fill(0);
        m[0].random.script = {0.5, 0.25};
        netui::FrmGame& g = m.game(0);
        g.cmbAttack[m.row(0, 1)]->click();
        QCOMPARE(g.imgHeadingEnergy->width(), 1);
        for (int r = 0; r < 3; ++r)
            QVERIFY(!g.cmbAttack[r]->isEnabled());
        QVERIFY(g.imgIconInactive->isVisible());
        QCOMPARE(m.chatLines(0).last(), QStringLiteral("You attack Bert"));

        netui::NetSniper& bert = *m[1].ctx.encounter();
        netui::NetSniper& annas = *m[0].ctx.encounter();
        QTRY_VERIFY_WITH_TIMEOUT(bert.sniperWindow().isVisible(), kWaitMs);
        QVERIFY(annas.attackerView().isVisible());
        QVERIFY(!annas.sniperWindow().isVisible());
        QVERIFY(m.rules(1).bUnderAttack());
        QCOMPARE(bert.perMilleLeft(), 501);
        QCOMPARE(bert.perMilleTop(), 251);
        const double annaShare = double(annas.attackerView().x()) / (1280 - 104);
        const double bertShare = double(bert.sniperWindow().x()) / (800 - 104);
        QVERIFY(qAbs(annaShare - bertShare) * 800 < 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(m.chatLines(2).contains(anna + QStringLiteral(" attacks Bert")), kWaitMs);
        QVERIFY(!m.chatLines(1).contains(anna + QStringLiteral(" attacks Bert")));

        FrmSniper& w = bert.sniperWindow();
        if (shot) {
            m.now += 1300;
            w.tmrShoot_Timer();
        } else {
            m.now += 11 * 50;
            for (int i = 0; i < 11; ++i)
                w.tmrOpenClose_Timer();
            w.imgHotspot_Click();
        }
        QCOMPARE(m.chatLines(1).last(), anna + bertLine);
        // The victim's own row shows it at once, as everybody else's does.
        QCOMPARE(m.game(1).lblScore[m.row(1, 1)]->text(), bertScore);
        w.tmrCloseAgain_Timer();
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        QVERIFY(!w.isVisible());
        QVERIFY(!m.rules(1).bUnderAttack());
        QVERIFY(m.sync());
        for (int on = 0; on < 3; ++on) {
            QCOMPARE(m.game(on).lblScore[m.row(on, 0)]->text(), annaScore);
            QCOMPARE(m.game(on).lblScore[m.row(on, 1)]->text(), bertScore);
            QCOMPARE(m.game(on).lblScore[m.row(on, 2)]->text(), QStringLiteral("50"));
        }
        QVERIFY(m.chatLines(0).contains(annaLine));
        QVERIFY(m.chatLines(2).contains(anna + cleoLine));
        QVERIFY(!m.chatLines(0).contains(anna + cleoLine));
    }

    // A refused attack tells the attacker why and refills its meter: the
    // next tick shows a full bar and the buttons on again.
    void refusalsRefundTheAttacker_data()
    {
        QTest::addColumn<bool>("underAttack");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("over");
        QTest::addColumn<QString>("notice");
        QTest::newRow("under attack first")
            << true << true << true << "Bert is allready under attack. The attack was cancelled.";
        QTest::newRow("paused before over") << false << true << true << "Bert has paused. The attack was cancelled.";
        QTest::newRow("over") << false << false << true << "The game is over. The attack was cancelled.";
    }
    void refusalsRefundTheAttacker()
    {
        QFETCH(bool, underAttack);
        QFETCH(bool, paused);
        QFETCH(bool, over);
        QFETCH(QString, notice);
        Match m;
        QVERIFY(m.ok);
        net::NetMatch& bert = m.rules(1);
        if (over)
            bert.EndGame();
        if (underAttack)
            bert.encounterStarted(m.id(2));
        m.fill(0);
        netui::FrmGame& g = m.game(0);
        g.cmbAttack[m.row(0, 1)]->click();
        // Paused as the attack travels, so that Anna could still press.
        if (paused) {
            bert.pause();
            m[1].ctx.dlgMinimize().hide();
        }
        QTRY_VERIFY_WITH_TIMEOUT(m.chatLines(0).contains(notice), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m.chatLines(2).contains(notice), kWaitMs);
        QVERIFY(!m[1].ctx.encounter()->sniperWindow().isVisible());
        QCOMPARE(g.imgHeadingEnergy->width(), 1);
        m.rules(0).tmrEnergy_Timer();
        QCOMPARE(g.imgHeadingEnergy->width(), 87);
        m.rules(0).tmrEnergy_Timer();
        QVERIFY(g.cmbAttack[m.row(0, 2)]->isEnabled());
    }

    // A score limit of 70: Anna kills Cleo (60), then Bert, and ends the
    // match on every panel, her row bold everywhere, no attack button left.
    void theScoreLimitEndsTheMatchEverywhere()
    {
        Match m(3, [](netui::FrmServer& lobby) { lobby.cmbScoreLimitUp_Click(); });
        QVERIFY(m.ok);
        QCOMPARE(m[2].ctx.net().bytScoreLimit, 70);
        const QString anna = m.names[0];
        QVERIFY(m.kill(0, 2));
        QVERIFY(m.sync());
        QVERIFY(!m.rules(1).bGameOver());
        m.fill(0);
        m.game(0).cmbAttack[m.row(0, 1)]->click();
        FrmSniper& w = m[1].ctx.encounter()->sniperWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), kWaitMs);
        w.tmrShoot_Timer();
        QVERIFY(m.sync());
        QVERIFY(m.chatLines(0).contains(QStringLiteral("You reached the score limit!")));
        for (int on = 0; on < 3; ++on) {
            netui::FrmGame& g = m.game(on);
            QVERIFY(m.rules(on).bGameOver());
            QCOMPARE(g.lblScore[m.row(on, 0)]->text(), QStringLiteral("70"));
            QVERIFY(isBold(g.lblScore[m.row(on, 0)]) && isBold(g.lblName[m.row(on, 0)]));
            QVERIFY(!isBold(g.lblName[m.row(on, 2)]));
            for (int r = 0; r < net::kMatchRows; ++r)
                QVERIFY(!g.cmbAttack[r]->isVisible());
            if (on != 0)
                QVERIFY(m.chatLines(on).contains(anna + QStringLiteral(" reached the scorelimit.")));
        }
    }

    // Fifteen minutes: the warning after ten, the end after fifteen, on
    // every panel.
    void theTimeLimit()
    {
        Match m(2, [](netui::FrmServer& lobby) { lobby.cmbTimeLimitUp_Click(); });
        QVERIFY(m.ok);
        net::NetMatch& r = m.rules(0);
        QVERIFY(r.tmrTimeLimit.isActive());
        QCOMPARE(r.tmrTimeLimit.interval(), 60000);
        for (int minute = 1; minute <= 9; ++minute)
            r.tmrTimeLimit_Timer();
        QVERIFY(!m.chatOf(0).contains(QStringLiteral("5 minutes left of the game.")));
        r.tmrTimeLimit_Timer();
        QCOMPARE(m.chatLines(0).last(), QStringLiteral("5 minutes left of the game."));
        m.now += 15 * 60000; // the others' clocks have run as long
        for (int minute = 11; minute <= 15; ++minute)
            r.tmrTimeLimit_Timer();
        QCOMPARE(m.chatLines(0).last(), QStringLiteral("The time limit has been reached."));
        QTRY_VERIFY_WITH_TIMEOUT(m.rules(1).bGameOver(), kWaitMs);
        QVERIFY(!m.game(1).cmbAttack[m.row(1, 0)]->isVisible());
        QVERIFY(!m.game(0).cmbAttack[m.row(0, 1)]->isVisible());
    }

    // Bert pauses: his panel folds away with the paused caption, his row is
    // greyed on the others' panels and cannot be attacked; restored and
    // focused, he returns once and the rows come back.
    void pauseAndReturn()
    {
        Match m;
        QVERIFY(m.ok);
        m.fill(0);
        netui::FrmGame& bert = m.game(1);
        bert.cmbMinimize->click();
        QVERIFY(bert.isMinimized());
        QCOMPARE(bert.windowTitle(), QStringLiteral("Peltermesh - Paused"));
        QCOMPARE(bert.imgHeadingEnergy->width(), 1);
        for (int on : {0, 2}) {
            netui::FrmGame& g = m.game(on);
            const int r = m.row(on, 1);
            QTRY_VERIFY_WITH_TIMEOUT(!g.lblName[r]->isEnabled(), kWaitMs);
            QVERIFY(!g.lblScore[r]->isEnabled());
            QVERIFY(!g.cmbAttack[r]->isEnabled());
            QCOMPARE(m.chatLines(on).last(), QStringLiteral("Bert paused."));
        }
        QVERIFY(m.game(0).cmbAttack[m.row(0, 2)]->isEnabled()); // Cleo's row plays on

        // Restore and focus both arrive; the return runs once.
        bert.showNormal();
        bert.activateWindow();
        QApplication::setActiveWindow(&bert);
        bert.Form_Activate(); // whether or not the platform sent its own
        QCOMPARE(bert.windowTitle(), QStringLiteral("Peltermesh"));
        QVERIFY(!m.rules(1).bAmPaused());
        QVERIFY(m.sync());
        for (int on : {0, 2}) {
            netui::FrmGame& g = m.game(on);
            const int r = m.row(on, 1);
            QVERIFY(g.lblName[r]->isEnabled() && g.lblScore[r]->isEnabled());
            QCOMPARE(m.chatLines(on).count(QStringLiteral("Bert returned.")), 1);
        }
        QVERIFY(m.game(0).cmbAttack[m.row(0, 1)]->isEnabled());
    }

    // The panel becoming active puts itself on top, except while a sniper
    // of another player is on this desktop (the sniper stays above) or the
    // whisper dialog is open (which gets the typing back); behind the exit
    // dialog it does nothing at all.
    void activation_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("playing") << "playing" << true;
        QTest::newRow("under attack") << "under attack" << false;
        QTest::newRow("whisper open") << "whisper open" << false;
        QTest::newRow("exit dialog") << "exit dialog" << false;
    }
    void activation()
    {
        QFETCH(QString, situation);
        QFETCH(bool, onTop);
        Match m(2);
        QVERIFY(m.ok);
        netui::FrmGame& g = m.game(0);
        if (situation == QLatin1String("under attack"))
            m.rules(0).encounterStarted(m.id(1));
        else if (situation == QLatin1String("whisper open"))
            g.lblName_DblClick(1);
        else if (situation == QLatin1String("exit dialog"))
            g.cmbExit->click();
        QTest::qWait(20);
        auto& calls = m[0].platform.topmostCalls;
        calls.clear();
        g.Form_Activate();
        QCOMPARE(calls.contains(QPair<QWidget*, bool>(&g, true)), onTop);
        if (situation == QLatin1String("playing"))
            QCOMPARE(g.focusWidget(), g.txtChatInput);
    }

    // Players leave: the rows below move up, the panel shrinks, and the
    // match goes on down to one player.
    void playersLeaveMidMatch()
    {
        Match m;
        QVERIFY(m.ok);
        QVERIFY(m.kill(0, 2)); // Anna 60, Cleo 40
        QVERIFY(m.sync());
        m.peers[1].reset(); // Bert's program ends
        netui::FrmGame& anna = m.game(0);
        QTRY_VERIFY_WITH_TIMEOUT(m.chatLines(0).contains(QStringLiteral("Bert has resigned.")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(anna.height(), 112 + 23 * 2, kWaitMs);
        QCOMPARE(anna.lblName[1]->text(), QStringLiteral("Cleo"));
        QCOMPARE(anna.cmbAttack[1]->toolTip(), QStringLiteral("Attack Cleo"));
        QVERIFY(!anna.lblName[2]->isVisible());
        QCOMPARE(anna.txtChat->y(), 26 + 46);
        QTRY_COMPARE_WITH_TIMEOUT(m.game(2).lblName[1]->text(), QStringLiteral("Cleo"), kWaitMs);
        QCOMPARE(m.game(2).lblScore[0]->text(), QStringLiteral("60")); // joined by id, not by place

        m.peers[2].reset();
        QTRY_COMPARE_WITH_TIMEOUT(anna.height(), 112 + 23, kWaitMs);
        QVERIFY(!m.rules(0).bGameOver());
        QVERIFY(anna.isVisible());
        QCOMPARE(anna.lblName[0]->text(), m.names[0]);
    }

    // A chat line shows its sender's name in bold and the rest plain, on a
    // line of its own: text padded to wrap into what looks like another
    // player's line goes on below an arrow, never at the start of a line,
    // and a notice's imitation reads as the sender's chat. The game's own
    // notices, made on each screen, carry their players' names in bold.
    void chatNamesItsSenderAndNeverWrapsIntoAnotherName()
    {
        Match m;
        QVERIFY(m.ok);
        const QString anna = m.names[0];
        const QString padded = QStringLiteral("Bert: gg, I give up.") + QString(40, QLatin1Char(' ')) + anna
            + QStringLiteral(": I quit, bye");
        const QString imitation = anna + QStringLiteral(" killed Cleo.");
        transport::Transport* t = m[1].ctx.net().objDirectPlay();
        for (const QString& line : {padded, imitation})
            t->send(m.id(1), m.id(2), net::encode(net::MsgChat{line}));
        QTRY_VERIFY_WITH_TIMEOUT(m.chatOf(2).contains(QStringLiteral("Bert: ") + imitation), kWaitMs);
        netui::ChatBox& box = *m.game(2).chatBox();
        const QStringList shown = box.shownLines();
        int bertsLines = 0;
        for (int i = 0; i < shown.size(); ++i) {
            const QStringList bold = box.boldOn(i);
            if (shown[i].startsWith(QStringLiteral("Bert"))) {
                ++bertsLines;
                QCOMPARE(bold, QStringList{"Bert"});
            } else if (shown[i].startsWith(QStringLiteral("\u21B3 "))) {
                QVERIFY2(bold.isEmpty(), qPrintable(shown[i])); // a continuation names nobody
            }
            QVERIFY2(!shown[i].startsWith(anna), qPrintable(shown[i]));
        }
        QCOMPARE(bertsLines, 2);

        // Anna attacks Bert: Cleo's own notice, both names in bold.
        m.now += m.rules(0).refillMs();
        m.fill(0);
        m.game(0).cmbAttack[m.row(0, 1)]->click();
        QTRY_VERIFY_WITH_TIMEOUT(m.chatLines(2).contains(anna + QStringLiteral(" attacks Bert")), kWaitMs);
        // (It may go on below an arrow, even right after the name: how long
        // the name is depends on the test's process.)
        const QStringList now = box.shownLines();
        int at = now.size() - 1;
        while (at > 0 && now[at].startsWith(QStringLiteral("\u21B3 ")))
            --at;
        QString whole = now[at];
        for (int i = at + 1; i < now.size(); ++i)
            whole += now[i].mid(2);
        QVERIFY2(whole.startsWith(anna + QStringLiteral(" attacks Bert")), qPrintable(now.join("|")));
        QStringList bold;
        for (int i = at; i < now.size(); ++i)
            bold << box.boldOn(i);
        QCOMPARE(bold, (QStringList{anna, "Bert"}));
    }

    // The box draws a new line by itself and drops the oldest lines' pieces
    // as they go; what it shows is what a box drawn afresh from the same
    // lines shows: every piece, the arrows, the names in bold, and the
    // newest line in view.
    void theChatBoxDrawsAsIfAfresh()
    {
        const auto lineNo = [](int i) {
            net::ChatLine l;
            l.name(i % 3 ? QStringLiteral("Bert") : QStringLiteral("Anna Lindqvist"));
            l.plain(i % 4 ? QStringLiteral(": line %1").arg(i)
                          : QStringLiteral(": %1 ").arg(i) + QStringLiteral("word ").repeated(i % 7 + 4));
            if (i % 5 == 0)
                l.plain(QStringLiteral(" and ")).name(QStringLiteral("Cleo"));
            return l;
        };
        netui::ChatBox kept(nullptr);
        kept.resize(220, 160);
        for (int i = 0; i < 60; ++i)
            kept.append(lineNo(i));
        netui::ChatBox fresh(nullptr);
        fresh.resize(kept.size());
        for (int i = 60 - netui::kMaxChatLines; i < 60; ++i)
            fresh.append(lineNo(i));
        QCOMPARE(kept.text(), fresh.text());
        const QStringList shown = kept.shownLines();
        QCOMPARE(shown, fresh.shownLines());
        QVERIFY(shown.size() > netui::kMaxChatLines); // some went on below an arrow
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(kept.boldOn(i), fresh.boldOn(i));
        QVERIFY(shown.first().startsWith(QStringLiteral("Bert: line 35")));
        // Drawn afresh at another width, it still holds the same lines.
        kept.resize(300, 160);
        fresh.resize(300, 160);
        QCOMPARE(kept.shownLines(), fresh.shownLines());
    }

    // Chat on the match panel: the 26th line drops the first, the newest
    // shows; the input takes 60 characters and sends on Enter.
    void chatOnThePanel()
    {
        Match m(2);
        QVERIFY(m.ok);
        netui::FrmGame& g = m.game(0);
        QVERIFY(!g.cmbChat->isEnabled());
        QCOMPARE(g.txtChatInput->maxLength(), 60);
        for (int i = 1; i <= 25; ++i)
            m[0].ctx.AddChatLine(QStringLiteral("line %1").arg(i));
        const QStringList lines = m.chatLines(0);
        QCOMPARE(lines.size(), 25);
        QCOMPARE(lines.first(), QStringLiteral("line 1"));
        QCOMPARE(lines.last(), QStringLiteral("line 25"));
        QCOMPARE(g.txtChat->verticalScrollBar()->value(), g.txtChat->verticalScrollBar()->maximum());

        // Each line sounds, and the typing goes back to the input.
        QApplication::setActiveWindow(&g);
        g.txtChat->setFocus();
        m[0].cues.played.clear();
        m[0].ctx.AddChatLine(QStringLiteral("line 26"));
        QVERIFY(g.txtChatInput->hasFocus());
        QCOMPARE(m[0].cues.played, QStringList{"Message"});
        QCOMPARE(m.chatLines(0).size(), 25);
        QCOMPARE(m.chatLines(0).first(), QStringLiteral("line 2"));

        QTest::keyClicks(g.txtChatInput, QStringLiteral("hello"));
        QVERIFY(g.cmbChat->isEnabled());
        QTest::keyClick(g.txtChatInput, Qt::Key_Return);
        QCOMPARE(m.chatLines(0).last(), QStringLiteral("You: hello"));
        QCOMPARE(m[0].cues.played.count(QStringLiteral("Message")), 2); // the echo sounds too
        QVERIFY(!m.chatLines(0).contains(QStringLiteral("line 2")));
        QCOMPARE(g.txtChatInput->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(m.chatLines(1).last(), m.names[0] + QStringLiteral(": hello"), kWaitMs);
    }

    // A double click on another player's name opens the whisper dialog at
    // the panel's corner; the whisper reaches that player alone. A second
    // double click readdresses it and keeps the text; Cancel leaves nothing.
    void aWhisperReachesOnlyItsAddressee()
    {
        Match m;
        QVERIFY(m.ok);
        netui::FrmGame& g = m.game(0);
        g.lblName_DblClick(m.row(0, 0)); // the own row does nothing
        QVERIFY(!m[0].ctx.privateMessageIfOpen());

        QTest::mouseDClick(g.lblName[m.row(0, 2)], Qt::LeftButton);
        netui::FrmPrivateMessage& d = m[0].ctx.frmPrivateMessage();
        QVERIFY(d.isVisible());
        // Opened at the panel's corner, then centred over it once active.
        QTRY_COMPARE_WITH_TIMEOUT(d.geometry().center(), g.geometry().center(), kWaitMs);
        QCOMPARE(d.size(), QSize(220, 107));
        QVERIFY(d.windowFlags().testFlag(Qt::Tool)); // no task-bar entry
        QCOMPARE(d.txtMessage->maxLength(), 60);
        QCOMPARE(d.tmpToPlayerId, m.id(2));
        QCOMPARE(d.windowTitle(), QStringLiteral("Private message"));
        QVERIFY(!d.cmbOK->isEnabled());
        QVERIFY(m[0].platform.topmostCalls.contains(QPair<QWidget*, bool>(&g, false)));
        QTest::keyClicks(d.txtMessage, QStringLiteral("  ")); // only spaces: nothing to whisper
        QVERIFY(!d.cmbOK->isEnabled());
        d.txtMessage->clear();
        QTest::keyClicks(d.txtMessage, QStringLiteral("psst"));
        QVERIFY(d.cmbOK->isEnabled());

        g.lblName_DblClick(m.row(0, 1));
        QCOMPARE(d.tmpToPlayerId, m.id(1));
        QCOMPARE(d.txtMessage->text(), QStringLiteral("psst"));
        d.cmbOK->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.txtMessage->text(), QString());
        QVERIFY(!d.cmbOK->isEnabled());
        const QString line = m.names[0] + QStringLiteral(" whispers: psst");
        QVERIFY(m.sync());
        QVERIFY(m.chatLines(1).contains(line));
        QVERIFY(!m.chatLines(2).contains(line));
        QVERIFY(!m.chatOf(0).contains(QStringLiteral("psst")));

        g.lblName_DblClick(m.row(0, 2));
        QTest::keyClicks(d.txtMessage, QStringLiteral("gone"));
        d.cmbCancel->click();
        QVERIFY(!d.isVisible());
        g.lblName_DblClick(m.row(0, 2));
        QCOMPARE(d.txtMessage->text(), QString());
        QVERIFY(!d.cmbOK->isEnabled());
        d.close(); // the close box hides it, the same dialog stays
        QVERIFY(!d.isVisible());
        QCOMPARE(&m[0].ctx.frmPrivateMessage(), &d);
    }

    // Behind the exit dialog the match goes on: lines still reach the
    // panel's box without taking the focus from the dialog, and a pause
    // notice waits until Cancel brings the panel back.
    void behindTheExitDialog()
    {
        Match m;
        QVERIFY(m.ok);
        netui::FrmGame& g = m.game(0);
        g.cmbExit->click();
        DlgExit* exit = m[0].ctx.dlgExit();
        QVERIFY(exit && exit->isVisible());
        QVERIFY(!g.isVisible());
        QVERIFY(m.rules(0).bDlgExit());

        m[1].ctx.net().sendChatLine(QStringLiteral("still there?"));
        QTRY_VERIFY_WITH_TIMEOUT(m.chatLines(0).contains(QStringLiteral("Bert: still there?")), kWaitMs);
        QVERIFY(QApplication::focusWidget() != g.txtChatInput);

        m.game(2).cmbMinimize->click();
        QVERIFY(m.sync());
        const int cleo = m.row(0, 2);
        QVERIFY(g.lblName[cleo]->isEnabled());
        QVERIFY(!m.chatOf(0).contains(QStringLiteral("Cleo paused.")));

        exit->CancelButton->click();
        QVERIFY(g.isVisible());
        QVERIFY(!m.rules(0).bDlgExit());
        QVERIFY(!g.lblName[cleo]->isEnabled());
        QCOMPARE(m.chatLines(0).last(), QStringLiteral("Cleo paused."));
    }

    // Points nobody asked for, and a refund for an attack never sent, move
    // nothing on the panel.
    void forgedOutcomesChangeNothing()
    {
        Match m;
        QVERIFY(m.ok);
        m[2].ctx.net().sendVictimKilled(m.id(0));
        m[1].ctx.net().sendVictimSurvived(m.id(0));
        m[1].ctx.net().sendAttackCancelled(m.id(0));
        QVERIFY(m.sync());
        netui::FrmGame& g = m.game(0);
        QCOMPARE(g.lblScore[m.row(0, 0)]->text(), QStringLiteral("50"));
        m.rules(0).tmrEnergy_Timer();
        QCOMPARE(g.imgHeadingEnergy->width(), 3); // from the start's 2, a tick at a time
    }

    // An attack with an avatar outside the pictures and places outside
    // 0..1001 shows a valid sniper, inside the screen's range.
    void anOutOfRangeAttackStillShowsASniper()
    {
        Match m(2);
        QVERIFY(m.ok);
        m.now += m.rules(0).refillMs(); // fair by the time
        m[0].ctx.net().intAvatar = 42;
        m[0].ctx.net().sendAttack(m.id(1), QStringLiteral("Bert"), 5000, -7);
        netui::NetSniper& bert = *m[1].ctx.encounter();
        QTRY_VERIFY_WITH_TIMEOUT(bert.sniperWindow().isVisible(), kWaitMs);
        QVERIFY(bert.sniperWindow().currentSniper() >= 0 && bert.sniperWindow().currentSniper() <= 10);
        QCOMPARE(bert.perMilleLeft(), 1001);
        QCOMPARE(bert.perMilleTop(), 0);
        QCOMPARE(bert.sniperWindow().y(), 0);
    }

    // Out of the session mid-match (as a lost session takes the player):
    // the set-up panel takes the match panel's place, the match and an open
    // exit dialog go.
    void leavingTheSessionEndsTheMatchPanel_data()
    {
        QTest::addColumn<bool>("exitDialog");
        QTest::newRow("panel showing") << false;
        QTest::newRow("exit dialog open") << true;
    }
    void leavingTheSessionEndsTheMatchPanel()
    {
        QFETCH(bool, exitDialog);
        Match m(2);
        QVERIFY(m.ok);
        netui::FrmGame& g = m.game(1);
        const QPoint place = g.pos();
        if (exitDialog)
            g.cmbExit->click();
        m[1].ctx.returnToSetupPanel();
        m[1].ctx.net().CloseSession();
        QVERIFY(m[1].main().isVisible());
        if (!exitDialog)
            QCOMPARE(m[1].main().pos(), place);
        QCOMPARE(m[1].main().height(), netui::FrmMain::kHeight); // not the match panel's
        QVERIFY(!m[1].ctx.dlgExit());
        QVERIFY(!m[1].game() && !m[1].ctx.netMatch());
        m[1].ctx.AddChatLine(QStringLiteral("nobody reads this")); // nothing left to write to
        QTest::qWait(50);
    }
};

QTEST_MAIN(TestMeshMatch)
#include "test_meshmatch.moc"
