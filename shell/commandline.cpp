#include "commandline.h"

#include "helptexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#if defined(PM_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace pm {

namespace {

void printLine(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// The toolkit's own options of a graphical program, taken by the
// application object later; they must not count as unknown here.
const char* const kToolkitValueOptions[] = {"platform",      "platformpluginpath",
                                            "platformtheme", "plugin",
                                            "display",       "qwindowgeometry",
                                            "qwindowtitle",  "qwindowicon",
                                            "style",         "stylesheet",
                                            "session",       "name",
                                            "title",         "visual"};
const char* const kToolkitFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The toolkit's options worth knowing, as --help-all lists them after ours.
QString toolkitHelp()
{
    return QStringLiteral("\nOptions of the toolkit, passed on to it:\n"
                          "  -platform <name>       The windowing platform: xcb (X11, the default), wayland,\n"
                          "                         offscreen (no display at all).\n"
                          "  -display <display>     The X display to use instead of $DISPLAY.\n"
                          "  -style <style>         The widget style of the dialogs.\n"
                          "  -reverse               Right-to-left layout.\n");
}

} // namespace

QString displayProblem(const QString& displayOption, const QString& platformOption)
{
    // Another platform (offscreen, wayland) is the toolkit's business; the
    // option wins over the environment, as it does for the toolkit.
    const QByteArray platform = platformOption.isEmpty() ? qgetenv("QT_QPA_PLATFORM") : platformOption.toLocal8Bit();
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return {};
    const QByteArray display = displayOption.isEmpty() ? qgetenv("DISPLAY") : displayOption.toLocal8Bit();
    if (display.isEmpty())
        return QStringLiteral("cannot open the display (DISPLAY is not set): start it from a desktop session");
#if defined(PM_HAVE_XCB)
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool failed = !c || xcb_connection_has_error(c);
    if (c)
        xcb_disconnect(c);
    if (!failed)
        return {};
    return QStringLiteral("cannot open the display \"%1\": start it from a desktop session")
        .arg(QString::fromLocal8Bit(display));
#else
    return {};
#endif
}

int checkCommandLine(int argc, char** argv, const QString& programName)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString exe = args.isEmpty() ? programName.toLower() : QFileInfo(args.first()).fileName();

    // A plain core application: the parser's help names the program by it,
    // and it needs no display. It is gone before the real one is made.
    // Named by its bare name, so the help's usage line reads as typed.
    QByteArray exeName = exe.toLocal8Bit();
    int coreArgc = 1;
    char* coreArgv[] = {exeName.data(), nullptr};
    QCoreApplication core(coreArgc, coreArgv);
    core.setApplicationName(exe);
    core.setApplicationVersion(help::version());

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(help::summary(programName)
                                     + QStringLiteral("\nThe game's settings live in the desktop's settings store; "
                                                      "see the manual page."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    for (const char* name : kToolkitValueOptions) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const char* name : kToolkitFlagOptions) {
        QCommandLineOption o(QString::fromLatin1(name));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    if (!parser.parse(args)) {
        printLine(stderr, exe + QStringLiteral(": ") + parser.errorText() + QStringLiteral(" Try --help."));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printLine(stderr,
                  exe + QStringLiteral(": takes no arguments (\"") + parser.positionalArguments().first()
                      + QStringLiteral("\"). Try --help."));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    }
    // --help offers it: the help with the toolkit's options the program
    // passes on.
    if (parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        std::fputs(toolkitHelp().toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        printLine(stdout, programName + QLatin1Char(' ') + help::version());
        return 0;
    }
    const QString problem
        = displayProblem(parser.value(QStringLiteral("display")), parser.value(QStringLiteral("platform")));
    if (!problem.isEmpty()) {
        printLine(stderr, exe + QStringLiteral(": ") + problem);
        return 1;
    }
    return -1;
}

} // namespace pm
