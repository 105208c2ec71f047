// Peltermesh's panels beyond the match: the empty session list says where
// nothing was found, drawn in grey and not an item anyone could select or
// join; every panel opens the title strip's menu and walks its controls in
// reading order with Tab.

#include "meshfixture.h"

#include "shell/placeholderlist.h"

#include <QContextMenuEvent>
#include <QtTest>

using namespace pm;
using namespace pm::test;

namespace {

// Pixels of grey words on the list's white as drawn: darker than the
// background, no darker than the placeholder's grey, and without colour.
int greyPixels(PlaceholderList* list)
{
    const QImage img = list->viewport()->grab().toImage();
    const int darkest = list->placeholderColour().lightness() - 8;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const bool grey = std::abs(c.red() - c.green()) < 10 && std::abs(c.green() - c.blue()) < 10;
            n += grey && c.lightness() < 200 && c.lightness() >= darkest ? 1 : 0;
        }
    return n;
}

void checkPanel(Panel* p, const char* what)
{
    QVERIFY2(p && p->isVisible(), what);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(40, 10), p->lblCaption->mapToGlobal(QPoint(40, 10)));
    QApplication::sendEvent(p->lblCaption, &e);
    QVERIFY2(p->titleMenu()->isVisible(), what);
    QCOMPARE(p->titleMenu()->actions().size(), 5); // and "Open router port"
    p->titleMenu()->hide();
    // Tab visits the controls as they are read: row by row, left to right.
    const QList<QWidget*> chain = p->tabChain();
    QVERIFY2(!chain.isEmpty(), what);
    for (int i = 1; i < chain.size(); ++i) {
        const QWidget* a = chain[i - 1];
        const QWidget* b = chain[i];
        const bool sameRow = std::abs(a->y() - b->y()) <= 6;
        QVERIFY2(sameRow ? a->x() < b->x() : a->y() < b->y(),
                 qPrintable(QStringLiteral("%1: %2 before %3").arg(what, a->objectName(), b->objectName())));
    }
}

} // namespace

class TestDesktopNet : public QObject {
    Q_OBJECT
private slots:
    void emptyListSaysWhere()
    {
        MeshFixture f;
        checkPanel(&f.start(), "set-up panel");
        QVERIFY(f.toBrowser(uniqueName(QStringLiteral("Ann")), QStringLiteral("127.0.0.1")));
        auto* list = qobject_cast<PlaceholderList*>(f.browser()->lstSessions);
        QVERIFY(list);
        QTRY_VERIFY(!f.ctx.net().busy());
        QCOMPARE(list->count(), 0);
        QVERIFY(list->placeholderShown());
        // Then whether anything answered there: the machine, with nothing on the port.
        QTRY_COMPARE(list->placeholderText(),
                     QStringLiteral("No game found at 127.0.0.1: the machine answers, but nothing listens on port %1.")
                         .arg(f.ctx.net().defaultPort()));
        QVERIFY(greyPixels(list) > 30); // drawn, in grey

        // Not an item: a click selects nothing, a double click joins nothing.
        const QPoint at(40, 12);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(list->selectedItems().isEmpty());
        QVERIFY(!f.browser()->cmdJoin->isEnabled());
        QVERIFY(!f.ctx.net().busy());

        // An empty address searches the local network, and says so.
        f.dialog()->txtServer->setText(QStringLiteral("  "));
        QCOMPARE(f.browser()->nothingFoundText(), QStringLiteral("No game found on the local network."));
        f.dialog()->txtServer->setText(QStringLiteral("127.0.0.1"));

        checkPanel(f.browser(), "session browser");

        // A refresh under way shows no verdict until it has one.
        f.browser()->cmdRefresh->click();
        QVERIFY(!list->placeholderShown());
        QTRY_VERIFY(list->placeholderShown());
        QVERIFY(greyPixels(list) > 30);
    }

    // The router switch sits in the menu beside "Sound" and says what the
    // store says; a press turns the stored value round for the next hosting.
    void routerSwitchIsStored()
    {
        MeshFixture f;
        Panel& p = f.start();
        QAction* sw = nullptr;
        for (QAction* a : p.titleMenu()->actions())
            if (a->text() == QStringLiteral("Open router port"))
                sw = a;
        QVERIFY(sw && sw->isCheckable());
        QCOMPARE(p.titleMenu()->actions().indexOf(sw), 3); // after "Sound", before "About…"
        emit p.titleMenu()->aboutToShow();
        QVERIFY(sw->isChecked()); // on by default
        sw->trigger();
        QCOMPARE(f.settings.SettingsStore::read(QStringLiteral("Open Router Port"), QString()), QStringLiteral("no"));
        QVERIFY(!sw->isChecked());
        sw->trigger();
        QCOMPARE(f.settings.SettingsStore::read(QStringLiteral("Open Router Port"), QString()), QStringLiteral("yes"));
    }

    void lobbyMenuAndKeyboard()
    {
        MeshFixture f;
        QVERIFY(f.host(uniqueName(QStringLiteral("Bo"))));
        checkPanel(f.lobby(), "lobby");
    }
};

QTEST_MAIN(TestDesktopNet)
#include "test_desktopnet.moc"
