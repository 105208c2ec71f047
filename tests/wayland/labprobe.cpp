// The sniper window on a real compositor, through Xwayland, as the player
// meets it: run inside a lab session (lab_session.sh). Prints one line per
// row, "row <name>: PASS|FAIL|SKIP <detail>", and writes what it saw as
// pictures into the folder given.
//
//   labprobe OUTDIR COMPOSITOR          the rows (Xwayland, QT_QPA_PLATFORM=xcb)
//   labprobe --native-colour RRGGBB     a plain native Wayland window filling the screen
//
// The desktop the sniper hides in: a green X window at a known place (an
// unmanaged window, so every compositor puts it exactly there) over a
// magenta native Wayland window that fills the screen. The door must show
// whichever of the two lies beneath the sniper; the portal's own frames
// then show the sniper window where it was put, above both, and a click
// sent through the X server must hit it.

#include "shell/platform.h"
#include "shell/settings.h"
#include "sniper/desktopcapture.h"
#include "sniper/frmsniper.h"
#include "sniper/portalscreencast.h"
#include "sniper/soundcues.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

const QColor kGreen(0x20, 0xc0, 0x40);
const QColor kMagenta(0xd0, 0x20, 0xc0);
const QRect kGreenRect(200, 150, 420, 320);
// Channels may differ this much between what was painted and what the door
// shows (the compositor's and the cast's colour handling).
constexpr int kTolerance = 6;

int failures = 0;

void row(const QString& name, bool pass, const QString& detail)
{
    failures += pass ? 0 : 1;
    std::printf("row %s: %s %s\n", qPrintable(name), pass ? "PASS" : "FAIL", qPrintable(detail));
    std::fflush(stdout);
}


void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= kTolerance && qAbs(a.green() - b.green()) <= kTolerance
        && qAbs(a.blue() - b.blue()) <= kTolerance;
}

// The share of the picture's pixels that are the colour.
double shareOf(const QImage& img, QColor c)
{
    if (img.isNull())
        return 0;
    qint64 hits = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            hits += near(img.pixelColor(x, y), c) ? 1 : 0;
    return double(hits) / (qint64(img.width()) * img.height());
}

QString hex(QColor c)
{
    return c.name();
}

class Plain : public QWidget {
public:
    Plain(QColor c, Qt::WindowFlags f) : QWidget(nullptr, f), m_c(c) { }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_c); }

private:
    QColor m_c;
};

class Silent : public pm::CuePlayer {
public:
    void play(const QString&) override { }
};

class PlaceRules : public pm::EncounterRules {
public:
    QPoint placePx;
    QPoint choosePlace(qint64, qint64) override { return placePx * 15; }
    void encounterEnded(pm::FrmSniper&, pm::SniperState) override { }
};

void finish(pm::FrmSniper& w)
{
    if (w.sniperState() == pm::SniperState::Aiming)
        w.tmrShoot_Timer();
    while (w.animRunning())
        w.tmrAnim_Timer();
    if (w.closeAgainRunning())
        w.tmrCloseAgain_Timer();
    for (int i = 0; i < 40 && w.isVisible(); ++i)
        w.tmrOpenClose_Timer();
}

int runNative(const QString& colour)
{
    Plain w(QColor(QStringLiteral("#") + colour), Qt::Window);
    w.setWindowTitle(QStringLiteral("pm-lab-native"));
    w.showFullScreen();
    return QApplication::exec();
}

} // namespace

