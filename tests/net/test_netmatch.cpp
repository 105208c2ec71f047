// One player's match rules, three real peers in one process: the start, the
// energy meter, attacks, the score and time limits, pauses and players
// leaving. The panel is a fake that forwards to the rules.

#include "netfixture.h"

#include "net/netmatch.h"

#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

struct MatchPeer : RulesPeer, net::MatchEffects {
    explicit MatchPeer(const QString& name) : RulesPeer(name) { match.setEffects(this); }

    // MatchEffects
    void PlaySound(const QString& cue) override { log.add(QStringLiteral("sound ") + cue); }
    void setShootTime(int ms) override { log.add(QStringLiteral("shoot time %1").arg(ms)); }
    void showAttackerView(qint32 l, qint32 t) override { log.add(QStringLiteral("view at %1,%2").arg(l).arg(t)); }
    void prepareAttackerView() override { }
    void putPanelOnTop() override { }
    void minimizePanel() override { log.add(QStringLiteral("minimized")); }

    int row(qint32 id) const
    {
        for (int i = 0; i < net::kMatchRows; ++i)
            if (match.rows[i].id == id)
                return i;
        return -1;
    }
    int sounds(const QString& cue) const { return log.events.count(QStringLiteral("sound ") + cue); }
};

// Three peers in a running match. The host's settings rule everybody.
struct MatchThree {
    MatchPeer anna{uniqueName(QStringLiteral("Anna"))};
    MatchPeer bert{QStringLiteral("Bert")};
    MatchPeer cleo{QStringLiteral("Cleo")};
    std::array<MatchPeer*, 3> all{&anna, &bert, &cleo};
    bool ok = false;

    explicit MatchThree(int scoreLimit = 50, int timeLimitLevel = 0)
    {
        anna.ctx.bytScoreLimit = scoreLimit;
        anna.ctx.bytTimeLimit = timeLimitLevel;
        ok = anna.host() && bert.join(anna.ctx.strPlayerName) && cleo.join(anna.ctx.strPlayerName)
            && QTest::qWaitFor(
                 [&] {
                     return cleo.ctx.bytScoreLimit == scoreLimit && bert.roster.size() == 3 && cleo.roster.size() == 3
                         && anna.roster.size() == 3;
                 },
                 10000);
        if (!ok)
            return;
        ok = anna.ctx.sendStartGame();
        anna.lobbyShown = false;
        anna.matchShown = true;
        ok = ok && QTest::qWaitFor([&] { return bert.matchShown && cleo.matchShown; }, 10000);
        for (MatchPeer* p : all) {
            p->random.script = {0.0, 0.0}; // the emptiest meter a start can give: 2
            p->match.start();
            p->log.events.clear();
            p->chat.clear();
        }
    }
    void fill(MatchPeer& p)
    {
        while (p.match.intEnergy < net::kFullEnergy || p.match.tmrEnergy.isActive())
            p.match.tmrEnergy_Timer();
    }
};

} // namespace

class TestNetMatch : public QObject {
    Q_OBJECT
private slots:
    void theMatchStarts()
    {
        MatchThree m(50, 1);
        QVERIFY(m.ok);
        for (MatchPeer* p : m.all) {
            QCOMPARE(p->match.intEnergy, std::int16_t(2));
            QVERIFY(p->match.tmrEnergy.isActive());
            QCOMPARE(p->match.tmrEnergy.interval(), 1000); // "Interval: Medium"
            QVERIFY(p->match.tmrTimeLimit.isActive());
            QVERIFY(p->match.inactiveIconShown);
            QCOMPARE(p->match.chatText, QStringLiteral("The game has started."));
            QCOMPARE(p->match.intFullHeight, 112 + 23 * 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(p->match.rows[i].score, QStringLiteral("50"));
                QVERIFY(!p->match.rows[i].attackEnabled);
                QCOMPARE(p->match.rows[i].attackShown, p->match.rows[i].id != p->id());
            }
            QVERIFY(p->match.rows[3].name.isEmpty());
        }
    }

