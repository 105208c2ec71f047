// Hostile input: strangers, misbehaving members and junk datagrams each cost
// at most their own link and never disturb the rest of the session.
#include "testutil.h"
#include "transport/frame.h"

#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

using namespace pmtest;

namespace {

QByteArray bytesOf(const wire::Frame& f) {
  const auto v = wire::encodeFrame(f);
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Builds only the length prefix, four big-endian bytes, so header(1) is 00 00 00 01. The body is
// left to the caller, which lets a row claim a length it does not deliver.
QByteArray header(quint32 length) {
  QByteArray b(4, 0);
  qToBigEndian(length, b.data());
  return b;
}

// toRfc4122() gives 16 bytes in network order, for a null QUuid too, so g needs room for 16.
wire::Guid guidOf(const QUuid& u) {
  wire::Guid g{};
  const QByteArray b = u.toRfc4122();
  std::copy(b.begin(), b.end(), g.begin());
  return g;
}

// Host, A and B; B is the player under attack in these tests.
struct Trio {
  // Must stay the first member: the initialisers below call it in declaration order, and it owns
  // the transports they point to.
  Lan lan;
  Inbox inbox;
  Transport* host = lan.host("Host");
  Transport* a = lan.join(host, "A");
  Transport* b = lan.join(host, "B");
  // A failed host() or join() leaves null in its member, so tests check this before they use any
  // of the three.
  bool ok() const { return host && a && b; }

  bool exchange(Transport* from, Transport* to) {
    Message m;
    m.writeLong(4242);
    if (from->send(from->localPlayerId(), to->localPlayerId(), m) != Result::Ok) return false;
    // Matches on the sender alone and the inbox keeps old messages, so an earlier message from the
    // same sender would end the wait at once. Use each direction between two players once per
    // Trio.
    return inbox.waitFor({to}, [&] {
      for (Received& r : inbox.messages[to])
        if (r.sender == from->localPlayerId()) return true;
      return false;
    });
  }
};

}  // namespace

class HardeningTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test pairs a slot with the one of the same name plus _data: the test runs once per row,
  // here each time with a fresh Trio.
  void strangerIsCutOff_data();
  void strangerIsCutOff();
  void misbehavingMemberLosesOnlyItsLink_data();
  void misbehavingMemberLosesOnlyItsLink();
  void junkDatagramsAreIgnored();
  void messageReadsStayInBounds();
};

void HardeningTest::strangerIsCutOff_data() {
  QTest::addColumn<QByteArray>("bytes");
  wire::Frame data;
  data.kind = wire::Kind::Data;
  data.payload = {1, 2, 3};
  wire::Frame hello;
  hello.kind = wire::Kind::PeerHello;
  hello.id = 1;  // the host's id, with a made-up token
  hello.token = 0x1234;
  QByteArray truncated = bytesOf(hello);
  // Byte 3 is the low byte of the length. Lowering it by the 3 bytes chopped below keeps prefix
  // and body in agreement (20 would become 17), so the frame arrives complete and only its
  // contents end too early. This needs a low byte of at least 3.
  truncated[3] = char(truncated[3] - 3);
  truncated.chop(3);
  // Claims 2147483647 bytes but sends 4096, so the link has to be cut on the prefix, without
  // waiting for the rest.
  QTest::newRow("2 GiB length") << header(0x7fffffff) + QByteArray(4096, 'x');
  QTest::newRow("one byte over the cap") << header(quint32(wire::kMaxFrameBody + 1)) + QByteArray(64, 'x');
  QTest::newRow("zero length") << header(0);
  QTest::newRow("unknown kind") << header(1) + QByteArray(1, char(99));
  QTest::newRow("data without handshake") << bytesOf(data);
  QTest::newRow("peer hello with a forged token") << bytesOf(hello);
  QTest::newRow("truncated peer hello") << truncated;
}

