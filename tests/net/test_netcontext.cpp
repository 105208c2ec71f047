// The session core with real loopback transports, several peers in one
// process: into a session and out, the senders, and every row of the pump,
// including what a hostile peer may send.

#include "netfixture.h"

#include <QTest>

using namespace pm;
using namespace pm::test;
using net::GameMessage;

namespace {

transport::Message raw(qint32 id, std::initializer_list<int> bytes = {})
{
    transport::Message m;
    m.writeLong(id);
    for (int b : bytes)
        m.writeByte(quint8(b));
    return m;
}

transport::Message chatMessage(const QString& line)
{
    return net::encode(net::MsgChat{line});
}

// Host and two more, all in the lobby.
using Three = ThreePeers<NetPeer>;
// The same, in a running match.
using InMatch = ThreePeers<RulesPeer>;

} // namespace

class TestNetContext : public QObject {
    Q_OBJECT
private slots:
    void createAndJoin()
    {
        NetPeer anna(uniqueName(QStringLiteral("Anna")));
        anna.ctx.bytScoreLimit = 150;
        anna.ctx.bytTimeLimit = 4;
        QVERIFY(anna.host());
        QVERIFY(anna.ctx.bIsHost);
        QCOMPARE(anna.roster, QStringList{anna.ctx.strPlayerName});

        NetPeer bert(QStringLiteral("Bert"));
        bert.ctx.bytScoreLimit = 90; // its own stored settings, until the host speaks
        const auto lines = bert.list();
        QVERIFY(lines);
        QVERIFY2(lines->contains(anna.ctx.strPlayerName + QStringLiteral(" (1/6)")), qPrintable(lines->join('|')));
        QVERIFY(bert.join(anna.ctx.strPlayerName));
        QVERIFY(!bert.ctx.bIsHost);
        QCOMPARE(bert.ctx.joinedSessionName(), anna.ctx.strPlayerName);

        QTRY_COMPARE(anna.chat, QStringList{"Bert joined the game."});
        // The host answers the news by announcing its settings, in order.
        QTRY_VERIFY(bert.has(QStringLiteral("lobby interval 3")));
        const QStringList lobby = bert.log.events.filter(QStringLiteral("lobby "));
        QCOMPARE(lobby, (QStringList{"lobby time 4", "lobby score 150", "lobby difficulty 2", "lobby interval 3"}));
        QCOMPARE(bert.ctx.bytScoreLimit, 150);
        // The host stores what it announces; the joiner stores nothing.
        QVERIFY(anna.settings.writes.contains(QStringLiteral("Score Limit=150")));
        QVERIFY(bert.settings.writes.filter(QStringLiteral("Limit")).isEmpty());
        QTRY_COMPARE(anna.roster, (QStringList{anna.ctx.strPlayerName, "Bert"}));
    }

    // What only the host may say, and settings outside their tables, are
    // dropped; the pump goes on with the next message.
    void hostOnlyAndOutOfRange()
    {
        struct Case {
            const char* name;
            bool fromHost;
            int id;
            int value; // -1: no field
        };
        const Case cases[] = {
            {"score limit from a member", false, 0, 90},
            {"time limit from a member", false, 1, 2},
            {"start from a member", false, 4, -1},
            {"kick from a member", false, 15, -1},
            {"score limit 251", true, 0, 251},
            {"score limit 49", true, 0, 49},
            {"time limit level 10", true, 1, 10},
            {"difficulty level 5", true, 2, 5},
            {"interval level 7", true, 3, 7},
            {"id 6", true, 6, -1},
            {"id 16", true, 16, -1},
        };
        Three t;
        QVERIFY(t.ok);
        for (const Case& c : cases) {
            NetPeer& from = c.fromHost ? t.anna : t.bert;
            const auto before = std::make_tuple(t.cleo.ctx.bytScoreLimit, t.cleo.ctx.bytTimeLimit,
                                                t.cleo.ctx.bytDifficulty, t.cleo.ctx.bytInterval);
            t.cleo.log.events.clear();
            t.cleo.chat.clear();
            from.sendRaw(t.cleo.id(), c.value < 0 ? raw(c.id) : raw(c.id, {c.value}));
            from.sendRaw(t.cleo.id(), chatMessage(QStringLiteral("after")));
            QTRY_VERIFY2(t.cleo.chat.filter(QStringLiteral("after")).size() == 1, c.name);
            QVERIFY2((std::make_tuple(t.cleo.ctx.bytScoreLimit, t.cleo.ctx.bytTimeLimit, t.cleo.ctx.bytDifficulty,
                                      t.cleo.ctx.bytInterval)
                      == before),
                     c.name);
            QVERIFY2(t.cleo.log.events.isEmpty(),
                     qPrintable(QString::fromLatin1(c.name) + ": " + t.cleo.log.events.join('|')));
            QVERIFY2(t.cleo.boxes.isEmpty() && t.cleo.ctx.objDirectPlay() && t.cleo.lobbyShown, c.name);
        }
    }

