// Sessions between several transports in one process, over loopback.
#include "tests/support/transportprobe.h"
#include "testutil.h"

#include <map>

using namespace pm::test;

// Runs several real transports in one process over loopback and compares what each of them
// reports. A test builds its own Lan, hosts and joins through it, and then reads rosters,
// descriptions and searches straight from the transports, while a Collector gathers their
// notifications and messages for counting. Since each test has its own Lan, the slots share no
// state through this class. A transport given to drop is not touched again, so its id or session
// entry is read beforehand.
class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void initialiseOnlyOnce();
    void discoveryListsOnlyOpenSessionsOfOurApplication();
    void joinBuildsTheSameRosterEverywhere();
    void mixedMessagesArriveInOrderWithoutEcho();
    // Qt Test pairs a slot with the one of the same name plus _data, and runs it once for each row
    // that one adds. Renaming one without the other breaks the pair.
    void refusedJoins_data();
    void refusedJoins();
    void hostLeavingMakesExactlyOneNewHost_data();
    void hostLeavingMakesExactlyOneNewHost();
    void silentPlayerIsReportedLeft();
    void idleSessionSleepsUntilSomethingIsDue();
};

void SessionTest::initialiseOnlyOnce()
{
    auto t = Transport::create();
    QList<SessionDesc> list;
    // The search has to come before initialiseConnection, since this call checks the state of a
    // transport that was only created.
    QCOMPARE(search(t.get(), QUuid::createUuid(), list), Result::NotInitialised);
    QCOMPARE(t->initialiseConnection(Transport::makeAddress("127.0.0.1", 0)), Result::Ok);
    // The arguments are the same as in the successful call, so the refusal comes from the
    // transport's state and not from the address.
    QCOMPARE(t->initialiseConnection(Transport::makeAddress("127.0.0.1", 0)), Result::AlreadyInitialised);
    QCOMPARE(Transport::makeAddress("", 0).port, kDefaultPort);
}

// Five sessions are hosted and three must stay out of the list: one closed to joins, one with both
// places taken, one of another application. Alpha and Bravo remain.
void SessionTest::discoveryListsOnlyOpenSessionsOfOurApplication()
{
    Lan lan;
    Transport* a = lan.host("Alpha");
    Transport* b = lan.host("Bravo");
    Transport* started = lan.host("Started", kFlagMigrateHost | kFlagJoinDisabled);
    Transport* full = lan.host("Full", kFlagMigrateHost, 2);
    Transport* foreign = lan.host("Foreign", kFlagMigrateHost, kMaxPlayers, QUuid::createUuid());
    QVERIFY(a && b && started && full && foreign);
    // Takes the second of Full's two places. Without it the session would still be open and the
    // list would hold three entries.
    QVERIFY(lan.join(full, "Filler"));
    // Brings Alpha to two players, which the listed count must show, and later serves as the
    // searcher that is itself in a session.
    Transport* member = lan.join(a, "Member");
    QVERIFY(member);

    // By a loopback host text, by the local network limited to loopback, and
    // from a transport that is itself in a session.
    Transport::Options loopOnly;
    loopOnly.loopbackOnly = true;
    loopOnly.enumTimeoutMs = 400;
    Lan wide(loopOnly);
    // The second Lan searches for the first one's hosts, so both must agree on the port.
    wide.port = lan.port;
    Transport* searchers[] = {lan.make(), wide.make(""), member};
    for (Transport* s : searchers) {
        QList<SessionDesc> list;
        QCOMPARE(search(s, lan.app, list), Result::Ok);
        std::map<QString, SessionDesc> byName;
        for (const SessionDesc& d : list)
            byName[d.name] = d;
        // The map would fold two entries of the same name into one, so a session listed twice
        // shows only in the size of the list.
        QCOMPARE(list.size(), 2);
        QCOMPARE(byName.count("Alpha"), 1u);
        QCOMPARE(byName.count("Bravo"), 1u);
        QCOMPARE(byName["Alpha"].currentPlayers, 2);
        QCOMPARE(byName["Alpha"].maxPlayers, kMaxPlayers);
        QCOMPARE(byName["Bravo"].currentPlayers, 1);
    }

    // A listed entry can be joined as it is.
    QList<SessionDesc> list;
    QCOMPARE(search(lan.make(), lan.app, list), Result::Ok);
    const auto bravo = std::find_if(list.begin(), list.end(), [](auto& d) { return d.name == "Bravo"; });
    QVERIFY(bravo != list.end());
    Transport* joiner = nullptr;
    QCOMPARE(lan.tryJoin(*bravo, "ViaSearch", joiner), Result::Ok);
    // Read without waiting: once the join has succeeded, the host already counts the joiner.
    QCOMPARE(b->players().size(), 2);
}

