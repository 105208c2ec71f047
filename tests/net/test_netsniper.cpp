// The network encounter, three real peers in one process, each with the
// real sniper window and attacker's view on the shared fakes and a real
// match: Anna attacks Bert, Cleo looks on. Their screens differ in size.

#include "netfixture.h"

#include "net/netmatch.h"
#include "netui/netsniper.h"

#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

struct SniperPeer : RulesPeer {
    FakePlatform platform;
    FakeCapture capture;
    FakeCues cues;
    netui::NetSniper sniper{ctx, platform, capture, cues, this};

    explicit SniperPeer(const QString& name, QSize screen = {1280, 1024}) : RulesPeer(name)
    {
        platform.screen = screen;
        ctx.setEncounter(&sniper);
        sniper.setMatch(&match);
    }

    // MatchEffects: the windows of this peer.
    void PlaySound(const QString& cue) override { sniper.PlaySound(cue); }
    void setShootTime(int ms) override { sniper.setShootTime(ms); }
    void showAttackerView(qint32 l, qint32 t) override { sniper.showAttackerView(l, t); }
    void prepareAttackerView() override { sniper.prepareAttackerView(); }

    FrmSniper& window() { return sniper.sniperWindow(); }
    FrmSniperBehind& view() { return sniper.attackerView(); }
    // The sniper window's whole run after the outcome: the door closes, the
    // window hides and the encounter ends.
    void closeSniperWindow()
    {
        window().tmrCloseAgain_Timer();
        for (int i = 0; i < 11; ++i)
            window().tmrOpenClose_Timer();
    }
};

// Three peers in a running match; Anna's screen is 1280 x 1024, Bert's
// 800 x 600, Cleo's 1024 x 768.
struct Match : ThreePeers<SniperPeer> {
    Match()
    {
        bert.platform.screen = {800, 600};
        cleo.platform.screen = {1024, 768};
        anna.ctx.intAvatar = 4;
        ok = startMatch();
        for (SniperPeer* p : all)
            p->cues.played.clear();
    }
    // Anna attacks Bert at per-mille 501, 251; true once Bert's sniper shows.
    bool annaAttacksBert()
    {
        anna.fill();
        anna.cues.played.clear(); // the full meter's "Activate"
        anna.random.script = {0.5, 0.25};
        anna.match.attack(anna.row(bert.id()));
        return QTest::qWaitFor([&] { return bert.window().isVisible(); }, 10000);
    }
};

} // namespace

class TestNetSniper : public QObject {
    Q_OBJECT
private slots:
    void victimPlacement_data();
    void victimPlacement();
    void anAttackLandsAtTheSameRelativePlace();
    void anAttackWhileUnderAttackIsRefused();
    void outcome_data();
    void outcome();
    void sessionEndsMidEncounter_data();
    void sessionEndsMidEncounter();
};

// Where the victim's window goes for a per-mille pair, on screens of two
// sizes: twips with halves to even, used as received (1001 reaches past the
// edge), the window's edge on the screen's edge at 1000. No session here:
// the place is the window's alone.
void TestNetSniper::victimPlacement_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("perMille");
    QTest::addColumn<QPoint>("twips");
    QTest::addColumn<QPoint>("px");

    QTest::newRow("1280: 0") << QSize(1280, 1024) << QPoint(0, 0) << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("1280: 1000") << QSize(1280, 1024) << QPoint(1000, 1000) << QPoint(17640, 13800) << QPoint(1176, 920);
    QTest::newRow("1280: 1001") << QSize(1280, 1024) << QPoint(1001, 1001) << QPoint(17658, 13814) << QPoint(1177, 921);
    QTest::newRow("800: 0") << QSize(800, 600) << QPoint(0, 0) << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("800: 1000") << QSize(800, 600) << QPoint(1000, 1000) << QPoint(10440, 7440) << QPoint(696, 496);
    QTest::newRow("800: 1001") << QSize(800, 600) << QPoint(1001, 1001) << QPoint(10450, 7447) << QPoint(697, 496);
    QTest::newRow("halves to even") << QSize(404, 204) << QPoint(3, 3) << QPoint(14, 4) << QPoint(1, 0);
}