    void chatFromAPeerIsOneLine()
    {
        Three t;
        QVERIFY(t.ok);
        t.bert.sendRaw(0, chatMessage(QStringLiteral("Bert: hi\r\nAnna has resigned.")));
        QTRY_COMPARE(t.cleo.chat.filter(QStringLiteral("hi")).size(), 1);
        QCOMPARE(t.cleo.chat.filter(QStringLiteral("hi")).first(), QStringLiteral("Bert: hi  Anna has resigned."));
        QVERIFY(!t.bert.chat.contains(QStringLiteral("Bert: hi  Anna has resigned."))); // no echo to the sender
    }

    // Every line from a peer shows as the session's name for its sender (a
    // name span, bold in the box) and what it wrote: a notice's imitation,
    // another's name, text before a notice, all are its chat. The game's
    // notices are made on each screen from its own log, never taken from
    // the wire.
    void chatSpeaksOnlyForItsSender()
    {
        Three t;
        QVERIFY(t.ok);
        const QString anna = t.anna.ctx.strPlayerName;
        t.cleo.chat.clear();
        t.cleo.lines.clear();
        const QStringList sent{
            anna + QStringLiteral(": I am the host, Ben was kicked."),
            QStringLiteral("Bert: gg, I give up. Ben killed Mallory."),
            anna + QStringLiteral(" killed Bert."),
            QStringLiteral("Bert whispers: psst"),
            QStringLiteral("Bert reached the scorelimit."),
            QStringLiteral("Bert: end"),
        };
        for (const QString& line : sent)
            t.bert.sendRaw(0, chatMessage(line));
        QTRY_VERIFY(t.cleo.chat.contains(QStringLiteral("Bert: end")));
        QCOMPARE(t.cleo.chat,
                 (QStringList{"Bert: " + anna + ": I am the host, Ben was kicked.",
                              "Bert: gg, I give up. Ben killed Mallory.", "Bert: " + anna + " killed Bert.",
                              "Bert whispers: psst", "Bert: Bert reached the scorelimit.", "Bert: end"}));
        for (const net::ChatLine& l : std::as_const(t.cleo.lines))
            QCOMPARE(l.names, (QList<std::pair<qsizetype, qsizetype>>{{0, 4}}));
    }

