// Reaching a host from the Internet, without a router or a second machine:
// which addresses may be offered as a way in, what the host's line says for
// each thing a router can answer (and that it follows the router when a
// forward goes and comes back), what the server dialog reads as an address,
// whether a searched address answered at all, and that SIGTERM and SIGINT
// arrive through the event loop.
#include "apps/quitsignals.h"
#include "netui/addressprobe.h"
#include "netui/routerline.h"
#include "netui/serveraddress.h"
#include "portmap/addressclass.h"
#include "portmap/portmapper.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <csignal>

using namespace pm;
using portmap::AddressScope;

// The scope column of addressScopes_data() is stored through Qt's meta type system, which has to
// know the enum. The macro specialises a Qt template, so it stands at global scope, outside the
// unnamed namespace and ahead of the first use.
Q_DECLARE_METATYPE(portmap::AddressScope)

namespace {

// Reports what the test says the router answered; nothing leaves the process.
class ScriptedRouter : public portmap::PortMapper {
public:
    ScriptedRouter() : PortMapper(Options{}) { }
    // Only says that a forward was asked for; the outcome is a later step of the story, sent by
    // play(). So a row decides freely how many answers follow one request, or that none does.
    void map(quint16 tcp, quint16) override { emit asked(tcp); }
    void unmap() override { emit released(); }
};

// One step of a router's story, as a word and its arguments:
//   ask PORT | release | ok ADDRESS PORT | fail [ADDRESS] | cannot [ADDRESS]
//   | joined ADDRESS PORT
void play(ScriptedRouter& router, netui::RouterLine& line, const QString& step)
{
    // Words are parted by exactly one space: a second space would yield an empty word and shift
    // the arguments. Splitting always gives at least one word, so w[0] exists even for an empty
    // step.
    const QStringList w = step.split(QLatin1Char(' '));
    portmap::Attempt a;
    if (w[0] == QLatin1String("ask")) {
        router.map(quint16(w[1].toUInt()), 0);
    } else if (w[0] == QLatin1String("release")) {
        router.unmap();
    } else if (w[0] == QLatin1String("joined")) {
        // A joiner's report does not pass through the router: it goes straight to the line, with
        // the address and port the joiner dialled.
        line.outsideJoinerArrived(QHostAddress(w[1]), quint16(w[2].toUInt()));
    } else {
        // Every word not matched above ends here, so a misspelt step plays as "fail". "fail" and
        // "cannot" both leave ok false; they differ only in the flag set next.
        a.ok = w[0] == QLatin1String("ok");
        a.routerCannotForward = w[0] == QLatin1String("cannot");
        if (w.size() > 1)
            a.external = QHostAddress(w[1]);
        if (w.size() > 2)
            a.externalTcpPort = quint16(w[2].toUInt());
        // Only attempted() is sent, not mapped() or failed(), so the rows of hostLines hold only
        // if the line gets all it needs from the attempt itself.
        emit router.attempted(a);
    }
}

} // namespace

