// Peltermesh: up to six players send snipers to one another's desktops.

#include "apps/quitsignals.h"
#include "netui/frmconnect.h"
#include "netui/frmmain.h"
#include "netui/frmserver.h"
#include "netui/meshcontext.h"
#include "netui/routerline.h"
#include "portmap/portmapper.h"
#include "portmap/portswitch.h"
#include "sniper/desktopcapture.h"
#include "transport/transport.h"

#include "shell/commandline.h"
#include "shell/functions.h"
#include "shell/helptexts.h"
#include "shell/translations.h"

#include <QApplication>

#include <functional>

namespace {

// The program ends at once from its exit buttons: the session is left with
// a goodbye to every player, and the router forgets our port, instead of an
// hour later when the lease runs out.
class MeshPlatform : public pm::Platform {
public:
    explicit MeshPlatform(pm::portmap::PortMapper& mapper) : m_mapper(mapper) { }
    std::function<void()> leaveSession;
    void endProgram() override
    {
        if (leaveSession)
            leaveSession();
        m_mapper.shutdown();
        pm::Platform::endProgram();
    }

private:
    pm::portmap::PortMapper& m_mapper;
};

// The panel whose place the next start takes: the one in view, else the
// browser that stands in the set-up panel's place behind the server dialog.
QWidget* panelInPlace(pm::netui::MeshContext& ctx)
{
    const QList<QWidget*> panels{ctx.frmGame(), ctx.frmServer(), ctx.frmConnect(), ctx.frmMain()};
    for (QWidget* p : panels)
        if (p && p->isVisible())
            return p;
    for (QWidget* p : panels)
        if (p)
            return p;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    pm::preferX11OnWayland();
    // --help, --version, a wrong option and a missing display end it here.
    if (const int code = pm::checkCommandLine(argc, argv, QStringLiteral("Peltermesh")); code >= 0)
        return code;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Peltermesh"));
    // The player's language, from the system's locale.
    pm::installTranslations(app, QLocale());
    app.setApplicationVersion(pm::help::version());
    // Docks and task bars find the menu entry's icon and name by this.
    app.setDesktopFileName(QStringLiteral("net.peltermesh.peltermesh"));
    // Closing a panel never ends the run; only the exit buttons do.
    app.setQuitOnLastWindowClosed(false);
    // A logout or Ctrl+C ends it as an exit button does, once the event
    // loop runs (a signal arriving earlier waits in the pipe until then).
    pm::QuitSignals quitSignals;

    // Process-wide services; the context makes and owns everything else.
    pm::SettingsStore settings;
    pm::portmap::offerOpenRouterPort(settings);
    pm::portmap::PortMapper mapper{pm::portmap::PortMapper::Options{}};
    MeshPlatform platform(mapper);
    pm::RandomSource random;
    random.reseed();
    // Where the door's picture comes from is settled once, here: the X
    // server's screen, or the desktop portal where that shows nothing.
    pm::ProgramCapture capture(settings, QStringLiteral("Screen Cast Token"));

    const auto makeTransport = [] {
        pm::transport::Transport::Options options;
        // Names are typed into a 13-character box; nobody else's may be longer.
        options.maxNameLength = 13;
        return pm::transport::Transport::create(options);
    };

    pm::netui::MeshContext ctx(settings, platform, random, capture, makeTransport);
    QObject::connect(&capture, &pm::ProgramCapture::noteChanged, [&ctx](const QString& n) { ctx.setDesktopNote(n); });
    capture.start();
    // The session asks the router for its ports while it takes newcomers
    // (and the player's switch is on, read for every session).
    ctx.net().setPortMapper(&mapper);
    platform.leaveSession = [&ctx] { ctx.net().CloseSession(); };
    // The host's lines about players on the Internet reaching it.
    pm::netui::RouterLine routerLine(mapper, pm::transport::kDefaultPort);
    QObject::connect(&routerLine, &pm::netui::RouterLine::line, &ctx.net(),
                     [&ctx](const QString& line) { ctx.AddChatLine(line); });
    // Members map their ports too, but only the host is offered as a way in.
    QObject::connect(&ctx.net().portForward(), &pm::net::PortForward::aboutToMap, &routerLine,
                     &pm::netui::RouterLine::setHosting);
    // A player from outside who got in by the way the line offered proves it.
    QObject::connect(&ctx.net().portForward(), &pm::net::PortForward::outsideJoinerArrived, &routerLine,
                     &pm::netui::RouterLine::outsideJoinerArrived);
    QObject::connect(&quitSignals, &pm::QuitSignals::quitRequested, &app, [&ctx] {
        // Without the exit dialog's question: whoever sent it wants us gone.
        if (QWidget* panel = panelInPlace(ctx))
            pm::SavePositionAndEnd(ctx, panel);
        else
            ctx.platform().endProgram();
    });
    ctx.startProgram();
    return app.exec();
}
