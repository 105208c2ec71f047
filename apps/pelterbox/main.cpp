// Pelterbox: one player against the computer.

#include "sniper/desktopcapture.h"
#include "solo/solocontext.h"

#include <QApplication>

int main(int argc, char** argv)
{
    pm::preferX11OnWayland();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pelterbox"));
    // Closing a panel never ends the run; only the exit buttons do.
    app.setQuitOnLastWindowClosed(false);

    // Process-wide services; the context makes and owns everything else.
    pm::SettingsStore settings;
    pm::Platform platform;
    pm::RandomSource random;
    random.reseed();
    pm::ScreenCapture capture;

    pm::solo::SoloContext ctx(settings, platform, random, capture);
    ctx.startProgram();
    return app.exec();
}
