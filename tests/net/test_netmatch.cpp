// One player's match rules, three real peers in one process: the start, the
// energy meter, attacks and their outcomes, the score and time limits,
// pauses, players leaving, and what a member that speaks our wire but not
// our rules may do (a scripted fourth member, against real contexts). The
// panel is a fake; the encounter's window too, so each test calls the rules
// the window would call, once.

#include "netfixture.h"

#include "net/netmatch.h"

#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

using Three = ThreePeers<RulesPeer>;
using Forged = ThreePeers<RulesPeer>;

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

// A player's reaction to a sniper: well after the door's first tick, well
// before it fires.
constexpr qint64 kReactionMs = 600;

// The victim's window: the outcome a human's reaction after the sniper
// showed, then the window gone.
void encounter(RulesPeer& victim, bool killed)
{
    *victim.clock += kReactionMs;
    victim.match.outcomeAsVictim(killed);
    victim.match.encounterEnded();
}

// Every screen computes the same score for every player, once each has
// settled what its clock says is due.
bool screensAgree(ThreePeers<RulesPeer>& m, QString* why = nullptr)
{
    for (RulesPeer* p : m.all)
        p->match.tmrEncounters_Timer();
    QList<qint32> ids{m.anna.id(), m.bert.id(), m.cleo.id()};
    if (m.forger)
        ids << m.mallory().id();
    for (qint32 id : ids)
        for (RulesPeer* p : m.all)
            if (p->scoreOf(id) != m.anna.scoreOf(id)) {
                if (why)
                    *why = QStringLiteral("%1 computes %2 for %3, %4 computes %5")
                               .arg(p->ctx.strPlayerName)
                               .arg(p->scoreOf(id))
                               .arg(id)
                               .arg(m.anna.ctx.strPlayerName)
                               .arg(m.anna.scoreOf(id));
                return false;
            }
    return true;
}
#define QVERIFY_AGREE(m)                                                                                               \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        QVERIFY2(screensAgree(m, &why_), qPrintable(why_));                                                            \
    } while (false)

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

    // The victim's outcome moves both scores on every screen, each of which
    // computes them from the encounter it saw; the attacker's view shows it.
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
        m.advance(kReactionMs);
        m.bert.match.outcomeAsVictim(killed);
        QCOMPARE(m.bert.match.intMyScore(), bertScore);
        // Every screen shows what it computed at once, the victim's own too.
        QCOMPARE(m.bert.scoreShownFor(m.bert.id()), bertScore);
        QTRY_COMPARE(m.anna.match.intMyScore(), annaScore);
        QVERIFY(m.anna.chat.contains(annaLine));
        QVERIFY(m.anna.has(killed ? QStringLiteral("view killed") : QStringLiteral("view got killed")));
        QTRY_COMPARE(m.cleo.scoreShownFor(m.anna.id()), annaScore);
        QTRY_COMPARE(m.cleo.scoreShownFor(m.bert.id()), bertScore);
        QVERIFY(m.cleo.chat.contains(QStringLiteral("%1 %2 Bert.")
                                         .arg(m.anna.ctx.strPlayerName, killed ? "killed" : "couldn't kill")));
        m.bert.match.encounterEnded();
        QVERIFY(!m.bert.match.bUnderAttack());
        m.settle();
        for (RulesPeer* p : m.all) {
            QCOMPARE(p->scoreShownFor(m.bert.id()), bertScore);
            QCOMPARE(p->scoreShownFor(m.anna.id()), annaScore);
            QCOMPARE(p->match.scoreMismatches(), 0); // the announced scores agree
        }
    }

    // An attack is refused in the order under attack, paused, game over,
    // whatever came to the victim while the attack travelled: the attacker
    // refilled, everybody told (once per attacker's bar), nobody scores it.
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
        Three m(50, 1); // 15 minutes
        QVERIFY(m.startMatch());
        // A bar in, everybody's first attack is fair; for "over", two
        // seconds before the time limit.
        m.advance(m.anna.match.refillMs());
        if (state.contains("over"))
            m.advance(15 * 60000 - 2000 - m.now);
        if (state.contains("attacked")) {
            m.cleo.fillAtOnce();
            m.cleo.match.attack(m.cleo.row(m.bert.id()));
            QTRY_COMPARE(m.bert.snipers().size(), 1);
            m.settle();
        }
        m.anna.fillAtOnce();
        // Bert reads nothing while the attack travels; meanwhile he pauses,
        // or his clock ends the match (a tick early: each counts its own).
        m.bert.modal = true;
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QTRY_VERIFY(m.bert.ctx.messagesQueued());
        if (state.contains("paused"))
            m.bert.match.pause();
        if (state.contains("over"))
            for (int i = 0; i < 15; ++i)
                m.bert.match.tmrTimeLimit_Timer();
        m.bert.modal = false;
        m.bert.ctx.modalClosed();
        QTRY_COMPARE(m.anna.match.intEnergy(), std::int16_t(net::kFullEnergy));
        QTRY_VERIFY(m.anna.chat.contains(notice) && m.cleo.chat.contains(notice));
        QVERIFY(!m.bert.chat.contains(notice));
        QCOMPARE(m.bert.snipers().size(), state.contains("attacked") ? 1 : 0);
        m.settle();
        QCOMPARE(m.anna.scoreOf(m.anna.id()), 50);
        QVERIFY_AGREE(m);

        // Refilled, she tries again at once: refused and refilled again,
        // nobody told twice.
        m.anna.ctx.sendAttack(m.bert.id(), QStringLiteral("Bert"), 500, 500);
        m.settle();
        QCOMPARE(m.cleo.chat.count(notice), 1);
        QCOMPARE(m.bert.snipers().size(), state.contains("attacked") ? 1 : 0);
        // Long after, nothing of it turned into points anywhere.
        m.advance(10000);
        for (RulesPeer* p : m.all)
            p->match.tmrEncounters_Timer();
        QCOMPARE(m.anna.scoreOf(m.anna.id()), 50);
        QVERIFY_AGREE(m);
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

    // ---- A member that speaks our wire but not our rules ----------------
    // Mallory, scripted, against three real players: every row is a
    // forgery a hostile member tried live, and after every encounter all
    // three screens compute the same scores.

    // Claiming a winning score and announcing the end wins nothing, at any
    // interval: a score is computed from the encounters, an announced one
    // only compared (and the difference logged); the end comes from each
    // screen's own scores or clock, and nobody is marked the winner for
    // what it said.
    void aForgedWinAtEveryInterval_data()
    {
        QTest::addColumn<int>("interval");
        for (int level = 0; level < 7; ++level)
            QTest::newRow(qPrintable(QStringLiteral("interval level %1").arg(level))) << level;
    }
    void aForgedWinAtEveryInterval()
    {
        QFETCH(int, interval);
        Forged m(100, 1, true, interval); // 100 points, 15 minutes
        QVERIFY(m.ok && m.startMatch());
        ScriptedMember& mallory = m.mallory();
        // Ten minutes in: the most the old bound allowed, and the end.
        m.advance(10 * 60000);
        mallory.toAll(net::MsgScore{100});
        mallory.toAll(net::MsgEndGame{});
        mallory.toAll(net::MsgChat{QStringLiteral("Mallory: gg")});
        for (RulesPeer* p : m.all)
            QTRY_VERIFY(p->chat.contains(QStringLiteral("Mallory: gg")));
        m.settle();
        m.advance(2 * net::kLinkDelayMs);
        for (RulesPeer* p : m.all) {
            p->match.tmrEncounters_Timer();
            QVERIFY2(!p->match.bGameOver(), qPrintable(p->ctx.strPlayerName));
            QCOMPARE(p->scoreShownFor(mallory.id()), 50);
            QCOMPARE(p->match.scoreMismatches(), 1); // logged, not shown
        }
        // The time limit: each screen's own clock ends the match, with the
        // scores it computed; at 50 all round nobody wins.
        m.advance(5 * 60000);
        for (RulesPeer* p : m.all)
            for (int i = 0; i < 15 && !p->match.bGameOver(); ++i)
                p->match.tmrTimeLimit_Timer();
        for (RulesPeer* p : m.all) {
            QVERIFY(p->match.bGameOver());
            QVERIFY(p->chat.contains(QStringLiteral("The time limit has been reached.")));
            for (const net::MatchRow& r : p->match.rows())
                QVERIFY(!r.bold);
        }
        QVERIFY_AGREE(m);
    }

    // One attack per bar per attacker, across all its victims, on every
    // screen alike: three victims within 0.7 s give one sniper, and the
    // two refused are told so (and refilled, for what it is worth).
    void oneAttackPerBarAcrossVictims()
    {
        Forged m(50, 0, true, 6); // "Interval: Always?": a bar is 8.7 s
        QVERIFY(m.ok && m.startMatch());
        ScriptedMember& mallory = m.mallory();
        m.advance(m.anna.match.refillMs());
        mallory.attack(m.anna.id());
        m.advance(350);
        mallory.attack(m.bert.id());
        m.advance(350);
        mallory.attack(m.cleo.id());
        m.settle();
        QCOMPARE(m.anna.snipers().size(), 1);
        QVERIFY(m.bert.snipers().isEmpty() && m.cleo.snipers().isEmpty());
        int refusals = 0;
        for (const auto& [from, msg] : mallory.drain())
            refusals += (from == m.bert.id() || from == m.cleo.id())
                && std::holds_alternative<net::MsgAttackCancelled>(msg);
        QCOMPARE(refusals, 2);
        encounter(m.anna, false);
        m.settle();
        QVERIFY_AGREE(m);
        QCOMPARE(m.cleo.scoreOf(mallory.id()), 49);
        QCOMPARE(m.cleo.scoreOf(m.anna.id()), 51);
        // A bar after her last attack she may again.
        m.advance(m.anna.match.refillMs());
        mallory.attack(m.bert.id());
        QTRY_COMPARE(m.bert.snipers().size(), 1);
        encounter(m.bert, true);
        m.settle();
        QVERIFY_AGREE(m);
        QCOMPARE(m.anna.scoreOf(mallory.id()), 59);
    }

    // A paused player attacks nobody: it is greyed everywhere, and its
    // attack is void on every screen until it returns.
    void noAttackWhilePaused()
    {
        Forged m(50, 0, true);
        QVERIFY(m.ok && m.startMatch());
        ScriptedMember& mallory = m.mallory();
        m.advance(m.anna.match.refillMs());
        mallory.toAll(net::MsgPaused{});
        mallory.attack(m.anna.id());
        m.settle();
        QVERIFY(m.anna.snipers().isEmpty());
        for (RulesPeer* p : m.all)
            QVERIFY(p->match.rows()[p->row(mallory.id())].greyed);
        QVERIFY(m.bert.chat.contains(QStringLiteral("Mallory has paused. The attack was cancelled.")));
        QCOMPARE(mallory.refusalsFrom(m.anna.id()), 1);
        mallory.toAll(net::MsgReturned{});
        mallory.attack(m.anna.id());
        QTRY_COMPARE(m.anna.snipers().size(), 1);
        encounter(m.anna, true);
        m.settle();
        QVERIFY_AGREE(m);
        QCOMPARE(m.bert.scoreOf(mallory.id()), 60);
    }

    // A victim's answer counts only as the game allows: a hit sooner than
    // the door and a human allow, or after the shot, is a kill; no answer
    // by the deadline is the shot; a refusal needs a reason the others'
    // logs show; an answer to an attack nobody made is nothing.
    void aVictimsAnswerIsBelievedOnlyAsTheGameAllows_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("after"); // ms after Anna's attack
        QTest::addColumn<int>("anna");
        QTest::addColumn<int>("mallory");
        QTest::newRow("survived at once") << "survived" << 0 << 60 << 40;
        QTest::newRow("survived before a human could") << "survived" << 120 << 60 << 40;
        QTest::newRow("survived in time") << "survived" << 600 << 49 << 51;
        QTest::newRow("survived long after the shot") << "survived" << 5000 << 60 << 40;
        QTest::newRow("killed") << "killed" << 1300 << 60 << 40;
        QTest::newRow("no answer at all") << "none" << 0 << 60 << 40;
        QTest::newRow("refused: under attack, by nobody") << "busy" << 0 << 60 << 40;
        QTest::newRow("refused: paused, while playing") << "paused" << 0 << 60 << 40;
        QTest::newRow("refused: over, in the match") << "over" << 0 << 60 << 40;
        QTest::newRow("refused: paused, and it had") << "pause then refuse" << 0 << 50 << 50;
        QTest::newRow("survived an attack nobody made") << "unasked" << 600 << 50 << 50;
    }
    void aVictimsAnswerIsBelievedOnlyAsTheGameAllows()
    {
        QFETCH(QString, answer);
        QFETCH(int, after);
        QFETCH(int, anna);
        QFETCH(int, mallory);
        Forged m(50, 0, true);
        QVERIFY(m.ok && m.startMatch());
        ScriptedMember& forger = m.mallory();
        const qint32 target = answer == "unasked" ? m.bert.id() : m.anna.id();
        if (answer != "unasked") {
            m.anna.fill();
            m.anna.match.attack(m.anna.row(forger.id()));
            QTRY_VERIFY(forger.ctx.messagesQueued());
            m.settle(); // everybody saw the attack before the time goes on
        }
        m.advance(after);
        if (answer == "survived" || answer == "unasked")
            forger.answer(target, false);
        else if (answer == "killed")
            forger.answer(target, true);
        else if (answer == "busy")
            forger.refuse(target, net::EncounterEvent::RefusedUnderAttack);
        else if (answer == "paused")
            forger.refuse(target, net::EncounterEvent::RefusedPaused);
        else if (answer == "over")
            forger.refuse(target, net::EncounterEvent::RefusedOver);
        else if (answer == "pause then refuse") {
            forger.toAll(net::MsgPaused{});
            forger.refuse(target, net::EncounterEvent::RefusedPaused);
        }
        m.settle();
        // Past every deadline.
        m.advance(net::kDoorClosesMs + 2 * net::kLinkDelayMs);
        QVERIFY_AGREE(m);
        for (RulesPeer* p : m.all) {
            QCOMPARE(p->scoreOf(m.anna.id()), anna);
            QCOMPARE(p->scoreOf(forger.id()), mallory);
            QCOMPARE(p->scoreOf(m.bert.id()), 50);
        }
        // The attacker's panel shows it, and a refused attack refilled her.
        QCOMPARE(m.anna.scoreShownFor(m.anna.id()), anna);
        if (answer.contains("refuse") || answer == "busy" || answer == "paused" || answer == "over")
            QCOMPARE(m.anna.match.intEnergy(), std::int16_t(net::kFullEnergy));
    }

    // A bystander hears of an attack void by its attacker's rules (it had
    // paused) and of its victim's refusal by two links, in either order:
    // the refusal answers that attack alone, and the attacker's next one,
    // back and within the rules, is judged on its own answer.
    void aRefusalAnswersOnlyItsVoidAttack_data()
    {
        QTest::addColumn<bool>("refusalFirst");
        QTest::newRow("the attack's news first") << false;
        QTest::newRow("the victim's refusal first") << true;
    }
    void aRefusalAnswersOnlyItsVoidAttack()
    {
        QFETCH(bool, refusalFirst);
        const qint32 anna = 1, ivo = 2, mal = 4;
        net::EncounterLog log;
        const net::LogRules rules;
        log.begin(0, {anna, ivo, mal}, rules);
        const qint64 t = rules.barMs();
        log.setPaused(mal, true);
        if (refusalFirst)
            log.refusal(anna, mal, net::Refusal::Rules, t, t);
        QCOMPARE(log.attack(mal, anna, t + 20, t + 20), std::optional(net::Breach::Paused));
        if (!refusalFirst)
            log.refusal(anna, mal, net::Refusal::Rules, t + 40, t + 40);
        log.setPaused(mal, false);
        QCOMPARE(log.attack(mal, anna, t + 500, t + 500), std::optional(net::Breach::None));
        log.outcome(anna, mal, false, t + 1200, t + 1200);
        log.tick(t + 20000);
        QCOMPARE(log.score(anna), 51);
        QCOMPARE(log.score(mal), 49);
        // A later attack against the rules is still answered by its own
        // refusal, not by one left over.
        QCOMPARE(log.attack(mal, ivo, t + 21000, t + 21000), std::optional(net::Breach::TooSoon));
        log.refusal(ivo, mal, net::Refusal::Rules, t + 21050, t + 21050);
        log.tick(t + 40000);
        QCOMPARE(log.score(ivo), 50);
        QCOMPARE(log.nextDue(), net::EncounterLog::kNever);
    }

    // An honest attack is never refused for a late victim: the bar runs from
    // the attacker's previous attack as sent (here taken 3 s late, its pump
    // held), with room for a slow link. An attack sooner than the bar is
    // refused, and the attacker always told and refilled.
    void anHonestAttackAfterOneTakenLate()
    {
        Three m(50, 0, false, 6); // "Interval: Always?"
        QVERIFY(m.ok && m.startMatch());
        m.anna.fill();
        const qint64 sent = m.now;
        m.bert.modal = true;
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QTRY_VERIFY(m.bert.ctx.messagesQueued());
        m.advance(3000);
        m.bert.modal = false;
        m.bert.ctx.modalClosed();
        QTRY_COMPARE(m.bert.snipers().size(), 1);
        encounter(m.bert, true);
        m.settle();
        // A bar after she sent the first, a full meter attacks Bert again.
        m.anna.fillAtOnce();
        m.now = sent + m.anna.match.refillMs();
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QTRY_COMPARE(m.bert.snipers().size(), 2);
        encounter(m.bert, false);
        m.settle();
        QVERIFY_AGREE(m);
        QCOMPARE(m.cleo.scoreOf(m.anna.id()), 59);

        // Too soon (her meter refilled by hand): refused everywhere, and
        // she hears why and gets her meter back.
        m.advance(1000);
        m.anna.fillAtOnce();
        m.anna.match.attack(m.anna.row(m.cleo.id()));
        QTRY_VERIFY(m.anna.chat.contains(QStringLiteral("Your attack came too soon. The attack was cancelled.")));
        QTRY_COMPARE(m.anna.match.intEnergy(), std::int16_t(net::kFullEnergy));
        QVERIFY(m.cleo.snipers().isEmpty());
        m.settle();
        QVERIFY_AGREE(m);
    }

    // A flood of attacks at one victim: one sniper, every other one
    // refused and the attacker told each time, the others' chat told once.
    void aFloodOfAttacksIsRefusedAndToldOnce()
    {
        Forged m(50, 0, true);
        QVERIFY(m.ok && m.startMatch());
        ScriptedMember& mallory = m.mallory();
        m.advance(m.anna.match.refillMs());
        for (int i = 0; i < 200; ++i)
            mallory.attack(m.anna.id());
        mallory.toAll(net::MsgChat{QStringLiteral("Mallory: done")});
        for (RulesPeer* p : m.all)
            QTRY_VERIFY(p->chat.contains(QStringLiteral("Mallory: done")));
        m.settle();
        QCOMPARE(m.anna.snipers().size(), 1);
        QCOMPARE(mallory.refusalsFrom(m.anna.id()), 199);
        const QString tooSoon = QStringLiteral("Mallory attacked too soon. The attack was cancelled.");
        QCOMPARE(m.bert.chat.count(tooSoon), 1);
        QCOMPARE(m.cleo.chat.count(tooSoon), 1);
        QVERIFY(m.anna.chat.filter(QStringLiteral("cancelled")).isEmpty()); // the victim sees none
        encounter(m.anna, true);
        m.settle();
        QVERIFY_AGREE(m);
        QVERIFY(m.anna.match.log().kept() <= 2);
    }
};

QTEST_GUILESS_MAIN(TestNetMatch)
#include "test_netmatch.moc"
