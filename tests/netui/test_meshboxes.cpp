// Every box Peltermesh shows over its panels, and the server dialog, as the
// X server really draws them: their words must stand out from their
// background whatever the panel's own colours are.

#include "meshmatchfixture.h"

#include "netui/frmprivatemessage.h"
#include "netui/netsniper.h"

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

// The players' match panels side by side, Anna's first, so one picture
// shows them all.
void spreadPanels(Match& m)
{
    for (std::size_t i = 0; i < m.peers.size(); ++i)
        if (m.peers[i])
            m.game(int(i)).move(20 + 165 * int(i), 40);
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
        QTest::newRow("nobody could take over")
            << "lobby"
            << "The host left, and none of the players who stayed could reach all the others, so nobody could take "
               "over. The game is over."
            << false;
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

    // The boxes of the match: the whisper dialog (with a line typed, OK
    // pressable), the exit dialog and the pause warning.
    void matchBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("private message") << "private message";
        QTest::newRow("exit") << "exit";
        QTest::newRow("pause warning") << "pause warning";
    }
    void matchBoxes()
    {
        QFETCH(QString, box);
        Match m(2);
        QVERIFY(m.ok);
        spreadPanels(m);
        netui::FrmGame& g = m.game(0);
        QWidget* w = nullptr;
        if (box == QLatin1String("private message")) {
            g.lblName_DblClick(1);
            netui::FrmPrivateMessage& d = m[0].ctx.frmPrivateMessage();
            QTest::keyClicks(d.txtMessage, QStringLiteral("meet me at the bridge"));
            w = &d;
        } else if (box == QLatin1String("exit")) {
            g.cmbExit->click();
            w = m[0].ctx.dlgExit();
        } else {
            g.cmbMinimize->click();
            w = &m[0].ctx.dlgMinimize();
            // One text for both programs, with the name of the one that shows it.
            QVERIFY(m[0].ctx.dlgMinimize().lblText->text().startsWith(
                QStringLiteral("By minimizing Peltermesh you are pausing the game.")));
        }
        QVERIFY(w && w->isVisible());
        const Measured r
            = measureWindow(w, QStringLiteral("match-box-") + QString(box).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY2(!r.report.isEmpty(), "nothing measured");
        QVERIFY2(r.lowest >= kReadable, qPrintable(r.report.join(QStringLiteral("; "))));
    }

    // The match panel's own words (names, scores, caption) read on its
    // picture with three and with six players, when the meter fills, when a
    // player has paused, and with an attack under way.
    void matchPanelReads_data()
    {
        QTest::addColumn<int>("players");
        QTest::addColumn<QString>("scene");
        QTest::newRow("three players") << 3 << "start";
        QTest::newRow("six players") << 6 << "start";
        QTest::newRow("energy filling") << 3 << "energy";
        QTest::newRow("paused rows") << 3 << "paused";
        QTest::newRow("attack half open") << 3 << "attack";
    }
    void matchPanelReads()
    {
        QFETCH(int, players);
        QFETCH(QString, scene);
        Match m(players);
        QVERIFY(m.ok);
        spreadPanels(m);
        netui::FrmGame& g = m.game(0);
        if (scene == QLatin1String("energy")) {
            // Three stages of the meter; the last one full, its buttons on.
            for (int i = 0; i < players - 1; ++i) {
                while (m.rules(i).intEnergy() < 20 + 30 * i)
                    m.rules(i).tmrEnergy_Timer();
            }
            m.fill(players - 1);
        } else if (scene == QLatin1String("paused")) {
            m.game(1).cmbMinimize->click();
            m[1].ctx.dlgMinimize().hide();
            QVERIFY(m.sync());
            QVERIFY(!g.lblName[1]->isEnabled());
        } else if (scene == QLatin1String("attack")) {
            m.fill(0);
            m[0].random.script = {0.3, 0.6};
            g.cmbAttack[1]->click();
            netui::NetSniper& bert = *m[1].ctx.encounter();
            QTRY_VERIFY_WITH_TIMEOUT(bert.sniperWindow().isVisible(), kWaitMs);
            FrmSniperBehind& view = m[0].ctx.encounter()->attackerView();
            // Kept while the doors are half way: the view's left door a
            // quarter of the window to the left.
            QTRY_VERIFY_WITH_TIMEOUT(view.doorLeftX() <= -FrmSniperBehind::kSize / 4, kWaitMs);
            keepScreenshot(QStringLiteral("match-attack-doors-half-open"));
            QVERIFY(view.isVisible());
        }
        // Anna's panel: the rows' words, with the greyed row of a paused
        // player left out (it is meant to recede).
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QTest::qWait(300);
        keepScreenshot(QStringLiteral("match-")
                       + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        double lowest = 100;
        QStringList report;
        for (int r = 0; r < players; ++r) {
            if (!g.lblName[r]->isEnabled())
                continue;
            for (QLabel* l : {static_cast<QLabel*>(g.lblName[r]), g.lblScore[r]}) {
                const double ratio = textContrast(grabFromScreen(l));
                lowest = std::min(lowest, ratio);
                report << QStringLiteral("%1: %2").arg(l->text()).arg(ratio, 0, 'f', 2);
            }
        }
        QVERIFY2(lowest >= kReadable, qPrintable(report.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestMeshBoxes)
#include "test_meshboxes.moc"