    void theMeterFillsIn86TicksAndActivatesOnce()
    {
        MatchThree m;
        QVERIFY(m.ok);
        net::NetMatch& a = m.anna.match;
        a.intEnergy = 1;
        for (int i = 0; i < 86; ++i)
            a.tmrEnergy_Timer();
        QCOMPARE(a.intEnergy, std::int16_t(87));
        QVERIFY(a.inactiveIconShown);
        QCOMPARE(m.anna.sounds(QStringLiteral("Activate")), 0);
        a.tmrEnergy_Timer();
        QVERIFY(!a.tmrEnergy.isActive());
        QVERIFY(!a.inactiveIconShown);
        QVERIFY(a.rows[m.anna.row(m.bert.id())].attackEnabled);
        a.updateAttackButtons();
        QCOMPARE(m.anna.sounds(QStringLiteral("Activate")), 1);
    }

    void anAttack()
    {
        MatchThree m;
        QVERIFY(m.ok);
        m.fill(m.anna);
        m.anna.random.script = {0.5, 0.25}; // left, then top
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QCOMPARE(m.anna.match.intEnergy, std::int16_t(1));
        QVERIFY(m.anna.match.inactiveIconShown);
        QVERIFY(m.anna.match.tmrEnergy.isActive());
        QVERIFY(m.anna.has(QStringLiteral("view at 501,251")));
        QCOMPARE(m.anna.chat, QStringList{"You attack Bert"});
        QTRY_VERIFY(m.bert.has(QStringLiteral("sniper %1 from %2 %3 at 501,251")
                                   .arg(m.anna.ctx.intAvatar)
                                   .arg(m.anna.id())
                                   .arg(m.anna.ctx.strPlayerName)));
        // An empty meter attacks nobody.
        m.anna.match.attack(m.anna.row(m.cleo.id()));
        QTest::qWait(100);
        QVERIFY(m.cleo.log.events.filter(QStringLiteral("sniper")).isEmpty());
    }

    void aRefusedAttackRefills()
    {
        MatchThree m;
        QVERIFY(m.ok);
        m.fill(m.anna);
        m.bert.match.bUnderAttack = true;
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QTRY_VERIFY(m.anna.has(QStringLiteral("energy full")));
        m.anna.match.tmrEnergy_Timer();
        QVERIFY(m.anna.match.rows[m.anna.row(m.cleo.id())].attackEnabled);
    }

    // A kill that reaches the limit ends the match on every machine, with
    // the winner in bold everywhere.
    void aKillReachesTheScoreLimit()
    {
        MatchThree m(70);
        QVERIFY(m.ok);
        m.anna.ctx.intMyScore = 61;
        m.anna.match.updateScores();
        m.anna.ctx.sendScore();
        QTRY_COMPARE(m.cleo.match.rows[m.cleo.row(m.anna.id())].score, QStringLiteral("61"));
        m.fill(m.anna);
        m.anna.match.attack(m.anna.row(m.bert.id()));
        QTRY_VERIFY(!m.bert.log.events.filter(QStringLiteral("sniper")).isEmpty());
        m.bert.ctx.intMyScore -= 10;
        m.bert.ctx.sendVictimKilled(m.anna.id());
        for (MatchPeer* p : m.all)
            QTRY_VERIFY2(p->match.bGameOver, qPrintable(p->ctx.strPlayerName));
        QVERIFY(m.anna.chat.contains(QStringLiteral("You reached the score limit!")));
        const QString others = m.anna.ctx.strPlayerName + QStringLiteral(" reached the scorelimit.");
        QTRY_VERIFY(m.bert.chat.contains(others) && m.cleo.chat.contains(others));
        for (MatchPeer* p : m.all) {
            QTRY_COMPARE(p->match.rows[p->row(m.anna.id())].score, QStringLiteral("71"));
            QVERIFY(p->match.rows[p->row(m.anna.id())].bold);
            QVERIFY(!p->match.rows[p->row(m.cleo.id())].bold);
            QVERIFY(!p->match.rows[p->row(m.bert.id())].attackShown);
        }
    }