void TestNetSniper::victimPlacement()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, perMille);
    QFETCH(QPoint, twips);
    QFETCH(QPoint, px);

    SniperPeer p(QStringLiteral("Dora"), screen);
    p.sniper.Init(2, 77, QStringLiteral("Eve"), perMille.x(), perMille.y());
    FrmSniper& w = p.window();
    QVERIFY(w.isVisible());
    QCOMPARE(w.sniperLeftTwips(), twips.x());
    QCOMPARE(w.sniperTopTwips(), twips.y());
    QCOMPARE(w.pos(), px);
    QCOMPARE(p.capture.calls, QVector<QRect>{QRect(px, QSize(104, 104))});
    if (perMille == QPoint(1000, 1000))
        QCOMPARE(w.geometry().bottomRight(), QPoint(screen.width() - 1, screen.height() - 1));
    QCOMPARE(p.sniper.lngAttackerId, 77);
    QCOMPARE(p.sniper.strAttackerName, QStringLiteral("Eve"));
    // Outside a session nothing is booked or sent; the player still reads it.
    w.tmrShoot_Timer();
    QCOMPARE(p.chat, QStringList{"Eve killed you."});
    QCOMPARE(p.match.intMyScore(), 50);
}

// The victim's sniper and the attacker's view at the same share of two
// screens of different size, the attacker recorded, the flag set.
void TestNetSniper::anAttackLandsAtTheSameRelativePlace()
{
    Match m;
    QVERIFY(m.ok);
    QVERIFY(m.annaAttacksBert());

    // Anna, 1280 x 1024: free 17640 x 13800 twips; 501, 251 per mille give
    // 8838, 3464 twips, pixel 589, 231.
    FrmSniperBehind& view = m.anna.view();
    QVERIFY(view.isVisible());
    QCOMPARE(view.SniperBehindLeft, 8838);
    QCOMPARE(view.SniperBehindTop, 3464);
    QCOMPARE(view.pos(), QPoint(589, 231));
    QCOMPARE(view.intAvatar(), std::int16_t(4));
    QCOMPARE(view.shownCell(), 0);
    QCOMPARE(m.anna.cues.played, QStringList{"OpenDoor"});
    QVERIFY(!m.anna.window().isVisible());
    QCOMPARE(m.anna.chat, QStringList{"You attack Bert"});

    // Bert, 800 x 600: free 10440 x 7440 twips; 5230, 1867 twips, pixel 349, 124.
    FrmSniper& w = m.bert.window();
    QCOMPARE(w.sniperLeftTwips(), 5230);
    QCOMPARE(w.sniperTopTwips(), 1867);
    QCOMPARE(w.pos(), QPoint(349, 124));
    QCOMPARE(m.bert.capture.calls.last(), QRect(349, 124, 104, 104));
    QCOMPARE(w.currentSniper(), std::int16_t(4)); // the attacker's own avatar
    QCOMPARE(m.bert.sniper.lngAttackerId, m.anna.id());
    QCOMPARE(m.bert.sniper.strAttackerName, m.anna.ctx.strPlayerName);
    QVERIFY(m.bert.match.bUnderAttack());
    QCOMPARE(m.bert.cues.played, QStringList{"OpenDoor"});
    QVERIFY(!m.bert.view().isVisible());

    // The same relative place on both screens, within a pixel.
    const double annaShare = double(view.x()) / (1280 - 104);
    const double bertShare = double(w.x()) / (800 - 104);
    QVERIFY2(qAbs(annaShare - bertShare) * 800 < 1.0, qPrintable(QString("%1 vs %2").arg(annaShare).arg(bertShare)));

    // Cleo only reads about it.
    QTRY_VERIFY(m.cleo.chat.contains(m.anna.ctx.strPlayerName + QStringLiteral(" attacks Bert")));
    QVERIFY(!m.cleo.window().isVisible() && !m.cleo.view().isVisible());
}

