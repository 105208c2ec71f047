// A headless Peltermesh player for the Internet lab: the game's own session
// context (the hosting hook, the host's router lines) over the real
// transport and port mapper, with every line the player would see printed
// on stdout for the script to read.
//   meshpeer host <name> <settings.ini>
//   meshpeer join <name> <settings.ini> <host text>
// Environment: PM_LEASE (seconds), PM_DISCOVERY_MS and PM_CHECK (seconds)
// shorten the mapper's lease, UPnP discovery and forward check for the lab.
// Lines out: READY id | FOUND name at address port | NOTFOUND probe-answer |
//   JOINED id |
//   CHAT line | BOX text | MAPPING method ok|failed port=P natpmp=ms
//   upnp=ms [restored] detail | ROSTER n | BYE | SIGNAL n |
//   PATHS name=direct|relayed|none ... (on "paths"); on stderr, the log's
//   "path to name (id): direct|relayed" whenever a path changes
// Lines in (stdin): "chat <text>", "start" (closes the session to newcomers,
//   as starting the match does), "close" (the lobby's Cancel), "paths", "quit" (the
//   exit button, as the program does it: the router forgets us, then the
//   process ends at once). SIGTERM and SIGINT do the same as "quit", through
//   the event loop, after leaving the session.
#include "apps/quitsignals.h"
#include "net/netcontext.h"
#include "netui/addressprobe.h"
#include "netui/playerpaths.h"
#include "netui/routerline.h"
#include "netui/serveraddress.h"
#include "portmap/portmapper.h"
#include "portmap/portswitch.h"
#include "shell/settings.h"
#include "transport/transport.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace pm;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Ports : public net::ChatPort, public net::UiPort {
public:
    void AddChatLine(const QString& line) override { say("CHAT " + line); }
    void messageBox(const QString& text) override { say("BOX " + text); }
    bool modalOpen() const override { return false; }
    void returnToSetupPanel() override { say("SETUP"); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] != "host" && args[1] != "join") || (args[1] == "join" && args.size() < 5)) {
        say("usage: meshpeer host|join <name> <settings.ini> [host text]");
        return 2;
    }
    const bool hosting = args[1] == "host";
    const QString name = args[2];
    SettingsStore settings(args[3]);
    portmap::offerOpenRouterPort(settings);

    portmap::PortMapper::Options mo;
    if (qEnvironmentVariableIsSet("PM_LEASE"))
        mo.leaseSeconds = qEnvironmentVariableIntValue("PM_LEASE");
    if (qEnvironmentVariableIsSet("PM_DISCOVERY_MS"))
        mo.discoveryMs = qEnvironmentVariableIntValue("PM_DISCOVERY_MS");
    if (qEnvironmentVariableIsSet("PM_CHECK"))
        mo.checkSeconds = qEnvironmentVariableIntValue("PM_CHECK");
    portmap::PortMapper mapper(mo);
    QObject::connect(&mapper, &portmap::PortMapper::attempted, [](const portmap::Attempt& a) {
        say(QString("MAPPING %1 %2 port=%3 natpmp=%4 upnp=%5%6 %7")
                .arg(portmap::methodName(a.method))
                .arg(a.ok ? "ok" : "failed")
                .arg(a.externalTcpPort)
                .arg(a.natpmpMs)
                .arg(a.upnpMs)
                .arg(a.restored ? " restored" : "")
                .arg(a.detail));
    });

    // As the program makes its transports.
    const auto makeTransport = [] {
        transport::Transport::Options options;
        options.maxNameLength = 13;
        return transport::Transport::create(options);
    };
    net::NetContext ctx(settings, makeTransport);
    ctx.setPortMapper(&mapper);
    Ports ports;
    ctx.setChat(&ports);
    ctx.setUi(&ports);
    // The host's lines about its router, as the program shows them.
    netui::RouterLine routerLine(mapper, transport::kDefaultPort);
    QObject::connect(&routerLine, &netui::RouterLine::line, [&ports](const QString& l) { ports.AddChatLine(l); });
    QObject::connect(&ctx.portForward(), &net::PortForward::aboutToMap, &routerLine, &netui::RouterLine::setHosting);
    QObject::connect(&ctx.portForward(), &net::PortForward::outsideJoinerArrived, &routerLine,
                     &netui::RouterLine::outsideJoinerArrived);
    // How we are linked to each player: "path to Ann (3): direct" on
    // stderr, as the program logs it, and "PATHS" lines on request.
    netui::PlayerPaths paths(ctx);
    ctx.strPlayerName = name;

    int rosterSize = -1;
    QTimer roster;
    QObject::connect(&roster, &QTimer::timeout, [&] {
        const int n = int(ctx.refreshRoster().size());
        if (n != rosterSize)
            say(QString("ROSTER %1").arg(n));
        rosterSize = n;
    });

    QObject::connect(&ctx, &net::NetContext::created, [&](net::SessionOutcome o) {
        if (o != net::SessionOutcome::Ok) {
            say("CREATEFAIL");
            app.exit(4);
            return;
        }
        say(QString("READY %1").arg(ctx.lngMyPlayerId));
        roster.start(100);
    });
    QObject::connect(&ctx, &net::NetContext::joined, [&](net::SessionOutcome o) {
        if (o != net::SessionOutcome::Ok) {
            say("JOINFAIL");
            app.exit(7);
            return;
        }
        say(QString("JOINED %1").arg(ctx.lngMyPlayerId));
        ctx.sendChatLine("hello");
        roster.start(100);
    });
    int tries = 0;
    netui::AddressProbe probe;
    QObject::connect(&probe, &netui::AddressProbe::answered, [&](netui::AddressProbe::Answer a) {
        const char* names[] = {"Pending", "Listening", "Refused", "NoAnswer", "UnknownName"};
        say(QString("NOTFOUND %1").arg(names[int(a)]));
        app.exit(6);
    });
    QObject::connect(&ctx, &net::NetContext::sessionsListed, [&](net::SessionOutcome o) {
        const QList<transport::SessionDesc>& found = ctx.objSessions();
        if (o == net::SessionOutcome::Ok && !found.isEmpty()) {
            say(QString("FOUND %1 at %2 %3")
                    .arg(found[0].name, found[0].hostAddress.toString())
                    .arg(found[0].hostPort));
            ctx.JoinSession(0);
            return;
        }
        if (++tries >= 5) {
            // As the browser then asks: did anything answer there at all?
            const netui::ServerAddress a = netui::parseServerAddress(args.value(4));
            probe.start(a.host, a.port ? a.port : transport::kDefaultPort);
            return;
        }
        ctx.listSessions();
    });

    if (!ctx.InitDirectPlay())
        return 3;
    if (hosting) {
        ctx.InitConnection(QString());
        ctx.createSession();
    } else {
        // As the server dialog reads it: "host", "host:port", "[v6]:port".
        const netui::ServerAddress address = netui::parseServerAddress(args[4]);
        if (!address.valid) {
            say("BADADDRESS");
            return 5;
        }
        ctx.InitConnection(address.host, address.port);
        ctx.listSessions();
    }

    // As the exit button ends the program: the session left, the router
    // forgets us, then the process ends at once.
    const auto endProgram = [&] {
        ctx.CloseSession();
        mapper.shutdown();
        say("BYE");
        std::fflush(nullptr);
        std::_Exit(0);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QString& cmd : QString::fromUtf8(buf, int(n)).split('\n', Qt::SkipEmptyParts)) {
            if (cmd.startsWith("chat "))
                ctx.sendChatLine(cmd.mid(5));
            else if (cmd == "start")
                ctx.sendStartGame();
            else if (cmd == "close")
                ctx.CloseSession();
            else if (cmd == "quit")
                endProgram();
            else if (cmd == "paths") {
                QStringList out;
                for (const transport::PlayerInfo& p : ctx.objDirectPlay()->players())
                    if (p.id != ctx.lngMyPlayerId)
                        out << QString("%1=%2").arg(p.name, transport::pathKindName(ctx.pathTo(p.id)));
                say("PATHS " + out.join(' '));
            }
        }
    });
    // As the program does on a logout or Ctrl+C.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, [&](int sig) {
        say(QString("SIGNAL %1").arg(sig));
        endProgram();
    });
    QTimer::singleShot(170000, &app, &QCoreApplication::quit);
    return app.exec();
}
