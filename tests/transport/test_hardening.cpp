// Hostile input: strangers, misbehaving members and junk datagrams each cost
// at most their own link and never disturb the rest of the session.
#include "testutil.h"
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
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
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
    const Transport::Options limits = tightLimits();
    Trio s(limits);
    QVERIFY(s.ok());
    const qint32 b = s.b->localPlayerId();
    s.b->freeze(); // hung: its socket buffers fill and stay full

    // A keeps sending to B. The kernel takes some megabytes first; after that
    // what waits in A for B must stay under the limit until the host
    // removes B.
    Message big;
    big.writeString(QString(30 * 1024, QChar('x')));
    qint64 mostUnsent = 0;
    int sent = 0;
    for (; sent < 2000 && s.a->players().size() == 3; ++sent) {
        QCOMPARE(s.a->send(s.a->localPlayerId(), b, big), Result::Ok);
        mostUnsent = std::max(mostUnsent, s.a->unsentBytesForTest(b));
        QCoreApplication::processEvents();
    }
    QVERIFY2(s.a->players().size() == 2, qPrintable(QString("B still linked after %1 messages").arg(sent)));
    QVERIFY(mostUnsent > 0);
    QVERIFY(mostUnsent <= limits.maxUnsentBytes);
    QCOMPARE(s.a->send(s.a->localPlayerId(), b, big), Result::InvalidPlayer);
    s.inbox.take(s.a);
    QCOMPARE(s.inbox.count(s.a, Note{kNotifyPlayerLeft, b}), 1);

    // The host removed B (its own link to B filled up too, or B was silent
    // when A reported it): one roster, and A and the host play on.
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
    // The first three stay for their handshake time; the rest go at once.
    for (int i = 3; i < 6; ++i)
        QVERIFY(raws[std::size_t(i)]->closedWithin(2000));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(raws[std::size_t(i)]->socket.state(), QAbstractSocket::ConnectedState);
    raws.clear();
    QTest::qWait(100); // the host hears they closed
    QVERIFY(lan.join(host, "Real"));
}

void HardeningTest::joinStormIsRateLimited()
{
    Transport::Options o;
    o.hellosPerAddressPerMinute = 3;
    Lan lan(o);
    Transport* host = lan.host("Host");
    QVERIFY(host);
    for (int i = 0; i < 3; ++i) {
        Raw r;
        QVERIFY(r.connectTo(host->sessionPort()));
        r.send(hello(lan.app));
        QVERIFY(r.nextOf(wire::Kind::Welcome));
    }
    Raw late;
    QVERIFY(late.connectTo(host->sessionPort()));
    late.send(hello(lan.app));
    const auto refused = late.nextOf(wire::Kind::Refuse);
    QVERIFY(refused);
    QCOMPARE(refused->reason, wire::RefuseReason::Busy);
    QCOMPARE(host->players().size(), 1);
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

QTEST_GUILESS_MAIN(HardeningTest)
#include "test_hardening.moc"