    void noScoreLimitAndNoWinnerAtFifty()
    {
        MatchThree m(50);
        QVERIFY(m.ok);
        m.anna.ctx.intMyScore = 400;
        m.anna.match.updateScores();
        QVERIFY(!m.anna.match.bGameOver);
        m.anna.ctx.intMyScore = 50;
        m.anna.ctx.sendEndGame();
        for (MatchPeer* p : m.all) {
            QTRY_VERIFY(p->match.bGameOver);
            for (const net::MatchRow& r : p->match.rows)
                QVERIFY(!r.bold);
        }
    }

    void theTimeLimit()
    {
        MatchThree m(50, 1); // 15 minutes
        QVERIFY(m.ok);
        net::NetMatch& c = m.cleo.match;
        for (int i = 0; i < 10; ++i)
            c.tmrTimeLimit_Timer();
        QCOMPARE(m.cleo.chat, QStringList{"5 minutes left of the game."});
        for (int i = 0; i < 5; ++i)
            c.tmrTimeLimit_Timer();
        QCOMPARE(m.cleo.chat.last(), QStringLiteral("The time limit has been reached."));
        QVERIFY(c.bGameOver && !c.tmrTimeLimit.isActive());
        QTRY_VERIFY(m.anna.match.bGameOver && m.bert.match.bGameOver);
    }

    void pauseGreysTheRowEverywhere()
    {
        MatchThree m;
        QVERIFY(m.ok);
        m.fill(m.anna);
        m.bert.match.pause();
        QVERIFY(m.bert.has(QStringLiteral("minimized")));
        QCOMPARE(m.bert.match.intEnergy, std::int16_t(1));
        QTRY_VERIFY(m.anna.match.rows[m.anna.row(m.bert.id())].greyed);
        QVERIFY(!m.anna.match.rows[m.anna.row(m.bert.id())].attackEnabled);
        QTRY_VERIFY(m.cleo.chat.contains(QStringLiteral("Bert paused.")));
        // Runs once, whether restore or focus comes first.
        m.bert.match.returnFromPause();
        m.bert.match.returnFromPause();
        QTRY_VERIFY(!m.anna.match.rows[m.anna.row(m.bert.id())].greyed);
        QVERIFY(m.anna.match.rows[m.anna.row(m.bert.id())].attackEnabled);
        QTest::qWait(100);
        QCOMPARE(m.cleo.chat.count(QStringLiteral("Bert returned.")), 1);
    }

    void aPauseBehindTheExitDialogIsKept()
    {
        MatchThree m;
        QVERIFY(m.ok);
        m.anna.match.exitDialogOpened();
        m.bert.match.pause();
        QTRY_VERIFY(m.cleo.chat.contains(QStringLiteral("Bert paused.")));
        QTest::qWait(100);
        QVERIFY(!m.anna.match.rows[m.anna.row(m.bert.id())].greyed);
        m.anna.match.panelShownAgain();
        QVERIFY(m.anna.match.rows[m.anna.row(m.bert.id())].greyed);
        QVERIFY(m.anna.chat.contains(QStringLiteral("Bert paused.")));
    }

    void aPlayerLeavesMidMatch()
    {
        MatchThree m(70);
        QVERIFY(m.ok);
        const qint32 cleoId = m.cleo.id();
        m.bert.ctx.CloseSession();
        QTRY_COMPARE(m.anna.match.intFullHeight, 112 + 23 * 2);
        QCOMPARE(m.anna.match.rows[m.anna.row(cleoId)].name, QStringLiteral("Cleo"));
        QCOMPARE(m.anna.row(cleoId), 1); // moved up
        QVERIFY(m.anna.chat.contains(QStringLiteral("Bert has resigned.")));
        m.cleo.ctx.CloseSession();
        QTRY_COMPARE(m.anna.match.intFullHeight, 112 + 23);
        QVERIFY(!m.anna.match.bGameOver); // one player plays on
    }
};

QTEST_GUILESS_MAIN(TestNetMatch)
#include "test_netmatch.moc"
