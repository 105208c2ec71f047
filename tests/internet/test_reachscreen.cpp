// What a player reads about reaching others over the Internet, as the X
// server draws it: every host line in the lobby's chat box (the line is
// there whole, the box scrolled so its start shows, the words readable),
// the server dialog's word on an address it cannot read, and the browser's
// word that nothing answered, and the tip on a lobby entry saying how we
// are linked to that player. With PM_SCREENSHOT_DIR set the screens are
// kept for a person to judge.
#include "netui/serveraddress.h"
#include "tests/netui/meshmatchfixture.h"

#include "netui/frmserver.h"
#include "netui/playerpaths.h"

#include "netui/routerline.h"
#include "shell/placeholderlist.h"
#include "tests/support/legibility.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

using namespace pm;
using namespace pm::test;
using L = netui::RouterLine;

class TestReachScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server");
    }

    void hostLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("reachable") << L::reachableText(QStringLiteral("203.0.114.1"));
        QTest::newRow("reachable at a port") << L::reachableText(QStringLiteral("203.0.114.1:29761"));
        QTest::newRow("reachable again") << L::reachableAgainText(QStringLiteral("203.0.114.1"));
        QTest::newRow("checked") << L::checkedText(QStringLiteral("203.0.114.1:29761"));
        QTest::newRow("provider's NAT") << L::providerNatText();
        QTest::newRow("provider's NAT, IPv6") << L::providerNatIpv6Text(QStringLiteral("[2a01:4f8:77::10]"));
        QTest::newRow("second NAT") << L::secondNatText(29760);
        QTest::newRow("not opened") << L::notOpenedText(29760);
        QTest::newRow("IPv6") << L::ipv6Text(QStringLiteral("[2a01:4f8:77::10]:29761"));
        QTest::newRow("lost") << L::lostText(29760);
    }
    void hostLines()
    {
        QFETCH(QString, line);
        MeshFixture f;
        QVERIFY(f.host(uniqueName(QStringLiteral("Hana"))));
        f.lobby()->move(300, 300);
        QVERIFY(QTest::qWaitForWindowExposed(f.lobby()));
        f.ctx.AddChatLine(line);
        QVERIFY(f.lobby()->chatText().endsWith(line));
        QTest::qWait(200);
        // The box holds two lines and a half; the line shows from its start.
        QPlainTextEdit* box = f.lobby()->txtChat;
        // (A line too long for the box goes on below an arrow, a piece a block.)
        QTextBlock first = box->document()->lastBlock();
        while (first.previous().isValid() && first.text().startsWith(QStringLiteral("\u21B3 ")))
            first = first.previous();
        const QRect start = box->cursorRect(QTextCursor(first));
        QVERIFY2(start.top() >= 0 && start.bottom() <= box->viewport()->height(),
                 qPrintable(QStringLiteral("the line starts at %1..%2 of %3")
                                .arg(start.top())
                                .arg(start.bottom())
                                .arg(box->viewport()->height())));
        const double ratio = textContrast(grabFromScreen(f.lobby()->txtChat->viewport()));
        QVERIFY2(ratio >= kReadable, qPrintable(QString::number(ratio)));
        keepScreenshot(QStringLiteral("lobby-line-") + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), '-'));
    }

    void unreadableAddressIsExplained()
    {
        MeshFixture f;
        f.ctx.realBoxes = true;
        netui::DlgServer& d = f.toDialog(QStringLiteral("Anna"));
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.txtServer->setText(QStringLiteral("203.0.114.1:http"));
        const Measured m = measureModalBox([&] { d.cmdOK->click(); }, QStringLiteral("box-server-address"));
        QCOMPARE(m.text, netui::serverAddressHelpText());
        QVERIFY2(m.lowest >= kReadable, qPrintable(m.report.join(QStringLiteral("; "))));
        QVERIFY(d.isVisible());
        QVERIFY(d.cmdOK->isEnabled()); // nothing was searched
    }

    // Hovering another player's entry shows how we are linked to it, in a
    // tip a player can read (the lobby's style must not reach it).
    void entryTipSaysHowWeAreLinked()
    {
        MeshFixture anna, ben;
        const QString annaName = uniqueName(QStringLiteral("Anna"));
        QVERIFY(anna.host(annaName));
        QVERIFY(join(ben, uniqueName(QStringLiteral("Ben")), annaName));
        QTRY_COMPARE(ben.players().size(), 2);
        netui::FrmServer* lobby = ben.lobby();
        lobby->move(300, 300);
        QVERIFY(QTest::qWaitForWindowExposed(lobby));
        const net::NetContext& n = ben.ctx.net();
        const int row = n.lngPlayerIds[0] == n.lngMyPlayerId ? 1 : 0;
        QListWidget* list = lobby->lstPlayers;
        QTRY_COMPARE(list->item(row)->toolTip(), netui::PlayerPaths::directText());
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &hover);
        QWidget* tip = nullptr;
        QTRY_VERIFY((tip = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    return w;
            return static_cast<QWidget*>(nullptr);
        }()));
        QCOMPARE(qobject_cast<QLabel*>(tip)->text(), netui::PlayerPaths::directText());
        QTest::qWait(200);
        const double ratio = textContrast(grabFromScreen(tip));
        QVERIFY2(ratio >= kReadable, qPrintable(QString::number(ratio)));
        keepScreenshot(QStringLiteral("lobby-entry-tip"));
    }

    void emptySearchSaysWhatAnswered()
    {
        MeshFixture f;
        f.start().move(300, 300);
        QVERIFY(f.toBrowser(uniqueName(QStringLiteral("Ann")), QStringLiteral("127.0.0.1")));
        auto* list = qobject_cast<PlaceholderList*>(f.browser()->lstSessions);
        QTRY_VERIFY(list->placeholderText().contains(QLatin1String("nothing listens")));
        QTest::qWait(200);
        const double ratio = textContrast(grabFromScreen(list->viewport()));
        QVERIFY2(ratio >= kReadable, qPrintable(QString::number(ratio)));
        keepScreenshot(QStringLiteral("browser-nothing-listens"));
    }
};

QTEST_MAIN(TestReachScreen)
#include "test_reachscreen.moc"