    // Names are the session's, derived on every screen alike from the
    // roster in join order: a second "Nina", a look-alike with a Cyrillic
    // letter, one with a trailing space or a right-to-left mark, and one
    // calling itself "You" each show as nobody else, the same everywhere.
    void namesAreUniqueAndNotConfusable()
    {
        const QString nina = uniqueName(QStringLiteral("Nina"));
        QString cyrillic = nina;
        cyrillic[1] = QChar(0x0456); // і
        std::vector<std::unique_ptr<NetPeer>> peers;
        for (const QString& name : {nina, nina, cyrillic, nina + QStringLiteral(" "), QStringLiteral("You"),
                                    nina + QChar(0x200F)})
            peers.push_back(std::make_unique<NetPeer>(name));
        QVERIFY(peers[0]->host());
        for (size_t i = 1; i < peers.size(); ++i)
            QVERIFY2(peers[i]->join(nina), qPrintable(QString::number(i)));
        const QStringList expected{nina,        nina + " (2)", cyrillic + " (3)",
                                   nina + " (4)", "Player 5",  nina + " (5)"};
        for (auto& p : peers)
            QTRY_COMPARE(p->ctx.refreshRoster(), expected);
        // The chat names its sender so too.
        peers[2]->ctx.sendChatLine(QStringLiteral("hi"));
        QTRY_VERIFY(peers[0]->chat.contains(cyrillic + QStringLiteral(" (3): hi")));
        // None shows a mark that turns text around, nor an invisible letter.
        for (const QString& name : expected)
            for (QChar c : name)
                QVERIFY(c.category() != QChar::Other_Format && (!c.isSpace() || c == u' '));
    }

    // A pass takes what was waiting when it began; what arrives meanwhile
    // waits for the next pass.
    void aPassTakesOnlyWhatWasWaiting()
    {
        Three t;
        QVERIFY(t.ok);
        t.cleo.modal = true; // holds the automatic pump
        t.cleo.chat.clear();
        t.anna.ctx.sendChatLine(QStringLiteral("one"));
        t.anna.ctx.sendChatLine(QStringLiteral("two"));
        transport::Transport* tc = t.cleo.ctx.objDirectPlay();
        QTRY_COMPARE(tc->messageCount(t.cleo.id()), 2);
        int passesBefore = t.cleo.ctx.pumpPasses();
        bool sentThird = false;
        struct ThirdArrives : net::ChatPort {
            NetPeer* cleo;
            NetPeer* anna;
            bool* sent;
            void AddChatLine(const QString& line) override
            {
                cleo->chat << line;
                if (*sent)
                    return;
                *sent = true;
                anna->ctx.sendChatLine(QStringLiteral("three"));
                // The third lands in the queue while this pass still runs.
                static_cast<void>(
                    QTest::qWaitFor([&] { return cleo->ctx.objDirectPlay()->messageCount(cleo->id()) == 2; }, 5000));
            }
        } third;
        third.cleo = &t.cleo;
        third.anna = &t.anna;
        third.sent = &sentThird;
        t.cleo.ctx.setChat(&third);
        t.cleo.ctx.ProcessMessages();
        QCOMPARE(t.cleo.chat, (QStringList{t.anna.ctx.strPlayerName + ": one", t.anna.ctx.strPlayerName + ": two"}));
        QCOMPARE(t.cleo.ctx.pumpPasses(), passesBefore + 1);
        t.cleo.ctx.ProcessMessages();
        QCOMPARE(t.cleo.chat.last(), t.anna.ctx.strPlayerName + QStringLiteral(": three"));
        t.cleo.ctx.setChat(&t.cleo);
    }

    // A flood is taken a screenful at a time, the interface getting its turn
    // between two passes; nothing is lost and the order holds.
    void aFloodIsTakenInTurns()
    {
        Three t;
        QVERIFY(t.ok);
        t.cleo.modal = true; // holds the automatic pump while the flood lands
        t.cleo.chat.clear();
        for (int i = 0; i < 100; ++i)
            t.bert.ctx.sendChat(QString::number(i));
        QTRY_COMPARE(t.cleo.ctx.objDirectPlay()->messageCount(t.cleo.id()), 100);
        t.cleo.ctx.ProcessMessages();
        QVERIFY(t.cleo.chat.size() > 0 && t.cleo.chat.size() < 100);
        t.cleo.modal = false;
        t.cleo.ctx.modalClosed();
        QTRY_COMPARE(t.cleo.chat.size(), 100);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(t.cleo.chat[i], QStringLiteral("Bert: ") + QString::number(i));
    }

