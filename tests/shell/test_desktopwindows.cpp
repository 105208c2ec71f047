// The windows the title strip's menu opens, as the X server shows them:
// every word readable against its background and whole in its place, for
// both programs. The statistics window is shown with a full record of
// mixed reactions. With PM_SCREENSHOT_DIR set the screens are kept.

#include "shell/panel.h"
#include "shell/reactions.h"
#include "shell/shellcontext.h"
#include "shell/statisticswindow.h"
#include "tests/support/fakes.h"
#include "tests/support/legibility.h"
#include "tests/support/programcontext.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

using namespace pm;
using namespace pm::test;

namespace {

using Ctx = pm::test::ProgramContext;

class PlainPanel : public Panel {
public:
    using Panel::Panel;
    void cmbMinimize_Click() override { }
    void cmbExit_Click() override { }
};

// A hundred reactions as a player makes them: mostly hits between 230 and
// 700 ms, some misses with and without a time, some shots taken first.
void fillMixed(ReactionRecord& rec)
{
    for (int i = 0; i < 100; ++i) {
        if (i % 9 == 4)
            rec.recordReaction({ReactionOutcome::Fired, -1});
        else if (i % 11 == 7)
            rec.recordReaction({ReactionOutcome::Missed, 180 + (i * 37) % 400});
        else if (i == 50)
            rec.recordReaction({ReactionOutcome::Missed, -1});
        else
            rec.recordReaction({ReactionOutcome::Hit, 230 + (i * 53) % 470});
    }
    for (int m = 0; m < 7; ++m)
        rec.matchEnded(m % 3 != 0);
}

} // namespace

class TestDesktopWindows : public QObject {
    Q_OBJECT
private slots:
    void windows_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Pelterbox") << QStringLiteral("Pelterbox");
        QTest::newRow("Peltermesh") << QStringLiteral("Peltermesh");
    }

    void windows()
    {
        QFETCH(QString, program);
        const QString tag = program.toLower();
        QTemporaryDir dir;
        FakePlatform platform;
        LoggingSettings settings(dir);
        Ctx ctx(settings, platform, program);
        PlainPanel panel(ctx, QStringLiteral("Pause"), 150, 250);
        panel.move(200, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // The menu over the panel's caption.
        panel.showTitleMenu(panel.mapToGlobal(QPoint(40, 20)));
        QMenu* menu = panel.titleMenu();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::qWait(200);
        const double menuContrast = textContrast(grabFromScreen(menu));
        QVERIFY2(menuContrast >= kReadable, qPrintable(QString::number(menuContrast)));
        const QFontMetrics fm(menu->font());
        for (QAction* a : menu->actions())
            QVERIFY2(fm.horizontalAdvance(a->text()) < menu->width() - 20, qPrintable(a->text()));
        keepScreenshot(QStringLiteral("menu-") + tag);
        menu->hide();

        // Statistics with a full record.
        fillMixed(ctx.reactionRecord());
        ctx.showStatistics(&panel);
        StatisticsWindow* stats = ctx.statisticsWindow();
        const Measured m = measureWindow(stats, QStringLiteral("statistics-") + tag);
        QVERIFY2(m.lowest >= kReadable, qPrintable(m.report.join(QLatin1String(", "))));
        QVERIFY(!stats->lblEmpty->isVisible());
        QStringList misfits;
        // The longest each row can say.
        checkLabelFits(misfits, stats->lblLast, QStringLiteral("Last: missed, pressed too soon"));
        checkLabelFits(misfits, stats->lblLast, QStringLiteral("Last: missed after 60000 ms"));
        checkLabelFits(misfits, stats->lblBest, QStringLiteral("Best hit: 60000 ms"));
        checkLabelFits(misfits, stats->lblMedian, QStringLiteral("Median of the last 20 hits: 60000 ms"));
        checkLabelFits(misfits, stats->lblSpread, QStringLiteral("Half of them within 60000–60000 ms"));
        checkLabelFits(misfits, stats->lblHitRate, QStringLiteral("Hit rate: 100 % of 100"));
        checkLabelFits(misfits, stats->lblMatches, QStringLiteral("Matches won: 99999 of 99999"));
        checkLabelFits(misfits, stats->lblEmpty, stats->lblEmpty->text());
        for (QLabel* l : stats->findChildren<QLabel*>())
            checkLabelFits(misfits, l, l->text());
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1String("; "))));
        // The picture: a bar of each kind drawn in its colour.
        const QImage chart = grabFromScreen(stats->chart);
        for (const QColor& c : {stats->chart->hitColour(), stats->chart->missColour(), stats->chart->firedColour()}) {
            int n = 0;
            for (int y = 0; y < chart.height(); ++y)
                for (int x = 60; x < chart.width(); ++x)
                    n += chart.pixelColor(x, y) == c ? 1 : 0;
            QVERIFY2(n > 20, qPrintable(c.name()));
        }
        stats->hide();

        // How to play: the rules whole in width (no sideways scrolling),
        // readable.
        ctx.showHowToPlay(&panel);
        QDialog* rules = ctx.howToPlayWindow();
        const Measured r = measureWindow(rules, QStringLiteral("howtoplay-") + tag);
        QVERIFY2(r.lowest >= kReadable, qPrintable(r.report.join(QLatin1String(", "))));
        auto* text = rules->findChild<QPlainTextEdit*>();
        QVERIFY(!text->horizontalScrollBar()->isVisible());
        const double textRatio = textContrast(grabFromScreen(text->viewport()));
        QVERIFY2(textRatio >= kReadable, qPrintable(QString::number(textRatio)));
        rules->hide();

        // About.
        ctx.showAbout(&panel);
        const Measured a = measureWindow(ctx.aboutBox(), QStringLiteral("about-") + tag);
        QVERIFY2(a.lowest >= kReadable, qPrintable(a.report.join(QLatin1String(", "))));
        ctx.aboutBox()->hide();
    }
};

QTEST_MAIN(TestDesktopWindows)
#include "test_desktopwindows.moc"