void SessionTest::joinBuildsTheSameRosterEverywhere()
{
    Lan lan;
    Collector inbox;
    Transport* host = lan.host("Host");
    QVERIFY(host);
    std::vector<Transport*> all{host};
    const QStringList names{"Ann", "Bob", QString(100, QChar('x'))};
    for (const QString& n : names) {
        Transport* t = lan.join(host, n);
        QVERIFY(t);
        all.push_back(t);
    }
    // Ids are distinct, non-zero and grow with the order of joining.
    for (std::size_t i = 1; i < all.size(); ++i)
        QVERIFY(all[i]->localPlayerId() > all[i - 1]->localPlayerId());
    QVERIFY(all[0]->localPlayerId() > 0);

    // The host's roster is the reference. It is first checked against the order of joining, then
    // every transport, the host included, is compared with it entry by entry.
    const QList<PlayerInfo> roster = host->players();
    QCOMPARE(roster.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(roster[i].id, all[std::size_t(i)]->localPlayerId());
    // The third joiner asked for a name of 100 characters. It must come back cut to the cap, and
    // the same cut name is expected everywhere below.
    QCOMPARE(roster[3].name.size(), kMaxNameLength);
    for (Transport* t : all) {
        const QList<PlayerInfo> r = t->players();
        QCOMPARE(r.size(), roster.size());
        for (int i = 0; i < r.size(); ++i) {
            QCOMPARE(r[i].id, roster[i].id);
            QCOMPARE(r[i].name, roster[i].name);
            QString name;
            QCOMPARE(t->playerName(r[i].id, name), Result::Ok);
            QCOMPARE(name, roster[i].name);
        }
    }

    // Everybody already there hears of each later joiner once; nobody hears of
    // itself or of those who were there first.
    for (Transport* t : all)
        inbox.take(t);
    // j starts at 1 because the host at index 0 never joined. For Ann (i = 1) the expected counts
    // are 0 for herself (j = 1) and 1 each for j = 2 and j = 3.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 1; j < all.size(); ++j)
            QCOMPARE(inbox.count(all[i], Note{kNotifyPlayerJoined, all[j]->localPlayerId()}), j > i ? 1 : 0);
}

void SessionTest::mixedMessagesArriveInOrderWithoutEcho()
{
    Lan lan;
    Transport* h = lan.host("Host");
    Transport* p = lan.join(h, "P");
    Transport* q = lan.join(h, "Q");
    QVERIFY(h && p && q);
    std::vector<Transport*> all{h, p, q};
    constexpr int kPerSender = 3000;

    // Each sender interleaves messages to one player and to everybody, so
    // order must hold across both kinds of sends on each pair.
    std::map<std::pair<qint32, qint32>, int> expected; // (sender, receiver) -> count
    for (Transport* s : all) {
        const qint32 me = s->localPlayerId();
        for (int i = 0; i < kPerSender; ++i) {
            Transport* target = all[std::size_t(i) % all.size()];
            // The target rotates through the three players, and the sender's own turn becomes a
            // message to all. So 3000 sends make 1000 to all and 1000 to each other player, and
            // each receiver expects 2000 from each sender.
            const qint32 to = (target == s) ? 0 : target->localPlayerId();
            Message m;
            m.writeLong(i);
            // The byte wraps at 256, so message 300 carries 44. The reader applies the same cast
            // to the sequence number.
            m.writeByte(quint8(i));
            // The added character lies outside Latin-1, so text squeezed into single bytes on the
            // way would not compare equal.
            m.writeString(QString::number(i) + QChar(0x263A));
            m.writeLong(to);
            QCOMPARE(s->send(me, to, m), Result::Ok);
            for (Transport* r : all)
                if (r != s && (to == 0 || to == r->localPlayerId()))
                    ++expected[{me, r->localPlayerId()}];
        }
    }
    Collector inbox;
    // Compares totals only, and lets a surplus through so that the wait ends. The exact count for
    // each sender is checked after the wait.
    auto done = [&] {
        for (Transport* r : all) {
            int n = 0;
            for (auto& [k, v] : expected)
                if (k.second == r->localPlayerId())
                    n += v;
            if (int(inbox.messages[r].size()) < n)
                return false;
        }
        return true;
    };
    QVERIFY(inbox.waitFor({h, p, q}, done, 30000));

    for (Transport* r : all) {
        std::map<qint32, int> last;
        std::map<qint32, int> got;
        for (Received& m : inbox.messages[r]) {
            QVERIFY(m.sender != r->localPlayerId());
            const int seq = m.message.readLong();
            QCOMPARE(m.message.readByte(), quint8(seq));
            QCOMPARE(m.message.readString(), QString::number(seq) + QChar(0x263A));
            const qint32 to = m.message.readLong();
            // The fields were read in the order they were written. Being at the end as well shows
            // that nothing was added to the message.
            QVERIFY(m.message.ok() && m.message.atEnd());
            QVERIFY(to == 0 || to == r->localPlayerId());
            // The first message from a sender has nothing to compare with. After that the number
            // must strictly grow, which catches repeats too. Gaps are normal, as some messages
            // went to the other player: from h, q sees 0, 2, 3, 5.
            auto it = last.find(m.sender);
            if (it != last.end())
                QVERIFY2(seq > it->second, "out of order");
            last[m.sender] = seq;
            ++got[m.sender];
        }
        // A sender that was never heard has no entry here. It can't slip by, though: the total was
        // reached, so another sender would then have more than its exact count.
        for (auto& [sender, n] : got)
            QCOMPARE(n, (expected[{sender, r->localPlayerId()}]));
    }
}

void SessionTest::refusedJoins_data()
{
    // The test matches this word as text, and its last branch takes whatever is not matched. A row
    // with a new word would therefore run as "gone" until it gets a branch of its own.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<Result>("expected");
    QTest::newRow("seventh player") << "full" << Result::SessionFull;
    QTest::newRow("started") << "closed" << Result::SessionClosed;
    QTest::newRow("other application") << "foreign" << Result::WrongApplication;
    QTest::newRow("host gone") << "gone" << Result::SessionGone;
}

void SessionTest::refusedJoins()
{
    QFETCH(QString, situation);
    QFETCH(Result, expected);
    Lan lan;
    Transport* host = lan.host("Host");
    QVERIFY(host);
    // Taken while the session is open and its host exists, so the late joiner acts on an entry
    // that has since gone stale, and the "gone" row still has something to join.
    SessionDesc entry = Lan::entryFor(host);
    std::vector<Transport*> members{host};
    if (situation == "full") {
        // Starts at 1 because the host already holds one of the places.
        for (int i = 1; i < kMaxPlayers; ++i) {
            members.push_back(lan.join(host, QString("P%1").arg(i)));
            QVERIFY(members.back());
        }
    } else if (situation == "closed") {
        SessionDesc d;
        // The current description is read first so that only the flags change.
        host->sessionDesc(d);
        d.flags = kFlagMigrateHost | kFlagJoinDisabled;
        QCOMPARE(host->setSessionDesc(d), Result::Ok);
    } else if (situation == "foreign") {
        // Only the joiner's entry is altered; the host keeps its own application id.
        entry.appGuid = QUuid::createUuid();
    } else {
        lan.drop(host);
        // The host was the only member and has been dropped, so the checks below must have nothing
        // left to visit.
        members.clear();
    }
    Transport* late = nullptr;
    QCOMPARE(lan.tryJoin(entry, "Late", late), expected);
    // A refused join still hands back a transport, one with no player in it.
    QCOMPARE(late->localPlayerId(), 0);
    // The session itself is untouched: nobody heard of the refused player.
    Collector inbox;
    QTest::qWait(50);
    for (Transport* m : members) {
        QCOMPARE(m->players().size(), qsizetype(members.size()));
        inbox.take(m);
        for (const Note& n : inbox.notes[m])
            QVERIFY(n.id == 0 || n.kind != kNotifyPlayerLeft);
    }
}

void SessionTest::hostLeavingMakesExactlyOneNewHost_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("destroys its player") << "destroy";
    QTest::newRow("releases the transport") << "release";
    QTest::newRow("crashes") << "crash";
}