// The flag the sniper window sets turns the next attacker away until the
// window has gone.
void TestNetSniper::anAttackWhileUnderAttackIsRefused()
{
    Match m;
    QVERIFY(m.ok);
    QVERIFY(m.annaAttacksBert());
    // While Anna's sniper is up (the time standing still).
    m.cleo.fillAtOnce();
    m.cleo.match.attack(m.cleo.row(m.bert.id()));
    QTRY_COMPARE(m.cleo.match.intEnergy(), std::int16_t(net::kFullEnergy));
    const QString notice = QStringLiteral("Bert is allready under attack. The attack was cancelled.");
    QTRY_VERIFY(m.anna.chat.contains(notice) && m.cleo.chat.contains(notice));
    QCOMPARE(m.bert.sniper.lngAttackerId, m.anna.id()); // still Anna's sniper

    m.bert.window().tmrShoot_Timer();
    m.bert.closeSniperWindow();
    QVERIFY(!m.bert.match.bUnderAttack());
    m.cleo.fillAtOnce();
    m.cleo.match.attack(m.cleo.row(m.bert.id()));
    QTRY_VERIFY(m.bert.window().isVisible());
    QCOMPARE(m.bert.sniper.lngAttackerId, m.cleo.id());
}

// Shot or hit: both scores change at once on every screen (each computes
// them from the encounter it saw), the attacker's view plays it, and the
// window's end only sends the victim's score for the others to compare.
void TestNetSniper::outcome_data()
{
    QTest::addColumn<bool>("shot");
    QTest::addColumn<int>("victimScore");
    QTest::addColumn<int>("attackerScore");
    QTest::addColumn<QString>("victimLine");   // after the attacker's name
    QTest::addColumn<QString>("attackerLine"); // after "You ..."
    QTest::addColumn<QString>("bystanderLine");
    QTest::addColumn<QString>("cue");
    QTest::addColumn<int>("viewCell");         // right after the outcome
    QTest::addColumn<bool>("viewClosedFirst"); // the attacker's view has gone already

    QTest::newRow("shot") << true << 40 << 60 << " killed you."
                          << "You killed Bert."
                          << " killed Bert."
                          << "SniperShoots" << 11 << false;
    QTest::newRow("hit") << false << 51 << 49 << " failed to kill you."
                         << "You failed to kill Bert."
                         << " couldn't kill Bert."
                         << "PlayerHits" << 0 << false;
    // Booked all the same, but nothing plays in a view that has gone.
    QTest::newRow("shot after the view closed") << true << 40 << 60 << " killed you."
                                                << "You killed Bert."
                                                << " killed Bert."
                                                << "" << 0 << true;
}

