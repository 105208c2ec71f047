// Pelterbox as a screen reader meets it: every panel and window walked
// through the toolkit's accessibility tree, where no control may go
// without a name, and the changes a player must hear announced.

#include "solofixture.h"

#include "shell/dialogs.h"
#include "shell/statisticswindow.h"
#include "tests/shell/accessibilitywalk.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

} // namespace

// Each case builds its own SoloFixture, with a fresh store and fakes, so no score or setting
// carries over from one case to the next.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    // Opens the windows in the order a player could reach them and checks each while it is up.
    // Starting the match hides the preferences panel and the exit button hides the match panel, so
    // each has to be checked before the click that leaves it.
    void everyControlNamed()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        // A failed QVERIFY2 returns from this lambda only, so the test goes on to the next window
        // and one run can report several.
        const auto check = [](const QString& what, QWidget* w) {
            QVERIFY2(w && w->isVisible(), qPrintable(what));
            int controls = 0;
            const QStringList unnamed = unnamedControls(w, &controls);
            // A walk that finds no controls would also find none unnamed, so an empty count fails
            // rather than passing for a good result.
            QVERIFY2(controls > 0, qPrintable(what));
            QVERIFY2(unnamed.isEmpty(), qPrintable(what + QStringLiteral(": ") + unnamed.join(QStringLiteral("; "))));
        };
        check(QStringLiteral("preferences panel"), &m);
        m.actStatistics->trigger();
        check(QStringLiteral("statistics"), f.ctx.statisticsWindow());
        m.actHowToPlay->trigger();
        check(QStringLiteral("how to play"), f.ctx.howToPlayWindow());
        m.actAbout->trigger();
        check(QStringLiteral("about"), f.ctx.aboutBox());
        f.ctx.dlgMinimize().showWarning();
        check(QStringLiteral("minimize warning"), &f.ctx.dlgMinimize());
        m.showTitleMenuFromKeyboard();
        check(QStringLiteral("title menu"), m.titleMenu());
        m.titleMenu()->hide();

        m.cmbStartGame->click();
        solo::FrmGame* g = f.ctx.frmGame();
        check(QStringLiteral("match panel"), g);
        g->cmbExit->click();
        check(QStringLiteral("exit dialog"), f.ctx.dlgExit());
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
    }

    // The title buttons and arrows are read by what they do, the arrows
    // with the value they step.
    void namesSayWhatTheControlsDo()
    {
        SoloFixture f;
        solo::FrmMain& m = f.start();
        // Both lambdas ask the accessibility interface, not the widget's own properties, so they
        // see the text a screen reader would be given.
        const auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
        const auto description
            = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description); };
        QCOMPARE(name(m.cmbMinimize), QStringLiteral("Minimize"));
        QCOMPARE(name(m.tgbSlim), QStringLiteral("Toggle Slim Mode"));
        QCOMPARE(name(m.cmbExit), QStringLiteral("Exit"));
        QCOMPARE(name(m.cmbDifficultyDown), QStringLiteral("Difficulty down"));
        QCOMPARE(name(m.cmbScoreLimitUp), QStringLiteral("Score limit up"));
        // The arrow's name stays fixed while its description carries the value: Medium on a fresh
        // store, Tough after one step up.
        QCOMPARE(description(m.cmbDifficultyUp), QStringLiteral("Difficulty: Medium"));
        m.cmbDifficultyUp->click();
        // The new description is waited for through the event loop. Once one arrow has it, the
        // other must have it too, without a further wait.
        QTRY_COMPARE(description(m.cmbDifficultyUp), QStringLiteral("Difficulty: Tough"));
        QCOMPARE(description(m.cmbDifficultyDown), QStringLiteral("Difficulty: Tough"));
    }

    // A score that changes is announced as a changed name of its label.
    void scoreChangesAnnounced()
    {
        SoloFixture f;
        f.start().cmbStartGame->click();
        solo::FrmGame* g = f.ctx.frmGame();
        QList<QPair<QObject*, int>> seen;
        // Set only after the match has started, so the announcements made while the panel opens
        // are not recorded.
        f.ctx.announcementWatcher = [&seen](QObject* o, int type) { seen.append({o, type}); };
        f.ctx.match().encounterEnded(true);
        QCOMPARE(g->lblScorePlayer->text(), QStringLiteral("1"));
        // The whole list is compared: the player's score goes from 0 to 1 and gives exactly one
        // event. A repeat, or an event for the computer's unchanged 0, would fail.
        QCOMPARE(seen, (QList<QPair<QObject*, int>>{{g->lblScorePlayer, int(QAccessible::NameChanged)}}));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
