// Peltermesh: up to six players send snipers to one another's desktops.

#include "netui/meshcontext.h"
#include "sniper/desktopcapture.h"
#include "transport/transport.h"

#include "shell/commandline.h"
#include "shell/helptexts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    pm::preferX11OnWayland();
    // --help, --version, a wrong option and a missing display end it here.
    if (const int code = pm::checkCommandLine(argc, argv, QStringLiteral("Peltermesh")); code >= 0)
        return code;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Peltermesh"));
    app.setApplicationVersion(pm::help::version());
    // Docks and task bars find the menu entry's icon and name by this.
    app.setDesktopFileName(QStringLiteral("net.peltermesh.peltermesh"));
    // Closing a panel never ends the run; only the exit buttons do.
    app.setQuitOnLastWindowClosed(false);

    // Process-wide services; the context makes and owns everything else.
    pm::SettingsStore settings;
    pm::Platform platform;
    pm::RandomSource random;
    random.reseed();
    pm::ScreenCapture capture;

    const auto makeTransport = [] {
        pm::transport::Transport::Options options;
        // Names are typed into a 13-character box; nobody else's may be longer.
        options.maxNameLength = 13;
        return pm::transport::Transport::create(options);
    };

    pm::netui::MeshContext ctx(settings, platform, random, capture, makeTransport);
    ctx.startProgram();
    return app.exec();
}
