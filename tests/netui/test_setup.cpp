// The set-up panel and the server dialog: the name and avatar, where the
// panel opens, and the hand-over to the dialog and back.

#include "meshfixture.h"

#include "shell/matchsettings.h"
#include "tests/support/legibility.h"

#include <QApplication>
#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

// The colour in the middle of the avatar picture shown.
QRgb shownColour(netui::FrmMain& m)
{
    // One pixel stands for the whole picture, so the picture must be larger than 50 pixels each
    // way. rgb() always reports an opaque alpha, so callers compare colour only.
    return m.imgAvatar->pixmap().toImage().pixelColor(50, 50).rgb();
}

} // namespace

// Each test builds its own MeshFixture, so settings, fakes and windows start afresh and no test
// depends on another. Stored values have to go in before start(), because the panel takes up its
// name, avatar and place there. A slot ending in _data supplies the rows for the slot of the same
// name, which runs once for each row.
class TestSetup : public QObject {
    Q_OBJECT
private slots:
    // With nothing stored, the panel falls back on a centred place, an empty name and a drawn
    // avatar.
    void freshInstallation()
    {
        MeshFixture f;
        f.random.script = {0.5}; // RandomNumber(11) = 6: avatar 5
        netui::FrmMain& m = f.start();
        QVERIFY(m.isVisible());
        // Centred on the 1280 by 1024 test screen: (1280 - 150) / 2 = 565 and (1024 - 250) / 2 =
        // 387.
        QCOMPARE(m.geometry(), QRect(565, 387, 150, 250));
        QCOMPARE(m.windowTitle(), QStringLiteral("Peltermesh"));
        QCOMPARE(m.cmbMinimize->toolTip(), QStringLiteral("Pause"));
        QCOMPARE(m.txtPlayerName->text(), QString());
        QVERIFY(!m.cmbJoinGame->isEnabled());
        QCOMPARE(int(f.ctx.net().intAvatar), 5);
        QCOMPARE(f.ctx.fakeSniper()->cellsAsked.last(), (QPair<int, int>(5, 0)));
        QCOMPARE(shownColour(m), FakeMeshSniper::colourOf(5).rgb());
        QCOMPARE(f.random.reseeds, 1);
        QVERIFY(m.lblPlayerIp->text() != QStringLiteral("Player IP"));
        // The address depends on the machine running the test, so only its form is checked.
        QVERIFY(QHostAddress(m.lblPlayerIp->text()).protocol() == QAbstractSocket::IPv4Protocol);
        QVERIFY(m.lblPlayerIp->toolTip().startsWith(QStringLiteral("This is your IP-Address")));

        m.cmbExit->click();
        // Places are stored at 15 units to the pixel: 565 * 15 = 8475 and 387 * 15 = 5805. The
        // whole list is compared, so leaving by Exit must not write the name or the avatar.
        QCOMPARE(f.settings.writes, (QStringList{"Window Left=8475", "Window Top=5805"}));
        QCOMPARE(f.platform.ended, 1);
    }

    void nameEnablesOkAndIsCapped()
    {
        MeshFixture f;
        netui::FrmMain& m = f.start();
        m.activateWindow();
        QTest::keyClicks(m.txtPlayerName, QStringLiteral("A"));
        QVERIFY(m.cmbJoinGame->isEnabled());
        // With the A already typed this makes 16 letters; the field keeps the first 13, A to M,
        // and drops N, O and P.
        QTest::keyClicks(m.txtPlayerName, QStringLiteral("BCDEFGHIJKLMNOP"));
        QCOMPARE(m.txtPlayerName->text(), QStringLiteral("ABCDEFGHIJKLM"));
        // Cleared by the program and not by a key, so the button has to follow every change of the
        // text, not only typing.
        m.txtPlayerName->clear();
        QVERIFY(!m.cmbJoinGame->isEnabled());
    }

    void storedNameIsSelected()
    {
        MeshFixture f;
        f.store("Name", "Anna");
        netui::FrmMain& m = f.start();
        QCOMPARE(m.txtPlayerName->text(), QStringLiteral("Anna"));
        QCOMPARE(m.txtPlayerName->selectedText(), QStringLiteral("Anna"));
        QVERIFY(m.cmbJoinGame->isEnabled());
    }

