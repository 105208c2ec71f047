// The attacker's view against a real X server: its two door halves are the
// very pixels under it, and a sniper window attacking this player at the
// same time stays above it on the screen.

#include "sniper/frmsniperbehind.h"
#include "sniperrig.h"
#include "tests/support/screenpictures.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

using pm::FrmSniper;
using pm::FrmSniperBehind;
using namespace pm::test;

namespace {

QPixmap flatStrip(QColor c)
{
    QPixmap strip(1100, 200);
    strip.fill(c);
    return strip;
}

// Always on the band, as the game's platform seam does it, and written down.
class RecordingPlatform : public pm::Platform {
public:
    QList<QWidget*> raised;
    void setTopmost(QWidget* w, bool on) override
    {
        if (on)
            raised << w;
        pm::Platform::setTopmost(w, on);
    }
};

} // namespace

class TestSniperBehindScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void doorHalvesAreTheDesktopPatch();
    void sniperWindowStaysAbove();

private:
    QImage m_desktop;
    QRect m_desktopRect{0, 0, 480, 360};
    std::unique_ptr<PictureWindow> m_desktopWin;
};

void TestSniperBehindScreen::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != "xcb")
        QSKIP("needs a real X server (DISPLAY)");
    if (QGuiApplication::primaryScreen()->devicePixelRatio() != 1.0)
        QSKIP("compares logical pixels one to one");
    m_desktop = desktopPattern(m_desktopRect.size());
    m_desktopWin = std::make_unique<PictureWindow>(m_desktop, m_desktopRect.topLeft());
    m_desktopWin->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_desktopWin.get()));
    QVERIFY2(QTest::qWaitFor([&] { return screenRect(m_desktopRect) == m_desktop; }, 3000),
             "the pattern window never showed");
}

void TestSniperBehindScreen::doorHalvesAreTheDesktopPatch()
{
    RecordingPlatform platform;
    pm::ScreenCapture capture;
    FakeCues cues;
    FrmSniper sniper(platform, capture, cues);
    FrmSniperBehind view(platform, capture, sniper);

    // 100 per mille of this screen's free range.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QPoint at(int(std::lround((screen.width() - 104) * 0.1)), int(std::lround((screen.height() - 104) * 0.1)));
    view.Init(100, 100);
    QCOMPARE(view.pos(), at);
    QCOMPARE(rgb(view.doorLeftPicture()), m_desktop.copy(QRect(at, QSize(52, 104))));
    QCOMPARE(rgb(view.doorRightPicture()), m_desktop.copy(QRect(at + QPoint(52, 0), QSize(52, 104))));

    // Shut, the view is the desktop but for its frame (painted now, before
    // the first door tick can move a half).
    const QImage seen = rgb(view.grab());
    QCOMPARE(seen.copy(1, 1, 102, 102), m_desktop.copy(QRect(at + QPoint(1, 1), QSize(102, 102))));
    QCOMPARE(seen.pixelColor(0, 0), QColor(0x30, 0x30, 0x30));
    QCOMPARE(seen.pixelColor(103, 103), QColor(0x30, 0x30, 0x30));
    view.hide();
}

// The sniper window attacking this player overlaps the player's own view:
// the sniper stays above it whenever the view keeps itself on top.
void TestSniperBehindScreen::sniperWindowStaysAbove()
{
    RecordingPlatform platform;
    pm::ScreenCapture capture;
    FakeCues cues;
    FakeRules rules;
    FrmSniper sniper(platform, capture, cues);
    sniper.setRules(&rules);
    const QColor sniperColour(200, 30, 40), viewColour(30, 60, 210);
    for (int a = 0; a < pm::AvatarStrips::kAvatarCount; ++a)
        sniper.setAvatarStrip(a, flatStrip(sniperColour));
    FrmSniperBehind view(platform, capture, sniper);
    for (int a = 0; a < pm::AvatarStrips::kAvatarCount; ++a)
        view.setAvatarStrip(a, flatStrip(viewColour));

    rules.place = QPoint(640, 500) * 15;
    sniper.Init(0);
    for (int i = 0; i < 11; ++i)
        sniper.tmrOpenClose_Timer();
    QVERIFY(QTest::qWaitForWindowExposed(&sniper));

    // The view comes later, at 40 pixels up and left of the sniper window:
    // 1176 x 920 free pixels on a 1280 x 1024 screen.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1280, 1024))
        QSKIP("places by per mille on a 1280 x 1024 screen");
    view.Init(510, 500); // 17640 * 0.51 = 8996.4 twips: 600; 13800 * 0.5: 460
    QCOMPARE(view.pos(), QPoint(600, 460));
    for (int i = 0; i < 11; ++i)
        view.tmrOpenClose_Timer();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QPoint overlap(680, 540);  // in both windows
    const QPoint viewOnly(620, 480); // in the view alone
    auto colourAt = [](QPoint p) { return screenRect(QRect(p, QSize(1, 1))).pixelColor(0, 0); };
    QVERIFY2(
        QTest::qWaitFor([&] { return colourAt(viewOnly) == viewColour && colourAt(overlap) == sniperColour; }, 3000),
        qPrintable(QString("view-only %1, overlap %2").arg(colourAt(viewOnly).name(), colourAt(overlap).name())));

    // An animation tick of the view keeps the order.
    view.gotKilled();
    view.tmrAnim_Timer();
    QTest::qWait(100);
    QCOMPARE(colourAt(overlap), sniperColour);
    QCOMPARE(colourAt(viewOnly), viewColour);

    // With the sniper window gone the view is on top of everything else.
    sniper.hide();
    view.keepOnTop();
    QCOMPARE(platform.raised.last(), &view);
    QVERIFY(QTest::qWaitFor([&] { return colourAt(overlap) == viewColour; }, 3000));
    view.hide();
}

int main(int argc, char** argv)
{
    // Without an X server the xcb platform cannot start; run headless and skip.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSniperBehindScreen tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_sniperbehindscreen.moc"