// KDE's portal keeps its restore data as a Qt data stream of a map naming
// the outputs (Qt 5's stream format); printed in gdbus's text form.
int printKdeConsent()
{
    QGuiApplication::primaryScreen();
    const QString output = QGuiApplication::primaryScreen()->name();
    QByteArray payload;
    {
        QDataStream ds(&payload, QIODevice::WriteOnly);
        ds.setVersion(QDataStream::Qt_5_15);
        ds << QVariantMap{{QStringLiteral("outputs"), QVariantList{output}},
                          {QStringLiteral("windows"), QStringList{}}};
    }
    QStringList bytes;
    for (const char b : payload)
        bytes << QStringLiteral("0x%1").arg(quint8(b), 2, 16, QLatin1Char('0'));
    std::printf("<('KDE', uint32 1, <[byte %s]>)>\n", qPrintable(bytes.join(QStringLiteral(", "))));
    std::fprintf(stderr, "output %s\n", qPrintable(output));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "--kde-consent") {
        QGuiApplication app(argc, argv);
        return printKdeConsent();
    }
    if (argc == 3 && QByteArray(argv[1]) == "--native-colour") {
        QApplication app(argc, argv);
        return runNative(QString::fromLatin1(argv[2]));
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: labprobe OUTDIR COMPOSITOR\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString comp = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    // The magenta desktop: a native Wayland window of another process.
    QProcess native;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    native.setProcessEnvironment(env);
    native.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    native.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--native-colour"), hex(kMagenta).mid(1)});
    spin(1500);

    Plain green(kGreen, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    green.setGeometry(kGreenRect);
    green.show();

    QTemporaryDir storeDir;
    pm::SettingsStore store(storeDir.filePath(QStringLiteral("lab.ini")));
    // Consent the lab gave beforehand, where the desktop's portal needs it.
    if (!qEnvironmentVariableIsEmpty("PM_LAB_CAST_TOKEN"))
        store.write(QStringLiteral("Screen Cast Token Lab"), qEnvironmentVariable("PM_LAB_CAST_TOKEN"));
    pm::ProgramCapture capture(store, QStringLiteral("Screen Cast Token Lab"));
    QElapsedTimer startClock;
    startClock.start();
    capture.start();
    const bool xwayland = pm::xServerIsXwayland();
    row(QStringLiteral("route"), capture.route() == pm::CaptureRoute::Portal,
        QStringLiteral("xwayland=%1 route=%2 screen %3")
            .arg(xwayland)
            .arg(int(capture.route()))
            .arg(QGuiApplication::primaryScreen()->name()));
    while (capture.portalSource() == pm::ProgramCapture::PortalSource::Asking && startClock.elapsed() < 30000)
        spin(20);
    pm::PortalScreenCast* cast = capture.screenCast();
    const auto source = capture.portalSource();
    const bool viaCast = source == pm::ProgramCapture::PortalSource::ScreenCast;
    const bool viaShots = source == pm::ProgramCapture::PortalSource::Screenshot;
    if (!viaCast && !viaShots) {
        // This desktop shows the game nothing of the screen (headless KWin:
        // no cast protocol without GPU compositing, and a screenshot dialog
        // it cannot draw). What must hold then: the door is the neutral
        // picture, never a made-up desktop, and the player is told.
        std::printf("note portal: %s\n", qPrintable(capture.note()));
        pm::Platform platform;
        Silent silent;
        PlaceRules rules;
        rules.placePx = kGreenRect.topLeft() + QPoint(150, 100);
        pm::FrmSniper sniper(platform, capture, silent);
        sniper.setRules(&rules);
        sniper.Init(3);
        QElapsedTimer wait;
        wait.start();
        while (sniper.waitingForDoor() && wait.elapsed() < 5000)
            spin(5);
        row(QStringLiteral("a failed capture shows the neutral door"),
            sniper.doorPicture().toImage() == pm::neutralDoorPicture(104, 104).toImage() && !capture.note().isEmpty(),
            QStringLiteral("door neutral, note given"));
        finish(sniper);
        native.kill();
        native.waitForFinished(3000);
        return failures ? 1 : 0;
    }
    row(QStringLiteral("portal"), true,
        viaCast ? QStringLiteral("screen cast, first frame %1 ms after start, consent token %2")
                      .arg(startClock.elapsed())
                      .arg(store.read(QStringLiteral("Screen Cast Token Lab"), QString()).isEmpty()
                               ? QStringLiteral("not given")
                               : QStringLiteral("stored"))
                : QStringLiteral("screenshots (the cast: %1)").arg(cast ? cast->failure() : QString()));
    spin(700); // the green window on screen
    pm::PortalScreenshot shots;
    // What the compositor shows now around a rectangle: the cast's next
    // frame, or a fresh screenshot.
    const auto shownNow = [&](QRect around) -> QImage {
        if (viaCast) {
            // Frames come as the screen changes, later on a busy machine:
            // the latest one that shows the window's frame at its edge, or
            // whatever came within three seconds.
            QImage f;
            QElapsedTimer t;
            t.start();
            do {
                spin(100);
                f = cast->latestFrame().image;
                f = f.isNull() ? f : f.copy(around);
            } while (t.elapsed() < 3000 && (f.isNull() || !near(f.pixelColor(40, 90), pm::kSniperFrameColour)));
            return f;
        }
        QImage got;
        bool done = false;
        spin(100);
        shots.take(around, [&](QPixmap p) {
            got = p.toImage();
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 3000)
            spin(10);
        return got;
    };

    pm::Platform platform;
    Silent silent;
    PlaceRules rules;
    pm::FrmSniper sniper(platform, capture, silent);
    sniper.setRules(&rules);
    // Pictures of the screen take their time here: the sniper waits to be
    // clicked instead of firing meanwhile.
    sniper.setShootTime(3900);

    struct Place {
        QString name;
        QPoint at;
        QColor beneath;
    };
    const Place places[] = {
        {QStringLiteral("X window"), kGreenRect.topLeft() + QPoint(150, 100), kGreen},
        {QStringLiteral("native window"), QPoint(900, 640), kMagenta},
    };
    for (const Place& p : places) {
        rules.placePx = p.at;
        sniper.Init(3);
        QElapsedTimer wait;
        wait.start();
        while (sniper.waitingForDoor() && wait.elapsed() < 3000)
            spin(5);
        const QImage door = sniper.doorPicture().toImage();
        const double share = shareOf(door, p.beneath);
        row(QStringLiteral("door over the %1").arg(p.name), share >= 0.99,
            QStringLiteral("%1 % of the door is %2 (centre %3), ready %4 ms after the decision")
                .arg(share * 100, 0, 'f', 1)
                .arg(hex(p.beneath), hex(door.isNull() ? QColor() : door.pixelColor(52, 52)))
                .arg(wait.elapsed()));

        // What the compositor shows: the window, where it was put, above.
        spin(200);
        const QRect win(p.at, QSize(104, 104));
        const QRect around = win.adjusted(-40, -40, 40, 40);
        const QString tag = p.name.section(QLatin1Char(' '), 0, 0);
        const QImage shown = shownNow(around);
        if (!shown.isNull()) {
            shown.scaled(around.size() * 3).save(out + QStringLiteral("/door-%1-%2.png").arg(comp, tag));
            // The one-pixel frame lies exactly on the window's edge, with the
            // colour beneath just outside it; inside, the door or (when the
            // picture came late) the sniper, above the window beneath.
            const QColor frame = shown.pixelColor(40, 40 + 50);
            // Outside, clear of any shadow a compositor draws round windows.
            const QColor outside = shown.pixelColor(2, 40 + 50);
            const QColor inside = shown.pixelColor(40 + 52, 40 + 52);
            row(QStringLiteral("placed exactly, on top (%1)").arg(p.name),
                near(frame, pm::kSniperFrameColour) && near(outside, p.beneath),
                QStringLiteral("frame %1, outside %2, inside %3").arg(hex(frame), hex(outside), hex(inside)));
        } else {
            row(QStringLiteral("placed exactly, on top (%1)").arg(p.name), false, QStringLiteral("no picture"));
        }

        // The door open, then a real click on the sniper's body.
        for (int i = 0; i < 11; ++i)
            sniper.tmrOpenClose_Timer();
        spin(100);
        const QPoint body = win.topLeft() + QPoint(52, 50);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(body.x()),
                                                      QString::number(body.y()), QStringLiteral("click"),
                                                      QStringLiteral("1")});
        QElapsedTimer t;
        t.start();
        while (sniper.sniperState() == pm::SniperState::Aiming && t.elapsed() < 2000)
            spin(20);
        row(QStringLiteral("a click hits (%1)").arg(p.name), sniper.sniperState() == pm::SniperState::Hit,
            QStringLiteral("state %1").arg(int(sniper.sniperState())));
        for (int i = 0; i < 4; ++i)
            sniper.tmrAnim_Timer();
        const QImage open = shownNow(around);
        if (!open.isNull())
            open.scaled(around.size() * 3).save(out + QStringLiteral("/hit-%1-%2.png").arg(comp, tag));
        finish(sniper);
        spin(300);
    }

    native.kill();
    native.waitForFinished(3000);
    return failures ? 1 : 0;
}
