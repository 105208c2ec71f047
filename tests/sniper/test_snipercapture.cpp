// The door against a real X server: it must be the very pixels under the
// window, other topmost windows included, never the sniper window itself.

#include "sniperrig.h"
#include "tests/support/screenpictures.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

using pm::FrmSniper;
using namespace pm::test;

namespace {

QImage stripePattern(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(250, 20, 200) : qRgb(20, 200, 250));
    return img;
}

// On a HiDPI screen (QT_SCALE_FACTOR=2) every logical pixel of the pattern
// windows is a block of device pixels, and captures keep all of them.
qreal screenRatio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

} // namespace

class TestSniperCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void doorIsTheDesktopPatch();
    void screenCaptureRect_data();
    void screenCaptureRect();

private:
    QImage expectedScreen(QRect r) const;
    bool waitForScreen(QRect r, int timeoutMs = 3000) const;

    QImage m_desktop;
    QRect m_desktopRect{0, 0, 480, 360};
    QImage m_topmost;
    QRect m_topmostRect{150, 100, 60, 40};
    std::unique_ptr<PictureWindow> m_desktopWin, m_topmostWin;
};

void TestSniperCapture::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != "xcb")
        QSKIP("needs a real X server (DISPLAY)");
    m_desktop = desktopPattern(m_desktopRect.size());
    m_topmost = stripePattern(m_topmostRect.size());
    m_desktopWin = std::make_unique<PictureWindow>(m_desktop, m_desktopRect.topLeft(), false);
    m_topmostWin = std::make_unique<PictureWindow>(m_topmost, m_topmostRect.topLeft(), true);
    m_desktopWin->show();
    m_topmostWin->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_desktopWin.get()));
    QVERIFY(QTest::qWaitForWindowExposed(m_topmostWin.get()));
    QVERIFY2(waitForScreen(m_desktopRect), "the pattern windows never showed");
}

QImage TestSniperCapture::expectedScreen(QRect r) const
{
    QImage all(m_desktopRect.size(), QImage::Format_RGB32);
    {
        QPainter p(&all);
        p.drawImage(0, 0, m_desktop);
        p.drawImage(m_topmostRect.topLeft() - m_desktopRect.topLeft(), m_topmost);
    }
    const QImage logical = all.copy(r.translated(-m_desktopRect.topLeft()));
    const qreal dpr = screenRatio();
    if (dpr == 1.0)
        return logical;
    return logical.scaled((QSizeF(logical.size()) * dpr).toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool TestSniperCapture::waitForScreen(QRect r, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return screenRect(r) == expectedScreen(r); }, timeoutMs);
}

void TestSniperCapture::doorIsTheDesktopPatch()
{
    FakePlatform platform;
    platform.screen = QGuiApplication::primaryScreen()->size();
    pm::ScreenCapture capture;
    FakeCues cues;
    FakeRules rules;
    FrmSniper w(platform, capture, cues);
    w.setRules(&rules);
    for (int a = 0; a < FrmSniper::kAvatarCount; ++a)
        w.setAvatarStrip(a, fixtureStrip());

    // Overlaps the topmost window's lower-left part.
    const QRect under(120, 80, 104, 104);
    rules.place = under.topLeft() * 15;
    w.Init(0);
    QCOMPARE(rgb(w.doorPicture()), expectedScreen(under));
    QCOMPARE(w.doorPicture().deviceIndependentSize().toSize(), QSize(104, 104));

    // Open the door with the sniper visible on screen, then run the encounter
    // to its end; the next door at the same place must not hold the sniper.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 11; ++i)
        w.tmrOpenClose_Timer();
    w.tmrShoot_Timer();
    w.tmrAnim_Timer();
    QVERIFY(QTest::qWaitFor([&] { return screenRect(under).pixelColor(52, 52) == cellColour(11); }));
    w.tmrCloseAgain_Timer();
    for (int i = 0; i < 11; ++i)
        w.tmrOpenClose_Timer();
    QVERIFY(!w.isVisible());
    QCOMPARE(rules.ended.size(), 1);
    // What lay beneath repaints itself once the X server tells it to.
    QVERIFY(waitForScreen(under));
    w.Init(0);
    QCOMPARE(rgb(w.doorPicture()), expectedScreen(under));
    // And shown, the shut window looks like the desktop but for its frame.
    QVERIFY(QTest::qWaitFor([&] {
        const int in = int(std::ceil(screenRatio())), size = int(104 * screenRatio()) - 2 * in;
        return screenRect(under).copy(in, in, size, size) == expectedScreen(under).copy(in, in, size, size);
    }));

    // The screen's corner.
    w.hide();
    QVERIFY(waitForScreen(QRect(0, 0, 104, 104)));
    rules.place = QPoint(0, 0);
    w.Init(0);
    QCOMPARE(w.pos(), QPoint(0, 0));
    QCOMPARE(rgb(w.doorPicture()), expectedScreen(QRect(0, 0, 104, 104)));
    w.hide();
}

void TestSniperCapture::screenCaptureRect_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::newRow("top-left corner") << QRect(0, 0, 104, 104);
    QTest::newRow("left edge") << QRect(0, 200, 104, 104);
    QTest::newRow("top edge, over the topmost window") << QRect(140, 0, 104, 104);
    QTest::newRow("half of an attacker's door") << QRect(170, 90, 52, 104);
}

void TestSniperCapture::screenCaptureRect()
{
    QFETCH(QRect, rect);
    pm::ScreenCapture capture;
    const QPixmap pm = capture.CaptureDesktopRect(rect.x(), rect.y(), rect.width(), rect.height());
    QCOMPARE(pm.deviceIndependentSize().toSize(), rect.size());
    QCOMPARE(pm.devicePixelRatio(), screenRatio());
    QCOMPARE(rgb(pm), expectedScreen(rect));
}

int main(int argc, char** argv)
{
    // Without an X server the xcb platform cannot start; run headless and skip.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSniperCapture tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_snipercapture.moc"
