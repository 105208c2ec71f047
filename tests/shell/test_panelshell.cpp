// The behaviour every panel shares: drag, slim mode, the minimize warning,
// the exit dialog and the placement helpers.

#include "shell/dialogs.h"
#include "shell/functions.h"
#include "shell/panel.h"
#include "shell/shellcontext.h"
#include "tests/support/fakes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QToolTip>

using namespace pm;
using pm::test::FakePlatform;
using pm::test::LoggingSettings;

namespace {

// A minimal panel, 150 wide with a height chosen by the test. Its two click handlers pass straight
// on to the shared minimize and exit code, so the tests exercise that code without a real
// program's panels.
class TestPanel : public Panel {
public:
    TestPanel(ShellContext& ctx, int h) : Panel(ctx, QStringLiteral("Pause"), 150, h) { }
    void cmbMinimize_Click() override { MinimizePanel(context(), this); }
    void cmbExit_Click() override { context().openExitDialog().InitExit(); }
};

// Stands in for a program's context. It answers the shell's questions from two panel pointers and
// records callbacks in returned and messages, where tests can count them.
class TestContext : public ShellContext {
public:
    TestContext(SettingsStore& s, Platform& p) : ShellContext(s, p) { }
    QString programName() const override { return QStringLiteral("Pelterbox"); }
    QString windowLeftKey() const override { return QStringLiteral("Window Left Pelterbox"); }
    QString windowTopKey() const override { return QStringLiteral("Window Top Pelterbox"); }
    QIcon programIcon() const override { return {}; }
    QPixmap programIconSmall() const override { return {}; }
    // The pointer is null until the Fixture constructor body has run, so it is tested before use.
    bool matchPanelShowing() const override { return match && match->isVisible(); }
    QWidget* newGamePlacePanel() override { return first; }
    Panel* matchPanel() override { return match; }
    void afterReturnToGame() override { ++returned; }
    // Storing the text instead of opening a box keeps a test from waiting for somebody to dismiss
    // it.
    void messageBox(QWidget*, const QString& text) override { messages << text; }

    TestPanel* first = nullptr;
    TestPanel* match = nullptr;
    int returned = 0;
    QStringList messages;
};

// A fresh set of objects for each test or data row. The member order matters: settings needs dir,
// ctx needs settings and platform, and both panels need ctx. Destruction runs in reverse, so the
// panels go before the context they refer to.
struct Fixture {
    QTemporaryDir dir;
    FakePlatform platform;
    LoggingSettings settings{dir};
    TestContext ctx{settings, platform};
    TestPanel first{ctx, 250};
    TestPanel match{ctx, 73};
    Fixture()
    {
        // The panels need the context to be built, so the context can learn their addresses only
        // afterwards.
        ctx.first = &first;
        ctx.match = &match;
    }
};

} // namespace

