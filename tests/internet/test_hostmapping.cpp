// Every player asks its router for a forward exactly while its session takes
// newcomers (created, joined, or taken over by migration; not once the match
// has started or the session closed): a newcomer links to every member, and
// a member nobody can dial cannot take over. Only the host hears what came
// of it, in the game's own words, since newcomers join through the host;
// every player's transport is told the port outside (and a public IPv6
// address), so that the host can pass it on. A router stands in here (no
// request leaves the process); the lab (internet_test.sh) asks a real one.
#include "net/netcontext.h"
#include "netui/routerline.h"
#include "portmap/portmapper.h"
#include "portmap/portswitch.h"
#include "shell/settings.h"
#include "transport/transport.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <unistd.h>

using namespace pm;

namespace {

// Away from the default port and from the other suites' ports.
quint16 labPort()
{
    return quint16(28000 + ::getpid() % 1000);
}

class StandInRouter : public portmap::PortMapper {
public:
    StandInRouter() : PortMapper(Options{}) { }
    void map(quint16 tcp, quint16 udp) override
    {
        calls << QStringLiteral("map %1 %2").arg(tcp).arg(udp);
        emit asked(tcp);
    }
    void unmap() override
    {
        calls << QStringLiteral("unmap");
        emit released();
    }
    // What the mapper would report after asking the router.
    void answer(const char* external, quint16 port = 29760)
    {
        portmap::Attempt a;
        a.ok = external != nullptr;
        a.external = external ? QHostAddress(QLatin1String(external)) : QHostAddress();
        a.externalTcpPort = a.ok ? port : 0;
        emit attempted(a);
        if (a.ok)
            emit mapped(a.external, portmap::Method::NatPmp, port);
        else
            emit failed(QStringLiteral("refused"));
    }
    QStringList calls;
};

struct Player : net::ChatPort, net::UiPort {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("p.ini"))};
    StandInRouter router;
    // The machine's addresses as the forward reads them (until the context is gone).
    QList<QHostAddress> addresses{QHostAddress(QStringLiteral("10.209.77.10"))};
    // A machine with private addresses only: what the line says depends on the router.
    netui::RouterLine line{router, transport::kDefaultPort,
                           [] { return QList<QHostAddress>{QHostAddress(QStringLiteral("10.209.77.10"))}; }};
    net::NetContext ctx{settings,
                        [this] {
                            transport::Transport::Options o;
                            o.loopbackOnly = true;
                            o.enumTimeoutMs = 300;
                            o.handshakeMs = 1500;
                            return transport::Transport::create(o);
                        },
                        labPort()};
    QStringList chat;

    explicit Player(const QString& name)
    {
        ctx.setPortMapper(&router);
        ctx.portForward().setAddressSource([this] { return addresses; });
        QObject::connect(&ctx.portForward(), &net::PortForward::aboutToMap, &line, &netui::RouterLine::setHosting);
        ctx.strPlayerName = name + QString::number(::getpid() % 100);
        ctx.setChat(this);
        ctx.setUi(this);
        QObject::connect(&line, &netui::RouterLine::line, [this](const QString& l) { AddChatLine(l); });
    }
    void AddChatLine(const QString& line) override { chat << line; }
    void messageBox(const QString&) override { }
    bool modalOpen() const override { return false; }
    void returnToSetupPanel() override { }

    bool host()
    {
        std::optional<net::SessionOutcome> r;
        auto c = QObject::connect(&ctx, &net::NetContext::created, [&](net::SessionOutcome o) { r = o; });
        ctx.InitDirectPlay();
        ctx.InitConnection(QString());
        ctx.createSession();
        const bool ok = QTest::qWaitFor([&] { return r.has_value(); }, 10000) && *r == net::SessionOutcome::Ok;
        QObject::disconnect(c);
        return ok;
    }
    bool join(const Player& host)
    {
        std::optional<net::SessionOutcome> listed, joined;
        auto c1 = QObject::connect(&ctx, &net::NetContext::sessionsListed, [&](net::SessionOutcome o) { listed = o; });
        auto c2 = QObject::connect(&ctx, &net::NetContext::joined, [&](net::SessionOutcome o) { joined = o; });
        ctx.InitDirectPlay();
        ctx.InitConnection(QStringLiteral("127.0.0.1"));
        ctx.listSessions();
        bool ok = QTest::qWaitFor([&] { return listed.has_value(); }, 10000);
        const QStringList lines = ctx.sessionLines();
        for (int i = 0; ok && i < lines.size(); ++i)
            if (lines[i].startsWith(host.ctx.strPlayerName + QStringLiteral(" (")))
                ctx.JoinSession(i);
        ok = ok && QTest::qWaitFor([&] { return joined.has_value(); }, 10000) && *joined == net::SessionOutcome::Ok;
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        return ok;
    }
    QString mapCall(bool hosting = true) const
    {
        return QStringLiteral("map %1 %2").arg(ctx.objDirectPlay()->sessionPort()).arg(hosting ? labPort() : 0);
    }
    transport::Reach reach() { return ctx.portForward().toldReach(); }
};

