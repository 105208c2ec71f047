// Where the door's picture comes from on desktops whose screen an X client
// cannot read (Wayland, through Xwayland or not), and what the window does
// while that picture takes its time: it waits, hidden, and the encounter's
// clock starts only when it shows, so the player never loses time to it.
// A picture that never comes, or comes for an encounter already replaced,
// must not show as the desktop.

#include "sniperrig.h"

#include "shell/settings.h"
#include "sniper/desktopcapture.h"
#include "sniper/portalscreencast.h"
#include "tests/support/programcontext.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace pm;
using namespace pm::test;

namespace {

// A desktop whose pictures come later, when the test hands them out.
class SlowCapture : public DesktopCapture {
public:
    struct Pending {
        QRect rect;
        Done done;
    };
    QList<Pending> pending;
    QPixmap CaptureDesktopRect(int, int, int, int) override { return {}; }
    void requestDesktopRect(QRect rect, QObject*, Done done) override { pending.append({rect, std::move(done)}); }
};

QPixmap flat(QColor c, QSize s = {104, 104})
{
    QPixmap pm(s);
    pm.fill(c);
    return pm;
}

QImage frame1280(QColor left, QColor right)
{
    QImage f(1280, 1024, QImage::Format_RGB32);
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
            f.setPixelColor(x, y, x < 640 ? left : right);
    return f;
}

} // namespace

class TestDoorPicture : public QObject {
    Q_OBJECT
private slots:
    void windowWaitsHiddenForASlowPicture();
    void aMissingPictureIsTheNeutralDoor();
    void aLateAnswerForAReplacedEncounterIsDropped();
    void castFrameCut_data();
    void castFrameCut();
    void routeByDesktop_data();
    void routeByDesktop();
    void waylandWithoutXwaylandSaysWhatIsLost();
};

void TestDoorPicture::windowWaitsHiddenForASlowPicture()
{
    FakePlatform platform;
    SlowCapture capture;
    FakeCues cues;
    FakeRules rules;
    rules.place = {400 * 15, 300 * 15};
    FrmSniper w(platform, capture, cues);
    w.setRules(&rules);

    w.Init(2);
    QCOMPARE(capture.pending.size(), 1);
    QCOMPARE(capture.pending[0].rect, QRect(400, 300, 104, 104));
    // Nothing of the encounter runs yet: no window, no clock, no cue.
    QVERIFY(w.waitingForDoor());
    QVERIFY(!w.isVisible());
    QVERIFY(!w.shootRunning() && !w.closeAgainRunning() && !w.openCloseRunning());
    QVERIFY(cues.played.isEmpty());

    capture.pending[0].done(flat(QColor(0x12, 0x34, 0x56)));
    QVERIFY(!w.waitingForDoor());
    QVERIFY(w.isVisible());
    QCOMPARE(w.pos(), QPoint(400, 300));
    QVERIFY(w.shootRunning() && w.closeAgainRunning() && w.openCloseRunning());
    QCOMPARE(cues.played, QStringList{QStringLiteral("OpenDoor")});
    QCOMPARE(w.doorPicture().toImage().pixelColor(52, 52), QColor(0x12, 0x34, 0x56));
}

void TestDoorPicture::aMissingPictureIsTheNeutralDoor()
{
    FakePlatform platform;
    SlowCapture capture;
    FakeCues cues;
    FakeRules rules;
    FrmSniper w(platform, capture, cues);
    w.setRules(&rules);
    w.Init(0);
    capture.pending[0].done(QPixmap()); // refused, timed out, failed
    QVERIFY(w.isVisible());
    QCOMPARE(w.doorPicture().toImage(), neutralDoorPicture(104, 104).toImage());
}

void TestDoorPicture::aLateAnswerForAReplacedEncounterIsDropped()
{
    FakePlatform platform;
    SlowCapture capture;
    FakeCues cues;
    FakeRules rules;
    FrmSniper w(platform, capture, cues);
    w.setRules(&rules);
    rules.place = {100 * 15, 100 * 15};
    w.Init(0);
    rules.place = {700 * 15, 500 * 15};
    w.Init(1);
    QCOMPARE(capture.pending.size(), 2);
    capture.pending[0].done(flat(Qt::red)); // the first one's picture, late
    QVERIFY(!w.isVisible());
    QVERIFY(w.waitingForDoor());
    capture.pending[1].done(flat(Qt::blue));
    QCOMPARE(w.pos(), QPoint(700, 500));
    QCOMPARE(w.doorPicture().toImage().pixelColor(10, 10), QColor(Qt::blue));
    QCOMPARE(cues.played.size(), 1);
}

