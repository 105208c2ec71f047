// Peltermesh: up to six players send snipers to one another's desktops.

#include "netui/meshcontext.h"
#include "portmap/portmapper.h"
#include "portmap/portswitch.h"
#include "sniper/desktopcapture.h"
#include "transport/transport.h"

#include "shell/commandline.h"
#include "shell/helptexts.h"
#include "shell/translations.h"

#include <QApplication>

namespace {

// The program ends at once from its exit buttons; the router forgets our
// port first, instead of an hour later when the lease runs out.
class MeshPlatform : public pm::Platform {
public:
    explicit MeshPlatform(pm::portmap::PortMapper& mapper) : m_mapper(mapper) { }
    void endProgram() override
    {
        m_mapper.shutdown();
        pm::Platform::endProgram();
    }

private:
    pm::portmap::PortMapper& m_mapper;
};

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

    // Process-wide services; the context makes and owns everything else.
    pm::SettingsStore settings;
    pm::portmap::offerOpenRouterPort(settings);
    pm::portmap::PortMapper mapper{pm::portmap::PortMapper::Options{}};
    MeshPlatform platform(mapper);
    pm::RandomSource random;
    random.reseed();
    pm::ScreenCapture capture;

    const auto makeTransport = [&settings, &mapper] {
        pm::transport::Transport::Options options;
        // Names are typed into a 13-character box; nobody else's may be longer.
        options.maxNameLength = 13;
        // Read for every session, so a changed switch counts from the next one.
        if (pm::portmap::openRouterPortWanted(settings))
            options.portMapper = &mapper;
        return pm::transport::Transport::create(options);
    };

    pm::netui::MeshContext ctx(settings, platform, random, capture, makeTransport);
    ctx.startProgram();
    return app.exec();
}
