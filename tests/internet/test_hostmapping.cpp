// The host asks its router for a forward exactly while its session takes
// newcomers (created, or taken over by migration; not once the match has
// started or the session closed), and only the host hears what came of it,
// in the game's own words. A router stands in here (no request leaves the
// process); the lab (internet_test.sh) asks a real one.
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
    // What the worker would report after asking the router.
    void answer(const char* external, quint16 port = 29760)
    {
        portmap::Attempt a;
        a.ok = external != nullptr;
        a.external = external ? QHostAddress(QLatin1String(external)) : QHostAddress();
        a.externalTcpPort = a.ok ? port : 0;
        emit attempted(a);
    }
    QStringList calls;
};

struct Player : net::ChatPort, net::UiPort {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("p.ini"))};
    StandInRouter router;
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
    QString mapCall() const
    {
        return QStringLiteral("map %1 %2").arg(ctx.objDirectPlay()->sessionPort()).arg(labPort());
    }
};

const QString kMappedLine = QStringLiteral("Players on the Internet can join you at 203.0.114.1.");

} // namespace

class TestHostMapping : public QObject {
    Q_OBJECT
private slots:
    // Created, joined, told, started: one request, one removal, one line on
    // the host, nothing on the joiner, and no line once the match started.
    void hostAsksWhileItTakesNewcomers()
    {
        Player hana(QStringLiteral("Hana")), ivo(QStringLiteral("Ivo"));
        QVERIFY(hana.host());
        QTRY_COMPARE(hana.router.calls, QStringList{hana.mapCall()});
        QVERIFY(ivo.join(hana));
        QVERIFY(ivo.router.calls.isEmpty());

        hana.router.answer("203.0.114.1");
        QCOMPARE(hana.chat.count(kMappedLine), 1);
        QTest::qWait(100);
        QVERIFY(!ivo.chat.join('\n').contains(QStringLiteral("Internet")));

        QVERIFY(hana.ctx.sendStartGame());
        QTRY_COMPARE(hana.router.calls.last(), QStringLiteral("unmap"));
        hana.router.answer("203.0.114.9");
        hana.router.answer(nullptr);
        QCOMPARE(hana.chat.count(kMappedLine), 1);
        QVERIFY(!hana.chat.join('\n').contains(QStringLiteral("203.0.114.9")));
        QVERIFY(!hana.chat.join('\n').contains(QStringLiteral("did not open")));
        hana.ctx.CloseSession();
        QCOMPARE(hana.router.calls.count(QStringLiteral("unmap")), 1);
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

    // The host leaves the lobby: the player taking over asks its own router.
    void newHostMapsItsOwnPort()
    {
        Player hana(QStringLiteral("Hana")), ivo(QStringLiteral("Ivo"));
        QVERIFY(hana.host());
        QVERIFY(ivo.join(hana));
        hana.ctx.CloseSession();
        QCOMPARE(hana.router.calls.last(), QStringLiteral("unmap"));
        QVERIFY(QTest::qWaitFor([&] { return ivo.ctx.bIsHost; }, 10000));
        QTRY_COMPARE(ivo.router.calls, QStringList{ivo.mapCall()});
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