const QString kMappedLine = QStringLiteral("Players on the Internet can join you at 203.0.114.1.");

} // namespace

class TestHostMapping : public QObject {
    Q_OBJECT
private slots:
    // Created, joined, told, started: each player asks once (the search
    // port the host's alone) and removes it once; the line on the host only,
    // nothing on the joiner, and no line once the match started. Each
    // transport hears the port outside while it is forwarded.
    void everyPlayerAsksWhileItsSessionTakesNewcomers()
    {
        Player hana(QStringLiteral("Hana")), ivo(QStringLiteral("Ivo"));
        QVERIFY(hana.host());
        QTRY_COMPARE(hana.router.calls, QStringList{hana.mapCall()});
        QVERIFY(ivo.join(hana));
        QTRY_COMPARE(ivo.router.calls, QStringList{ivo.mapCall(false)});

        hana.router.answer("203.0.114.1");
        ivo.router.answer("203.0.114.2", 29761);
        QCOMPARE(hana.chat.count(kMappedLine), 1);
        QCOMPARE(hana.reach().externalPort, 29760);
        QCOMPARE(ivo.reach().externalPort, 29761);
        QTest::qWait(100);
        QVERIFY(!ivo.chat.join('\n').contains(QStringLiteral("Internet")));
        QVERIFY(!ivo.chat.join('\n').contains(QStringLiteral("router")));

        QVERIFY(hana.ctx.sendStartGame());
        QTRY_COMPARE(hana.router.calls.last(), QStringLiteral("unmap"));
        QTRY_COMPARE(ivo.router.calls.last(), QStringLiteral("unmap"));
        QCOMPARE(hana.reach().externalPort, 0);
        QCOMPARE(ivo.reach().externalPort, 0);
        hana.router.answer("203.0.114.9");
        hana.router.answer(nullptr);
        QCOMPARE(hana.chat.count(kMappedLine), 1);
        QVERIFY(!hana.chat.join('\n').contains(QStringLiteral("203.0.114.9")));
        QVERIFY(!hana.chat.join('\n').contains(QStringLiteral("did not open")));
        QCOMPARE(hana.reach().externalPort, 0);
        hana.ctx.CloseSession();
        ivo.ctx.CloseSession();
        QCOMPARE(hana.router.calls.count(QStringLiteral("unmap")), 1);
        QCOMPARE(ivo.router.calls.count(QStringLiteral("unmap")), 1);
    }

    // A member whose router refuses hears nothing of it (nobody joins
    // through a member), and its transport is told no port; a public IPv6
    // address is a way in all the same, router or not.
    void aMembersRefusalIsQuietAndItsIpv6StillCounts()
    {
        Player hana(QStringLiteral("Hana")), ivo(QStringLiteral("Ivo"));
        ivo.addresses << QHostAddress(QStringLiteral("fe80::1")) << QHostAddress(QStringLiteral("2001:470:77::11"));
        QVERIFY(hana.host());
        QVERIFY(ivo.join(hana));
        QTRY_COMPARE(ivo.router.calls, QStringList{ivo.mapCall(false)});
        QCOMPARE(ivo.reach().ipv6, QHostAddress(QStringLiteral("2001:470:77::11")));
        ivo.router.answer(nullptr);
        QCOMPARE(ivo.reach().externalPort, 0);
        QCOMPARE(ivo.reach().ipv6, QHostAddress(QStringLiteral("2001:470:77::11")));
        QVERIFY(ivo.chat.filter(QStringLiteral("router")).isEmpty());
        QVERIFY(ivo.router.calls.size() == 1);
    }

