// What the game's panels rely on: operations that report later and once,
// a transport that may be destroyed at any moment, a signal when messages
// start waiting, the host's id, and names the chat can print.
#include "testutil.h"

using namespace pm::test;

class ApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsComeLaterAndOnce_data();
    void reportsComeLaterAndOnce();
    void destroyingAtAnyMomentIsSafe_data();
    void destroyingAtAnyMomentIsSafe();
    void messagesWaitingWhenTheQueueFills();
    void everybodyKnowsTheHost();
    void openPortsFollowTheSession();
    void names_data();
    void names();
    void departedPlayerStaysNameableWhileQueued();
    void sessionListensOnTheDefaultPortWhenFree();
    void hostNameIsLookedUp();
};

void ApiTest::reportsComeLaterAndOnce_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<Result>("expected");
    QTest::newRow("search before initialising") << "search-uninitialised" << Result::NotInitialised;
    QTest::newRow("search") << "search" << Result::Ok;
    QTest::newRow("create") << "create" << Result::Ok;
    QTest::newRow("join without an address") << "join-bad" << Result::InvalidParam;
    QTest::newRow("join") << "join" << Result::Ok;
    QTest::newRow("host's player") << "host-player" << Result::Ok;
    QTest::newRow("joiner's player") << "join-player" << Result::Ok;
    QTest::newRow("player with a line break") << "bad-name" << Result::InvalidParam;
}

// The caller's state must be consistent when a report arrives, so no report
// ever comes from inside the call that started the operation.
void ApiTest::reportsComeLaterAndOnce()
{
    QFETCH(QString, call);
    QFETCH(Result, expected);
    Lan lan;
    Transport* host = lan.host("Host");
    QVERIFY(host);
    Transport* t = call == "search-uninitialised" ? nullptr : lan.make();
    std::unique_ptr<Transport> bare;
    if (!t) {
        bare = Transport::create();
        t = bare.get();
    }
    std::vector<Result> reports;
    QObject::connect(t, &Transport::sessionsEnumerated,
                     [&](Result r, const QList<SessionDesc>&) { reports.push_back(r); });
    QObject::connect(t, &Transport::opened, [&](Result r) { reports.push_back(r); });
    QObject::connect(t, &Transport::playerCreated, [&](Result r, qint32) { reports.push_back(r); });

    SessionDesc d;
    d.appGuid = lan.app;
    d.name = "Mine";
    if (call.startsWith("search")) {
        t->startEnumeration(lan.app, 200);
    } else if (call == "create") {
        t->open(d, OpenMode::Create);
    } else if (call == "join-bad") {
        t->open(d, OpenMode::Join);
    } else if (call == "join") {
        t->open(Lan::entryFor(host), OpenMode::Join);
    } else if (call == "host-player" || call == "bad-name") {
        QCOMPARE(openSession(t, d, OpenMode::Create), Result::Ok);
        reports.clear();
        t->createPlayer(call == "bad-name" ? "Two\nlines" : "Me", "Player 1 (Host)");
    } else {
        QCOMPARE(openSession(t, Lan::entryFor(host), OpenMode::Join), Result::Ok);
        reports.clear();
        t->createPlayer("Me", "Player");
    }
    QVERIFY(reports.empty());
    QVERIFY(QTest::qWaitFor([&] { return !reports.empty(); }, 10000));
    QTest::qWait(300);
    QCOMPARE(reports.size(), 1u);
    QCOMPARE(reports[0], expected);
}

void ApiTest::destroyingAtAnyMomentIsSafe_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("right after starting a search") << "search";
    QTest::newRow("while looking up a host name") << "lookup";
    QTest::newRow("right after asking to join") << "join";
    QTest::newRow("mid-handshake") << "join-soon";
    QTest::newRow("right after asking for a player") << "player";
    QTest::newRow("in the search's report") << "slot-search";
    QTest::newRow("in the join's report") << "slot-opened";
    QTest::newRow("in the player's report") << "slot-player";
    QTest::newRow("in the messages-waiting signal") << "slot-waiting";
}

