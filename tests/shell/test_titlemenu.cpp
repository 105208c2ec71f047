// The title strip's menu on a panel: its entries in order, where it opens
// (a right click on the caption, the menu key; nowhere else), what each
// entry does, and that the strip's own mouse work stays as it was. Also the
// keyboard's way round a panel with steppers.

#include "shell/functions.h"
#include "shell/helptexts.h"
#include "shell/panel.h"
#include "shell/reactions.h"
#include "shell/shellcontext.h"
#include "shell/statisticswindow.h"
#include "shell/style.h"
#include "tests/support/fakes.h"
#include "tests/support/programcontext.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

using namespace pm;
using pm::test::FakePlatform;
using pm::test::LoggingSettings;

namespace {

using Ctx = pm::test::ProgramContext;

// A panel with two stepper rows, a lone picture button and a text button,
// made in an order that is not the reading order.
class StepperPanel : public Panel {
public:
    explicit StepperPanel(ShellContext& ctx) : Panel(ctx, QStringLiteral("Pause"), 150, 250)
    {
        start = new QPushButton(QStringLiteral("Start game"), this);
        start->setObjectName(QStringLiteral("textButton"));
        start->setGeometry(42, 213, 69, 32);
        for (int row = 1; row >= 0; --row) {
            for (int side = 1; side >= 0; --side) {
                auto* b = new QPushButton(this);
                b->setGeometry(side ? 123 : 5, 60 + row * 24, 22, 22);
                style::makePictureButton(b, QPixmap(22, 22));
                connect(b, &QPushButton::clicked, this,
                        [this, row, side] { steps << QString::number(row) + (side ? "+" : "-"); });
                arrows[row][side] = b;
            }
        }
        lone = new QPushButton(this);
        lone->setGeometry(5, 160, 16, 16);
        style::makePictureButton(lone, QPixmap(16, 16));
    }
    void cmbMinimize_Click() override { }
    void cmbExit_Click() override { }
    QPushButton* start;
    QPushButton* arrows[2][2];
    QPushButton* lone;
    QStringList steps;
};

struct Fixture {
    QTemporaryDir dir;
    FakePlatform platform;
    LoggingSettings settings{dir};
    Ctx ctx;
    StepperPanel panel{ctx};
    explicit Fixture(const QString& name = QStringLiteral("Pelterbox")) : ctx(settings, platform, name)
    {
        panel.move(300, 300);
        panel.show();
    }
    ~Fixture() { panel.titleMenu()->hide(); }
};

QStringList entries(QMenu* m)
{
    QStringList l;
    for (QAction* a : m->actions())
        l << a->text() + (a->isCheckable() ? QStringLiteral(" [check]") : QString());
    return l;
}

void sendContextMenu(QWidget* w, QPoint local, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
{
    QContextMenuEvent e(reason, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestTitleMenu : public QObject {
    Q_OBJECT
private slots:
    void entriesInOrder()
    {
        Fixture f;
        QCOMPARE(entries(f.panel.titleMenu()),
                 (QStringList{QStringLiteral("Statistics…"), QStringLiteral("How to play…"),
                              QStringLiteral("Sound [check]"), QStringLiteral("About…")}));
    }

    void opensOnTheCaptionOrTheMenuKey()
    {
        Fixture f;
        QMenu* m = f.panel.titleMenu();
        // Right click on the caption strip (it passes the event on to its panel).
        sendContextMenu(f.panel.lblCaption, QPoint(40, 10));
        QVERIFY(m->isVisible());
        m->hide();
        // Right click on the panel's body: no menu.
        sendContextMenu(&f.panel, QPoint(70, 150));
        QVERIFY(!m->isVisible());
        // The menu key while the panel has the focus, and the keyboard's
        // context event, both open it below the caption.
        f.panel.setFocus();
        QTest::keyClick(&f.panel, Qt::Key_Menu);
        QVERIFY(m->isVisible());
        m->hide();
        sendContextMenu(&f.panel, QPoint(70, 150), QContextMenuEvent::Keyboard);
        QVERIFY(m->isVisible());
        m->hide();
    }

    void captionMouseWorkUnchanged()
    {
        Fixture f;
        // A right press starts no drag; a left press does; the double click
        // still folds the panel.
        QTest::mousePress(f.panel.lblCaption, Qt::RightButton, {}, QPoint(40, 10));
        QVERIFY(!f.panel.tmrMove.isActive());
        QTest::mouseRelease(f.panel.lblCaption, Qt::RightButton, {}, QPoint(40, 10));
        QTest::mousePress(f.panel.lblCaption, Qt::LeftButton, {}, QPoint(40, 10));
        QVERIFY(f.panel.tmrMove.isActive());
        QTest::mouseRelease(f.panel.lblCaption, Qt::LeftButton, {}, QPoint(40, 10));
        QVERIFY(!f.panel.tmrMove.isActive());
        QTest::mouseDClick(f.panel.lblCaption, Qt::LeftButton, {}, QPoint(40, 10));
        QVERIFY(f.panel.tgbSlim->isChecked());
        QVERIFY(!f.panel.titleMenu()->isVisible());
    }

    void entriesOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Pelterbox") << QStringLiteral("Pelterbox");
        QTest::newRow("Peltermesh") << QStringLiteral("Peltermesh");
    }

    void entriesOpenTheirWindows()
    {
        QFETCH(QString, program);
        Fixture f(program);
        f.panel.actStatistics->trigger();
        QVERIFY(f.ctx.statisticsWindow() && f.ctx.statisticsWindow()->isVisible());
        QCOMPARE(f.ctx.statisticsWindow()->windowTitle(), program + QStringLiteral(" - Statistics"));

        f.panel.actHowToPlay->trigger();
        QVERIFY(f.ctx.howToPlayWindow() && f.ctx.howToPlayWindow()->isVisible());
        const QString rules = f.ctx.howToPlayWindow()->findChild<QPlainTextEdit*>()->toPlainText();
        QCOMPARE(rules, help::howToPlay(program));
        // Each program's own rules: Peltermesh speaks of energy and whispers.
        const bool mesh = program == QLatin1String("Peltermesh");
        for (const char* word : {"energy", "whisper", "29760", "Pausing"})
            QCOMPARE(rules.contains(QLatin1String(word)), mesh);
        QCOMPARE(rules.contains(QLatin1String("\"Computer\"")), !mesh);

        f.panel.actAbout->trigger();
        QMessageBox* about = f.ctx.aboutBox();
        QVERIFY(about && about->isVisible());
        QVERIFY(about->text().startsWith(program + QLatin1Char(' ') + help::version()));
        QVERIFY(about->text().contains(QLatin1String("GPL-3.0-or-later")));
        QCOMPARE(about->textFormat(), Qt::PlainText);
        QVERIFY(!help::version().isEmpty());

        // The sound switch follows the store and writes to it.
        QVERIFY(f.ctx.soundOn());
        f.panel.actSound->trigger(); // unchecks
        QVERIFY(!f.ctx.soundOn());
        const QString key
            = program == QLatin1String("Pelterbox") ? QStringLiteral("Sound Pelterbox") : QStringLiteral("Sound");
        QCOMPARE(f.settings.writes.last(), key + QStringLiteral("=off"));
        sendContextMenu(f.panel.lblCaption, QPoint(40, 10));
        QVERIFY(!f.panel.actSound->isChecked());

        for (QWidget* w : {static_cast<QWidget*>(f.ctx.statisticsWindow()),
                           static_cast<QWidget*>(f.ctx.howToPlayWindow()), static_cast<QWidget*>(about)})
            w->hide();
    }

    void keyboardOrderAndSteppers()
    {
        Fixture f;
        StepperPanel& p = f.panel;
        // Reading order: the title buttons, then row by row, left arrow
        // before right, the lone picture button, then the text button.
        QCOMPARE(p.tabChain(),
                 (QList<QWidget*>{p.cmbMinimize, p.tgbSlim, p.cmbExit, p.arrows[0][0], p.arrows[0][1], p.arrows[1][0],
                                  p.arrows[1][1], p.lone, p.start}));
        // Picture buttons come by Tab, never by a click.
        QCOMPARE(p.lone->focusPolicy(), Qt::TabFocus);
        QCOMPARE(p.cmbExit->focusPolicy(), Qt::TabFocus);
        // The first Tab from the panel lands on the first title button.
        p.activateWindow();
        p.setFocus();
        QTest::keyClick(&p, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.cmbMinimize);
        // On a focused arrow, Left and Right press the row's arrows.
        p.arrows[1][0]->setFocus();
        QTest::keyClick(p.arrows[1][0], Qt::Key_Right);
        QTRY_COMPARE(p.steps, (QStringList{QStringLiteral("1+")}));
        QTest::keyClick(p.arrows[1][0], Qt::Key_Left);
        QTRY_COMPARE(p.steps, (QStringList{QStringLiteral("1+"), QStringLiteral("1-")}));
        QTest::keyClick(p.arrows[1][0], Qt::Key_Space); // pressed as a button, as ever
        QTRY_COMPARE(p.steps, (QStringList{QStringLiteral("1+"), QStringLiteral("1-"), QStringLiteral("1-")}));
        // The visible focus: the panel's sheet outlines a focused control.
        QVERIFY(style::panelStyleSheet().contains(QLatin1String("pictureButton:focus")));
        QVERIFY(style::panelStyleSheet().contains(QLatin1String("textButton:focus")));
    }

    // One hit has no median of "1 hits", nor a spread.
    void statisticsOfOneHit()
    {
        Fixture f;
        f.ctx.reactionRecord().recordReaction({ReactionOutcome::Hit, 412});
        f.ctx.showStatistics(&f.panel);
        StatisticsWindow* w = f.ctx.statisticsWindow();
        QCOMPARE(w->lblMedian->text(), QStringLiteral("Median of the last hit: 412 ms"));
        QCOMPARE(w->lblSpread->text(), QString());
        f.ctx.reactionRecord().recordReaction({ReactionOutcome::Hit, 300});
        QCOMPARE(w->lblMedian->text(), QStringLiteral("Median of the last 2 hits: 356 ms"));
        w->hide();
    }

    // On a small screen (1366 x 768 at scale 2 leaves 683 x 384, less a
    // panel or two) the rules and the statistics open within it, their
    // buttons in view; the text and the figures scroll. On a large one the
    // rules take their own size.
    void windowsFitTheScreen()
    {
        struct SmallScreen : FakePlatform {
            QSize availableScreenSize() const override { return {683, 300}; }
        } small;
        Fixture f;
        Ctx ctx(f.settings, small);
        ctx.showHowToPlay(&f.panel);
        ctx.showStatistics(&f.panel);
        QTRY_VERIFY(ctx.statisticsWindow()->figures->verticalScrollBar()->maximum() > 0);
        for (QWidget* w :
             {static_cast<QWidget*>(ctx.howToPlayWindow()), static_cast<QWidget*>(ctx.statisticsWindow())}) {
            QVERIFY2(w->width() <= 683 && w->height() <= 300 - 40, qPrintable(w->objectName()));
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                if (b->isVisible())
                    QVERIFY2(QRect(QPoint(), w->size()).contains(b->geometry()), qPrintable(b->text()));
            }
            w->hide();
        }
        // Sized by content on the large screen: taller than the small cap,
        // and no taller than the screen.
        f.ctx.showHowToPlay(&f.panel);
        QVERIFY(f.ctx.howToPlayWindow()->height() > 300);
        QVERIFY(f.ctx.howToPlayWindow()->height() <= 1024);
        f.ctx.howToPlayWindow()->hide();
    }

    void statisticsResetAsksFirst()
    {
        Fixture f;
        ReactionRecord& rec = f.ctx.reactionRecord();
        rec.recordReaction({ReactionOutcome::Hit, 321});
        rec.matchEnded(true);
        f.ctx.showStatistics(&f.panel);
        StatisticsWindow* w = f.ctx.statisticsWindow();
        QCOMPARE(w->lblLast->text(), QStringLiteral("Last: hit after 321 ms"));
        QCOMPARE(w->lblMatches->text(), QStringLiteral("Matches won: 1 of 1"));

        w->cmdReset->click();
        QVERIFY(w->resetQuestion());
        QCOMPARE(rec.reactions().size(), 1); // nothing gone yet
        w->resetQuestion()->button(QMessageBox::No)->click();
        QCOMPARE(rec.reactions().size(), 1);

        // Return on the focused "Reset…" asks (it used to close the window).
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        w->cmdReset->setFocus();
        QTest::keyClick(w->cmdReset, Qt::Key_Return);
        QVERIFY(w->isVisible());
        QTRY_VERIFY(w->resetQuestion());
        w->resetQuestion()->button(QMessageBox::Yes)->click();
        QVERIFY(rec.reactions().isEmpty());
        QCOMPARE(w->lblLast->text(), QStringLiteral("Last: none yet"));
        QCOMPARE(w->lblMatches->text(), QStringLiteral("Matches won: 0 of 0"));
        QVERIFY(w->lblEmpty->isVisibleTo(w));
        w->hide();
    }
};

QTEST_MAIN(TestTitleMenu)
#include "test_titlemenu.moc"