    // What a grant is worth to the others: only a port on an outside
    // address players on the Internet can reach, and only a public IPv6
    // address (not link-local, unique-local or documentation).
    void reachFromAGrant_data()
    {
        QTest::addColumn<QString>("external");
        QTest::addColumn<int>("port");
        QTest::addColumn<QStringList>("machine");
        QTest::addColumn<int>("expectedPort");
        QTest::addColumn<QString>("expectedV6");
        const QStringList v4only{QStringLiteral("10.209.77.10")};
        QTest::newRow("public outside") << "203.0.114.1" << 29761 << v4only << 29761 << QString();
        QTest::newRow("outside not named") << "" << 29760 << v4only << 29760 << QString();
        QTest::newRow("provider's NAT") << "100.64.0.2" << 29760 << v4only << 0 << QString();
        QTest::newRow("a second NAT") << "192.168.1.2" << 29760 << v4only << 0 << QString();
        QTest::newRow("documentation block") << "198.51.100.7" << 29760 << v4only << 0 << QString();
        QTest::newRow("nothing granted") << "" << 0 << v4only << 0 << QString();
        QTest::newRow("v6: the first public one")
            << "" << 0 << QStringList{"fe80::1", "fd00::5", "2001:db8::1", "2001:470:77::10", "2a01:4f8::2"} << 0
            << "2001:470:77::10";
        QTest::newRow("v6: none public") << "100.64.0.2" << 29760 << QStringList{"fe80::1", "fc00::1", "::1"} << 0
                                         << QString();
    }
    void reachFromAGrant()
    {
        QFETCH(QString, external);
        QFETCH(int, port);
        QFETCH(QStringList, machine);
        QFETCH(int, expectedPort);
        QFETCH(QString, expectedV6);
        QList<QHostAddress> addresses;
        for (const QString& a : machine)
            addresses << QHostAddress(a);
        const transport::Reach r = net::PortForward::reachFrom(QHostAddress(external), quint16(port), addresses);
        QCOMPARE(r.externalPort, expectedPort);
        QCOMPARE(r.ipv6, expectedV6.isEmpty() ? QHostAddress() : QHostAddress(expectedV6));
    }

    void refusalTellsTheHostWhichPortToForward()
    {
        Player hana(QStringLiteral("Hana"));
        QVERIFY(hana.host());
        QTRY_COMPARE(hana.router.calls, QStringList{hana.mapCall()});
        hana.router.answer(nullptr);
        const QString line
            = QStringLiteral("Your router did not open port %1: players on the Internet need it forwarded.")
                  .arg(hana.ctx.objDirectPlay()->sessionPort());
        QCOMPARE(hana.chat.count(line), 1);
        hana.ctx.CloseSession();
        QCOMPARE(hana.router.calls.last(), QStringLiteral("unmap"));
    }

    // The host leaves the lobby: the player taking over asks its router
    // again, now with the search port, and is told as a host.
    void newHostMapsItsOwnPort()
    {
        Player hana(QStringLiteral("Hana")), ivo(QStringLiteral("Ivo"));
        QVERIFY(hana.host());
        QVERIFY(ivo.join(hana));
        QTRY_COMPARE(ivo.router.calls, QStringList{ivo.mapCall(false)});
        ivo.router.answer("203.0.114.1");
        QVERIFY(!ivo.chat.contains(kMappedLine));
        hana.ctx.CloseSession();
        QCOMPARE(hana.router.calls.last(), QStringLiteral("unmap"));
        QVERIFY(QTest::qWaitFor([&] { return ivo.ctx.bIsHost; }, 10000));
        QTRY_COMPARE(ivo.router.calls, (QStringList{ivo.mapCall(false), ivo.mapCall()}));
        ivo.router.answer("203.0.114.1");
        QCOMPARE(ivo.chat.count(kMappedLine), 1);
    }

    void theSwitch_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("not stored: on") << QString() << true;
        QTest::newRow("yes") << QStringLiteral("yes") << true;
        QTest::newRow("no") << QStringLiteral("no") << false;
        QTest::newRow("No, spaced") << QStringLiteral(" No ") << false;
        QTest::newRow("anything else: on") << QStringLiteral("0") << true;
    }
    void theSwitch()
    {
        QFETCH(QString, stored);
        QFETCH(bool, wanted);
        QTemporaryDir dir;
        SettingsStore s(dir.filePath(QStringLiteral("s.ini")));
        if (!stored.isNull())
            s.write(portmap::kOpenRouterPortKey, stored);
        QCOMPARE(portmap::openRouterPortWanted(s), wanted);
        portmap::offerOpenRouterPort(s);
        QCOMPARE(s.read(portmap::kOpenRouterPortKey, QString()), stored.isNull() ? QStringLiteral("yes") : stored);
    }
};

QTEST_GUILESS_MAIN(TestHostMapping)
#include "test_hostmapping.moc"