// The door cut out of a cast frame: the frame covers one monitor, whose
// place on the desktop and scale the portal tells.
void TestDoorPicture::castFrameCut_data()
{
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QPoint>("probe"); // logical pixel of the cut
    QTest::addColumn<QColor>("expected");
    const QColor L(10, 200, 30), R(200, 20, 180);
    QTest::newRow("left half") << QRect(0, 0, 1280, 1024) << 1 << QRect(100, 100, 104, 104) << QPoint(50, 50) << L;
    QTest::newRow("across the middle, right part")
        << QRect(0, 0, 1280, 1024) << 1 << QRect(600, 0, 104, 104) << QPoint(80, 10) << R;
    QTest::newRow("past the right edge is black")
        << QRect(0, 0, 1280, 1024) << 1 << QRect(1230, 0, 104, 104) << QPoint(90, 10) << QColor(Qt::black);
    QTest::newRow("top-left corner whole") << QRect(0, 0, 1280, 1024) << 1 << QRect(0, 0, 104, 104) << QPoint(0, 0)
                                           << L;
    QTest::newRow("monitor placed right of another")
        << QRect(1280, 0, 1280, 1024) << 1 << QRect(1280 + 700, 10, 104, 104) << QPoint(1, 1) << R;
    QTest::newRow("HiDPI monitor") << QRect(0, 0, 640, 512) << 2 << QRect(100, 10, 104, 104) << QPoint(30, 5) << L;
}

void TestDoorPicture::castFrameCut()
{
    QFETCH(QRect, monitor);
    QFETCH(int, scale);
    QFETCH(QRect, rect);
    QFETCH(QPoint, probe);
    QFETCH(QColor, expected);
    const QImage frame = frame1280(QColor(10, 200, 30), QColor(200, 20, 180));
    Q_ASSERT(frame.width() == monitor.width() * scale);
    const QPixmap door = PortalCapture::cut(frame, monitor, rect);
    QCOMPARE(door.size(), rect.size() * scale);
    QCOMPARE(door.devicePixelRatio(), qreal(scale));
    QCOMPARE(door.toImage().pixelColor(probe * scale), expected);
}

void TestDoorPicture::routeByDesktop_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("xwayland");
    QTest::addColumn<int>("route");
    QTest::newRow("X server") << "xcb" << false << int(CaptureRoute::X11);
    // Xwayland's root window reads back black: never trust it.
    QTest::newRow("Xwayland") << "xcb" << true << int(CaptureRoute::Portal);
    QTest::newRow("Wayland without Xwayland") << "wayland" << false << int(CaptureRoute::Neutral);
    QTest::newRow("tests' screen") << "offscreen" << false << int(CaptureRoute::X11);
}

void TestDoorPicture::routeByDesktop()
{
    QFETCH(QString, platform);
    QFETCH(bool, xwayland);
    QFETCH(int, route);
    QCOMPARE(int(captureRouteFor(platform, xwayland)), route);
}

// Without Xwayland the player is told once, in the log and in the rules,
// and the door never pretends to be the desktop.
void TestDoorPicture::waylandWithoutXwaylandSaysWhatIsLost()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    FakePlatform platform;
    ProgramContext ctx(store, platform);
    ProgramCapture capture(store, QStringLiteral("Screen Cast Token Pelterbox"));
    QObject::connect(&capture, &ProgramCapture::noteChanged, [&ctx](const QString& n) { ctx.setDesktopNote(n); });
    QSignalSpy notes(&capture, &ProgramCapture::noteChanged);
    capture.start(CaptureRoute::Neutral);
    QCOMPARE(notes.size(), 1);
    QVERIFY(capture.note().contains(QStringLiteral("Xwayland")));
    QVERIFY(capture.CaptureDesktopRect(0, 0, 104, 104).isNull());

    ctx.showHowToPlay(nullptr);
    const auto* rules = ctx.howToPlayWindow()->findChild<QPlainTextEdit*>(QStringLiteral("rules"));
    QVERIFY(rules->toPlainText().endsWith(capture.note()));
    // A note that goes (the cast started after all) leaves the rules too.
    ctx.setDesktopNote(QString());
    QVERIFY(!rules->toPlainText().contains(QStringLiteral("Xwayland")));
}

QTEST_MAIN(TestDoorPicture)
#include "test_doorpicture.moc"