void HardeningTest::strangerIsCutOff() {
  QFETCH(QByteArray, bytes);
  Trio s;
  QVERIFY(s.ok());
  QTcpSocket stranger;
  stranger.connectToHost(QHostAddress::LocalHost, s.b->sessionPort());
  QVERIFY(stranger.waitForConnected(5000));
  stranger.write(bytes);
  // The retry macro runs the event loop, which both B and this socket need to make progress. B has
  // to close the link, as the stranger never disconnects itself.
  QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QAbstractSocket::UnconnectedState, 10000);
  QVERIFY(s.exchange(s.host, s.b));
  QVERIFY(s.exchange(s.a, s.b));
  QVERIFY(s.exchange(s.b, s.a));
  for (Transport* t : {s.host, s.a, s.b}) {
    // Picks up what the exchanges left queued, so the check below covers every notification since
    // the session began.
    s.inbox.take(t);
    QCOMPARE(t->players().size(), 3);
    for (const Note& n : s.inbox.notes[t]) QVERIFY(n.kind != kNotifyPlayerLeft);
  }
}

void HardeningTest::misbehavingMemberLosesOnlyItsLink_data() {
  QTest::addColumn<QString>("what");
  QTest::newRow("claims the host lost a player") << "left";
  QTest::newRow("introduces a player") << "introduce";
  QTest::newRow("changes the description") << "description";
  QTest::newRow("answers a hello out of turn") << "welcome";
  QTest::newRow("oversized frame") << "oversized";
  QTest::newRow("trailing bytes") << "trailing";
}

void HardeningTest::misbehavingMemberLosesOnlyItsLink() {
  QFETCH(QString, what);
  Trio s;
  QVERIFY(s.ok());
  // Throws away what piled up while the three joined, so the inbox holds only what follows the bad
  // frame.
  for (Transport* t : {s.host, s.a, s.b}) drain(t);
  wire::Frame f;
  if (what == "left") {
    f.kind = wire::Kind::Left;
    // A names the host's id, not its own, so believing the frame would remove the host from B's
    // list.
    f.id = std::uint32_t(s.host->localPlayerId());
  } else if (what == "introduce") {
    f.kind = wire::Kind::Introduce;
    f.id = 77;
    f.token = 5;
    f.name = u"Ghost";
  } else if (what == "description" || what == "welcome") {
    SessionDesc d;
    // App and instance are copied from the real session, so the frame cannot be turned away merely
    // for naming another one. The changed flags would show up in the check of B's description
    // further down.
    s.b->sessionDesc(d);
    f.kind = what == "description" ? wire::Kind::Description : wire::Kind::Welcome;
    f.session.app = guidOf(d.appGuid);
    f.session.instance = d.instance;
    f.session.maxPlayers = 6;
    f.session.flags = kFlagJoinDisabled;
  }
  QByteArray bytes;
  // A bare prefix claiming 4294967280 bytes; no body follows, so the prefix alone must cost A its
  // link.
  if (what == "oversized")
    bytes = header(0xfffffff0u);
  else if (what == "trailing") {
    f.kind = wire::Kind::Bye;
    bytes = bytesOf(f);
    // The length becomes 2, so the appended '!' counts as part of the body: one byte for the kind
    // and one left over that a Bye does not use.
    bytes[3] = char(2);
    bytes.append('!');
  } else
    bytes = bytesOf(f);
  QVERIFY(s.a->sendRawForTest(s.b->localPlayerId(), bytes));

  const Note aLeft{kNotifyPlayerLeft, s.a->localPlayerId()};
  // Compares kind and id, and wants exactly one such note: two taken in the same pass would never
  // satisfy it.
  QVERIFY(s.inbox.waitFor({s.b}, [&] { return s.inbox.count(s.b, aLeft) == 1; }));
  // Gives any further effect of the bad frame time to reach B before its state is examined.
  QTest::qWait(100);
  // B dropped A alone; the host and B's view of the session are intact.
  const QList<PlayerInfo> bSees = s.b->players();
  QCOMPARE(bSees.size(), 2);
  QCOMPARE(bSees[0].id, s.host->localPlayerId());
  SessionDesc d;
  s.b->sessionDesc(d);
  QCOMPARE(d.flags, kFlagMigrateHost);
  QVERIFY(!s.b->isHost());
  QVERIFY(s.exchange(s.host, s.b));
  QVERIFY(s.exchange(s.b, s.host));
  // A's link to the host must still work: only the link that carried the bad bytes is lost, so the
  // host must not report A as gone.
  QVERIFY(s.exchange(s.a, s.host));
  s.inbox.take(s.host);
  QCOMPARE(s.inbox.count(s.host, aLeft), 0);
}

