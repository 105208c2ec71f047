// The title strip's menu over Peltermesh's panels as the X server shows
// them: readable on every kind of panel (set-up, browser with its empty
// list's words, lobby, match). With PM_SCREENSHOT_DIR set the screens are
// kept for a person to judge.

#include "meshmatchfixture.h"

#include "shell/placeholderlist.h"
#include "tests/support/legibility.h"

#include <QtTest>

using namespace pm;
using namespace pm::test;

namespace {

void menuOver(Panel* p, const QString& shot)
{
    QVERIFY(p && QTest::qWaitForWindowExposed(p));
    p->showTitleMenu(p->lblCaption->mapToGlobal(QPoint(40, 14)));
    QMenu* menu = p->titleMenu();
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(200);
    const double ratio = textContrast(grabFromScreen(menu));
    QVERIFY2(ratio >= kReadable, qPrintable(shot + QLatin1Char(' ') + QString::number(ratio)));
    keepScreenshot(shot);
    menu->hide();
}

} // namespace

class TestDesktopNetScreen : public QObject {
    Q_OBJECT
private slots:
    void menus()
    {
        {
            MeshFixture f;
            f.start().move(300, 300);
            menuOver(&f.main(), QStringLiteral("menu-mesh-setup"));
            QVERIFY(f.toBrowser(uniqueName(QStringLiteral("Ann")), QStringLiteral("127.0.0.1")));
            auto* list = qobject_cast<PlaceholderList*>(f.browser()->lstSessions);
            QTRY_VERIFY(list->placeholderShown());
            // The grey words on the list's white: readable, if quieter than an item.
            QTest::qWait(200);
            const double ratio = textContrast(grabFromScreen(list->viewport()));
            QVERIFY2(ratio >= kReadable, qPrintable(QString::number(ratio)));
            keepScreenshot(QStringLiteral("mesh-browser-nothing-found"));
            menuOver(f.browser(), QStringLiteral("menu-mesh-browser"));
            f.browser()->cmbCreate->click();
            QTRY_VERIFY(f.lobby() && f.lobby()->isVisible());
            menuOver(f.lobby(), QStringLiteral("menu-mesh-lobby"));
        }
        Match m(2);
        QVERIFY(m.ok);
        m.game(0).move(400, 300);
        menuOver(&m.game(0), QStringLiteral("menu-mesh-match"));
    }
};

QTEST_MAIN(TestDesktopNetScreen)
#include "test_desktopnetscreen.moc"
