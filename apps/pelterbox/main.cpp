// Pelterbox: one player against the computer.

#include "solo/solocontext.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pelterbox"));
    // Closing a panel never ends the run; only the exit buttons do.
    app.setQuitOnLastWindowClosed(false);

    pm::SettingsStore settings;
    pm::Platform platform;
    pm::RandomSource random;
    random.reseed();
    pm::solo::SoloContext ctx(settings, platform, random);
    ctx.startProgram();
    return app.exec();
}