void TestNetSniper::outcome()
{
    QFETCH(bool, shot);
    QFETCH(int, victimScore);
    QFETCH(int, attackerScore);
    QFETCH(QString, victimLine);
    QFETCH(QString, attackerLine);
    QFETCH(QString, bystanderLine);
    QFETCH(QString, cue);
    QFETCH(int, viewCell);
    QFETCH(bool, viewClosedFirst);

    Match m;
    QVERIFY(m.ok);
    QVERIFY(m.annaAttacksBert());
    const QString anna = m.anna.ctx.strPlayerName;
    if (viewClosedFirst) {
        FrmSniperBehind& v = m.anna.view();
        for (int i = 0; i < 11; ++i)
            v.tmrOpenClose_Timer();
        v.tmrCloseAgain_Timer();
        for (int i = 0; i < 11; ++i)
            v.tmrOpenClose_Timer();
        QVERIFY(!v.isVisible());
    }
    m.anna.cues.played.clear();
    m.bert.chat.clear();

    FrmSniper& w = m.bert.window();
    if (shot) {
        m.advance(1300);
        w.tmrShoot_Timer();
        QCOMPARE(w.shownCell(), 11); // the shot shows at once
    } else {
        m.advance(11 * 50);
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        w.imgHotspot_Click();
    }
    // At once on the victim's side: the score, shown, and the chat line.
    QCOMPARE(m.bert.match.intMyScore(), victimScore);
    QCOMPARE(m.bert.chat, QStringList{anna + victimLine});
    QCOMPARE(m.bert.scoreShownFor(m.bert.id()), victimScore);
    QVERIFY(m.bert.match.bUnderAttack());

    // The attacker books it, plays it in the view and tells everybody.
    QTRY_COMPARE(m.anna.match.intMyScore(), attackerScore);
    QVERIFY(m.anna.chat.contains(attackerLine));
    QCOMPARE(m.anna.cues.played, cue.isEmpty() ? QStringList{} : QStringList{cue});
    QCOMPARE(m.anna.view().shownCell(), viewCell);
    QCOMPARE(m.anna.view().animRunning(), !viewClosedFirst);
    QCOMPARE(m.anna.view().isVisible(), !viewClosedFirst);
    QTRY_VERIFY(m.cleo.chat.contains(anna + bystanderLine));
    QTRY_COMPARE(m.cleo.scoreShownFor(m.anna.id()), attackerScore);
    QCOMPARE(m.cleo.scoreShownFor(m.bert.id()), victimScore);
    QCOMPARE(m.anna.scoreShownFor(m.bert.id()), victimScore);

    // The end sends the victim's score, which agrees with everybody's.
    m.bert.closeSniperWindow();
    QVERIFY(!w.isVisible());
    QVERIFY(!m.bert.match.bUnderAttack());
    m.settle();
    for (SniperPeer* p : m.all) {
        QCOMPARE(p->scoreShownFor(m.bert.id()), victimScore);
        QCOMPARE(p->scoreShownFor(m.anna.id()), attackerScore);
        QCOMPARE(p->match.scoreMismatches(), 0);
    }
    QCOMPARE(m.bert.match.intMyScore(), victimScore); // booked once, at the outcome
}

// The session ends while Bert's sniper still shows. The outcome and the
// end leave the match alone; the chat line still comes and the window
// still runs to its end.
void TestNetSniper::sessionEndsMidEncounter_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("kicked by the host") << "kicked";
    QTest::newRow("session closed") << "closed";
    QTest::newRow("leaving, transport not yet dropped") << "quitting";
}

void TestNetSniper::sessionEndsMidEncounter()
{
    QFETCH(QString, how);

    Match m;
    QVERIFY(m.ok);
    QVERIFY(m.annaAttacksBert());
    const QString anna = m.anna.ctx.strPlayerName;
    if (how == "kicked") {
        m.anna.ctx.sendKick(m.bert.id(), QStringLiteral("Bert"));
        QTRY_VERIFY(m.bert.ctx.bQuitting);
        QVERIFY(!m.bert.ctx.objDirectPlay());
    } else if (how == "closed") {
        m.bert.ctx.CloseSession();
    } else {
        m.bert.ctx.bQuitting = true;
        QVERIFY(m.bert.ctx.objDirectPlay());
    }
    m.bert.chat.clear();

    FrmSniper& w = m.bert.window();
    w.tmrShoot_Timer();
    QCOMPARE(m.bert.match.intMyScore(), 50);
    QCOMPARE(m.bert.chat, QStringList{anna + QStringLiteral(" killed you.")});
    QCOMPARE(w.shownCell(), 11);

    m.bert.closeSniperWindow();
    QVERIFY(!w.isVisible());
    QVERIFY(m.bert.match.bUnderAttack()); // the gone match's flag is left alone
    QCOMPARE(m.bert.scoreShownFor(m.bert.id()), 50);

    QTest::qWait(300);
    QCOMPARE(m.anna.match.intMyScore(), 50);
    QVERIFY(!m.anna.chat.contains(QStringLiteral("You killed Bert.")));
    QVERIFY(!m.cleo.chat.contains(anna + QStringLiteral(" killed Bert.")));
    QCOMPARE(m.cleo.scoreKeptFor(m.bert.id()), 50);
    QCOMPARE(m.anna.scoreKeptFor(m.bert.id()), 50);
}

QTEST_MAIN(TestNetSniper)
#include "test_netsniper.moc"