// QtTest runs each private slot as a test, and one with a matching _data() slot once per row. The
// tests share no members: each builds its own objects, so they can run alone or in another order.
class TestReach : public QObject {
    Q_OBJECT
private slots:
    // Only a public unicast address may be offered as a way in; a provider's
    // shared block once was (the lobby said "join you at 100.64.0.2").
    void addressScopes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<AddressScope>("scope");
        // The address doubles as the row's name, so a failure names the address that was classed
        // wrongly.
        const auto row = [](const char* a, AddressScope s) { QTest::newRow(a) << QString::fromLatin1(a) << s; };
        row("203.0.114.1", AddressScope::Public);
        row("8.8.8.8", AddressScope::Public);
        row("100.63.255.255", AddressScope::Public);
        row("100.64.0.2", AddressScope::Shared);
        row("100.127.255.254", AddressScope::Shared);
        row("100.128.0.1", AddressScope::Public);
        row("10.0.0.1", AddressScope::Private);
        row("172.16.0.1", AddressScope::Private);
        row("172.31.255.255", AddressScope::Private);
        row("172.32.0.1", AddressScope::Public);
        row("192.168.1.1", AddressScope::Private);
        row("127.0.0.1", AddressScope::Loopback);
        row("169.254.3.4", AddressScope::LinkLocal);
        row("0.0.0.0", AddressScope::Unspecified);
        row("0.1.2.3", AddressScope::Reserved);
        row("192.0.0.8", AddressScope::Reserved);
        row("192.0.2.7", AddressScope::Reserved);
        row("198.18.0.1", AddressScope::Reserved);
        row("198.19.255.255", AddressScope::Reserved);
        row("198.51.100.1", AddressScope::Reserved);
        row("203.0.113.1", AddressScope::Reserved);
        row("224.0.0.1", AddressScope::Reserved);
        row("240.0.0.1", AddressScope::Reserved);
        row("255.255.255.255", AddressScope::Reserved);
        // An IPv4 address in its IPv6 form is classed by the IPv4 address inside. Otherwise a
        // provider's shared address could pass as public merely by being written this way.
        row("::ffff:100.64.0.2", AddressScope::Shared);
        row("::ffff:203.0.114.1", AddressScope::Public);
        row("2a01:4f8::1", AddressScope::Public);
        // Public although it begins with 2001, like the two reserved rows that follow: the groups
        // after the first decide, so the whole of 2001::/16 cannot be refused.
        row("2001:470:1f0b::10", AddressScope::Public);
        row("2001:db8::1", AddressScope::Reserved);
        row("2001:0:53aa:64c::1", AddressScope::Reserved); // Teredo
        row("2002:cb00:7201::1", AddressScope::Reserved);  // 6to4
        row("3fff::1", AddressScope::Reserved);
        row("fd77::1", AddressScope::Private);
        row("fe80::1", AddressScope::LinkLocal);
        row("ff02::1", AddressScope::Reserved);
        row("::1", AddressScope::Loopback);
        row("::", AddressScope::Unspecified);
        row("64:ff9b::cb00:7201", AddressScope::Reserved); // NAT64: someone else's IPv4
    }
    void addressScopes()
    {
        QFETCH(QString, address);
        QFETCH(AddressScope, scope);
        QCOMPARE(portmap::addressScope(QHostAddress(address)), scope);
    }

    // What the line shows is what the server dialog reads back.
    void joinAddressTextsReadBack_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default port") << "203.0.114.1" << 29760 << "203.0.114.1";
        QTest::newRow("another port") << "203.0.114.1" << 29761 << "203.0.114.1:29761";
        QTest::newRow("mapped IPv4") << "::ffff:203.0.114.1" << 29760 << "203.0.114.1";
        // The brackets are there even without a port, since a colon in a bare IPv6 address could
        // not be told from the one before a port.
        QTest::newRow("IPv6") << "2a01:4f8::1" << 29760 << "[2a01:4f8::1]";
        QTest::newRow("IPv6 and port") << "2a01:4f8::1" << 30000 << "[2a01:4f8::1]:30000";
    }
    void joinAddressTextsReadBack()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, shown);
        QCOMPARE(portmap::joinAddressText(QHostAddress(address), quint16(port), 29760), shown);
        const netui::ServerAddress back = netui::parseServerAddress(shown);
        QVERIFY(back.valid);
        QCOMPARE(QHostAddress(back.host),
                 QHostAddress(address).toIPv4Address() ? QHostAddress(QHostAddress(address).toIPv4Address())
                                                       : QHostAddress(address));
        // Port 0 means that the text named none. 29760 is the default passed above and is left out
        // of the text, so it reads back as 0; 29761 is written and reads back as 29761.
        QCOMPARE(int(back.port), port == 29760 ? 0 : port);
    }

    // "203.0.114.1:29761" was once looked up as a name for 27 s.
    void serverAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // Blank text is valid, with an empty host and no port; it must not be refused like
        // ":29760", where a port stands without a host.
        QTest::newRow("empty: the local network") << "  " << true << "" << 0;
        QTest::newRow("name") << "games.example.org" << true << "games.example.org" << 0;
        QTest::newRow("name:port") << "games.example.org:30000" << true << "games.example.org" << 30000;
        QTest::newRow("address:port") << " 203.0.114.1:29761 " << true << "203.0.114.1" << 29761;
        QTest::newRow("bare IPv6") << "fd77::1" << true << "fd77::1" << 0;
        // With several colons and no brackets the whole text is the address: 29761 is its last
        // group here, not a port. Only the bracketed form can add one.
        QTest::newRow("bare IPv6 ending in digits") << "fd77::1:29761" << true << "fd77::1:29761" << 0;
        QTest::newRow("[IPv6]") << "[fd77::1]" << true << "fd77::1" << 0;
        QTest::newRow("[IPv6]:port") << "[fd77::1]:29761" << true << "fd77::1" << 29761;
        QTest::newRow("[link-local%scope]:port") << "[fe80::1%eth0]:29761" << true << "fe80::1%eth0" << 29761;
        QTest::newRow("port 65535") << "h:65535" << true << "h" << 65535;
        QTest::newRow("port 0") << "h:0" << false << "" << 0;
        // One past the largest port. Cut down to 16 bits, 65536 would become 0, which elsewhere
        // means that no port was given, so the range has to be checked before narrowing.
        QTest::newRow("port too big") << "h:65536" << false << "" << 0;
        QTest::newRow("port not a number") << "h:http" << false << "" << 0;
        QTest::newRow("signed port") << "h:+80" << false << "" << 0;
        QTest::newRow("empty port") << "h:" << false << "" << 0;
        QTest::newRow("no host") << ":29760" << false << "" << 0;
        QTest::newRow("bracket left open") << "[fd77::1" << false << "" << 0;
        QTest::newRow("empty brackets") << "[]:29760" << false << "" << 0;
        QTest::newRow("junk after brackets") << "[fd77::1]x" << false << "" << 0;
    }
    void serverAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);
        const netui::ServerAddress a = netui::parseServerAddress(text);
        QCOMPARE(a.valid, valid);
        // Refused texts are checked for the refusal only; the host and port columns of those rows
        // are not compared.
        if (valid) {
            QCOMPARE(a.host, host);
            QCOMPARE(int(a.port), port);
        }
    }

    // Each row is a router's story and every line the host sees, in order.
    // The address of a provider's NAT never shows; a lost forward says so
    // until it is back; a check that changes nothing says nothing.
    void hostLines_data()
    {
        using L = netui::RouterLine;
        // "own" holds the machine's addresses, "story" the steps for play(), and "lines"
        // everything the host must read, complete and in order.
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("story");
        QTest::addColumn<QStringList>("lines");
        const QStringList lan{QStringLiteral("10.209.77.10")};
        const QStringList lanV6{QStringLiteral("10.209.77.10"), QStringLiteral("fe80::5"),
                                QStringLiteral("2a01:4f8:77::10")};
        QTest::newRow("mapped") << lan << QStringList{"ask 29760", "ok 203.0.114.1 29760", "ok 203.0.114.1 29760"}
                                << QStringList{L::reachableText("203.0.114.1")};
        QTest::newRow("another port outside") << lan << QStringList{"ask 29760", "ok 203.0.114.1 29761"}
                                              << QStringList{L::reachableText("203.0.114.1:29761")};
        // The port is shown because it differs from the default 29760, not because it differs from
        // the one asked for: here 29761 was both asked for and granted.
        QTest::newRow("second session on this machine") << lan << QStringList{"ask 29761", "ok 203.0.114.1 29761"}
                                                        << QStringList{L::reachableText("203.0.114.1:29761")};
        QTest::newRow("the router's address changes")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29760", "ok 203.0.114.7 29760"}
            << QStringList{L::reachableText("203.0.114.1"), L::reachableText("203.0.114.7")};
        // The router said yes, but the address it names decides: a grant on a shared address is no
        // way in from the Internet.
        QTest::newRow("provider's NAT grants the mapping")
            << lan << QStringList{"ask 29760", "ok 100.64.0.2 29760"} << QStringList{L::providerNatText()};
        // One line that covers both the NAT and the IPv6 address. When no router answers, as
        // further down, the host gets two lines instead.
        QTest::newRow("provider's NAT, IPv6 at hand") << lanV6 << QStringList{"ask 29760", "ok 100.64.0.2 29760"}
                                                      << QStringList{L::providerNatIpv6Text("[2a01:4f8:77::10]")};
        QTest::newRow("router refuses, says why")
            << lan << QStringList{"ask 29760", "cannot", "cannot"} << QStringList{L::providerNatText()};
        QTest::newRow("router refuses, outside address shared")
            << lan << QStringList{"ask 29760", "fail 100.64.0.2"} << QStringList{L::providerNatText()};
        QTest::newRow("behind a second router")
            << lan << QStringList{"ask 29760", "ok 192.168.1.20 29760"} << QStringList{L::secondNatText(29760)};
        QTest::newRow("mapped to a documentation address")
            << lan << QStringList{"ask 29760", "ok 198.51.100.4 29760"} << QStringList{L::providerNatText()};
        QTest::newRow("no router answers")
            << lan << QStringList{"ask 29760", "fail", "fail"} << QStringList{L::notOpenedText(29760)};
        QTest::newRow("no router answers, IPv6 at hand")
            << lanV6 << QStringList{"ask 29760", "fail"}
            << QStringList{L::notOpenedText(29760), L::ipv6Text("[2a01:4f8:77::10]")};
        // The IPv6 address carries the port the session asked for, as no router translates it.
        QTest::newRow("IPv6 on another port")
            << lanV6 << QStringList{"ask 29761", "fail"}
            << QStringList{L::notOpenedText(29761), L::ipv6Text("[2a01:4f8:77::10]:29761")};
        QTest::newRow("on the Internet itself")
            << QStringList{"203.0.114.20"} << QStringList{"ask 29760", "fail", "fail"}
            << QStringList{L::reachableText("203.0.114.20")};
        QTest::newRow("forward lost, then back")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29760", "fail",
                                  "fail",      "ok 203.0.114.1 29760", "ok 203.0.114.1 29760"}
            << QStringList{L::reachableText("203.0.114.1"), L::lostText(29760), L::reachableAgainText("203.0.114.1")};
        // The loss names the port that was open outside, 29762, not the 29760 asked for; a forward
        // that never opened names the port asked for.
        QTest::newRow("forward lost at another port")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29762", "fail"}
            << QStringList{L::reachableText("203.0.114.1:29762"), L::lostText(29762)};
        // Answers that arrive after the release belong to a session that takes nobody any more, so
        // neither the grant nor the failure is told.
        QTest::newRow("nothing once released")
            << lan << QStringList{"ask 29760", "release", "ok 203.0.114.1 29760", "fail"} << QStringList{};
        // The release also forgets what was said: the same address is told again, and in the first
        // wording rather than the "again" one.
        QTest::newRow("a new session is told afresh")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29760", "release", "ask 29760", "ok 203.0.114.1 29760"}
            << QStringList{L::reachableText("203.0.114.1"), L::reachableText("203.0.114.1")};
        QTest::newRow("checked by an outside joiner, once")
            << lan
            << QStringList{"ask 29760", "ok 203.0.114.1 29760", "joined 203.0.114.1 29760", "joined 203.0.114.1 29760"}
            << QStringList{L::reachableText("203.0.114.1"), L::checkedText("203.0.114.1")};
        QTest::newRow("a joiner on the LAN checks nothing")
            << lan << QStringList{"ask 29760", "fail", "joined 10.209.77.10 29760"}
            << QStringList{L::notOpenedText(29760)};
        // The joiner's word alone: it checks only the way in that was offered.
        QTest::newRow("a joiner's word proves no way in nobody offered")
            << lan << QStringList{"ask 29760", "cannot", "joined 203.0.114.9 29761"}
            << QStringList{L::providerNatText()};
        QTest::newRow("a joiner who dialled another address checks nothing")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29760", "joined 203.0.114.9 29760"}
            << QStringList{L::reachableText("203.0.114.1")};
        // Address and port must both match the offer. The joiner dialled 29760, the port inside,
        // while 29761 was offered outside.
        QTest::newRow("a joiner who dialled another port checks nothing")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29761", "joined 203.0.114.1 29760"}
            << QStringList{L::reachableText("203.0.114.1:29761")};
        // The joiner's address arrives in mapped form and still matches the plain IPv4 address
        // that was offered.
        QTest::newRow("checked at another port outside")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29761", "joined ::ffff:203.0.114.1 29761"}
            << QStringList{L::reachableText("203.0.114.1:29761"), L::checkedText("203.0.114.1:29761")};
        QTest::newRow("a lost forward is not checked by a joiner")
            << lan << QStringList{"ask 29760", "ok 203.0.114.1 29760", "fail", "joined 203.0.114.1 29760"}
            << QStringList{L::reachableText("203.0.114.1"), L::lostText(29760)};
        // No answer from the router is needed: with a public address of its own, the machine
        // offers it as soon as the port is asked for, and the joiner can confirm it.
        QTest::newRow("checked on the Internet itself")
            << QStringList{"203.0.114.20"} << QStringList{"ask 29760", "joined 203.0.114.20 29760"}
            << QStringList{L::reachableText("203.0.114.20"), L::checkedText("203.0.114.20")};
    }
    void hostLines()
    {
        QFETCH(QStringList, own);
        QFETCH(QStringList, story);
        QFETCH(QStringList, lines);
        ScriptedRouter router;
        QList<QHostAddress> addresses;
        for (const QString& a : own)
            addresses << QHostAddress(a);
        netui::RouterLine line(router, 29760, [addresses] { return addresses; });
        QStringList said;
        connect(&line, &netui::RouterLine::line, this, [&](const QString& l) { said << l; });
        for (const QString& step : story)
            play(router, line, step);
        // Compared without running the event loop, so the line has to speak within each step; a
        // queued signal would come too late.
        QCOMPARE(said, lines);
        // The expected lines come from the same text functions as the spoken ones, so the
        // comparison above would not notice such an address inside a text. This looks at the words
        // themselves.
        for (const QString& l : said)
            QVERIFY2(!l.contains(QLatin1String("100.64.")) && !l.contains(QLatin1String("192.168.")), qPrintable(l));
    }

    // A router that restarted forgot our forward; its epoch says so.
    void natpmpEpoch_data()
    {
        QTest::addColumn<uint>("lastEpoch");
        QTest::addColumn<qint64>("passedMs");
        QTest::addColumn<uint>("epoch");
        QTest::addColumn<bool>("wentBack");
        QTest::newRow("on time") << 100u << qint64(30000) << 130u << false;
        QTest::newRow("a slower clock, within the allowance") << 100u << qint64(30000) << 125u << false;
        // 99 is below the last epoch, yet only half a second passed: one second of rounding is no
        // restart.
        QTest::newRow("jitter right after an answer") << 100u << qint64(500) << 99u << false;
        QTest::newRow("restarted") << 100u << qint64(30000) << 5u << true;
        QTest::newRow("restarted long ago, ran since") << 1000u << qint64(600000) << 400u << true;
        // The epoch counts seconds: after 60 s it should be near 1060, but is still 1000. It never
        // fell below the last value, so the check must weigh the time passed and not only compare
        // the two epochs.
        QTest::newRow("stood still") << 1000u << qint64(60000) << 1000u << true;
    }
    void natpmpEpoch()
    {
        QFETCH(uint, lastEpoch);
        QFETCH(qint64, passedMs);
        QFETCH(uint, epoch);
        QFETCH(bool, wentBack);
        QCOMPARE(portmap::natpmpEpochWentBack(lastEpoch, 1000, epoch, 1000 + passedMs), wentBack);
    }

    // After a search at an address finds nothing: did anything answer?
    void probeTellsWhatAnswered()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 open = server.serverPort();
        // Listening briefly and closing again yields a port that nobody listens on. Both servers
        // are open at once here, so the two ports differ.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const quint16 closed = gone.serverPort();
        gone.close();

        netui::AddressProbe probe;
        QSignalSpy answered(&probe, &netui::AddressProbe::answered);
        probe.start(QStringLiteral("127.0.0.1"), open);
        QVERIFY(answered.wait(5000));
        QCOMPARE(probe.answer(), netui::AddressProbe::Answer::Listening);

        probe.start(QStringLiteral("127.0.0.1"), closed);
        QVERIFY(answered.wait(5000));
        QCOMPARE(probe.answer(), netui::AddressProbe::Answer::Refused);

        // Whatever is still unanswered when the time is up counts as no answer,
        // and a late answer changes nothing.
        probe.start(QStringLiteral("127.0.0.1"), closed);
        // Calls the timer's slot by hand instead of waiting for it. The event loop has not run
        // since start(), so the refusal is still to come.
        probe.tmrProbe_Timer();
        QCOMPARE(probe.answer(), netui::AddressProbe::Answer::NoAnswer);
        QTest::qWait(50);
        // One signal for each of the three starts. The wait above gives the late refusal time to
        // arrive; reporting it too would make four.
        QCOMPARE(answered.count(), 3);
        QCOMPARE(probe.answer(), netui::AddressProbe::Answer::NoAnswer);
    }

    // The handler only writes to the pipe: nothing is reported before the
    // event loop runs, and then once per signal.
    void quitSignalsArriveThroughTheLoop()
    {
        for (int sig : {SIGINT, SIGTERM}) {
            QuitSignals quit;
            // Checked before raising anything: without the handler, the default action of either
            // signal would end the test program.
            QVERIFY(quit.installed());
            QSignalSpy requested(&quit, &QuitSignals::quitRequested);
            // raise() returns only after the handler has run in this thread, so the count of 0
            // that follows shows that the handler itself reports nothing.
            QCOMPARE(::raise(sig), 0);
            QCOMPARE(requested.count(), 0);
            QVERIFY(requested.wait(5000));
            QCOMPARE(requested.count(), 1);
            QCOMPARE(requested.first().first().toInt(), sig);
            // Refused while the first object lives. Both are gone at the end of the pass, so the
            // next signal's object can install itself again.
            QuitSignals second; // one per program
            QVERIFY(!second.installed());
        }
    }
};

// Gives the tests an event loop without a display; the waits for the probe and the signals depend
// on it.
QTEST_GUILESS_MAIN(TestReach)
#include "test_reach.moc"
