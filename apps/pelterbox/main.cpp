// Pelterbox: one player against the computer.

#include "sniper/desktopcapture.h"
#include "sniper/soundcues.h"
#include "solo/solocontext.h"
#include "solo/solosniper.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    pm::preferX11OnWayland();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pelterbox"));
    // Closing a panel never ends the run; only the exit buttons do.
    app.setQuitOnLastWindowClosed(false);

    pm::SettingsStore settings;
    pm::Platform platform;
    pm::RandomSource random;
    random.reseed();
    pm::ScreenCapture capture;
    std::unique_ptr<pm::SoundCues> cues;
    std::unique_ptr<pm::solo::SoloSniper> sniper;

    pm::solo::SoloContext ctx(settings, platform, random);
    // The sniper window, and with it the sound devices, loads hidden at the
    // end of the preferences panel's start-up.
    ctx.setSniperLoader([&](pm::solo::SoloContext& c) {
        cues = std::make_unique<pm::SoundCues>();
        sniper = std::make_unique<pm::solo::SoloSniper>(c, capture, *cues);
        return sniper.get();
    });
    ctx.startProgram();
    return app.exec();
}