class TestPanelShell : public QObject {
    Q_OBJECT
private slots:
    void titleStripLayout()
    {
        Fixture f;
        QCOMPARE(f.first.lblCaption->geometry(), QRect(3, 3, 91, 20));
        // The three 16-pixel buttons touch each other: 97 + 16 = 113 and 113 + 16 = 129. The last
        // ends at 145, five pixels short of the panel's width of 150.
        QCOMPARE(f.first.cmbMinimize->geometry(), QRect(97, 5, 16, 16));
        QCOMPARE(f.first.tgbSlim->geometry(), QRect(113, 5, 16, 16));
        QCOMPARE(f.first.cmbExit->geometry(), QRect(129, 5, 16, 16));
        // This is the text TestPanel passes to the Panel constructor, whereas the other two tips
        // come from the shell.
        QCOMPARE(f.first.cmbMinimize->toolTip(), QStringLiteral("Pause"));
        QCOMPARE(f.first.tgbSlim->toolTip(), QStringLiteral("Toggle Slim Mode"));
        QCOMPARE(f.first.cmbExit->toolTip(), QStringLiteral("Exit"));
        QVERIFY(f.first.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(f.first.tmrMove.interval(), 40);
    }

    // The match panel stays on top while the player works elsewhere: its
    // title buttons must explain themselves while another window is active.
    void toolTipsShowOnAnInactivePanel()
    {
        Fixture f;
        f.match.move(100, 100);
        f.match.show();
        QWidget elsewhere;
        elsewhere.setGeometry(600, 600, 200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        // Activation is asynchronous, so the test has to wait for it. Otherwise the panel might
        // still be active and the tip would prove nothing. By default Qt shows tool tips only in
        // active windows.
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(!f.match.isActiveWindow());
        QTest::mouseMove(f.match.cmbExit, QPoint(8, 8));
        // A tip appears after a delay, so the check is repeated for up to three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Exit"));
    }

    void dragFollowsThePolledCursor()
    {
        Fixture f;
        f.first.move(500, 300);
        // The cursor position comes from the fake platform, not from the mouse event, so it has to
        // be set to match the press: 20 right of and 10 below the panel's corner.
        f.platform.cursor = QPoint(520, 310);
        QTest::mousePress(f.first.lblCaption, Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(f.first.tmrMove.isActive());
        // Offsets are held at 15 units to the pixel, the same scale as the stored window places
        // further down.
        QCOMPARE(f.first.dblDragOffsetX, 20.0 * 15);
        QCOMPARE(f.first.dblDragOffsetY, 10.0 * 15);

        // The cursor runs ahead of the strip; each tick catches up. The panel
        // may go partly off the screen.
        f.platform.cursor = QPoint(10, 5);
        // Calling the handler directly stands for one timer tick without waiting 40 ms. The new
        // place is the cursor less the offset: 10 - 20 = -10 and 5 - 10 = -5.
        f.first.tmrMove_Timer();
        QCOMPARE(f.first.pos(), QPoint(-10, -5));
        f.platform.cursor = QPoint(1275, 1020);
        f.first.tmrMove_Timer();
        QCOMPARE(f.first.pos(), QPoint(1255, 1010));

        QTest::mouseRelease(f.first.lblCaption, Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(!f.first.tmrMove.isActive());
    }

    void slimMode()
    {
        Fixture f;
        // Single-player: the toggle remembers the height it folds from.
        f.first.tgbSlim->click();
        QCOMPARE(f.first.height(), 25);
        QCOMPARE(f.first.lblBackground->height(), 25);
        QCOMPARE(f.first.intFullHeight, 250);
        // A double click on the caption flips the same toggle as the button, so it unfolds the
        // panel to the remembered 250.
        QTest::mouseDClick(f.first.lblCaption, Qt::LeftButton);
        QVERIFY(!f.first.tgbSlim->isChecked());
        QCOMPARE(f.first.height(), 250);
        QCOMPARE(f.first.lblBackground->height(), 250);
        QTest::mouseDClick(f.first.lblCaption, Qt::LeftButton);
        QCOMPARE(f.first.height(), 25);

        // Network: the full height is given, not remembered.
        f.match.tgbSlim->blockSignals(true);
        f.match.tgbSlim->setChecked(true);
        // With the button's signals blocked, checking it doesn't fold the panel by itself, and
        // this call does the work from the button's state. The panel was built 73 high, so
        // unfolding to 250 below shows that the argument is used and not the earlier height.
        SetSlimMode(&f.match, 250);
        QCOMPARE(f.match.height(), 25);
        f.match.tgbSlim->setChecked(false);
        SetSlimMode(&f.match, 250);
        QCOMPARE(f.match.height(), 250);
        QCOMPARE(f.match.lblBackground->height(), 250);
    }

    void minimizeWarning_data()
    {
        QTest::addColumn<bool>("matchShowing");
        QTest::addColumn<bool>("noWarning");
        QTest::addColumn<bool>("warned");
        // The warning needs both conditions: a visible match panel and bNoMinimizeWarning still
        // false. The panel is minimized in all three rows.
        QTest::newRow("match showing") << true << false << true;
        QTest::newRow("match showing, warning off") << true << true << false;
        QTest::newRow("no match yet") << false << false << false;
    }
    void minimizeWarning()
    {
        QFETCH(bool, matchShowing);
        QFETCH(bool, noWarning);
        QFETCH(bool, warned);
        Fixture f;
        f.ctx.bNoMinimizeWarning = noWarning;
        if (matchShowing)
            f.match.show();
        f.first.show();
        TestPanel& panel = matchShowing ? f.match : f.first;
        panel.cmbMinimize_Click();
        QVERIFY(panel.isMinimized());
        QCOMPARE(f.ctx.dlgMinimize().isVisible(), warned);
        // Showing the warning stores nothing; a write can come only from its OK button, as the
        // next test shows.
        QVERIFY(f.settings.writes.isEmpty());
    }

    void minimizeWarningOk_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("ticked") << true << QStringList{"Minimize Warning=no"};
        QTest::newRow("unticked") << false << QStringList{};
    }
    void minimizeWarningOk()
    {
        QFETCH(bool, ticked);
        QFETCH(QStringList, writes);
        Fixture f;
        f.match.show();
        f.match.cmbMinimize_Click();
        DlgMinimize& d = f.ctx.dlgMinimize();
        QVERIFY(d.isVisible());
        QCOMPARE(d.windowTitle(), QStringLiteral("Pelterbox - Information"));
        QVERIFY(d.lblText->text().startsWith("By minimizing Pelterbox you are pausing the game."));
        d.CheckNoShow->setChecked(ticked);
        d.cmdOk->click();
        QVERIFY(!d.isVisible());
        // OK silences the warning for the rest of the run whether or not the box is ticked. The
        // tick decides only whether the choice is also written to the settings.
        QVERIFY(f.ctx.bNoMinimizeWarning);
        QCOMPARE(f.settings.writes, writes);
        // Not shown again in this run.
        f.match.showNormal();
        f.match.cmbMinimize_Click();
        QVERIFY(!d.isVisible());
    }

    void exitDialogOpensBesideTheMatchPanel()
    {
        Fixture f;
        f.match.move(400, 300);
        f.match.show();
        // Topmost is set by hand so the test can see it pass from the panel to the dialog.
        f.platform.setTopmost(&f.match, true);
        f.match.cmbExit_Click();
        DlgExit* d = f.ctx.dlgExit();
        QVERIFY(d);
        QVERIFY(d->isVisible());
        QVERIFY(!f.match.isVisible());
        // The dialog opens 10 pixels right of and below the panel's corner: 400 + 10 and 300 + 10.
        QCOMPARE(d->pos(), QPoint(410, 310));
        QVERIFY(FakePlatform::isTopmost(d));
        QVERIFY(!FakePlatform::isTopmost(&f.match));
        QCOMPARE(d->windowTitle(), QStringLiteral("Pelterbox"));
        QVERIFY(d->cmbNew->isDefault());
        QCOMPARE(d->cmbNew->text(), QStringLiteral("New Game"));
        QCOMPARE(d->cmbQuit->text(), QStringLiteral("Quit"));
        QCOMPARE(d->CancelButton->text(), QStringLiteral("Cancel"));
    }

    void exitDialogReturnsToGame_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closed by its frame") << "close";
    }
    void exitDialogReturnsToGame()
    {
        QFETCH(QString, how);
        Fixture f;
        f.match.show();
        f.match.cmbExit_Click();
        // A QPointer turns null when the dialog is destroyed, which lets the end of the test check
        // for deletion without touching a dead object.
        QPointer<DlgExit> d = f.ctx.dlgExit();
        if (how == "cancel")
            d->CancelButton->click();
        else if (how == "escape")
            QTest::keyClick(d.data(), Qt::Key_Escape);
        else
            d->close();
        QVERIFY(f.match.isVisible());
        // Nothing in this test made the panel topmost beforehand, so the return to the game must
        // have done it.
        QVERIFY(FakePlatform::isTopmost(&f.match));
        // Exactly one callback is expected for each way out, so a path that both cancels and
        // closes must not report twice.
        QCOMPARE(f.ctx.returned, 1);
        QVERIFY(!f.ctx.dlgExit());
        // Deferred deletion waits for an event loop, and none runs here, so the pending delete
        // events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(d.isNull()); // the next exit makes a fresh one
        QCOMPARE(f.platform.ended, 0);
        QVERIFY(f.settings.writes.isEmpty());
    }

    void exitDialogEnds_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("startSucceeds");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<int>("started");
        QTest::addColumn<int>("ended");
        // "New Game" stores the first panel's place (it stood there when the
        // match began); "Quit" the match panel's.
        QTest::newRow("New Game") << "new" << true
                                  << QStringList{"Window Left Pelterbox=1500", "Window Top Pelterbox=3000"} << 1 << 1;
        // The attempt is still counted as started, but when it fails no place is written, the
        // program goes on running and one message is shown.
        QTest::newRow("New Game fails") << "new" << false << QStringList{} << 1 << 0;
        // Places are stored at 15 units to the pixel: the match panel at (400, -10) gives 6000 and
        // -150. A negative place is stored unclamped.
        QTest::newRow("Quit") << "quit" << true
                              << QStringList{"Window Left Pelterbox=6000", "Window Top Pelterbox=-150"} << 0 << 1;
    }
    void exitDialogEnds()
    {
        QFETCH(QString, button);
        QFETCH(bool, startSucceeds);
        QFETCH(QStringList, writes);
        QFETCH(int, started);
        QFETCH(int, ended);
        Fixture f;
        f.platform.startSucceeds = startSucceeds;
        // The two panels stand at different places so that the stored numbers reveal which of them
        // was used.
        f.first.move(100, 200);
        f.match.move(400, -10);
        f.match.show();
        f.match.cmbExit_Click();
        DlgExit* d = f.ctx.dlgExit();
        (button == "new" ? d->cmbNew : d->cmbQuit)->click();
        QCOMPARE(f.settings.writes, writes);
        QCOMPARE(f.platform.started.size(), started);
        // New Game launches the running executable again, so the path must be its own.
        if (started)
            QCOMPARE(f.platform.started.first(), QCoreApplication::applicationFilePath());
        QCOMPARE(f.platform.ended, ended);
        QCOMPARE(f.ctx.messages.size(), startSucceeds ? 0 : 1);
    }

    void centerOverFormClamps_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QPoint>("expected"); // window is 100 x 60
        // Half the spare room goes on each side: 500 + (150 - 100) / 2 = 525 and 400 + (250 - 60)
        // / 2 = 495.
        QTest::newRow("centred") << QRect(500, 400, 150, 250) << QPoint(525, 495);
        QTest::newRow("left edge") << QRect(-100, 400, 150, 250) << QPoint(0, 495);
        QTest::newRow("top edge") << QRect(500, -200, 150, 100) << QPoint(525, 0);
        // Centring would give 1250 + 25 = 1275. The window is pulled back to 1180, where its right
        // side meets 1280. Likewise, the next row's 1095 becomes 964, where the bottom meets 1024.
        QTest::newRow("right edge") << QRect(1250, 400, 150, 250) << QPoint(1180, 495);
        QTest::newRow("bottom edge") << QRect(500, 1000, 150, 250) << QPoint(525, 964);
    }
    void centerOverFormClamps()
    {
        QFETCH(QRect, owner);
        QFETCH(QPoint, expected);
        Fixture f;
        QWidget window;
        window.resize(100, 60);
        f.first.setGeometry(owner);
        CenterOverForm(f.platform, &window, &f.first);
        QCOMPARE(window.pos(), expected);
    }

    void swapPanel()
    {
        Fixture f;
        f.first.move(321, 123);
        f.first.show();
        SwapPanel(&f.first, &f.match);
        QVERIFY(!f.first.isVisible());
        QVERIFY(f.match.isVisible());
        // Only the position is taken over: the match panel keeps its own height of 73.
        QCOMPARE(f.match.geometry(), QRect(321, 123, 150, 73));

        // The network program carries height and background along.
        QPixmap pic(150, 250);
        pic.fill(Qt::red);
        f.match.setBackgroundPicture(pic);
        // 200 differs from both starting heights, 73 and 250, so finding it on the first panel
        // proves that it was carried over.
        f.match.setPanelHeight(200); // a panel's size is fixed: it changes only so
        TakePanelPlace(&f.match, &f.first, true);
        QCOMPARE(f.first.size(), QSize(150, 200));
        // Equal cache keys mean that both panels share the same pixmap contents, not merely
        // pictures that look alike.
        QCOMPARE(f.first.backgroundPicture().cacheKey(), pic.cacheKey());
        QVERIFY(!f.match.isVisible());
    }
};

// These tests create widgets, so they need the full application object that this macro sets up.
QTEST_MAIN(TestPanelShell)
#include "test_panelshell.moc"