    // Avatars run from 0 to 10, so the rows cover a step off either end and an ordinary step each
    // way.
    void avatarButtonsWrap_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("expected");
        QTest::newRow("next on 10") << "10" << true << 0;
        QTest::newRow("previous on 0") << "0" << false << 10;
        QTest::newRow("next on 4") << "4" << true << 5;
        QTest::newRow("previous on 4") << "4" << false << 3;
    }
    void avatarButtonsWrap()
    {
        QFETCH(QString, stored);
        QFETCH(bool, next);
        QFETCH(int, expected);
        MeshFixture f;
        f.store("Avatar", stored);
        netui::FrmMain& m = f.start();
        (next ? m.cmbNextAvatar : m.cmbPreviousAvatar)->click();
        // The number kept and the picture shown are checked separately, since one could change
        // without the other.
        QCOMPARE(int(f.ctx.net().intAvatar), expected);
        QCOMPARE(shownColour(m), FakeMeshSniper::colourOf(expected).rgb());
    }

    // Anything but a whole number 0 to 10 has no picture: it counts as
    // missing and a random avatar is drawn.
    void storedAvatar_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("3") << "3" << 3;
        QTest::newRow("10") << "10" << 10;
        // Blanks around a number are ignored, so this still counts as a whole number.
        QTest::newRow("padded") << " 7 " << 7;
        QTest::newRow("11") << "11" << 2;
        QTest::newRow("-1") << "-1" << 2;
        QTest::newRow("fraction") << "2.5" << 2;
        QTest::newRow("word") << "tiger" << 2;
        QTest::newRow("empty") << "" << 2;
    }
    void storedAvatar()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        MeshFixture f;
        // The draw gives 2, which none of the valid rows expects, so a fallback can't pass for a
        // stored value.
        f.random.script = {0.25}; // RandomNumber(11) = 3: avatar 2
        f.store("Avatar", stored);
        f.start();
        QCOMPARE(int(f.ctx.net().intAvatar), expected);
    }

    void placement_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QPoint>("expected");
        // 1500 / 15 = 100 and 3000 / 15 = 200.
        QTest::newRow("stored place") << "1500"
                                      << "3000" << QPoint(100, 200);
        // A place partly off the left or top edge is accepted as it is: -600 / 15 = -40 and -45 /
        // 15 = -3.
        QTest::newRow("negative kept") << "-600"
                                       << "-45" << QPoint(-40, -3);
        // 19200 / 15 = 1280, the first column beyond the screen. One bad coordinate discards both,
        // so the good top is dropped too and the panel is centred.
        QTest::newRow("left at screen width") << "19200"
                                              << "100" << QPoint(565, 387);
        // 15360 / 15 = 1024, the first row below the screen.
        QTest::newRow("top at screen height") << "100"
                                              << "15360" << QPoint(565, 387);
        QTest::newRow("not a number") << "x"
                                      << "100" << QPoint(565, 387);
    }
    void placement()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QPoint, expected);
        MeshFixture f;
        f.store("Window Left", left);
        f.store("Window Top", top);
        QCOMPARE(f.start().pos(), expected);
    }

    // OK saves the name and avatar, hides the panel, and prepares the browser and lobby out of
    // sight while the dialog asks for a server.
    void okHandsOverToTheServerDialog()
    {
        MeshFixture f;
        f.store("Avatar", "6");
        netui::FrmMain& m = f.start();
        m.move(300, 200);
        m.tgbSlim->click(); // a slim panel is unfolded for the browser
        QCOMPARE(m.height(), 25);
        m.txtPlayerName->setText(QStringLiteral("Anna"));
        m.cmbJoinGame->click();

        // Exactly these two in this order: the window's place is not written here, although the
        // panel was moved.
        QCOMPARE(f.settings.writes, (QStringList{"Name=Anna", "Avatar=6"}));
        QCOMPARE(f.ctx.net().strPlayerName, QStringLiteral("Anna"));
        QVERIFY(!m.isVisible());
        netui::FrmConnect* browser = f.browser();
        QVERIFY(browser && !browser->isVisible());
        // The browser takes over the panel's moved position at the full height of 250, not the
        // slim 25.
        QCOMPARE(browser->geometry(), QRect(300, 200, 150, 250));
        QVERIFY(!browser->cmdJoin->isEnabled());
        // The list must not refresh while no server has been chosen.
        QVERIFY(!browser->tmrRefreshList.isActive());
        QVERIFY(f.lobby() && !f.lobby()->isVisible());

        netui::DlgServer* d = f.dialog();
        QVERIFY(d && d->isVisible());
        QVERIFY(FakePlatform::isTopmost(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("Peltermesh - Specify a server"));
        QCOMPARE(d->size(), QSize(300, 109)); // room for the explanation at the panel font
        // Centred over the set-up panel when it was made.
        QCOMPARE(d->geometry().center(), QRect(300, 200, 150, 250).center());
    }

    void dialogCancelGoesBackWithFreshPanels()
    {
        MeshFixture f;
        netui::DlgServer& d = f.toDialog(QStringLiteral("Anna"));
        // A QPointer turns null when its object is destroyed, which tells destroyed panels from
        // hidden ones.
        QPointer<netui::FrmConnect> browser = f.browser();
        QPointer<netui::FrmServer> lobby = f.lobby();
        d.cmdCancel->click();
        QVERIFY(!d.isVisible());
        QVERIFY(f.main().isVisible());
        QVERIFY(!f.ctx.net().objDirectPlay());
        // Polled, because the destruction may need a turn of the event loop after the click.
        QTRY_VERIFY(!browser && !lobby); // destroyed, not only hidden
        QVERIFY(f.ctx.messages.isEmpty());

        // The dialog is kept: the next OK shows the same one again.
        f.main().cmbJoinGame->click();
        QCOMPARE(f.dialog(), &d);
        QVERIFY(d.isVisible());
        QVERIFY(f.browser() && f.browser() != browser);
    }

    // Both ways out must do what Cancel does, or the player would be left with no visible window.
    void escapeAndTheCloseBoxCancelToo()
    {
        MeshFixture f;
        netui::DlgServer& d = f.toDialog(QStringLiteral("Anna"));
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QVERIFY(f.main().isVisible());
        // The dialog is reused, so the reference d is still good for the second round.
        f.main().cmbJoinGame->click();
        QVERIFY(d.isVisible());
        d.close();
        QVERIFY(!d.isVisible());
        QVERIFY(f.main().isVisible());
    }

    void noTransportEndsTheProgram()
    {
        MeshFixture f;
        netui::DlgServer& d = f.toDialog(QStringLiteral("Anna"));
        // Set once the dialog is up, so that the failure is met by its OK button and not on the
        // way there.
        f.ctx.noTransport = true;
        d.cmdOK->click();
        // Comparing the whole list also proves that the message appears just once.
        QCOMPARE(f.ctx.messages,
                 QStringList{"Failed to initialize DirectPlay.\r\nMake sure you have DirectX 7 or later "
                             "installed on your system."});
        QVERIFY(!FakePlatform::isTopmost(&d)); // the box is not hidden behind it
        QCOMPARE(f.platform.ended, 1);
    }

    // Every label with every text it can show, at its own font. The lobby's
    // value labels are wider than the design's 94 pixels for this.
    void everyLabelTextFits()
    {
        MeshFixture f;
        // Going as far as the dialog brings the browser and lobby into being too, so their labels
        // can be measured while hidden.
        f.toDialog(QStringLiteral("Anna"));
        // Collected over the whole test, so one run names every label that is too narrow.
        QStringList misfits;
        netui::FrmMain& m = f.main();
        checkLabelFits(misfits, m.lblPlayerName, m.lblPlayerName->text());
        // The longest text an IPv4 address can take.
        checkLabelFits(misfits, m.lblPlayerIp, QStringLiteral("255.255.255.255"));
        checkLabelFits(misfits, m.lblPlayerIp, QStringLiteral("Player IP"));
        checkLabelFits(misfits, f.dialog()->lblServer, f.dialog()->lblServer->text());
        checkLabelFits(misfits, f.browser()->Label1, f.browser()->Label1->text());
        netui::FrmServer& lobby = *f.lobby();
        for (const auto& level : match::kIntervals)
            checkLabelFits(misfits, lobby.lblInterval, QString::fromLatin1(level.label));
        for (const auto& level : match::kDifficulties)
            checkLabelFits(misfits, lobby.lblDifficulty, QString::fromLatin1(level.label));
        for (const auto& level : match::kTimeLimits)
            checkLabelFits(misfits, lobby.lblTimeLimit, QString::fromLatin1(level.label));
        for (int v = 50; v <= 250; ++v) // a stored limit between the steps shows too
            checkLabelFits(misfits, lobby.lblScoreLimit, match::netScoreLabel(std::int16_t(v)));
        checkLabelFits(misfits, lobby.lblCaption, lobby.lblCaption->text());
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("; "))));
    }

    // On the set-up panel the button minimizes at once, without bringing up the dlgMinimize
    // window.
    void minimizeWithoutWarning()
    {
        MeshFixture f;
        netui::FrmMain& m = f.start();
        m.cmbMinimize->click();
        QVERIFY(m.isMinimized());
        QVERIFY(!f.ctx.dlgMinimize().isVisible());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestSetup)
#include "test_setup.moc"