// Cancel is destroying the transport; the game may do so from anywhere,
// including a slot of the transport's own raised. Run under AddressSanitizer
// this is where a use after free would show.
void ApiTest::destroyingAtAnyMomentIsSafe()
{
    QFETCH(QString, when);
    Lan lan;
    Transport* host = lan.host("Host");
    QVERIFY(host);
    Transport* t = lan.make(when == "lookup" ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"));
    bool gone = false;
    const auto destroy = [&] {
        lan.drop(t);
        gone = true;
    };
    QObject::connect(t, &QObject::destroyed, [&] { gone = true; });
    if (when == "search" || when == "lookup") {
        t->startEnumeration(lan.app);
        destroy();
    } else if (when == "join") {
        t->open(Lan::entryFor(host), OpenMode::Join);
        destroy();
    } else if (when == "join-soon") {
        t->open(Lan::entryFor(host), OpenMode::Join);
        QCoreApplication::processEvents();
        destroy();
    } else if (when == "player") {
        QCOMPARE(openSession(t, Lan::entryFor(host), OpenMode::Join), Result::Ok);
        t->createPlayer("Doomed", "Player");
        destroy();
    } else if (when == "slot-search") {
        QObject::connect(t, &Transport::sessionsEnumerated, destroy);
        t->startEnumeration(lan.app, 100);
    } else if (when == "slot-opened") {
        QObject::connect(t, &Transport::opened, destroy);
        t->open(Lan::entryFor(host), OpenMode::Join);
    } else if (when == "slot-player") {
        QCOMPARE(openSession(t, Lan::entryFor(host), OpenMode::Join), Result::Ok);
        QObject::connect(t, &Transport::playerCreated, destroy);
        t->createPlayer("Doomed", "Player");
    } else {
        QCOMPARE(openSession(t, Lan::entryFor(host), OpenMode::Join), Result::Ok);
        QCOMPARE(createPlayer(t, "Doomed"), Result::Ok);
        QObject::connect(t, &Transport::messagesWaiting, destroy);
        Message m;
        m.writeLong(1);
        QCOMPARE(host->send(host->localPlayerId(), t->localPlayerId(), m), Result::Ok);
    }
    QVERIFY(QTest::qWaitFor([&] { return gone; }, 10000));
    QTest::qWait(200); // anything still queued for it runs now, or must not

    // The host is unharmed and admits the next player.
    QTRY_COMPARE_WITH_TIMEOUT(host->players().size(), 1, 10000);
    QVERIFY(lan.join(host, "Next"));
    QCOMPARE(host->players().size(), 2);
}

void ApiTest::messagesWaitingWhenTheQueueFills()
{
    Lan lan;
    Transport* host = lan.host("Host");
    Transport* a = lan.join(host, "A");
    QVERIFY(host && a);
    int raised = 0;
    QObject::connect(a, &Transport::messagesWaiting, [&] { ++raised; });
    const qint32 me = host->localPlayerId();
    for (int i = 0; i < 3; ++i) {
        Message m;
        m.writeLong(i);
        QCOMPARE(host->send(me, a->localPlayerId(), m), Result::Ok);
    }
    QTRY_COMPARE(a->messageCount(a->localPlayerId()), 3);
    QTest::qWait(50);
    QCOMPARE(raised, 1); // from empty to non-empty once, not once a message
    drain(a);
    Message m;
    m.writeLong(9);
    QCOMPARE(host->send(me, a->localPlayerId(), m), Result::Ok);
    QTRY_COMPARE(raised, 2);
    // A notification fills the queue as well.
    drain(a);
    Transport* b = lan.join(host, "B");
    QVERIFY(b);
    QTRY_COMPARE(raised, 3);

    // A slot connected while messages already wait hears of them.
    QCOMPARE(host->send(me, b->localPlayerId(), m), Result::Ok);
    QTRY_COMPARE(b->messageCount(b->localPlayerId()), 1);
    int late = 0;
    QObject::connect(b, &Transport::messagesWaiting, [&] { ++late; });
    QTRY_COMPARE(late, 1);
}

void ApiTest::everybodyKnowsTheHost()
{
    Lan lan;
    Transport* host = lan.host("Host");
    Transport* a = lan.join(host, "A");
    Transport* b = lan.join(host, "B");
    QVERIFY(host && a && b);
    for (Transport* t : {host, a, b}) {
        QCOMPARE(t->hostId(), host->localPlayerId());
        QCOMPARE(t->isHost(), t == host);
    }
    auto outsider = Transport::create();
    QCOMPARE(outsider->hostId(), 0);

    // An addressee nobody has in the roster is an error the game can ignore.
    Message m;
    m.writeLong(1);
    QCOMPARE(a->send(a->localPlayerId(), 4242, m), Result::InvalidPlayer);
}

// Whoever owns a router's port mapper maps what this names, so it must
// follow the session: every member with a player in a session that takes
// newcomers names its link port (the host its search port too), and nobody
// once the match closes the session or the player leaves.
void ApiTest::openPortsFollowTheSession()
{
    Lan lan;
    std::map<Transport*, std::vector<OpenPorts>> seen;
    const auto follow = [&](Transport* t) {
        QObject::connect(t, &Transport::openPortsChanged, [&seen, t](const OpenPorts& p) { seen[t].push_back(p); });
    };
    Transport* host = lan.make();
    follow(host);
    SessionDesc d;
    d.appGuid = lan.app;
    d.name = "Host";
    d.flags = kFlagMigrateHost;
    QCOMPARE(openSession(host, d, OpenMode::Create), Result::Ok);
    QVERIFY(seen[host].empty()); // no player yet
    QCOMPARE(createPlayer(host, "Host", "Player 1 (Host)"), Result::Ok);
    QTRY_COMPARE(seen[host].size(), std::size_t(1));
    QCOMPARE(seen[host].back(), (OpenPorts{true, true, host->sessionPort(), lan.port}));

    Transport* a = lan.make();
    follow(a);
    QCOMPARE(openSession(a, Lan::entryFor(host), OpenMode::Join), Result::Ok);
    QCOMPARE(createPlayer(a, "A"), Result::Ok);
    QTRY_COMPARE(seen[a].size(), std::size_t(1));
    QCOMPARE(seen[a].back(), (OpenPorts{true, false, a->sessionPort(), 0}));

    QVERIFY(host->sessionDesc(d) == Result::Ok);
    d.flags |= kFlagJoinDisabled;
    QCOMPARE(host->setSessionDesc(d), Result::Ok);
    QTRY_COMPARE(seen[a].size(), std::size_t(2));
    QCOMPARE(seen[host].size(), std::size_t(2));
    QCOMPARE(seen[host].back(), OpenPorts{});
    QCOMPARE(seen[a].back(), OpenPorts{});
}

void ApiTest::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Result>("expected");
    QTest::addColumn<QString>("seen");
    QTest::newRow("plain") << "Ann" << Result::Ok << "Ann";
    QTest::newRow("at the cap") << "Thirteen char" << Result::Ok << "Thirteen char";
    QTest::newRow("over the cap") << "Fourteen chars" << Result::Ok << "Fourteen char";
    QTest::newRow("line feed") << "Ann\nBob" << Result::InvalidParam << "";
    QTest::newRow("carriage return") << "Ann\r" << Result::InvalidParam << "";
    QTest::newRow("tab") << "\tAnn" << Result::InvalidParam << "";
    QTest::newRow("line separator") << QString("Ann") + QChar(0x2028) << Result::InvalidParam << "";
    QTest::newRow("not latin") << QString::fromUtf8("Zoë 日本") << Result::Ok << QString::fromUtf8("Zoë 日本");
}

