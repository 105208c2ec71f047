// The router's forward while hosting, measured against a real router daemon
// (miniupnpd in network namespaces; router_bench.sh builds them and runs
// this program inside the host's): from "Start new" to the host's line
// that the forward is in place, by NAT-PMP and by UPnP, what the libraries'
// blocking calls cost on the mapper's worker thread, and the longest the
// host's event loop went without a pass meanwhile (a 0-ms timer counts the
// passes), against the same session hosted with the switch off.
//
// The lab also restarts the router under a host that keeps hosting, and
// times how long the router is without the forward: the mapper checks it
// every half minute, as players have it.
//
// Then the Internet lab's match of four across three homes (one router that
// cannot map; tests/internet/mesh_test.sh with the game's headless player):
// how long after the host leaves the chat gets through again, with the
// successor behind the router that cannot map, and how many of the six
// pairs are linked directly.
//
// Usage: bench_net_router            the whole run (needs root and miniupnpd)
//        bench_net_router --host on|off [--stay SECONDS]   one hosting, inside
//        the lab (--stay: keep hosting that long after the line)
#include "net/netcontext.h"
#include "netui/routerline.h"
#include "portmap/portmapper.h"
#include "shell/settings.h"
#include "transport/transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

struct Chat : pm::net::ChatPort {
    std::function<void(const QString&)> onLine;
    void AddChatLine(const QString& line) override { onLine(line); }
};

int host(bool mapping, int staySeconds)
{
    QTemporaryDir dir;
    pm::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
    pm::portmap::PortMapper::Options mo;
    mo.discoveryMs = 1000;
    pm::portmap::PortMapper mapper(mo);
    qint64 natpmpMs = 0, upnpMs = 0;
    QObject::connect(&mapper, &pm::portmap::PortMapper::attempted, [&](const pm::portmap::Attempt& a) {
        natpmpMs = a.natpmpMs;
        upnpMs = a.upnpMs;
    });
    pm::net::NetContext ctx(settings, [] { return pm::transport::Transport::create(); });
    if (mapping)
        ctx.setPortMapper(&mapper);
    Chat chat;
    ctx.setChat(&chat);
    pm::netui::RouterLine line(mapper, pm::transport::kDefaultPort);
    QObject::connect(&line, &pm::netui::RouterLine::line, [&chat](const QString& l) { chat.AddChatLine(l); });
    ctx.strPlayerName = QStringLiteral("Bench");

    // The longest stretch without a pass of the event loop.
    QElapsedTimer clock;
    qint64 lastPass = 0, longestGapNs = 0;
    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, t - lastPass);
        lastPass = t;
    });

    qint64 doneNs = -1;
    bool ok = false;
    chat.onLine = [&](const QString& line) {
        if (doneNs >= 0)
            return;
        doneNs = clock.nsecsElapsed();
        ok = line.startsWith(QStringLiteral("Players on the Internet"));
        // A little longer, so a stall right after the line counts too.
        QTimer::singleShot(staySeconds > 0 ? staySeconds * 1000 : 200, qApp, &QCoreApplication::quit);
    };
    ctx.InitDirectPlay();
    ctx.InitConnection(QString());
    clock.start();
    pass.start();
    ctx.createSession(); // "Start new"
    if (!mapping)
        QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
    if (staySeconds <= 0)
        QTimer::singleShot(10000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    pass.stop();
    ctx.CloseSession();
    mapper.shutdown();
    std::printf("result %s start_to_line_ms=%.2f natpmp_ms=%lld upnp_ms=%lld longest_gap_ms=%.3f\n",
                mapping ? (ok ? "mapped" : "failed") : "off", doneNs >= 0 ? doneNs / 1e6 : -1.0,
                static_cast<long long>(natpmpMs), static_cast<long long>(upnpMs), longestGapNs / 1e6);
    return mapping && !ok ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--host")) {
        const int stay = args.size() >= 5 && args[3] == QLatin1String("--stay") ? args[4].toInt() : 0;
        return host(args[2] == QLatin1String("on"), stay);
    }
    // The lab needs a shell's worth of ip and nft; the script runs us back.
    const QByteArray script = PM_ROUTER_BENCH_SCRIPT;
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QByteArray meshLab = PM_MESH_LAB_SCRIPT;
    const QByteArray meshPeer = PM_MESHPEER;
    ::execlp("bash", "bash", script.constData(), self.constData(), meshLab.constData(), meshPeer.constData(),
             static_cast<char*>(nullptr));
    std::perror("bash");
    return 2;
}