void SessionTest::hostLeavingMakesExactlyOneNewHost()
{
    QFETCH(QString, how);
    Lan lan;
    Collector inbox;
    // The extra bit, the name and the limit of 5 are there to be recognised: the new host must
    // report all three unchanged.
    const quint32 flags = kFlagMigrateHost | 0x100;
    Transport* host = lan.host("Origin", flags, 5);
    QVERIFY(host);
    Transport* first = lan.join(host, "First");
    Transport* second = lan.join(host, "Second");
    Transport* third = lan.join(host, "Third");
    QVERIFY(first && second && third);
    // Kept now because the "release" row drops the host, while the id is still needed to recognise
    // the news of its leaving.
    const qint32 hostId = host->localPlayerId();
    for (Transport* t : {first, second, third})
        drain(t);

    if (how == "destroy")
        QCOMPARE(host->destroyPlayer(hostId), Result::Ok);
    else if (how == "release")
        lan.drop(host);
    else
        host->crash();

    const Note left{kNotifyPlayerLeft, hostId};
    QVERIFY(inbox.waitFor({first, second, third}, [&] {
        return inbox.count(first, left) && inbox.count(second, left) && inbox.count(third, left);
    }));
    QTest::qWait(100); // time for a wrong second host to show itself
    for (Transport* t : {first, second, third})
        inbox.take(t);
    const Note became{kNotifyBecameHost, 0};
    // First joined earliest of those who remain, so it alone may hear that it became host.
    QCOMPARE(inbox.count(first, became), 1);
    QCOMPARE(inbox.count(second, became) + inbox.count(third, became), 0);
    QVERIFY(first->isHost() && !second->isHost() && !third->isHost());
    for (Transport* t : {first, second, third}) {
        QCOMPARE(inbox.count(t, left), 1);
        QCOMPARE(t->players().size(), 3);
    }

    SessionDesc d;
    QCOMPARE(first->sessionDesc(d), Result::Ok);
    QCOMPARE(d.flags, flags);
    QCOMPARE(d.name, QString("Origin"));
    QCOMPARE(d.maxPlayers, 5);

    // The new host answers searches and admits; the newcomer gets an id never
    // used before and meets everybody.
    QList<SessionDesc> list;
    QCOMPARE(search(lan.make(), lan.app, list), Result::Ok);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].name, QString("Origin"));
    QCOMPARE(list[0].currentPlayers, 3);
    Transport* late = nullptr;
    QCOMPARE(lan.tryJoin(list[0], "Late", late), Result::Ok);
    // Third had the highest id given so far. A new host that began counting afresh could hand out
    // one already used.
    QVERIFY(late->localPlayerId() > third->localPlayerId());
    const Note joined{kNotifyPlayerJoined, late->localPlayerId()};
    QVERIFY(inbox.waitFor({first, second, third}, [&] {
        return inbox.count(first, joined) && inbox.count(second, joined) && inbox.count(third, joined);
    }));
    Message hi;
    hi.writeString("hi");
    // Second and the newcomer are both plain members, so this shows that the newcomer can be
    // reached by more than the host that admitted it.
    QCOMPARE(second->send(second->localPlayerId(), late->localPlayerId(), hi), Result::Ok);
    QVERIFY(inbox.waitFor({late}, [&] { return !inbox.messages[late].empty(); }));
    QCOMPARE(inbox.messages[late][0].sender, second->localPlayerId());

    // The new host's changes reach the members.
    d.flags = kFlagMigrateHost | kFlagJoinDisabled;
    QCOMPARE(first->setSessionDesc(d), Result::Ok);
    // The change takes time to reach a member, so the description is read anew on every attempt
    // until the flags match.
    QTRY_VERIFY([&] {
        SessionDesc s;
        third->sessionDesc(s);
        return s.flags == d.flags;
    }());
    // The list still holds the one entry found earlier, so the size of 0 also shows that a search
    // replaces what was there.
    QCOMPARE(search(lan.make(), lan.app, list), Result::Ok);
    QCOMPARE(list.size(), 0);
}

