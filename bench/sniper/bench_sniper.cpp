// How fast and how exactly an encounter runs, on a private X server and a
// private sound server that this program starts and removes itself.
//
//   bench_sniper                 figures, one "name: value" line each
//   bench_sniper --shots DIR     also screenshots of an encounter into DIR
//
// The door's picture through the desktop portal is timed in a headless sway
// session of the Wayland lab (tests/wayland), which this program enters
// itself when it runs as root and sway is installed; its figures print with
// the X server's in the same run.

#include "shell/reactions.h"
#include "shell/settings.h"
#include "sniper/desktopcapture.h"
#include "sniper/frmsniper.h"
#include "sniper/frmsniperbehind.h"
#include "sniper/portalscreencast.h"
#include "sniper/soundcues.h"
#include "tests/support/soundfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void figure(const char* name, double value, int decimals = 3)
{
    std::printf("%s: %.*f\n", name, decimals, value);
    std::fflush(stdout);
}

// The private servers, removed again however the run ends normally.
struct Servers {
    QByteArray dir;
    pid_t xvfb = -1;
    bool pulse = false;
    pid_t pulsePid = -1;
    QString sink = QStringLiteral("bench_sniper");

    bool startX()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        xvfb = fork();
        if (xvfb == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const QByteArray fd = QByteArray::number(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-ac", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number and its newline may come in two writes: closing the
        // pipe after the first would kill the server with SIGPIPE.
        QByteArray number;
        char c = 0;
        while (number.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
        close(fds[0]);
        if (number.isEmpty())
            return false;
        const QByteArray display = ":" + number.trimmed();
        setenv("DISPLAY", display.constData(), 1);
        return true;
    }

    bool startPulse()
    {
        const QByteArray runtime = dir + "/pulse";
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        chmod(runtime.constData(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        // A child of ours, not a daemon: it ends with this program however
        // that ends (a crash or an abort runs no destructor).
        pulsePid = fork();
        if (pulsePid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const QByteArray log = "--log-target=file:" + dir + "/pulse.log";
            execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                   "--disallow-exit", log.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pulsePid < 0)
            return false;
        pulse = true;
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            up = std::system("pactl info >/dev/null 2>&1") == 0;
            if (!up)
                usleep(50000);
        }
        if (!up)
            return false;
        const QByteArray load = "pactl load-module module-null-sink sink_name=" + sink.toLatin1()
            + " >/dev/null && pactl set-default-sink " + sink.toLatin1();
        return std::system(load.constData()) == 0;
    }

    ~Servers()
    {
        if (pulse && pulsePid > 0) {
            ::kill(pulsePid, SIGTERM);
            waitpid(pulsePid, nullptr, 0);
        }
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        if (!dir.isEmpty())
            QDir(QString::fromLocal8Bit(dir)).removeRecursively();
    }
};

class BenchCues : public pm::CuePlayer {
public:
    void play(const QString&) override { }
};

class BenchRules : public pm::EncounterRules {
public:
    QPoint place;
    QElapsedTimer clock;
    qint64 outcomeNs = -1, endedNs = -1;
    QPoint choosePlace(qint64, qint64) override { return place; }
    void outcome(pm::FrmSniper&, pm::SniperState) override { outcomeNs = clock.nsecsElapsed(); }
    void encounterEnded(pm::FrmSniper&, pm::SniperState) override { endedNs = clock.nsecsElapsed(); }
};

// A busy, colourful desktop to hide in.
class Desktop : public QWidget {
public:
    Desktop() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) { }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(200, 120, 60));
        p.fillRect(rect(), g);
        p.setPen(QColor(255, 255, 255, 120));
        for (int x = 0; x < width(); x += 40)
            p.drawLine(x, 0, x, height());
        for (int y = 0; y < height(); y += 40)
            p.drawLine(0, y, width(), y);
        p.setPen(Qt::white);
        p.setFont(QFont("DejaVu Sans", 28, QFont::Bold));
        p.drawText(rect().adjusted(0, 0, 0, -300), Qt::AlignCenter, "quarterly_report.odt");
    }
};

class Note : public QWidget {
public:
    Note()
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 236, 120));
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, "always on top");
    }
};

