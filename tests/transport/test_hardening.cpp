// Hostile input: strangers, misbehaving members and junk datagrams each cost
// at most their own link and never disturb the rest of the session.
#include "tests/support/transportprobe.h"
#include "testutil.h"
#include "transport/discovery.h"
#include "transport/frame.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

using namespace pm::test;

namespace {

QByteArray bytesOf(const wire::Frame& f)
{
    const auto v = wire::encodeFrame(f);
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

QByteArray header(quint32 length)
{
    QByteArray b(4, 0);
    qToBigEndian(length, b.data());
    return b;
}

wire::Guid guidOf(const QUuid& u)
{
    wire::Guid g{};
    const QByteArray b = u.toRfc4122();
    std::copy(b.begin(), b.end(), g.begin());
    return g;
}

// The limits of protocol.h, made small enough to reach quickly. Nobody goes
// silent long enough for the heartbeat here: only the limits may cut anyone.
Transport::Options tightLimits()
{
    Transport::Options o;
    o.maxQueuedMessages = 64;
    o.maxQueuedBytes = 64 * 1024;
    o.maxUnsentBytes = 256 * 1024;
    o.deadMs = 60000;
    return o;
}

// Host, A and B; B is the player under attack in these tests.
struct Trio {
    explicit Trio(Transport::Options options = {}) : lan(options) { }
    Lan lan;
    Collector inbox;
    Transport* host = lan.host("Host");
    Transport* a = lan.join(host, "A");
    Transport* b = lan.join(host, "B");
    bool ok() const { return host && a && b; }

    bool exchange(Transport* from, Transport* to)
    {
        Message m;
        m.writeLong(4242);
        if (from->send(from->localPlayerId(), to->localPlayerId(), m) != Result::Ok)
            return false;
        return inbox.waitFor({to}, [&] {
            for (Received& r : inbox.messages[to])
                if (r.sender == from->localPlayerId())
                    return true;
            return false;
        });
    }
};

// Speaks the wire by hand, as a hostile or broken peer would.
struct Raw {
    QTcpSocket socket;
    // `from` another loopback address (127.0.0.2 ...) stands for another machine.
    bool connectTo(quint16 port, const QHostAddress& from = {}, const QHostAddress& to = QHostAddress::LocalHost)
    {
        if (!from.isNull() && !socket.bind(from, 0))
            return false;
        socket.connectToHost(to, port);
        return socket.waitForConnected(5000);
    }
    void send(const wire::Frame& f)
    {
        socket.write(bytesOf(f));
        socket.flush();
    }
    // The next whole frame, waiting for it in the event loop.
    std::optional<wire::Frame> next(int ms = 5000)
    {
        std::uint32_t length = 0;
        const bool header = QTest::qWaitFor([&] { return socket.bytesAvailable() >= 4; }, ms);
        if (!header)
            return std::nullopt;
        const QByteArray h = socket.peek(4);
        wire::frameLength(reinterpret_cast<const std::uint8_t*>(h.constData()), length);
        if (!QTest::qWaitFor([&] { return socket.bytesAvailable() >= 4 + qint64(length); }, ms))
            return std::nullopt;
        socket.read(4);
        const QByteArray body = socket.read(length);
        wire::Frame f;
        if (wire::decodeFrame(reinterpret_cast<const std::uint8_t*>(body.constData()), std::size_t(body.size()), f)
            != wire::DecodeError::None)
            return std::nullopt;
        return f;
    }
    std::optional<wire::Frame> nextOf(wire::Kind kind, int ms = 5000)
    {
        while (auto f = next(ms))
            if (f->kind == kind)
                return f;
        return std::nullopt;
    }
    bool closedWithin(int ms)
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
};

wire::Frame hello(const QUuid& app)
{
    wire::Frame f;
    f.kind = wire::Kind::Hello;
    f.app = guidOf(app);
    return f;
}

wire::Frame idFrame(wire::Kind kind, qint32 id)
{
    wire::Frame f;
    f.kind = kind;
    f.id = std::uint32_t(id);
    return f;
}

QHostAddress otherMachine(int i)
{
    return QHostAddress(QHostAddress(QHostAddress::LocalHost).toIPv4Address() + 1 + quint32(i));
}

// A member by hand: admitted by the host, linked to every member with the
// secrets of its admission, as a hostile transport would be; then it says
// whatever the test likes.
struct RawMember {
    Raw toHost;
    std::map<qint32, std::unique_ptr<Raw>> links;
    qint32 id = 0;
    bool join(Transport* host, const QUuid& app)
    {
        if (!toHost.connectTo(host->sessionPort()))
            return false;
        toHost.send(hello(app));
        if (!toHost.nextOf(wire::Kind::Welcome))
            return false;
        wire::Frame request;
        request.kind = wire::Kind::JoinRequest;
        request.name = u"R";
        toHost.send(request);
        const auto admit = toHost.nextOf(wire::Kind::Admit);
        if (!admit)
            return false;
        id = qint32(admit->id);
        for (std::size_t i = 1; i < admit->roster.size(); ++i) {
            const wire::RosterEntry& e = admit->roster[i];
            auto r = std::make_unique<Raw>();
            if (!r->connectTo(e.where.port, {}, QHostAddress(e.where.ipv4)))
                return false;
            wire::Frame ph;
            ph.kind = wire::Kind::PeerHello;
            ph.app = admit->session.app;
            ph.instance = admit->session.instance;
            ph.id = admit->id;
            ph.token = e.token;
            r->send(ph);
            if (!r->nextOf(wire::Kind::PeerWelcome))
                return false;
            links[qint32(e.id)] = std::move(r);
        }
        // As an honest member does: whom it links to, for the succession.
        wire::Frame linked;
        linked.kind = wire::Kind::Links;
        for (const auto& [member, link] : links)
            linked.ids.push_back(std::uint32_t(member));
        toHost.send(linked);
        return true;
    }
};

// Waits for at least `least` replies, then a while longer for any extra.
int countReplies(QUdpSocket& s, int least)
{
    int n = 0;
    const auto take = [&] {
        while (s.hasPendingDatagrams()) {
            s.receiveDatagram();
            ++n;
        }
        return n >= least;
    };
    static_cast<void>(QTest::qWaitFor(take, 5000));
    QTest::qWait(300);
    take();
    return n;
}

QByteArray query(const QUuid& app, std::uint32_t nonce, std::uint8_t flags)
{
    wire::Datagram q;
    q.kind = wire::DatagramKind::Query;
    q.app = guidOf(app);
    q.nonce = nonce;
    q.flags = flags;
    const auto v = wire::encodeDatagram(q);
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

} // namespace

class HardeningTest : public QObject {
    Q_OBJECT
private slots:
    void strangerIsCutOff_data();
    void strangerIsCutOff();
    void misbehavingMemberLosesOnlyItsLink_data();
    void misbehavingMemberLosesOnlyItsLink();
    void floodingMemberIsCutOff_data();
    void floodingMemberIsCutOff();
    void memberThatNeverReadsIsCutOff();
    void junkDatagramsAreIgnored();
    void handshakeHasOneDeadline();
    void halfOpenConnectionsAreCapped();
    void joinStormIsRateLimited();
    void memberCannotPoseAsANewcomer();
    void discoveryDoesNotAmplify();
    void searchKeepsABoundedList();
    void messageReadsStayInBounds();
    void onlyTheSuccessorMayClaim();
    void relayFloodCutsTheSenderNotTheVictim();
    void reportOfAnUnreachablePlayerNeverEjects();
    void idleConnectionsDoNotLockTheSession();
    void candidatesDoNotFillTheSession();
    void fakeRepliesDoNotPushOutARealSession();
    void oneGameOnBothFamiliesIsListedOnce_data();
    void oneGameOnBothFamiliesIsListedOnce();
    void theProbesPortWinsOverADatagrams();
    void silentPairTurnsToTheRelay();
};

void HardeningTest::strangerIsCutOff_data()
{
    QTest::addColumn<QByteArray>("bytes");
    wire::Frame data;
    data.kind = wire::Kind::Data;
    data.payload = {1, 2, 3};
    wire::Frame hello;
    hello.kind = wire::Kind::PeerHello;
    hello.id = 1; // the host's id, with a made-up token
    hello.token = 0x1234;
    QByteArray truncated = bytesOf(hello);
    truncated[3] = char(truncated[3] - 3);
    truncated.chop(3);
    QTest::newRow("2 GiB length") << header(0x7fffffff) + QByteArray(4096, 'x');
    QTest::newRow("one byte over the cap") << header(quint32(wire::kMaxFrameBody + 1)) + QByteArray(64, 'x');
    QTest::newRow("zero length") << header(0);
    QTest::newRow("unknown kind") << header(1) + QByteArray(1, char(99));
    QTest::newRow("data without handshake") << bytesOf(data);
    QTest::newRow("peer hello with a forged token") << bytesOf(hello);
    QTest::newRow("truncated peer hello") << truncated;
}

void HardeningTest::strangerIsCutOff()
{
    QFETCH(QByteArray, bytes);
    Trio s;
    QVERIFY(s.ok());
    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, s.b->sessionPort());
    QVERIFY(stranger.waitForConnected(5000));
    stranger.write(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(s.exchange(s.host, s.b));
    QVERIFY(s.exchange(s.a, s.b));
    QVERIFY(s.exchange(s.b, s.a));
    for (Transport* t : {s.host, s.a, s.b}) {
        s.inbox.take(t);
        QCOMPARE(t->players().size(), 3);
        for (const Note& n : s.inbox.notes[t])
            QVERIFY(n.kind != kNotifyPlayerLeft);
    }
}

void HardeningTest::misbehavingMemberLosesOnlyItsLink_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("claims the host lost a player") << "left";
    QTest::newRow("introduces a player") << "introduce";
    QTest::newRow("changes the description") << "description";
    QTest::newRow("answers a hello out of turn") << "welcome";
    QTest::newRow("oversized frame") << "oversized";
    QTest::newRow("trailing bytes") << "trailing";
}

void HardeningTest::misbehavingMemberLosesOnlyItsLink()
{
    QFETCH(QString, what);
    Trio s;
    QVERIFY(s.ok());
    for (Transport* t : {s.host, s.a, s.b})
        drain(t);
    wire::Frame f;
    if (what == "left") {
        f.kind = wire::Kind::Left;
        f.id = std::uint32_t(s.host->localPlayerId());
    } else if (what == "introduce") {
        f.kind = wire::Kind::Introduce;
        f.id = 77;
        f.token = 5;
        f.name = u"Ghost";
    } else if (what == "description" || what == "welcome") {
        SessionDesc d;
        s.b->sessionDesc(d);
        f.kind = what == "description" ? wire::Kind::Description : wire::Kind::Welcome;
        f.session.app = guidOf(d.appGuid);
        f.session.instance = d.instance;
        f.session.maxPlayers = 6;
        f.session.flags = kFlagJoinDisabled;
    }
    QByteArray bytes;
    if (what == "oversized")
        bytes = header(0xfffffff0u);
    else if (what == "trailing") {
        f.kind = wire::Kind::Bye;
        bytes = bytesOf(f);
        bytes[3] = char(2);
        bytes.append('!');
    } else
        bytes = bytesOf(f);
    QVERIFY(s.a->sendRawForTest(s.b->localPlayerId(), bytes));

    // B drops its link to A, but only the host removes players: A stays in
    // every roster and the pair plays on through the host.
    const qint32 a = s.a->localPlayerId(), b = s.b->localPlayerId();
    QTRY_VERIFY_WITH_TIMEOUT(s.b->relayedForTest(a) && s.a->relayedForTest(b), 10000);
    QVERIFY(s.exchange(s.a, s.b));
    QVERIFY(s.exchange(s.b, s.a));
    QVERIFY(s.exchange(s.host, s.b));
    SessionDesc d;
    s.b->sessionDesc(d);
    QCOMPARE(d.flags, kFlagMigrateHost);
    QVERIFY(!s.b->isHost());
    for (Transport* t : {s.host, s.a, s.b}) {
        s.inbox.take(t);
        QCOMPARE(t->players().size(), 3);
        QCOMPARE(t->hostId(), s.host->localPlayerId());
        for (const Note& n : s.inbox.notes[t])
            QVERIFY(n.kind != kNotifyPlayerLeft);
    }
}

void HardeningTest::floodingMemberIsCutOff_data()
{
    QTest::addColumn<QByteArray>("flood");
    const Transport::Options o = tightLimits();
    // Well-formed, in sequence: exactly what a flooding transport would send.
    struct Flood {
        QByteArray bytes;
        std::uint32_t seq = 0;
        Flood& add(int payloadBytes, int times)
        {
            for (int i = 0; i < times; ++i) {
                wire::Frame f;
                f.kind = wire::Kind::Data;
                f.seq = ++seq;
                f.payload.assign(std::size_t(payloadBytes), 0x5a);
                bytes += bytesOf(f);
            }
            return *this;
        }
    };
    const int quarter = int(o.maxQueuedBytes / 4);
    QTest::newRow("one message over its share") << Flood().add(8, o.maxQueuedMessages + 1).bytes;
    QTest::newRow("one byte over its share") << Flood().add(quarter, 4).add(1, 1).bytes;
    QTest::newRow("twenty times its share") << Flood().add(8, o.maxQueuedMessages * 20).add(quarter, 80).bytes;
}

void HardeningTest::floodingMemberIsCutOff()
{
    QFETCH(QByteArray, flood);
    const Transport::Options limits = tightLimits();
    Trio s(limits);
    QVERIFY(s.ok());
    for (Transport* t : {s.host, s.a, s.b})
        drain(t);
    const qint32 b = s.b->localPlayerId();

    // B is busy and reads nothing. The host uses its whole share, which is
    // allowed; then A sends B more well-formed data than its own share.
    for (int i = 0; i < limits.maxQueuedMessages; ++i) {
        Message m;
        m.writeLong(i);
        QCOMPARE(s.host->send(s.host->localPlayerId(), b, m), Result::Ok);
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.b->messageCount(b), limits.maxQueuedMessages, 10000);
    QVERIFY(s.a->sendRawForTest(b, flood));

    const qint32 a = s.a->localPlayerId();
    QTRY_VERIFY_WITH_TIMEOUT(s.b->relayedForTest(a), 10000);
    QTest::qWait(100);
    // What B holds is the host's share: A's backlog went when A overran its
    // own share, and nothing it sent after that was kept. A is cut off
    // from B directly, not removed: that is the host's word.
    QCOMPARE(s.b->messageCount(b), limits.maxQueuedMessages);
    const std::vector<Received> got = drain(s.b);
    for (int i = 0; i < limits.maxQueuedMessages; ++i) {
        QCOMPARE(got[std::size_t(i)].sender, s.host->localPlayerId());
        Message m = got[std::size_t(i)].message;
        QCOMPARE(m.readLong(), i);
    }
    QCOMPARE(s.b->players().size(), 3);

    // Once the game reads again, the host's share is free for more.
    QVERIFY(s.exchange(s.host, s.b));
    QVERIFY(s.exchange(s.b, s.host));
    QVERIFY(s.exchange(s.b, s.a));
    QVERIFY(s.exchange(s.a, s.host));
    s.inbox.take(s.host);
    QCOMPARE(s.inbox.count(s.host, Note{kNotifyPlayerLeft, a}), 0);
    QCOMPARE(s.host->players().size(), 3);
}

void HardeningTest::memberThatNeverReadsIsCutOff()
{
    Transport::Options limits = tightLimits();
    limits.deadMs = 3000;
    Trio s(limits);
    QVERIFY(s.ok());
    const qint32 b = s.b->localPlayerId();
    s.b->freeze(); // hung: its socket buffers fill and stay full

    // A keeps sending to B. The kernel takes some megabytes first; after that
    // what waits in A for B must stay under the limit, and B's silence
    // has the host remove it.
    Message big;
    big.writeString(QString(30 * 1024, QChar('x')));
    qint64 mostUnsent = 0;
    int sent = 0;
    for (; sent < 2000 && s.a->players().size() == 3; ++sent) {
        QCOMPARE(s.a->send(s.a->localPlayerId(), b, big), Result::Ok);
        mostUnsent = std::max(mostUnsent, s.a->unsentBytesForTest(b));
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(s.a->players().size() == 2, 10000);
    QVERIFY(mostUnsent > 0);
    QVERIFY(mostUnsent <= limits.maxUnsentBytes);
    QCOMPARE(s.a->send(s.a->localPlayerId(), b, big), Result::InvalidPlayer);
    s.inbox.take(s.a);
    QCOMPARE(s.inbox.count(s.a, Note{kNotifyPlayerLeft, b}), 1);

    // The host removed B on its own evidence (B silent for the dead-link
    // time), not on A's report: one roster, and A and the host play on.
    QVERIFY(s.exchange(s.a, s.host));
    QVERIFY(s.exchange(s.host, s.a));
    QCOMPARE(s.host->players().size(), 2);
    QCOMPARE(s.a->hostId(), s.host->localPlayerId());
}

void HardeningTest::junkDatagramsAreIgnored()
{
    Lan lan;
    Transport* host = lan.host("Host");
    QVERIFY(host);
    QUdpSocket junk;
    wire::Datagram q;
    q.kind = wire::DatagramKind::Query;
    q.app = guidOf(lan.app);
    const auto good = wire::encodeDatagram(q);
    const QByteArray valid(reinterpret_cast<const char*>(good.data()), qsizetype(good.size()));
    const QByteArray datagrams[] = {
        QByteArray(),
        QByteArray(3, 'x'),
        valid.left(valid.size() - 1),
        valid + "x",
        QByteArray(wire::kMaxDatagram + 1, 'Q'),
        valid.left(4) + QByteArray(600, char(1)),
        QByteArray(40, char(0xff)),
    };
    for (const QByteArray& d : datagrams)
        junk.writeDatagram(d, QHostAddress::LocalHost, lan.port);
    QList<SessionDesc> list;
    QCOMPARE(search(lan.make(), lan.app, list), Result::Ok);
    QCOMPARE(list.size(), 1);

    // A relayed query that does not come from this machine's loopback is not
    // answered on anyone's behalf; from loopback it is.
    q.flags = wire::kQueryRelayed;
    q.replyIpv4 = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    QUdpSocket replyTo;
    QVERIFY(replyTo.bind(QHostAddress::LocalHost, 0));
    q.replyPort = replyTo.localPort();
    const auto relayed = wire::encodeDatagram(q);
    junk.writeDatagram(reinterpret_cast<const char*>(relayed.data()), qint64(relayed.size()), QHostAddress::LocalHost,
                       lan.port);
    QTRY_VERIFY_WITH_TIMEOUT(replyTo.hasPendingDatagrams(), 5000);
}

void HardeningTest::messageReadsStayInBounds()
{
    Message m;
    m.writeLong(-7);
    m.writeByte(200);
    m.writeString(QStringLiteral("caf\u00e9"));
    Message in = Message::fromBytes(m.bytes());
    QCOMPARE(in.readLong(), -7);
    QCOMPARE(in.readByte(), quint8(200));
    QCOMPARE(in.readString(), QStringLiteral("caf\u00e9"));
    QVERIFY(in.ok() && in.atEnd());

    // A field of the wrong type, a read past the end, and a string claiming
    // four billion characters: each fails cleanly, and so does what follows.
    in.rewind();
    QCOMPARE(in.readByte(), quint8(0));
    QVERIFY(!in.ok());
    QCOMPARE(in.readLong(), 0);
    Message shortLong = Message::fromBytes(m.bytes().left(3));
    QCOMPARE(shortLong.readLong(), 0);
    QVERIFY(!shortLong.ok());
    Message huge = Message::fromBytes(QByteArray("S\xff\xff\xff\xff\x00\x41", 7));
    QCOMPARE(huge.readString(), QString());
    QVERIFY(!huge.ok());
}

// Hello, then only pings: the handshake ends at its deadline all the same,
// and a session of two is not kept full by it.
void HardeningTest::handshakeHasOneDeadline()
{
    Transport::Options o;
    o.handshakeMs = 600;
    Lan lan(o);
    Transport* host = lan.host("Host", kFlagMigrateHost, 2);
    QVERIFY(host);
    Raw squatter;
    QVERIFY(squatter.connectTo(host->sessionPort()));
    squatter.send(hello(lan.app));
    QVERIFY(squatter.nextOf(wire::Kind::Welcome));
    wire::Frame ping;
    ping.kind = wire::Kind::Ping;
    QTimer pings;
    QObject::connect(&pings, &QTimer::timeout, [&] { squatter.send(ping); });
    pings.start(100);
    QVERIFY(squatter.closedWithin(5000));
    QVERIFY(lan.join(host, "Real"));
    QCOMPARE(host->players().size(), 2);
}

void HardeningTest::halfOpenConnectionsAreCapped()
{
    Transport::Options o;
    o.maxHalfOpenPerAddress = 3;
    Lan lan(o);
    Transport* host = lan.host("Host");
    QVERIFY(host);
    std::vector<std::unique_ptr<Raw>> raws;
    for (int i = 0; i < 6; ++i) {
        raws.push_back(std::make_unique<Raw>());
        QVERIFY(raws.back()->connectTo(host->sessionPort()));
    }
    // Three stay; each newcomer over the cap pushed out the oldest silent
    // one, which is told why.
    for (int i = 0; i < 3; ++i) {
        const auto refused = raws[std::size_t(i)]->nextOf(wire::Kind::Refuse);
        QVERIFY(refused);
        QCOMPARE(refused->reason, wire::RefuseReason::Busy);
        QVERIFY(raws[std::size_t(i)]->closedWithin(2000));
    }
    for (int i = 3; i < 6; ++i)
        QCOMPARE(raws[std::size_t(i)]->socket.state(), QAbstractSocket::ConnectedState);
    raws.clear();
    QTest::qWait(100); // the host hears they closed
    QVERIFY(lan.join(host, "Real"));
}

void HardeningTest::joinStormIsRateLimited()
{
    Transport::Options o;
    o.admissionsPerSource = 3;
    Lan lan(o);
    Transport* host = lan.host("Host");
    QVERIFY(host);
    wire::Frame request;
    request.kind = wire::Kind::JoinRequest;
    request.name = u"Storm";
    for (int i = 0; i < 3; ++i) {
        Raw r;
        QVERIFY(r.connectTo(host->sessionPort()));
        r.send(hello(lan.app));
        QVERIFY(r.nextOf(wire::Kind::Welcome));
        r.send(request);
        QVERIFY(r.nextOf(wire::Kind::Admit));
    }
    Raw late;
    QVERIFY(late.connectTo(host->sessionPort()));
    late.send(hello(lan.app));
    QVERIFY(late.nextOf(wire::Kind::Welcome));
    late.send(request);
    const auto refused = late.nextOf(wire::Kind::Refuse);
    QVERIFY(refused);
    QCOMPARE(refused->reason, wire::RefuseReason::Busy);
}

// R is a member by hand. When C joins, R learns the secret of its own link
// to C and tries it on B's door before C gets there: B must not take it.
void HardeningTest::memberCannotPoseAsANewcomer()
{
    Lan lan;
    Transport* host = lan.host("Host");
    QVERIFY(host);
    Raw r;
    QVERIFY(r.connectTo(host->sessionPort()));
    r.send(hello(lan.app));
    QVERIFY(r.nextOf(wire::Kind::Welcome));
    wire::Frame join;
    join.kind = wire::Kind::JoinRequest;
    join.name = u"R";
    r.send(join);
    const auto admitted = r.nextOf(wire::Kind::Admit);
    QVERIFY(admitted);
    // R gave no port to link to: B joins all the same and reaches R through the host.
    Transport* b = lan.join(host, "B");
    QVERIFY(b);
    QVERIFY(b->relayedForTest(qint32(admitted->id)));
    QVERIFY(r.nextOf(wire::Kind::Introduce));

    Transport* c = lan.make();
    bool created = false;
    QObject::connect(c, &Transport::playerCreated, [&](Result res, qint32) { created = res == Result::Ok; });
    QObject::connect(c, &Transport::opened, [&](Result res) {
        if (res == Result::Ok)
            c->createPlayer("C", "Player");
    });
    c->open(Lan::entryFor(host), OpenMode::Join);
    const auto intro = r.nextOf(wire::Kind::Introduce);
    QVERIFY(intro);
    QTcpSocket impostor; // blocking: nothing else runs until its hello is out
    impostor.connectToHost(QHostAddress::LocalHost, b->sessionPort());
    QVERIFY(impostor.waitForConnected(5000));
    SessionDesc d;
    host->sessionDesc(d);
    wire::Frame ph;
    ph.kind = wire::Kind::PeerHello;
    ph.app = guidOf(lan.app);
    ph.instance = d.instance;
    ph.id = intro->id;
    ph.token = intro->token;
    impostor.write(bytesOf(ph));
    QVERIFY(impostor.waitForBytesWritten(5000));

    QTRY_COMPARE_WITH_TIMEOUT(impostor.state(), QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(QTest::qWaitFor([&] { return created; }, 10000));
    QCOMPARE(qint32(intro->id), c->localPlayerId());
    QTRY_VERIFY(!b->relayedForTest(c->localPlayerId()) && !c->relayedForTest(b->localPlayerId()));
    Collector in;
    Message m;
    m.writeLong(77);
    QCOMPARE(b->send(b->localPlayerId(), c->localPlayerId(), m), Result::Ok);
    QVERIFY(in.waitFor({c}, [&] { return in.messages[c].size() == 1; }));
    QCOMPARE(in.messages[c][0].sender, b->localPlayerId());
}

// One 32-byte query must not draw more than one reply per host.
void HardeningTest::discoveryDoesNotAmplify()
{
    Lan lan;
    QVERIFY(lan.host("One") && lan.host("Two"));
    QUdpSocket s;
    QVERIFY(s.bind(QHostAddress::LocalHost, 0));

    // Broadcast asking for relay: answered by each, relayed by none.
    s.writeDatagram(query(lan.app, 1, wire::kQueryAskRelay), QHostAddress("127.255.255.255"), lan.port);
    QCOMPARE(countReplies(s, 2), 2);

    // Unicast asking for relay: relayed once, so both answer once, however
    // often the same query comes again.
    for (int i = 0; i < 4; ++i)
        s.writeDatagram(query(lan.app, 2, wire::kQueryAskRelay), QHostAddress::LocalHost, lan.port);
    QCOMPARE(countReplies(s, 2), 2);

    // Many queries from one source: each host answers a handful a second.
    QUdpSocket many;
    QVERIFY(many.bind(QHostAddress::LocalHost, 0));
    for (std::uint32_t nonce = 100; nonce < 140; ++nonce)
        many.writeDatagram(query(lan.app, nonce, 0), QHostAddress("127.255.255.255"), lan.port);
    const int replies = countReplies(many, 2);
    QVERIFY(replies >= 2);
    QVERIFY2(replies <= 2 * wire::kRepliesPerSourcePerSecond, qPrintable(QString::number(replies)));
}

// Fake replies by the thousand fill a search no further than its cap.
void HardeningTest::searchKeepsABoundedList()
{
    Lan lan;
    QUdpSocket fake;
    QVERIFY(
        fake.bind(QHostAddress::AnyIPv4, lan.port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    QObject::connect(&fake, &QUdpSocket::readyRead, [&] {
        while (fake.hasPendingDatagrams()) {
            const QNetworkDatagram d = fake.receiveDatagram();
            wire::Datagram q;
            const QByteArray b = d.data();
            if (wire::decodeDatagram(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()), q)
                    != wire::DecodeError::None
                || q.kind != wire::DatagramKind::Query)
                continue;
            for (std::uint64_t i = 1; i <= 1000; ++i) {
                wire::Datagram r;
                r.kind = wire::DatagramKind::Reply;
                r.app = q.app;
                r.nonce = q.nonce;
                r.tcpPort = 1;
                r.session.app = q.app;
                r.session.instance = i;
                r.session.maxPlayers = 6;
                r.session.current = 1;
                const auto v = wire::encodeDatagram(r);
                fake.writeDatagram(reinterpret_cast<const char*>(v.data()), qint64(v.size()), d.senderAddress(),
                                   quint16(d.senderPort()));
            }
        }
    });
    QList<SessionDesc> list;
    QCOMPARE(search(lan.make(), lan.app, list, 1000), Result::Ok);
    QVERIFY(list.size() > 0);
    QVERIFY(list.size() <= wire::kMaxSessionsPerSearch);
}

// The host dies; R, a member that joined last, claims to C before the
// rightful successor A does, with a roster that leaves A out. C once obeyed
// R as host and reported A lost; now it refuses the claim and follows A.
void HardeningTest::onlyTheSuccessorMayClaim()
{
    Lan lan;
    Collector in;
    Transport* h = lan.host("H");
    Transport* a = lan.join(h, "A");
    Transport* c = lan.join(h, "C");
    QVERIFY(h && a && c);
    RawMember r;
    QVERIFY(r.join(h, lan.app));
    QTRY_COMPARE(c->players().size(), 4);
    for (Transport* t : {h, a, c})
        drain(t);
    const qint32 hostId = h->localPlayerId(), aId = a->localPlayerId(), cId = c->localPlayerId();
    h->crash();
    QTRY_VERIFY(c->hostId() == 0 && a->hostId() == 0);

    wire::Frame claim;
    claim.kind = wire::Kind::NewHost;
    claim.nextId = 100;
    claim.ids = {std::uint32_t(r.id), std::uint32_t(cId)};
    r.links[cId]->send(claim);
    QTRY_VERIFY(c->hostId() != 0 || c->stats().refusedClaims > 0);
    QCOMPARE(c->hostId(), 0);
    QCOMPARE(c->stats().refusedClaims, 1u);

    // R goes along with the loss, so A need not wait for it.
    wire::Frame lost = idFrame(wire::Kind::HostLost, hostId);
    lost.nextId = 5;
    r.links[aId]->send(lost);
    QVERIFY(in.waitFor({a, c}, [&] { return a->isHost() && c->hostId() == aId; }));
    QTest::qWait(100);
    in.take(c);
    QCOMPARE(in.count(c, Note{kNotifyPlayerLeft, aId}), 0);
    QCOMPARE(in.count(c, Note{kNotifySessionLost, 0}), 0);
    QVERIFY(!c->isHost());
    QCOMPARE(c->players().size(), a->players().size());
}

// A and B play through the host. A floods B through the relay with forged
// sequence numbers while B's machine does not read and still pings. The host
// once removed B when its link to B filled up; now what A sends beyond its
// share of B's link is dropped and B stays. (A is cut only when B keeps
// acknowledging that path: a Ping is no proof that B reads, and counting it
// as one once let a hostile reader get an innocent sender cut; the
// simulator's relayFlooderIsCutNotTheVictim shows the cut.)
void HardeningTest::relayFloodCutsTheSenderNotTheVictim()
{
    Trio s(tightLimits());
    QVERIFY(s.ok());
    for (Transport* t : {s.host, s.a, s.b})
        drain(t);
    const qint32 a = s.a->localPlayerId(), b = s.b->localPlayerId(), h = s.host->localPlayerId();
    s.a->cutLinkForTest(b);
    QTRY_VERIFY(s.a->relayedForTest(b) && s.b->relayedForTest(a));

    QByteArray burst;
    std::uint32_t seq = 1000;
    for (int i = 0; i < 4; ++i) {
        wire::Frame f;
        f.kind = wire::Kind::Data;
        f.id = std::uint32_t(b);
        f.seq = ++seq;
        f.payload.assign(60000, 0x42);
        burst += bytesOf(f);
    }
    TransportProbe::pauseReading(s.b, true);
    // At most 150 bursts of 240 kB, 20 ms apart: three seconds, 36 MB.
    int bursts = 0;
    for (; bursts < 150 && s.host->players().size() == 3; ++bursts) {
        if (!s.a->sendRawForTest(h, burst))
            break;
        QTest::qWait(20);
    }
    QVERIFY(s.host->unsentBytesForTest(b) <= tightLimits().maxUnsentBytes);
    TransportProbe::pauseReading(s.b, false);
    QTest::qWait(500);
    const QList<PlayerInfo> roster = s.host->players();
    QVERIFY(std::any_of(roster.begin(), roster.end(), [&](const PlayerInfo& p) { return p.id == b; }));
    s.inbox.take(s.b);
    QCOMPARE(s.inbox.count(s.b, Note{kNotifySessionLost, 0}), 0);
    Q_UNUSED(a);
    QCOMPARE(s.b->hostId(), h);
    QVERIFY(s.exchange(s.host, s.b));
    QVERIFY(s.exchange(s.b, s.host));
}

// B hitches for 2.5 s. A reports it unreachable after two: the host once
// removed B for being silent for three quiet times; now a report only leads
// to relaying, and B plays on.
void HardeningTest::reportOfAnUnreachablePlayerNeverEjects()
{
    Transport::Options o;
    o.quietMs = 500;
    Trio s(o);
    QVERIFY(s.ok());
    for (Transport* t : {s.host, s.a, s.b})
        drain(t);
    const qint32 b = s.b->localPlayerId();
    s.b->stallForTest(2500);
    QTest::qWait(2000);
    QVERIFY(s.a->sendRawForTest(s.host->localPlayerId(), bytesOf(idFrame(wire::Kind::LinkLost, b))));
    QTest::qWait(1000);
    QVERIFY(s.exchange(s.host, s.b));
    QVERIFY(s.exchange(s.a, s.b));
    for (Transport* t : {s.host, s.a, s.b}) {
        s.inbox.take(t);
        QCOMPARE(t->players().size(), 3);
        for (const Note& n : s.inbox.notes[t])
            QVERIFY(n.kind != kNotifyPlayerLeft && n.kind != kNotifySessionLost);
    }
}

// Idle connections, four from each of sixteen addresses and reopened a tenth
// of a second after they close, once kept a session unjoinable for good (the
// joiner was told SessionGone). Now the oldest silent one makes way for a
// newcomer, and a silent one goes after the first-frame time.
void HardeningTest::idleConnectionsDoNotLockTheSession()
{
    Lan lan;
    Transport* host = lan.host("Host");
    QVERIFY(host);
    const quint16 port = host->sessionPort();
    struct Idle {
        QTcpSocket socket;
        QHostAddress from;
    };
    std::vector<std::unique_ptr<Idle>> idle;
    int reopened = 0;
    bool attacking = true;
    const auto open = [&](Idle* i) {
        i->socket.abort();
        if (i->socket.bind(i->from, 0))
            i->socket.connectToHost(QHostAddress::LocalHost, port);
    };
    for (int a = 0; a < 16; ++a)
        for (int k = 0; k < wire::kMaxHalfOpenPerAddress; ++k) {
            idle.push_back(std::make_unique<Idle>());
            Idle* i = idle.back().get();
            i->from = otherMachine(a);
            QObject::connect(&i->socket, &QTcpSocket::disconnected, [&, i] {
                // Bounded: the attack stops with the test or after 5000 reopenings.
                if (attacking && ++reopened < 5000)
                    QTimer::singleShot(100, &i->socket, [&, i] { open(i); });
            });
            open(i);
        }
    QTest::qWait(1000);

    int tries = 0;
    Result last = Result::Failed;
    for (; tries < 5 && last != Result::Ok;) {
        ++tries;
        Transport* joiner = nullptr;
        last = lan.tryJoin(Lan::entryFor(host), "Real", joiner);
    }
    attacking = false;
    qInfo("joined after %d tries (%s), %d idle connections reopened, %llu evicted", tries, resultName(last), reopened,
          static_cast<unsigned long long>(host->stats().evictedHandshakes));
    QCOMPARE(last, Result::Ok);
    QCOMPARE(tries, 1);
    QVERIFY(reopened > 0);
}

// Candidates that said Hello and then sit on their Welcome, from two
// addresses inside their Hello budget, once kept a session of three full.
// Only admitted players count toward the six.
void HardeningTest::candidatesDoNotFillTheSession()
{
    Lan lan;
    Transport* host = lan.host("Host", kFlagMigrateHost, 4);
    QVERIFY(host && lan.join(host, "A") && lan.join(host, "B"));
    std::vector<std::unique_ptr<Raw>> squatters;
    for (int i = 0; i < 4; ++i) {
        squatters.push_back(std::make_unique<Raw>());
        QVERIFY(squatters.back()->connectTo(host->sessionPort(), otherMachine(i % 2)));
        squatters.back()->send(hello(lan.app));
        QVERIFY(squatters.back()->nextOf(wire::Kind::Welcome));
    }
    QList<SessionDesc> list;
    QCOMPARE(search(lan.make(), lan.app, list), Result::Ok);
    QCOMPARE(list.size(), 1);
    Transport* real = nullptr;
    QCOMPARE(lan.tryJoin(Lan::entryFor(host), "Real", real), Result::Ok);
    QCOMPARE(host->players().size(), 4);
    // The session is now truly full, for candidates too.
    wire::Frame request;
    request.kind = wire::Kind::JoinRequest;
    request.name = u"Late";
    squatters[0]->send(request);
    const auto refused = squatters[0]->nextOf(wire::Kind::Refuse);
    QVERIFY(refused);
    QCOMPARE(refused->reason, wire::RefuseReason::Full);
}

// A hostile host answers a search with a hundred sessions named like the
// real one, before the real one answers. The list keeps a few per source
// address, and the real session.
void HardeningTest::fakeRepliesDoNotPushOutARealSession()
{
    Lan lan;
    QUdpSocket listener, fake, real;
    QVERIFY(listener.bind(QHostAddress::AnyIPv4, lan.port,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    QVERIFY(fake.bind(otherMachine(0), 0));
    QVERIFY(real.bind(QHostAddress::LocalHost, 0));
    const auto reply = [&](const wire::Datagram& q, std::uint64_t instance) {
        wire::Datagram r;
        r.kind = wire::DatagramKind::Reply;
        r.app = q.app;
        r.nonce = q.nonce;
        r.tcpPort = 1;
        r.session.app = q.app;
        r.session.instance = instance;
        r.session.maxPlayers = 6;
        r.session.current = 1;
        r.session.name = u"Host";
        const auto v = wire::encodeDatagram(r);
        return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
    };
    QObject::connect(&listener, &QUdpSocket::readyRead, [&] {
        while (listener.hasPendingDatagrams()) {
            const QNetworkDatagram d = listener.receiveDatagram();
            wire::Datagram q;
            const QByteArray b = d.data();
            if (wire::decodeDatagram(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()), q)
                    != wire::DecodeError::None
                || q.kind != wire::DatagramKind::Query)
                continue;
            for (std::uint64_t i = 1; i <= 100; ++i)
                fake.writeDatagram(reply(q, i), d.senderAddress(), quint16(d.senderPort()));
            // One with the real session's instance too, to shadow it.
            fake.writeDatagram(reply(q, 77777), d.senderAddress(), quint16(d.senderPort()));
            real.writeDatagram(reply(q, 77777), d.senderAddress(), quint16(d.senderPort()));
        }
    });
    QList<SessionDesc> list;
    QCOMPARE(search(lan.make(), lan.app, list, 1000), Result::Ok);
    int fromFake = 0;
    bool realListed = false;
    for (const SessionDesc& d : list) {
        fromFake += d.hostAddress == otherMachine(0) ? 1 : 0;
        realListed |= d.instance == 77777 && d.hostAddress == QHostAddress(QHostAddress::LocalHost);
    }
    QVERIFY(realListed);
    QVERIFY(fromFake <= wire::kMaxSessionsPerSource);
}

// A dual-stack host answers a search twice, over IPv4 broadcast and IPv6
// multicast: the player sees one game, under its IPv4 address. Two IPv4
// machines naming one session stay two entries (neither can hide the other).
void HardeningTest::oneGameOnBothFamiliesIsListedOnce_data()
{
    QTest::addColumn<QStringList>("from");
    QTest::addColumn<QStringList>("listed");
    const QString v4 = QStringLiteral("169.254.1.1"), v6 = QStringLiteral("fe80::1"),
                  other = QStringLiteral("169.254.1.2");
    QTest::newRow("IPv4 first") << QStringList{v4, v6} << QStringList{v4};
    QTest::newRow("IPv6 first") << QStringList{v6, v4} << QStringList{v4};
    QTest::newRow("IPv6 only") << QStringList{v6} << QStringList{v6};
    QTest::newRow("two IPv4 machines") << QStringList{v4, other, v6} << QStringList{v4, other};
}

void HardeningTest::oneGameOnBothFamiliesIsListedOnce()
{
    QFETCH(QStringList, from);
    QFETCH(QStringList, listed);
    Lan lan;
    SessionList search(guidOf(lan.app));
    wire::SessionFields s;
    s.app = guidOf(lan.app);
    s.instance = 4242;
    s.maxPlayers = 6;
    s.current = 1;
    for (const QString& a : from)
        search.add(s, QHostAddress(a), 29760, true);
    QStringList got;
    for (const FoundSession& f : search.found())
        got << f.host.toString();
    QCOMPARE(got, listed);
}

// Two hosts behind one router: the second is forwarded from another port
// outside, while its datagram names its own session port. The probe got
// through to the forwarded port: that is the one listed, whichever of the
// two answers came first (a join once dialled the first host's port).
void HardeningTest::theProbesPortWinsOverADatagrams()
{
    Lan lan;
    wire::SessionFields s;
    s.app = guidOf(lan.app);
    s.instance = 77;
    s.maxPlayers = 6;
    s.current = 1;
    const QHostAddress router(QStringLiteral("203.0.114.1"));
    for (bool probeFirst : {false, true}) {
        SessionList search(guidOf(lan.app));
        if (probeFirst)
            search.add(s, router, 29761, true, true);
        search.add(s, router, 29760, true);
        if (!probeFirst)
            search.add(s, router, 29761, true, true);
        QCOMPARE(search.found().size(), 1);
        QCOMPARE(search.found().front().tcpPort, quint16(29761));
    }
}

// The direct link between A and B goes silent without closing (a silent
// partition) while both still answer the host: the pair turns to the relay
// after a short silence, long before the dead-link time, and loses nothing.
void HardeningTest::silentPairTurnsToTheRelay()
{
    Transport::Options o;
    o.quietMs = 200;
    o.silentPairMs = 600;
    o.deadMs = 60000;
    Trio s(o);
    QVERIFY(s.ok());
    for (Transport* t : {s.host, s.a, s.b})
        drain(t);
    const qint32 a = s.a->localPlayerId(), b = s.b->localPlayerId();
    QVERIFY(TransportProbe::silenceLink(s.a, b));
    Message m;
    m.writeLong(4242);
    QCOMPARE(s.a->send(a, b, m), Result::Ok); // stuck in the silent link until the switch
    QTRY_VERIFY_WITH_TIMEOUT(s.a->relayedForTest(b) && s.b->relayedForTest(a), 10000);
    QVERIFY(s.inbox.waitFor({s.b}, [&] { return !s.inbox.messages[s.b].empty(); }));
    QCOMPARE(s.inbox.messages[s.b][0].sender, a);
    QVERIFY(s.exchange(s.b, s.a));
    for (Transport* t : {s.host, s.a, s.b}) {
        s.inbox.take(t);
        QCOMPARE(t->players().size(), 3);
    }
}

QTEST_GUILESS_MAIN(HardeningTest)
#include "test_hardening.moc"