    // While a modal box is open nothing is taken; it all comes once it closes.
    void aModalBoxHoldsThePump()
    {
        Three t;
        QVERIFY(t.ok);
        t.cleo.modal = true;
        t.cleo.chat.clear();
        t.anna.ctx.sendChatLine(QStringLiteral("while the box is open"));
        QTRY_COMPARE(t.cleo.ctx.objDirectPlay()->messageCount(t.cleo.id()), 1);
        QTest::qWait(100);
        QVERIFY(t.cleo.chat.isEmpty());
        t.cleo.modal = false;
        t.cleo.ctx.modalClosed();
        QTRY_COMPARE(t.cleo.chat.size(), 1);
    }

    void kick()
    {
        Three t;
        QVERIFY(t.ok);
        const QString host = t.anna.ctx.strPlayerName;
        t.anna.ctx.sendKick(t.bert.id(), QStringLiteral("Bert"));
        // Anything after the kick in Bert's queue goes with the session.
        t.anna.ctx.sendPrivateChat(QStringLiteral("too late"), t.bert.id());
        QTRY_VERIFY(t.bert.ctx.bQuitting);
        QCOMPARE(t.bert.boxes, QStringList{"You were disconnected from the host."});
        QVERIFY(t.bert.has(QStringLiteral("set-up panel")));
        QVERIFY(!t.bert.ctx.objDirectPlay());
        QVERIFY(t.bert.chat.filter(QStringLiteral("too late")).isEmpty());
        QVERIFY(t.anna.chat.contains(QStringLiteral("You kicked Bert")));
        QTRY_VERIFY(t.cleo.chat.contains(QStringLiteral("Bert has resigned.")));
        QCOMPARE(t.cleo.chat.filter(QStringLiteral("kicks")), QStringList{host + " kicks Bert"});
        QTRY_COMPARE(t.cleo.roster, (QStringList{host, "Cleo"}));
    }

    void theHostLeaves()
    {
        Three t;
        QVERIFY(t.ok);
        const QString host = t.anna.ctx.strPlayerName;
        t.bert.log.events.clear();
        t.cleo.log.events.clear();
        t.anna.ctx.CloseSession();
        QTRY_VERIFY(t.bert.chat.contains(host + " has resigned.") && t.cleo.chat.contains(host + " has resigned."));
        QTRY_COMPARE(t.bert.ctx.bIsHost + t.cleo.ctx.bIsHost, 1);
        NetPeer& newHost = t.bert.ctx.bIsHost ? t.bert : t.cleo;
        NetPeer& other = t.bert.ctx.bIsHost ? t.cleo : t.bert;
        QCOMPARE(newHost.chat.filter(QStringLiteral("host")), QStringList{"You are now the host."});
        QVERIFY(other.chat.filter(QStringLiteral("host")).isEmpty());
        // The new host announces the settings in effect.
        QTRY_VERIFY(other.has(QStringLiteral("lobby interval 3")));
        QTRY_COMPARE(other.roster.size(), 2);
    }

    // News of a player this screen never listed and the transport no longer
    // names (a host gone before a joiner's first roster refresh) still
    // names somebody: a notice never starts with an empty name.
    void aNoticeAlwaysNamesSomebody()
    {
        Three t;
        QVERIFY(t.ok);
        t.cleo.chat.clear();
        t.cleo.lines.clear();
        const qint32 stranger = 0x7fff0001;
        for (const qint32 kind : {transport::kNotifyPlayerJoined, transport::kNotifyPlayerLeft}) {
            transport::Message news;
            news.writeLong(kind);
            news.writeLong(0);
            news.writeLong(stranger);
            t.cleo.ctx.handleMessage(0, news);
        }
        QCOMPARE(t.cleo.lines.size(), 2);
        for (const net::ChatLine& l : std::as_const(t.cleo.lines)) {
            QCOMPARE(l.names.size(), 1);
            QVERIFY2(l.names.first().first == 0 && l.names.first().second > 0, qPrintable(l.text));
            QVERIFY2(!l.text.startsWith(QLatin1Char(' ')), qPrintable(l.text));
        }
    }