// Holds the encounter's own timers still while pictures are taken, so each
// picture shows exactly the step driven by hand.
class FreezeEncounterTimers : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        return e->type() == QEvent::Timer && qobject_cast<QTimer*>(o) && o->objectName().startsWith("tmr");
    }
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the rest of an encounter by hand so the next starts clean.
void finishByHand(pm::FrmSniper& w)
{
    if (w.sniperState() == pm::SniperState::Aiming)
        w.tmrShoot_Timer();
    while (w.animRunning())
        w.tmrAnim_Timer();
    while (w.doorTop() > -110 && w.openCloseRunning())
        w.tmrOpenClose_Timer();
    if (w.closeAgainRunning())
        w.tmrCloseAgain_Timer();
    while (w.isVisible())
        w.tmrOpenClose_Timer();
}

// The same for the attacker's view.
void finishByHand(pm::FrmSniperBehind& v)
{
    while (v.doorStep() < 0 && v.openCloseRunning())
        v.tmrOpenClose_Timer();
    while (v.animRunning())
        v.tmrAnim_Timer();
    if (v.closeAgainRunning())
        v.tmrCloseAgain_Timer();
    while (v.isVisible())
        v.tmrOpenClose_Timer();
}

bool shoot(const QString& dir, const QString& name, QRect around)
{
    QProcess p;
    const QString full = dir + "/" + name + "-full.png";
    p.start("import", {"-window", "root", full});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return false;
    // The window and its surroundings, enlarged so single pixels show.
    const QString crop
        = QString("%1x%2+%3+%4").arg(around.width()).arg(around.height()).arg(around.x()).arg(around.y());
    const QString cropped = dir + "/" + name + ".png";
    p.start("import", {"-window", "root", "-crop", crop, cropped});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return false;
    const QImage img(cropped);
    return !img.isNull() && img.scaled(img.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(cropped);
}

// ---- The portal's side, run inside a headless sway session ----

class Patch : public QWidget {
public:
    QColor colour{0x20, 0xc0, 0x40};
    Patch() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) { }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

// One door through the portal's Screenshot (no dialog): from the request
// to the rectangle's picture in hand.
double screenshotMs(pm::PortalScreenshot& shots, QRect cut)
{
    QElapsedTimer t;
    t.start();
    bool done = false;
    bool ok = false;
    shots.take(cut, [&](QPixmap p) {
        ok = !p.isNull();
        done = true;
    });
    while (!done)
        spin(1);
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

// Figures are named by the compositor the child runs on.
void labFigure(const QString& comp, const char* name, double value, int decimals = 1)
{
    figure(qPrintable(comp + QLatin1Char('_') + QLatin1String(name)), value, decimals);
}

int portalChild(const QString& comp)
{
    Patch patch;
    patch.setGeometry(200, 150, 420, 320);
    patch.show();
    spin(300);
    QTemporaryDir storeDir;
    pm::SettingsStore store(storeDir.filePath(QStringLiteral("bench.ini")));
    if (!qEnvironmentVariableIsEmpty("PM_LAB_CAST_TOKEN")) // consent the lab gave beforehand
        store.write(QStringLiteral("Screen Cast Token Bench"), qEnvironmentVariable("PM_LAB_CAST_TOKEN"));
    pm::ProgramCapture capture(store, QStringLiteral("Screen Cast Token Bench"));
    QElapsedTimer t;
    t.start();
    capture.start();
    while (capture.portalSource() == pm::ProgramCapture::PortalSource::Asking && t.elapsed() < 40000)
        spin(5);
    const auto source = capture.portalSource();
    pm::PortalScreenCast* cast = capture.screenCast();
    std::printf("%s_portal_source: %s\n", qPrintable(comp),
                source == pm::ProgramCapture::PortalSource::ScreenCast   ? "screen cast"
                    : source == pm::ProgramCapture::PortalSource::Screenshot ? "screenshots"
                                                                             : "none");
    if (source == pm::ProgramCapture::PortalSource::ScreenCast)
        labFigure(comp, "cast_start_to_first_frame_ms", t.nsecsElapsed() / 1e6);
    else if (cast)
        std::printf("%s_cast: %s\n", qPrintable(comp), qPrintable(cast->failure()));
    spin(500);

    // The door's picture: from the decision to show (Init asks for it) to
    // the picture in hand, through whichever way the portal gave.
    struct Door : QObject {
    } context;
    std::vector<double> ready;
    const int n = source == pm::ProgramCapture::PortalSource::Screenshot ? 15 : 200;
    for (int i = 0; i < n && source != pm::ProgramCapture::PortalSource::Unavailable; ++i) {
        QElapsedTimer c;
        c.start();
        double ms = -1;
        capture.requestDesktopRect(QRect(220 + i % 50, 170 + i % 40, 104, 104), &context,
                                   [&](QPixmap pm) { ms = pm.isNull() ? -2 : c.nsecsElapsed() / 1e6; });
        while (ms == -1)
            spin(1);
        if (ms >= 0)
            ready.push_back(ms);
    }
    if (!ready.empty()) {
        labFigure(comp, "door_ready_portal_ms_median", median(ready), 3);
        std::sort(ready.begin(), ready.end());
        labFigure(comp, "door_ready_portal_ms_worst", ready.back(), 3);
    }

    if (source == pm::ProgramCapture::PortalSource::ScreenCast) {
        // How old a cast picture can be: from a change of the desktop (a
        // repaint that reached the X server) to the frame that shows it.
        std::vector<double> lag;
        for (int i = 0; i < 20; ++i) {
            patch.colour = i % 2 ? QColor(0x20, 0xc0, 0x40) : QColor(0x30, 0x40, 0xd0);
            patch.repaint();
            QGuiApplication::sync();
            QElapsedTimer c;
            c.start();
            for (;;) {
                spin(1);
                const QPixmap pm = capture.CaptureDesktopRect(300, 250, 4, 4);
                if (!pm.isNull() && pm.toImage().pixelColor(1, 1) == patch.colour)
                    break;
                if (c.elapsed() > 3000)
                    break;
            }
            lag.push_back(c.nsecsElapsed() / 1e6);
            spin(150);
        }
        labFigure(comp, "cast_desktop_change_to_frame_ms_median", median(lag));
        std::sort(lag.begin(), lag.end());
        labFigure(comp, "cast_desktop_change_to_frame_ms_worst", lag.back());
        // Idle: a desktop that does not change sends no frames.
        const quint64 before = cast->frameCount();
        spin(3000);
        labFigure(comp, "cast_frames_in_3s_idle", double(cast->frameCount() - before), 0);
    }

    // The portal's other way, one Screenshot per door, for comparison.
    std::vector<double> shots;
    pm::PortalScreenshot shooter;
    for (int i = 0; i < 10; ++i) {
        const double ms = screenshotMs(shooter, QRect(220, 170, 104, 104));
        if (ms >= 0)
            shots.push_back(ms);
    }
    if (!shots.empty())
        labFigure(comp, "screenshot_door_ms_median", median(shots));
    else
        std::printf("%s_screenshot_door_ms_median: n/a (no Screenshot without a dialog here)\n", qPrintable(comp));
    return 0;
}

// Runs this program again inside headless sessions of the Wayland lab
// (sway, and mutter where installed) and passes their figures on.
void portalFigures(const char* self)
{
    const QString lab = QStringLiteral(PM_SOURCE_DIR "/tests/wayland/lab_enter.sh");
    if (geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/sway")) || !QFileInfo::exists(lab)) {
        std::printf("door_ready_portal_ms_median: n/a (needs root and sway for the Wayland lab)\n");
        return;
    }
    for (const QString& comp : {QStringLiteral("sway"), QStringLiteral("mutter")}) {
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/") + comp))
            continue;
        QTemporaryDir work(QStringLiteral("/tmp/bench-sniper-lab.XXXXXX"));
        QFile::setPermissions(work.path(), QFile::Permissions(0x7777));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PM_LAB_PROBE"), QStringLiteral(PM_LAB_PROBE_PATH));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("timeout"), {QStringLiteral("150"), lab, comp, work.path() + "/s", QStringLiteral("env"),
                                           QStringLiteral("QT_QPA_PLATFORM=xcb"), QString::fromLocal8Bit(self),
                                           QStringLiteral("--portal-child"), comp});
        p.waitForFinished(160000);
        // Only the figures: the session's own services talk on stdout too.
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.startsWith(comp.toLatin1() + '_'))
                std::printf("%s\n", line.constData());
        }
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--portal-child") {
        QApplication app(argc, argv);
        return portalChild(QString::fromLocal8Bit(argv[2]));
    }

    QString shotsDir;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--shots")
            shotsDir = QString::fromLocal8Bit(argv[i + 1]);

    Servers servers;
    char tmpl[] = "/tmp/bench-sniper.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    servers.dir = tmpl;
    if (!servers.startX()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const bool haveSound = servers.startPulse();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu", 0);

    QApplication app(argc, argv);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }

    Desktop desktop;
    desktop.setGeometry(0, 0, 1280, 1024);
    desktop.show();
    Note note;
    note.setGeometry(560, 430, 90, 60);
    note.show();
    spin(300);

    pm::Platform platform;
    pm::ScreenCapture capture;
    BenchCues silent;
    BenchRules rules;
    pm::FrmSniper w(platform, capture, silent);
    w.setRules(&rules);
    const Window xwin = Window(w.winId());

    // From Init to the window mapped on the server.
    {
        std::vector<double> mapped, inInit;
        for (int i = 0; i < 31; ++i) {
            rules.place = QPoint((100 + 30 * i) * 15, (100 + 20 * i) * 15);
            QElapsedTimer t;
            t.start();
            w.Init(qint16(i % 11));
            const double initMs = t.nsecsElapsed() / 1e6;
            XWindowAttributes attr;
            for (;;) {
                QCoreApplication::processEvents();
                XGetWindowAttributes(dpy, xwin, &attr);
                if (attr.map_state == IsViewable)
                    break;
                if (t.elapsed() > 2000)
                    break;
            }
            const double ms = t.nsecsElapsed() / 1e6;
            if (i > 0) { // the first pays for fonts and pictures once
                mapped.push_back(ms);
                inInit.push_back(initMs);
            }
            finishByHand(w);
            spin(20);
        }
        figure("init_to_mapped_ms_median", median(mapped));
        figure("init_call_ms_median", median(inInit));
    }

    // The door's picture on the X11 route: the capture call in Init, from
    // the decision to show to the picture in hand (the portal's figures
    // follow at the end, from a sway session).
    {
        std::vector<double> call;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            const QPixmap pm = capture.CaptureDesktopRect(220 + i % 50, 170 + i % 40, 104, 104);
            call.push_back(t.nsecsElapsed() / 1e6);
        }
        figure("door_ready_x11_ms_median", median(call), 3);
        std::sort(call.begin(), call.end());
        figure("door_ready_x11_ms_worst", call.back(), 3);
    }

    // The desktop capture against a plain XGetImage of the same rectangle.
    {
        std::vector<double> ours, plain;
        const Window root = DefaultRootWindow(dpy);
        for (int i = 0; i < 300; ++i) {
            const int x = 200 + (i % 50) * 7, y = 150 + (i % 30) * 9;
            QElapsedTimer t;
            t.start();
            const QPixmap pm = capture.CaptureDesktopRect(x, y, 104, 104);
            ours.push_back(t.nsecsElapsed() / 1e3);
            t.restart();
            XImage* img = XGetImage(dpy, root, x, y, 104, 104, AllPlanes, ZPixmap);
            plain.push_back(t.nsecsElapsed() / 1e3);
            if (img)
                XDestroyImage(img);
            if (pm.isNull())
                return 1;
        }
        figure("capture_us_median", median(ours), 1);
        figure("xgetimage_us_median", median(plain), 1);
        figure("capture_vs_xgetimage_ratio", median(ours) / median(plain), 2);
    }

    // A cue played until its first sample comes out of the sound server.
    if (haveSound) {
        const QString soundDir = QString::fromLocal8Bit(servers.dir) + "/sounds";
        QDir().mkpath(soundDir + "/Sounds");
        pm::test::writeToneWav(soundDir + "/Sounds/OpenDoor.wav", 440, 200);
        pm::SoundCues cues(QStringList{soundDir});
        cues.waitForOpening(20000);
        pm::test::Recorder rec(servers.sink);
        QElapsedTimer wait;
        wait.start();
        while (!rec.hasData() && wait.elapsed() < 5000)
            spin(20);
        spin(200);
        std::vector<double> lat;
        for (int i = 0; i < 15 && cues.audioOpen() && rec.hasData(); ++i) {
            const qint64 from = rec.samples();
            const qint64 playNs = rec.nowNs();
            cues.play("OpenDoor");
            spin(400);
            qint64 onset = -1;
            for (qint64 s = from; s < rec.samples(); ++s)
                if (qAbs(int(rec.at(s))) > 2000) {
                    onset = s;
                    break;
                }
            if (onset < 0)
                continue;
            // The block holding the onset arrived at a known time; the onset
            // sounded that many samples before the block's end.
            qint64 blockEnd = onset + 1;
            const qint64 arrival = rec.arrivalOf(onset);
            for (qint64 s = onset; s < rec.samples() && rec.arrivalOf(s) == arrival; s += 64)
                blockEnd = s + 1;
            const double onsetNs = arrival - (blockEnd - onset) * 1e9 / pm::test::kRate;
            lat.push_back((onsetNs - playNs) / 1e6);
        }
        figure("cue_play_to_first_sample_ms_median", median(lat), 1);
    } else {
        std::printf("cue_play_to_first_sample_ms_median: n/a (no sound server)\n");
    }

    // The real timers in the event loop.
    {
        std::vector<double> door, shot, hidden;
        for (int i = 0; i < 3; ++i) {
            const int shootMs = 1000 + 300 * i;
            w.setShootTime(shootMs);
            rules.place = QPoint(700 * 15, 500 * 15);
            rules.outcomeNs = rules.endedNs = -1;
            qint64 openNs = -1;
            const auto c
                = QObject::connect(&w, &pm::FrmSniper::doorOpened, [&] { openNs = rules.clock.nsecsElapsed(); });
            rules.clock.start();
            w.Init(0);
            while (rules.endedNs < 0 && rules.clock.elapsed() < 8000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QObject::disconnect(c);
            door.push_back(openNs / 1e6 / 550.0);
            shot.push_back(rules.outcomeNs / 1e6 / shootMs);
            hidden.push_back(rules.endedNs / 1e6 / 4550.0);
            spin(50);
        }
        figure("door_open_vs_550ms_ratio", median(door), 4);
        figure("shot_vs_shoot_time_ratio", median(shot), 4);
        figure("hidden_vs_4550ms_ratio", median(hidden), 4);
    }

    // A press on the sniper to its outcome, through the window's own press
    // handling, without and with a reaction record keeping the times (in a
    // store of its own). The record is written when the encounter has ended,
    // so the press should cost the same either way; what the writing costs
    // is the last figure, taken after the window has gone.
    {
        QTemporaryDir storeDir;
        pm::SettingsStore store(storeDir.filePath(QStringLiteral("bench.ini")));
        pm::ReactionRecord record(store, QStringLiteral("Statistics Bench"));
        std::vector<double> plain, recording, recordAtEnd;
        for (int i = 0; i < 62; ++i) {
            const bool withRecord = i % 2 == 1; // interleaved, so drift hits both alike
            w.setReactionRecorder(withRecord ? &record : nullptr);
            rules.place = QPoint((200 + 7 * i) * 15, 300 * 15);
            w.Init(qint16(i % 11));
            for (int t = 0; t < 11; ++t)
                w.tmrOpenClose_Timer();
            spin(5);
            QWidget* hotspot = w.hotspotWidget();
            const QPoint at(hotspot->width() / 2, hotspot->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, at, hotspot->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            rules.clock.start();
            QApplication::sendEvent(hotspot, &press);
            const double us = rules.outcomeNs / 1e3;
            (withRecord ? recording : plain).push_back(us);
            w.tmrCloseAgain_Timer();
            QElapsedTimer end;
            end.start();
            for (int t = 0; t < 11 && w.isVisible(); ++t)
                w.tmrOpenClose_Timer();
            if (withRecord)
                recordAtEnd.push_back(end.nsecsElapsed() / 1e3);
            spin(5);
        }
        w.setReactionRecorder(nullptr);
        figure("press_to_outcome_us_median", median(plain), 1);
        figure("press_to_outcome_recording_us_median", median(recording), 1);
        figure("press_to_outcome_recording_vs_plain_ratio", median(recording) / median(plain), 3);
        figure("closing_with_record_write_us_median", median(recordAtEnd), 1);
    }

    // The attacker's view: its Init takes two captures, one per door half;
    // then three whole runs on the real timers.
    pm::FrmSniperBehind view(platform, capture, w);
    view.setAvatarSource([] { return std::int16_t(5); });
    {
        std::vector<double> inInit, open, hidden;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer t;
            t.start();
            view.Init(100 + 40 * i, 100 + 30 * i);
            const double initMs = t.nsecsElapsed() / 1e6;
            if (i > 0)
                inInit.push_back(initMs);
            if (i >= 3) {
                finishByHand(view);
                spin(20);
                continue;
            }
            double openMs = -1;
            while (view.isVisible() && t.elapsed() < 8000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (openMs < 0 && view.doorRightX() == pm::FrmSniperBehind::kSize + 3)
                    openMs = t.nsecsElapsed() / 1e6;
            }
            open.push_back(openMs / 550.0);
            hidden.push_back(t.nsecsElapsed() / 1e6 / 4550.0);
            spin(50);
        }
        figure("behind_init_call_ms_median", median(inInit));
        figure("behind_door_open_vs_550ms_ratio", median(open), 4);
        figure("behind_hidden_vs_4550ms_ratio", median(hidden), 4);
    }

    // Pictures of one encounter, to look at.
    if (!shotsDir.isEmpty()) {
        QDir().mkpath(shotsDir);
        FreezeEncounterTimers freeze;
        app.installEventFilter(&freeze);
        w.setShootTime(1300);
        const QPoint at(540, 400); // over the edge of the topmost note
        const QRect around(at - QPoint(30, 30), QSize(164, 164));
        rules.place = at * 15;
        w.Init(3);
        spin(150);
        bool ok = shoot(shotsDir, "1-shut", around);
        for (int i = 0; i < 5; ++i)
            w.tmrOpenClose_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "2-mid-door", around);
        for (int i = 0; i < 6; ++i)
            w.tmrOpenClose_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "3-open-aiming", around);
        w.tmrShoot_Timer();
        w.tmrAnim_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "4-fired", around);
        for (int i = 0; i < 10; ++i)
            w.tmrAnim_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "5-fired-rest", around);
        finishByHand(w);
        spin(150);
        ok = ok && shoot(shotsDir, "6-gone", around);

        rules.place = at * 15;
        w.Init(7);
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        w.imgHotspot_Click();
        for (int i = 0; i < 4; ++i)
            w.tmrAnim_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "7-hit-falling", around);
        for (int i = 0; i < 6; ++i)
            w.tmrAnim_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "8-hit-down", around);
        finishByHand(w);
        spin(150);

        // The attacker's view (left) beside a sniper attacking this player.
        const QRect pair(440, 340, 300, 160);
        view.Init(400, 400); // 470, 368 on 1280 x 1024
        rules.place = QPoint(600, 368) * 15;
        w.Init(4);
        spin(150);
        ok = ok && shoot(shotsDir, "9-view-beside-shut", pair);
        for (int i = 0; i < 5; ++i) {
            view.tmrOpenClose_Timer();
            w.tmrOpenClose_Timer();
        }
        spin(150);
        ok = ok && shoot(shotsDir, "10-view-half-open-beside", pair);
        for (int i = 0; i < 6; ++i) {
            view.tmrOpenClose_Timer();
            w.tmrOpenClose_Timer();
        }
        spin(150);
        ok = ok && shoot(shotsDir, "11-view-open-beside", pair);
        // A second attack of ours whose view lands partly under the sniper.
        view.Init(450, 410); // 529, 377
        for (int i = 0; i < 11; ++i)
            view.tmrOpenClose_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "12-view-under-the-sniper", pair);
        view.killed();
        w.tmrShoot_Timer();
        spin(150);
        ok = ok && shoot(shotsDir, "13-both-shoot", pair);
        finishByHand(view);
        finishByHand(w);
        std::printf("screenshots: %s%s\n", qPrintable(shotsDir), ok ? "" : " (some failed)");
    }

    XCloseDisplay(dpy);
    portalFigures(argv[0]);
    return 0;
}