void SessionTest::silentPlayerIsReportedLeft()
{
    // Short heartbeat so the test is quick; the rule is the same as in play.
    Transport::Options fast;
    // The 1500 ms of idling below is fifteen quiet times and nearly twice the dead time, so links
    // that went without a heartbeat would be lost by then.
    fast.quietMs = 100;
    fast.deadMs = 800;
    Lan lan(fast);
    Collector inbox;
    Transport* host = lan.host("Host");
    Transport* a = lan.join(host, "A");
    Transport* b = lan.join(host, "B");
    QVERIFY(host && a && b);
    // Links that are merely idle stay up across many heartbeat periods.
    QTest::qWait(1500);
    for (Transport* t : {host, a, b}) {
        inbox.take(t);
        QCOMPARE(t->players().size(), 3);
    }
    const qint32 hostId = host->localPlayerId();
    host->freeze();
    const Note left{kNotifyPlayerLeft, hostId};
    QVERIFY(inbox.waitFor({a, b}, [&] { return inbox.count(a, left) && inbox.count(b, left); }));
    // Waited for separately, since the news that the host left may arrive before the takeover is
    // complete.
    QVERIFY(inbox.waitFor({a}, [&] { return inbox.count(a, Note{kNotifyBecameHost, 0}) == 1; }));
    QVERIFY(!b->isHost());
}

// An idle session once woke every 250 ms whatever was due. After a beat,
// each transport sleeps until its next ping, about a quiet time away.
void SessionTest::idleSessionSleepsUntilSomethingIsDue()
{
    Lan lan;
    Transport* host = lan.host("Host");
    Transport* a = lan.join(host, "A");
    Transport* b = lan.join(host, "B");
    QVERIFY(host && a && b);
    for (Transport* t : {host, a, b})
        drain(t);
    QTest::qWait(100); // acknowledgements of the join settle
    for (Transport* t : {host, a, b}) {
        // Running the beat by hand settles what is due now, so the next wake measured is the one
        // the transport plans from here.
        TransportProbe::tick(t);
        QVERIFY(TransportProbe::nextWakeIn(t) >= wire::kQuietMs / 2);
    }
}

// Gives the tests a core application with an event loop but no display. The moc file is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(SessionTest)
#include "test_session.moc"