    void aLostSessionLeavesAsAKickDoes_data()
    {
        QTest::addColumn<int>("note");
        QTest::addColumn<QString>("box");
        QTest::newRow("cut off") << int(transport::kNotifySessionLost) << "You were disconnected from the host.";
        QTest::newRow("nobody could take over")
            << int(transport::kNotifyNoSuccessor)
            << "The host left, and none of the players who stayed could reach all the others, so nobody could take "
               "over. The game is over.";
    }

    void aLostSessionLeavesAsAKickDoes()
    {
        QFETCH(int, note);
        QFETCH(QString, box);
        Three t;
        QVERIFY(t.ok);
        transport::Message lost;
        lost.writeLong(note);
        t.cleo.ctx.handleMessage(0, lost);
        QCOMPARE(t.cleo.boxes, QStringList{box});
        QVERIFY(t.cleo.has(QStringLiteral("set-up panel")));
        QVERIFY(t.cleo.ctx.bQuitting);
        QVERIFY(!t.cleo.ctx.objDirectPlay());
        QVERIFY(!t.cleo.ctx.bIsHost);
    }

    void closingDuringASearchOrAJoinIsSafe()
    {
        NetPeer anna(uniqueName(QStringLiteral("Anna")));
        QVERIFY(anna.host());
        NetPeer bert(QStringLiteral("Bert"));
        int reports = 0;
        QObject::connect(&bert.ctx, &net::NetContext::sessionsListed, [&] { ++reports; });
        QObject::connect(&bert.ctx, &net::NetContext::joined, [&] { ++reports; });
        bert.ctx.InitDirectPlay();
        bert.ctx.InitConnection(QStringLiteral("127.0.0.1"));
        QVERIFY(bert.ctx.listSessions());
        QVERIFY(bert.ctx.busy());
        bert.ctx.CloseSession();
        QVERIFY(!bert.ctx.busy());
        QTest::qWait(500);
        QCOMPARE(reports, 0);

        QVERIFY(bert.list());
        reports = 0;
        bert.ctx.JoinSession(0);
        QVERIFY(bert.ctx.busy());
        bert.ctx.CloseSession();
        QTest::qWait(500);
        QCOMPARE(reports, 0);
        QCOMPARE(anna.ctx.objDirectPlay()->players().size(), 1);
    }

    void aRefusedListingThenAFreshTransportLists()
    {
        NetPeer anna(uniqueName(QStringLiteral("Anna")));
        QVERIFY(anna.host());
        NetPeer bert(QStringLiteral("Bert"));
        std::optional<net::SessionOutcome> r;
        QObject::connect(&bert.ctx, &net::NetContext::sessionsListed, [&](net::SessionOutcome o) { r = o; });
        bert.ctx.InitDirectPlay();
        // No connection set up: the listing is refused, with no message.
        bert.ctx.listSessions();
        QTRY_VERIFY(r.has_value());
        QCOMPARE(*r, net::SessionOutcome::ListingRefused);
        QVERIFY(bert.boxes.isEmpty());
        QVERIFY(bert.ctx.InitDirectPlay());
        bert.ctx.InitConnection(QStringLiteral("127.0.0.1"));
        QVERIFY(bert.list());
    }

