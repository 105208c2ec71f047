// Every box Peltermesh shows over its panels, and the server dialog, as the
// X server really draws them: their words must stand out from their
// background whatever the panel's own colours are.

#include "meshfixture.h"

#include "shell/functions.h"
#include "tests/support/legibility.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace pm;
using namespace pm::test;

namespace {

constexpr double kReadable = 4.5;

// With PM_SCREENSHOT_DIR set, the whole screen is kept for a person to judge.
void keepScreenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("PM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

struct Measured {
    QString text;
    double lowest = 0;
    QStringList report;
};

// Runs `open`, which shows a modal box and waits in it; measures the box
// once the server has drawn it, then closes it with its first button.
Measured measureModalBox(const std::function<void()>& open, const QString& shotName)
{
    Measured m;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        poll.stop();
        QTest::qWait(200); // drawn and flushed to the server
        m.text = box->text();
        m.report = contrastReport(box, &m.lowest);
        keepScreenshot(shotName);
        box->buttons().first()->click();
    });
    poll.start();
    open();
    return m;
}

} // namespace

class TestMeshBoxes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server");
    }

    void boxesOverPanels_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("question");
        QTest::newRow("join failed") << "browser"
                                     << "Failed to join game." << false;
        QTest::newRow("create failed") << "browser"
                                       << "Failed to create game." << false;
        QTest::newRow("kicked") << "lobby"
                                << "You were disconnected from the host." << false;
        QTest::newRow("start failed") << "lobby"
                                      << "An error occured. Please try again." << false;
        QTest::newRow("kick question") << "lobby"
                                       << "Are you sure you want to kick Bob?" << true;
    }
    void boxesOverPanels()
    {
        QFETCH(QString, panel);
        QFETCH(QString, text);
        QFETCH(bool, question);
        MeshFixture f;
        f.ctx.realBoxes = true;
        f.toDialog(QStringLiteral("Anna"));
        f.dialog()->hide();
        QWidget* over = f.browser();
        if (panel == QLatin1String("lobby")) {
            SwapPanel(f.browser(), f.lobby(), true);
            over = f.lobby();
        } else {
            f.browser()->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(over));
        const Measured m = measureModalBox(
            [&] {
                if (question)
                    f.ctx.askYesNo(over, text);
                else
                    f.ctx.messageBox(over, text);
            },
            QStringLiteral("box-") + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QCOMPARE(m.text, text);
        QVERIFY2(m.lowest >= kReadable, qPrintable(m.report.join(QStringLiteral("; "))));
    }

    void serverDialog()
    {
        MeshFixture f;
        netui::DlgServer& d = f.toDialog(QStringLiteral("Anna"));
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::qWait(200);
        double lowest = 0;
        const QStringList report = contrastReport(&d, &lowest);
        keepScreenshot(QStringLiteral("dialog-server"));
        QVERIFY2(lowest >= kReadable, qPrintable(report.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestMeshBoxes)
#include "test_meshboxes.moc"
