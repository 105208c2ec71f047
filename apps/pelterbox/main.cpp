// Pelterbox: one player against the computer.

#include "apps/quitsignals.h"
#include "sniper/desktopcapture.h"
#include "solo/frmgame.h"
#include "solo/frmmain.h"
#include "solo/solocontext.h"

#include "shell/commandline.h"
#include "shell/functions.h"
#include "shell/helptexts.h"
#include "shell/translations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    pm::preferX11OnWayland();
    // --help, --version, a wrong option and a missing display end it here.
    if (const int code = pm::checkCommandLine(argc, argv, QStringLiteral("Pelterbox")); code >= 0)
        return code;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pelterbox"));
    // The player's language, from the system's locale.
    pm::installTranslations(app, QLocale());
    app.setApplicationVersion(pm::help::version());
    // Docks and task bars find the menu entry's icon and name by this.
    app.setDesktopFileName(QStringLiteral("net.peltermesh.pelterbox"));
    // Closing a panel never ends the run; only the exit buttons do.
    app.setQuitOnLastWindowClosed(false);
    // A logout or Ctrl+C ends it as the exit button does, through the event loop.
    pm::QuitSignals quitSignals;

    // Process-wide services; the context makes and owns everything else.
    pm::SettingsStore settings;
    pm::Platform platform;
    pm::RandomSource random;
    random.reseed();
    // Where the door's picture comes from is settled once, here: the X
    // server's screen, or the desktop portal where that shows nothing.
    pm::ProgramCapture capture(settings, QStringLiteral("Screen Cast Token Pelterbox"));

    pm::solo::SoloContext ctx(settings, platform, random, capture);
    QObject::connect(&capture, &pm::ProgramCapture::noteChanged, [&ctx](const QString& n) { ctx.setDesktopNote(n); });
    capture.start();
    QObject::connect(&quitSignals, &pm::QuitSignals::quitRequested, &app, [&ctx] {
        // The panel in view keeps its place for the next start; no question asked.
        QWidget* panel = ctx.frmGame() && ctx.frmGame()->isVisible() ? static_cast<QWidget*>(ctx.frmGame())
                                                                     : static_cast<QWidget*>(ctx.frmMain());
        if (panel)
            pm::SavePositionAndEnd(ctx, panel);
        else
            ctx.platform().endProgram();
    });
    ctx.startProgram();
    return app.exec();
}
