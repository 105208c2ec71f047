// One player's match rules, three real peers in one process: the start, the
// energy meter, attacks and their outcomes, the score and time limits,
// pauses, players leaving, and what a member that speaks our wire but not
// our rules may claim. The panel is a fake; the encounter's window too, so
// each test calls the rules the window would call, once.

#include "netfixture.h"

#include "net/netmatch.h"

#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

using Three = ThreePeers<RulesPeer>;

QString sniperFrom(const RulesPeer& attacker, int left = 1, int top = 1)
{
    return QStringLiteral("sniper %1 from %2 %3 at %4,%5")
        .arg(attacker.ctx.intAvatar)
        .arg(attacker.id())
        .arg(attacker.ctx.strPlayerName)
        .arg(left)
        .arg(top);
}

// The attacker's full bar spent on that victim; true once the victim's
// rules let the sniper in.
bool attacks(RulesPeer& attacker, RulesPeer& victim)
{
    attacker.fill();
    const int before = victim.snipers().size();
    attacker.match.attack(attacker.row(victim.id()));
    return QTest::qWaitFor([&] { return victim.snipers().size() > before; }, 10000);
}

// The victim's window: the outcome, then the window gone.
void encounter(RulesPeer& victim, bool killed)
{
    victim.match.outcomeAsVictim(killed);
    victim.match.encounterEnded();
}

} // namespace

class TestNetMatch : public QObject {
    Q_OBJECT
private slots:
    void theMatchStarts()
    {
        Three m(50, 1);
        QVERIFY(m.startMatch());
        for (RulesPeer* p : m.all) {
            QCOMPARE(p->match.intEnergy(), std::int16_t(2));
            QVERIFY(p->match.tmrEnergy.isActive());
            QCOMPARE(p->match.tmrEnergy.interval(), 1000); // "Interval: Medium"
            QVERIFY(p->match.tmrTimeLimit.isActive());
            QVERIFY(p->match.inactiveIconShown());
            QCOMPARE(p->match.chatText(), QStringLiteral("The game has started."));
            QCOMPARE(p->match.intFullHeight(), 112 + 23 * 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(p->match.rows()[i].score, 50);
                QVERIFY(!p->match.rows()[i].attackEnabled);
                QCOMPARE(p->match.rows()[i].attackShown, p->match.rows()[i].id != p->id());
            }
            QVERIFY(p->match.rows()[3].name.isEmpty());
        }
    }