void HardeningTest::junkDatagramsAreIgnored() {
  Lan lan;
  Transport* host = lan.host("Host");
  QVERIFY(host);
  QUdpSocket junk;
  wire::Datagram q;
  q.kind = wire::DatagramKind::Query;
  q.app = guidOf(lan.app);
  const auto good = wire::encodeDatagram(q);
  const QByteArray valid(reinterpret_cast<const char*>(good.data()), qsizetype(good.size()));
  // In order: empty, too short, one byte missing, one byte extra, one byte over the size limit, a
  // valid start followed by filler, and pure filler.
  const QByteArray datagrams[] = {
      QByteArray(), QByteArray(3, 'x'), valid.left(valid.size() - 1), valid + "x",
      QByteArray(wire::kMaxDatagram + 1, 'Q'), valid.left(4) + QByteArray(600, char(1)),
      QByteArray(40, char(0xff)),
  };
  for (const QByteArray& d : datagrams) junk.writeDatagram(d, QHostAddress::LocalHost, lan.port);
  QList<SessionDesc> list;
  // A fresh transport must still find the host, and exactly once, so the junk neither silenced it
  // nor added an entry.
  QCOMPARE(lan.make()->enumerateSessions(lan.app, list), Result::Ok);
  QCOMPARE(list.size(), 1);

  // A relayed query that does not come from this machine's loopback is not
  // answered on anyone's behalf; from loopback it is.
  q.flags = wire::kQueryRelayed;
  q.replyIpv4 = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
  QUdpSocket replyTo;
  // Port 0 lets the system choose, so the real port can be read only after the bind.
  QVERIFY(replyTo.bind(QHostAddress::LocalHost, 0));
  q.replyPort = replyTo.localPort();
  const auto relayed = wire::encodeDatagram(q);
  junk.writeDatagram(reinterpret_cast<const char*>(relayed.data()), qint64(relayed.size()), QHostAddress::LocalHost,
                     lan.port);
  // The query left through junk, so an answer on this other socket shows that the reply address
  // inside the datagram was used.
  QTRY_VERIFY_WITH_TIMEOUT(replyTo.hasPendingDatagrams(), 5000);
}

void HardeningTest::messageReadsStayInBounds() {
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
  // The first field is a valid long, so getting 0 instead of -7 shows that the earlier failure
  // sticks.
  QCOMPARE(in.readLong(), 0);
  Message shortLong = Message::fromBytes(m.bytes().left(3));
  QCOMPARE(shortLong.readLong(), 0);
  QVERIFY(!shortLong.ok());
  // The explicit size of 7 is needed because the literal contains a zero byte. The length field
  // claims 4294967295 characters, yet only two bytes follow it.
  Message huge = Message::fromBytes(QByteArray("S\xff\xff\xff\xff\x00\x41", 7));
  QCOMPARE(huge.readString(), QString());
  QVERIFY(!huge.ok());
}

// Supplies a main() with a QCoreApplication, which the event loop needs, and without any GUI.
QTEST_GUILESS_MAIN(HardeningTest)
#include "tst_hardening.moc"