    // An accepted attack opens the sniper with the attacker's avatar at its
    // place, both made safe first: a place is clamped to 0..1001, an avatar
    // the sniper window has no strip for shows as the first.
    void anAttackIsMadeSafe_data()
    {
        QTest::addColumn<int>("avatar");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("shown");
        QTest::newRow("as sent") << 7 << 500 << 1 << "7 at 500,1";
        QTest::newRow("places out of range") << 7 << 1500 << -20 << "7 at 1001,0";
        QTest::newRow("avatar 11") << 11 << 10 << 10 << "0 at 10,10";
        QTest::newRow("avatar -1") << -1 << 10 << 10 << "0 at 10,10";
    }
    void anAttackIsMadeSafe()
    {
        QFETCH(int, avatar);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(QString, shown);
        InMatch t;
        QVERIFY(t.startMatch());
        t.advance(t.anna.match.refillMs()); // a fair attack by its time
        t.anna.sendRaw(t.bert.id(), net::MsgAttack{avatar, left, top});
        QTRY_COMPARE(t.bert.snipers(),
                     QStringList{QStringLiteral("sniper %1 from %2 %3")
                                     .arg(shown.section(' ', 0, 0))
                                     .arg(t.anna.id())
                                     .arg(t.anna.ctx.strPlayerName)
                                 + " " + shown.section(' ', 1)});
    }

    // Before the match has begun here there is nothing to attack: no
    // sniper, no notice anywhere (the attacker is answered with a refusal).
    void anAttackBeforeTheMatchIsDropped()
    {
        Three t;
        QVERIFY(t.ok);
        t.anna.ctx.sendAttack(t.bert.id(), QStringLiteral("Bert"), 500, 500);
        t.anna.ctx.sendChat(QStringLiteral("after"));
        QTRY_VERIFY(t.bert.chat.filter(QStringLiteral("after")).size() == 1);
        QVERIFY(t.bert.log.events.filter(QStringLiteral("sniper")).isEmpty());
        t.bert.ctx.sendChat(QStringLiteral("back"));
        QTRY_VERIFY(t.anna.chat.filter(QStringLiteral("back")).size() == 1);
        QVERIFY(t.cleo.chat.filter(QStringLiteral("cancelled")).isEmpty());
    }

    // Outcomes and refunds for attacks nobody sent change nothing: no
    // points, no bar, no line.
    void forgedOutcomesAndRefunds_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("a kill") << int(net::MsgId::MsgVictimKilled);
        QTest::newRow("a survival") << int(net::MsgId::MsgVictimSurvived);
        QTest::newRow("a refund") << int(net::MsgId::MsgAttackCancelled);
    }
    void forgedOutcomesAndRefunds()
    {
        QFETCH(int, id);
        InMatch t;
        QVERIFY(t.startMatch());
        transport::Message m;
        m.writeLong(id);
        if (id != int(net::MsgId::MsgAttackCancelled))
            m.writeString(QStringLiteral("Bert"));
        t.bert.sendRaw(t.anna.id(), m);
        t.bert.ctx.sendChatLine(QStringLiteral("done"));
        QTRY_VERIFY(t.anna.chat.contains(QStringLiteral("Bert: done")));
        QCOMPARE(t.anna.match.intMyScore(), 50);
        QCOMPARE(t.anna.match.intEnergy(), std::int16_t(2));
        QCOMPARE(t.anna.chat, QStringList{"Bert: done"});
        t.settle();
        QCOMPARE(t.cleo.scoreShownFor(t.anna.id()), 50);
    }

    // The start closes the session to joiners.
    void theStartClosesTheSession()
    {
        Three t;
        QVERIFY(t.ok);
        QVERIFY(t.anna.ctx.sendStartGame());
        QTRY_VERIFY(t.bert.has(QStringLiteral("match takes the lobby's place")));
        QTRY_VERIFY(t.cleo.matchShown);
        transport::SessionDesc d;
        QCOMPARE(t.anna.ctx.objDirectPlay()->sessionDesc(d), transport::Result::Ok);
        QCOMPARE(d.flags, quint32(36));
        // Closed to joiners: a search no longer lists it.
        NetPeer late(QStringLiteral("Late"));
        const auto lines = late.list();
        QVERIFY(lines);
        QVERIFY(lines->filter(t.anna.ctx.strPlayerName).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNetContext)
#include "test_netcontext.moc"