void ApiTest::names()
{
    QFETCH(QString, name);
    QFETCH(Result, expected);
    QFETCH(QString, seen);
    Transport::Options o;
    o.maxNameLength = 13; // the game's own cap
    Lan lan(o);
    Transport* host = lan.host("Host");
    QVERIFY(host);
    Transport* t = nullptr;
    QCOMPARE(lan.tryJoin(Lan::entryFor(host), name, t), expected);
    if (expected != Result::Ok) {
        QCOMPARE(t->localPlayerId(), 0);
        return;
    }
    QString got;
    QTRY_COMPARE(host->players().size(), 2);
    QCOMPARE(host->playerName(t->localPlayerId(), got), Result::Ok);
    QCOMPARE(got, seen);
    QCOMPARE(t->playerName(t->localPlayerId(), got), Result::Ok);
    QCOMPARE(got, seen);

    // A session named with a control character is refused as well.
    Transport* other = lan.make();
    SessionDesc d;
    d.appGuid = lan.app;
    d.name = "Bad\nSession";
    QCOMPARE(openSession(other, d, OpenMode::Create), Result::InvalidParam);
}

void ApiTest::departedPlayerStaysNameableWhileQueued()
{
    Lan lan;
    Transport* host = lan.host("Host");
    Transport* a = lan.join(host, "Ann");
    Transport* b = lan.join(host, "Bob");
    QVERIFY(host && a && b);
    drain(b);
    const qint32 ann = a->localPlayerId();
    Message m;
    m.writeString("bye all");
    QCOMPARE(a->send(ann, 0, m), Result::Ok);
    QCOMPARE(a->destroyPlayer(ann), Result::Ok);
    QTRY_COMPARE(b->players().size(), 2);
    QTRY_COMPARE(b->messageCount(b->localPlayerId()), 2);

    // The chat names Ann for her last line and for her leaving.
    QString name;
    QCOMPARE(b->playerName(ann, name), Result::Ok);
    QCOMPARE(name, QString("Ann"));
    qint32 from = 0;
    Message got;
    QCOMPARE(b->receive(from, got), Result::Ok);
    QCOMPARE(from, ann);
    QCOMPARE(b->playerName(ann, name), Result::Ok);
    QCOMPARE(b->receive(from, got), Result::Ok);
    QCOMPARE(noteOf(got), (Note{kNotifyPlayerLeft, ann}));
    QCOMPARE(b->playerName(ann, name), Result::InvalidPlayer);
}

void ApiTest::sessionListensOnTheDefaultPortWhenFree()
{
    // The address's port stands in for the default one here.
    Lan lan;
    Transport* first = lan.host("First");
    Transport* second = lan.host("Second");
    QVERIFY(first && second);
    QCOMPARE(first->sessionPort(), lan.port);
    QVERIFY(second->sessionPort() != 0 && second->sessionPort() != lan.port);
    QVERIFY(lan.join(second, "Joiner"));
}

void ApiTest::hostNameIsLookedUp()
{
    Lan lan;
    QVERIFY(lan.host("Named"));
    Transport* t = lan.make("localhost");
    QList<SessionDesc> list;
    QCOMPARE(search(t, lan.app, list), Result::Ok);
    QCOMPARE(list.size(), 1);
    // The second search uses what the first looked up.
    QCOMPARE(search(t, lan.app, list), Result::Ok);
    QCOMPARE(list.size(), 1);
}

QTEST_GUILESS_MAIN(ApiTest)
#include "test_api.moc"