    // Whatever the object or the process saw before, a match starts clean:
    // a score from an earlier match at or over the new limit ends nothing.
    void aMatchStartsFromACleanState()
    {
        Three m(70);
        QVERIFY(m.startMatch());
        // Anna's earlier match: 80 points, a sniper on her screen, paused, over.
        QVERIFY(attacks(m.anna, m.bert));
        encounter(m.bert, true);
        m.advance(100000);
        QVERIFY(attacks(m.anna, m.cleo));
        encounter(m.cleo, true);
        QTRY_VERIFY(m.bert.match.bGameOver());
        QCOMPARE(m.anna.match.intMyScore(), 70);
        m.anna.match.encounterStarted(m.bert.id());
        m.anna.match.pause();

        m.settle();
        m.clearLogs();
        for (RulesPeer* p : m.all) {
            p->random.script = {0.0, 0.0};
            p->match.start();
        }
        m.settle();
        for (RulesPeer* p : m.all) {
            QVERIFY2(!p->match.bGameOver(), qPrintable(p->ctx.strPlayerName));
            QCOMPARE(p->match.intMyScore(), 50);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(p->match.rows()[i].score, 50);
                QVERIFY(!p->match.rows()[i].bold && !p->match.rows()[i].greyed);
            }
        }
        QVERIFY(!m.anna.match.bUnderAttack() && !m.anna.match.bAmPaused());
        QVERIFY(m.cleo.chat.filter(QStringLiteral("scorelimit")).isEmpty());
    }

    void theMeterFillsIn86TicksAndActivatesOnce()
    {
        Three m;
        QVERIFY(m.startMatch());
        net::NetMatch& a = m.anna.match;
        for (int i = 0; i < 85; ++i) // from 2
            a.tmrEnergy_Timer();
        QCOMPARE(a.intEnergy(), std::int16_t(87));
        QVERIFY(a.inactiveIconShown());
        QCOMPARE(m.anna.sounds(QStringLiteral("Activate")), 0);
        a.tmrEnergy_Timer();
        QVERIFY(!a.tmrEnergy.isActive());
        QVERIFY(!a.inactiveIconShown());
        QVERIFY(a.rows()[m.anna.row(m.bert.id())].attackEnabled);
        a.updateAttackButtons();
        QCOMPARE(m.anna.sounds(QStringLiteral("Activate")), 1);
    }

    // Every roster change mid-match rebuilds the rows. With a full bar the
    // energy clock has stopped, so nothing else would light the buttons
    // again: the refresh itself must leave them as the rules say, and sound
    // "Activate" no second time.
    void aFullBarSurvivesEveryRosterChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a player leaves") << "leave";
        QTest::newRow("a player's process is killed") << "kill";
        QTest::newRow("the host leaves") << "host";
        QTest::newRow("a refused join is announced") << "join";
    }
    void aFullBarSurvivesEveryRosterChange()
    {
        QFETCH(QString, change);
        Three m;
        QVERIFY(m.startMatch());
        for (RulesPeer* p : m.all)
            p->fill();
        // Anna attacks Bert, unless Anna is the one who goes: then Bert attacks Cleo.
        RulesPeer& attacker = change == "host" ? m.bert : m.anna;
        RulesPeer& victim = change == "host" ? m.cleo : m.bert;
        RulesPeer& leaver = change == "host" ? m.anna : m.cleo;
        QCOMPARE(attacker.sounds(QStringLiteral("Activate")), 1);
        if (change == "leave" || change == "host") {
            leaver.ctx.CloseSession();
        } else if (change == "kill") {
            leaver.ctx.objDirectPlay()->crash();
        } else {
            transport::Message joined;
            joined.writeLong(transport::kNotifyPlayerJoined);
            joined.writeLong(0);
            joined.writeLong(leaver.id() + 1000);
            attacker.ctx.handleMessage(0, joined);
        }
        if (change != "join")
            QTRY_COMPARE(attacker.match.intFullHeight(), 112 + 23 * 2);
        const int row = attacker.row(victim.id());
        QVERIFY(row >= 0);
        QVERIFY(attacker.match.rows()[row].attackShown);
        QVERIFY2(attacker.match.rows()[row].attackEnabled, qPrintable(change));
        QVERIFY(!attacker.match.inactiveIconShown());
        QCOMPARE(attacker.sounds(QStringLiteral("Activate")), 1);
        attacker.match.attack(row);
        QTRY_VERIFY(victim.has(sniperFrom(attacker)));
    }

    void anAttack()
    {
        Three m;
        QVERIFY(m.startMatch());
        m.anna.fill();
        m.anna.random.script = {0.5, 0.25}; // left, then top
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QCOMPARE(m.anna.match.intEnergy(), std::int16_t(1));
        QVERIFY(m.anna.match.inactiveIconShown());
        QVERIFY(m.anna.match.tmrEnergy.isActive());
        QVERIFY(m.anna.has(QStringLiteral("view at 501,251")));
        QCOMPARE(m.anna.chat, QStringList{"You attack Bert"});
        QTRY_VERIFY(m.bert.has(sniperFrom(m.anna, 501, 251)));
        QVERIFY(m.bert.match.bUnderAttack());
        // An empty meter attacks nobody.
        m.anna.match.attack(m.anna.row(m.cleo.id()));
        QTest::qWait(100);
        QVERIFY(m.cleo.snipers().isEmpty());
    }

    // The victim's outcome moves both scores: the attacker's at once, sent
    // on; the victim's at the outcome, shown and sent when the window has
    // gone. Every screen agrees.
    void outcomes_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<int>("annaScore");
        QTest::addColumn<int>("bertScore");
        QTest::addColumn<QString>("annaLine");
        QTest::newRow("killed") << true << 60 << 40 << "You killed Bert.";
        QTest::newRow("survived") << false << 49 << 51 << "You failed to kill Bert.";
    }
    void outcomes()
    {
        QFETCH(bool, killed);
        QFETCH(int, annaScore);
        QFETCH(int, bertScore);
        QFETCH(QString, annaLine);
        Three m;
        QVERIFY(m.startMatch());
        m.anna.attackerView = true;
        QVERIFY(attacks(m.anna, m.bert));
        m.bert.match.outcomeAsVictim(killed);
        QCOMPARE(m.bert.match.intMyScore(), bertScore);
        QCOMPARE(m.bert.scoreShownFor(m.bert.id()), 50); // shown when the window has gone
        QTRY_COMPARE(m.anna.match.intMyScore(), annaScore);
        QVERIFY(m.anna.chat.contains(annaLine));
        QVERIFY(m.anna.has(killed ? QStringLiteral("view killed") : QStringLiteral("view got killed")));
        QTRY_COMPARE(m.cleo.scoreShownFor(m.anna.id()), annaScore);
        m.bert.match.encounterEnded();
        QVERIFY(!m.bert.match.bUnderAttack());
        for (RulesPeer* p : m.all) {
            QTRY_COMPARE(p->scoreShownFor(m.bert.id()), bertScore);
            QTRY_COMPARE(p->scoreShownFor(m.anna.id()), annaScore);
        }
    }

    // An attack is refused in the order under attack, paused, game over:
    // the attacker refilled, everybody told, once per attacker's bar.
    void refusals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("notice");
        QTest::newRow("under attack before paused and over")
            << "attacked paused over"
            << "Bert is allready under attack. The attack was cancelled.";
        QTest::newRow("paused before over") << "paused over"
                                            << "Bert has paused. The attack was cancelled.";
        QTest::newRow("over") << "over"
                              << "The game is over. The attack was cancelled.";
    }
    void refusals()
    {
        QFETCH(QString, state);
        QFETCH(QString, notice);
        Three m;
        QVERIFY(m.startMatch());
        if (state.contains("over"))
            m.bert.match.EndGame();
        if (state.contains("attacked"))
            m.bert.match.encounterStarted(m.cleo.id());
        m.anna.fill();
        m.anna.match.attack(m.anna.row(m.bert.id()));
        // Paused while the attack travels: Anna could still press.
        if (state.contains("paused"))
            m.bert.match.pause();
        QTRY_COMPARE(m.anna.match.intEnergy(), std::int16_t(net::kFullEnergy));
        QTRY_VERIFY(m.anna.chat.contains(notice) && m.cleo.chat.contains(notice));
        QVERIFY(!m.bert.chat.contains(notice));
        QVERIFY(m.bert.snipers().isEmpty());
        m.anna.match.tmrEnergy_Timer();
        QVERIFY(m.anna.match.rows()[m.anna.row(m.cleo.id())].attackEnabled);

        // Refilled, she tries again at once: nobody is told twice.
        m.anna.ctx.sendAttack(m.bert.id(), QStringLiteral("Bert"), 500, 500);
        m.settle();
        QCOMPARE(m.cleo.chat.count(notice), 1);
        QVERIFY(m.bert.snipers().isEmpty());
    }

    // A kill that reaches the limit ends the match on every machine, with
    // the winner in bold everywhere.
    void aKillReachesTheScoreLimit()
    {
        Three m(70);
        QVERIFY(m.startMatch());
        QVERIFY(attacks(m.anna, m.bert));
        encounter(m.bert, true);
        QTRY_COMPARE(m.cleo.scoreShownFor(m.anna.id()), 60);
        QVERIFY(!m.cleo.match.bGameOver());
        QVERIFY(attacks(m.anna, m.cleo));
        encounter(m.cleo, true);
        for (RulesPeer* p : m.all)
            QTRY_VERIFY2(p->match.bGameOver(), qPrintable(p->ctx.strPlayerName));
        QVERIFY(m.anna.chat.contains(QStringLiteral("You reached the score limit!")));
        const QString others = m.anna.ctx.strPlayerName + QStringLiteral(" reached the scorelimit.");
        QTRY_VERIFY(m.bert.chat.contains(others) && m.cleo.chat.contains(others));
        for (RulesPeer* p : m.all) {
            QTRY_COMPARE(p->scoreShownFor(m.anna.id()), 70);
            QVERIFY(p->match.rows()[p->row(m.anna.id())].bold);
            QVERIFY(!p->match.rows()[p->row(m.cleo.id())].bold);
            QVERIFY(!p->match.rows()[p->row(m.bert.id())].attackShown);
        }
    }

    // "No score limit" (50) never ends a match, whatever the scores; a best
    // score of 50 at the end marks nobody.
    void noScoreLimitAndNoWinnerAtFifty()
    {
        Three m(50, 1);
        QVERIFY(m.startMatch());
        QVERIFY(attacks(m.anna, m.bert));
        encounter(m.bert, true);
        QTRY_COMPARE(m.anna.match.intMyScore(), 60);
        QVERIFY(!m.anna.match.bGameOver());
        QVERIFY(attacks(m.bert, m.anna));
        encounter(m.anna, true);
        QTRY_COMPARE(m.bert.match.intMyScore(), 50);
        QCOMPARE(m.anna.match.intMyScore(), 50);
        m.settle();
        m.advance(15 * 60000);
        for (int i = 0; i < 15; ++i)
            m.cleo.match.tmrTimeLimit_Timer();
        for (RulesPeer* p : m.all) {
            QTRY_VERIFY(p->match.bGameOver());
            for (const net::MatchRow& r : p->match.rows())
                QVERIFY(!r.bold);
        }
    }

    void theTimeLimit()
    {
        Three m(50, 1); // 15 minutes
        QVERIFY(m.startMatch());
        net::NetMatch& c = m.cleo.match;
        for (int i = 0; i < 10; ++i)
            c.tmrTimeLimit_Timer();
        QCOMPARE(m.cleo.chat, QStringList{"5 minutes left of the game."});
        m.advance(15 * 60000);
        for (int i = 0; i < 5; ++i)
            c.tmrTimeLimit_Timer();
        QCOMPARE(m.cleo.chat.last(), QStringLiteral("The time limit has been reached."));
        QVERIFY(c.bGameOver() && !c.tmrTimeLimit.isActive());
        QTRY_VERIFY(m.anna.match.bGameOver() && m.bert.match.bGameOver());
    }

    void pauseGreysTheRowEverywhere()
    {
        Three m;
        QVERIFY(m.startMatch());
        m.anna.fill();
        m.bert.match.pause();
        QVERIFY(m.bert.has(QStringLiteral("minimized")));
        QCOMPARE(m.bert.match.intEnergy(), std::int16_t(1));
        QTRY_VERIFY(m.anna.match.rows()[m.anna.row(m.bert.id())].greyed);
        QVERIFY(!m.anna.match.rows()[m.anna.row(m.bert.id())].attackEnabled);
        QTRY_VERIFY(m.cleo.chat.contains(QStringLiteral("Bert paused.")));
        // Runs once, whether restore or focus comes first.
        m.bert.match.returnFromPause();
        m.bert.match.returnFromPause();
        QTRY_VERIFY(!m.anna.match.rows()[m.anna.row(m.bert.id())].greyed);
        QVERIFY(m.anna.match.rows()[m.anna.row(m.bert.id())].attackEnabled);
        QTest::qWait(100);
        QCOMPARE(m.cleo.chat.count(QStringLiteral("Bert returned.")), 1);
    }

    void aPauseBehindTheExitDialogIsKept()
    {
        Three m;
        QVERIFY(m.startMatch());
        m.anna.match.exitDialogOpened();
        m.bert.match.pause();
        QTRY_VERIFY(m.cleo.chat.contains(QStringLiteral("Bert paused.")));
        QTest::qWait(100);
        QVERIFY(!m.anna.match.rows()[m.anna.row(m.bert.id())].greyed);
        m.anna.match.panelShownAgain();
        QVERIFY(m.anna.match.rows()[m.anna.row(m.bert.id())].greyed);
        QVERIFY(m.anna.chat.contains(QStringLiteral("Bert paused.")));
    }

    void aPlayerLeavesMidMatch()
    {
        Three m(70);
        QVERIFY(m.startMatch());
        const qint32 cleoId = m.cleo.id();
        m.bert.ctx.CloseSession();
        QTRY_COMPARE(m.anna.match.intFullHeight(), 112 + 23 * 2);
        QCOMPARE(m.anna.match.rows()[m.anna.row(cleoId)].name, QStringLiteral("Cleo"));
        QCOMPARE(m.anna.row(cleoId), 1); // moved up
        QVERIFY(m.anna.chat.contains(QStringLiteral("Bert has resigned.")));
        m.cleo.ctx.CloseSession();
        QTRY_COMPARE(m.anna.match.intFullHeight(), 112 + 23);
        QVERIFY(!m.anna.match.bGameOver()); // one player plays on
    }

    // A member cut off from the others reads of every leaver in one pass:
    // each line names its player.
    void severalLeaveInOnePass()
    {
        Three m;
        QVERIFY(m.startMatch());
        m.cleo.modal = true; // holds Cleo's pump while both go
        const QString anna = m.anna.ctx.strPlayerName;
        m.anna.ctx.CloseSession();
        m.bert.ctx.CloseSession();
        // The news of both is queued.
        QTRY_VERIFY(m.cleo.ctx.objDirectPlay()->players().size() <= 1);
        QTRY_VERIFY(m.cleo.ctx.objDirectPlay()->messageCount(m.cleo.id()) >= 2);
        QTest::qWait(200);
        m.cleo.modal = false;
        m.cleo.ctx.ProcessMessages();
        QStringList lines = m.cleo.chat.filter(QStringLiteral("has resigned."));
        lines.sort();
        QStringList expected{anna + " has resigned.", "Bert has resigned."};
        expected.sort();
        QCOMPARE(lines, expected);
        QVERIFY(!m.cleo.chat.contains(QStringLiteral(" has resigned.")));
    }

    // Nobody ends the match or wins it by saying so. A score is believed as
    // far as the time the match has run can explain it (a kill per bar, a
    // hit per encounter, a few seconds of skew); an end only from a player
    // believed at the score limit, or once our own clock is within 10 s of
    // the time limit.
    void nobodyWinsBySayingSo()
    {
        Three m(70, 1); // 70 points, 15 minutes
        QVERIFY(m.startMatch());
        const qint32 bert = m.bert.id();
        m.bert.sendRaw(0, net::MsgScore{999});
        m.bert.sendRaw(0, net::MsgEndGame{});
        m.bert.ctx.sendChatLine(QStringLiteral("done"));
        for (RulesPeer* p : {&m.anna, &m.cleo}) {
            QTRY_VERIFY(p->chat.contains(QStringLiteral("Bert: done")));
            QVERIFY(!p->match.bGameOver());
            QCOMPARE(p->scoreShownFor(bert), 50);
            QCOMPARE(p->scoreKeptFor(bert), 50);
        }
        // A kill's worth at once is believed; the end still is not.
        m.bert.sendRaw(0, net::MsgScore{60});
        m.bert.sendRaw(0, net::MsgEndGame{});
        QTRY_COMPARE(m.cleo.scoreShownFor(bert), 60);
        m.settle();
        QVERIFY(!m.cleo.match.bGameOver() && !m.anna.match.bGameOver());
        // A minute later still too much; after two bars' time, believed.
        m.advance(60000);
        m.bert.sendRaw(0, net::MsgScore{80});
        m.settle();
        QCOMPARE(m.cleo.scoreShownFor(bert), 60);
        m.advance(120000);
        m.bert.sendRaw(0, net::MsgScore{80});
        QTRY_COMPARE(m.cleo.scoreShownFor(bert), 80);
        QVERIFY(!m.cleo.match.bGameOver());
        // At the limit as far as we believe: his end is obeyed.
        m.bert.sendRaw(m.cleo.id(), net::MsgEndGame{});
        QTRY_VERIFY(m.cleo.match.bGameOver());
        QVERIFY(m.cleo.match.rows()[m.cleo.row(bert)].bold);
        QVERIFY(!m.anna.match.bGameOver());
        // The time limit: an end 11 s early is not obeyed, 9 s early it is.
        m.advance(15 * 60000 - 11000 - 180000);
        m.cleo.sendRaw(m.anna.id(), net::MsgEndGame{}); // Cleo believed at 50
        m.settle();
        QVERIFY(!m.anna.match.bGameOver());
        m.advance(2000);
        m.cleo.sendRaw(m.anna.id(), net::MsgEndGame{});
        QTRY_VERIFY(m.anna.match.bGameOver());
    }

    // Forged attacks: the victim lets in one per attacker per bar (less a
    // quarter for timers and the network), refills every refused attacker,
    // and tells everybody of a refusal once per bar, not once per attack.
    void forgedAttacksAreNotAmplified()
    {
        Three m;
        QVERIFY(m.startMatch());
        const net::MsgAttack attack{0, 500, 500};
        for (int i = 0; i < 200; ++i)
            m.bert.sendRaw(m.anna.id(), attack);
        m.bert.ctx.sendChatLine(QStringLiteral("done"));
        QTRY_VERIFY(m.cleo.chat.contains(QStringLiteral("Bert: done")));
        QTRY_VERIFY(m.anna.chat.contains(QStringLiteral("Bert: done")));
        m.settle();
        QCOMPARE(m.anna.snipers().size(), 1);
        const QString notice
            = m.anna.ctx.strPlayerName + QStringLiteral(" is allready under attack. The attack was cancelled.");
        QCOMPARE(m.cleo.chat.count(notice), 1);
        QCOMPARE(m.bert.chat.count(notice), 1);

        // The window gone, another at once: dropped without a word.
        m.anna.match.outcomeAsVictim(false);
        m.anna.match.encounterEnded();
        m.settle();
        m.clearLogs();
        m.bert.sendRaw(m.anna.id(), attack);
        m.bert.ctx.sendChatLine(QStringLiteral("again"));
        QTRY_VERIFY(m.cleo.chat.contains(QStringLiteral("Bert: again")));
        m.settle();
        QVERIFY(m.anna.snipers().isEmpty());
        QVERIFY(!m.anna.match.bUnderAttack());
        QCOMPARE(m.cleo.chat, QStringList{"Bert: again"});
        // A bar later it is a fair attack again.
        m.advance(m.anna.match.refillMs());
        m.bert.sendRaw(m.anna.id(), attack);
        QTRY_COMPARE(m.anna.snipers().size(), 1);
    }

    // A sniper queued from a session that is lost by the time the pump
    // reads it never shows, and nothing of it changes the score.
    void nothingQueuedFromALostSessionRuns()
    {
        Three m;
        QVERIFY(m.startMatch());
        m.bert.modal = true; // Bert's pump is held, as a stopped process's is
        m.anna.fill();
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QTRY_COMPARE(m.bert.ctx.objDirectPlay()->messageCount(m.bert.id()), 1);
        m.bert.ctx.objDirectPlay()->crash(); // the session is gone here
        m.bert.modal = false;
        m.bert.ctx.ProcessMessages();
        QVERIFY(m.bert.snipers().isEmpty());
        QVERIFY(!m.bert.match.bUnderAttack());
        QCOMPARE(m.bert.match.intMyScore(), 50);
        transport::Message lost;
        lost.writeLong(transport::kNotifySessionLost);
        m.bert.ctx.handleMessage(0, lost);
        QCOMPARE(m.bert.boxes, QStringList{"You were disconnected from the host."});
        QVERIFY(!m.bert.ctx.runningMatch());
    }
};

QTEST_GUILESS_MAIN(TestNetMatch)
#include "test_netmatch.moc"
