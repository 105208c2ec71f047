// Peltermesh with the keyboard alone and with a screen reader. Two players
// in one process on loopback: each types, tabs and presses only where its
// focus is, and no pointer event is sent; the window system's own part (a
// window activated as it shows, restored from the taskbar) is left to it.
// Then every panel and dialog is walked through the toolkit's
// accessibility tree, where no control may go without a name.

#include "meshmatchfixture.h"

#include "netui/frmprivatemessage.h"
#include "shell/dialogs.h"
#include "shell/placeholderlist.h"
#include "sniper/frmsniper.h"
#include "tests/shell/accessibilitywalk.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace pm;
using namespace pm::test;

namespace {

QWidget* keyTarget()
{
    if (QWidget* w = QApplication::focusWidget())
        return w;
    return QApplication::activeWindow();
}

void press(const QKeySequence& k)
{
    if (QWidget* to = keyTarget())
        QTest::keySequence(to, k);
}

void type(const QString& text)
{
    if (QWidget* to = keyTarget())
        QTest::keyClicks(to, text);
}

bool activated(QWidget* w)
{
    if (!w)
        return false;
    w->activateWindow();
    return QTest::qWaitFor([w] { return w->isActiveWindow(); }, kWaitMs);
}

// Tab on until the control has the focus; false when a round did not reach it.
bool tabTo(QWidget* w, int most = 40)
{
    for (int i = 0; i < most; ++i) {
        if (keyTarget() == w)
            return true;
        press(Qt::Key_Tab);
    }
    return keyTarget() == w;
}

// From the set-up panel to the browser: name, Return, address, Return.
bool keysToBrowser(MeshFixture& f, const QString& name)
{
    netui::FrmMain& m = f.main();
    if (!activated(&m) || keyTarget() != m.txtPlayerName)
        return false;
    type(name);
    press(Qt::Key_Return);
    netui::DlgServer* d = f.dialog();
    if (!activated(d) || keyTarget() != d->txtServer)
        return false;
    type(QStringLiteral("127.0.0.1"));
    press(Qt::Key_Return);
    return QTest::qWaitFor([&] { return f.browser() && f.browser()->isVisible(); }, kWaitMs);
}

QString nameOf(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

} // namespace

class TestMeshKeyboard : public QObject {
    Q_OBJECT
private slots:
    // Host and joiner set up, start, attack, pause and leave by keys alone.
    void keyboardOnlyMatch()
    {
        auto anna = player({1280, 1024});
        auto bert = player({800, 600});
        // Fresh fixtures: their set-up panels are shown again by keys.
        const QString annaName = uniqueName(QStringLiteral("Anna"));

        // Anna: name, address, then "Start new" in the browser.
        QVERIFY(keysToBrowser(*anna, annaName));
        netui::FrmConnect* annaBrowser = anna->browser();
        QVERIFY(activated(annaBrowser));
        QTRY_VERIFY_WITH_TIMEOUT(annaBrowser->cmbCreate->isEnabled(), kWaitMs);
        QVERIFY(tabTo(annaBrowser->cmbCreate));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(anna->lobby() && anna->lobby()->isVisible(), kWaitMs);

        // Bert: the same, then Refresh until Anna's game is listed, the
        // list, Return on her line.
        QVERIFY(keysToBrowser(*bert, QStringLiteral("Bert")));
        netui::FrmConnect* bertBrowser = bert->browser();
        QVERIFY(activated(bertBrowser));
        const auto annasLine = [&] {
            const QStringList lines = bert->sessionLines();
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith(annaName + QStringLiteral(" (")))
                    return i;
            return -1;
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (annasLine() >= 0)
                    return true;
                if (bertBrowser->cmdRefresh->isEnabled() && tabTo(bertBrowser->cmdRefresh))
                    press(Qt::Key_Return);
                return false;
            },
            kWaitMs));
        QVERIFY(tabTo(bertBrowser->lstSessions));
        press(Qt::Key_Home);
        for (int i = 0; i < annasLine(); ++i)
            press(Qt::Key_Down);
        QCOMPARE(bertBrowser->lstSessions->currentRow(), annasLine());
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(bert->lobby() && bert->lobby()->isVisible(), kWaitMs);

        // Anna's lobby: once Bert is in, Tab to "Start game" and Return.
        netui::FrmServer* lobby = anna->lobby();
        QTRY_VERIFY_WITH_TIMEOUT(lobby->cmbStartGame->isEnabled(), kWaitMs);
        QVERIFY(activated(lobby));
        QVERIFY(tabTo(lobby->cmbStartGame));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(anna->game() && anna->game()->isVisible() && bert->game() && bert->game()->isVisible(),
                                 kWaitMs);

        // The match: Anna's panel has the chat input ready.
        netui::FrmGame& g = *anna->game();
        net::NetMatch& rules = g.match();
        qint64 now = 0;
        rules.setClock([&now] { return now; });
        // Bert weighs Anna's attacks against the same time.
        bert->game()->match().setClock([&now] { return now; });
        QVERIFY(activated(&g));
        QCOMPARE(keyTarget(), g.txtChatInput);
        const auto fill = [&] {
            while (rules.intEnergy() < net::kFullEnergy || rules.tmrEnergy.isActive()) {
                rules.tmrEnergy_Timer();
                now += rules.energyIntervalMs();
            }
        };
        fill();
        // A digit typed in the chat stays a digit there...
        press(Qt::Key_1);
        QCOMPARE(g.txtChatInput->text(), QStringLiteral("1"));
        QCOMPARE(rules.intEnergy(), net::kFullEnergy);
        press(Qt::Key_Backspace);
        // ...Alt+1 attacks the first other player from anywhere.
        press(QKeySequence(Qt::ALT | Qt::Key_1));
        QVERIFY(rules.intEnergy() < net::kFullEnergy);
        FrmSniper& w = bert->ctx.encounter()->sniperWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), kWaitMs);
        w.tmrShoot_Timer();
        w.tmrCloseAgain_Timer();
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        QTRY_COMPARE_WITH_TIMEOUT(rules.intMyScore(), 60, kWaitMs);

        // Tab onto the attack button; Space there attacks, and so does the
        // plain 1 once the focus is off the chat input. An arriving chat
        // line leaves the focus where the keyboard put it.
        fill();
        int attackRow = -1;
        for (int r = 0; r < net::kMatchRows; ++r)
            if (g.cmbAttack[r]->isVisible())
                attackRow = r;
        QVERIFY(attackRow >= 0);
        QVERIFY(activated(&g));
        // Reading order: the title buttons, the rows, the chat.
        const QList<QWidget*> chain = g.tabChain();
        QCOMPARE(chain.indexOf(g.cmbAttack[attackRow]), 3);
        QVERIFY(chain.indexOf(g.txtChat) > chain.indexOf(g.lblName[attackRow]));
        QVERIFY(tabTo(g.cmbAttack[attackRow]));
        bert->ctx.net().sendChat(QStringLiteral("hello Anna"));
        QTRY_VERIFY_WITH_TIMEOUT(g.chatText().contains(QStringLiteral("hello Anna")), kWaitMs);
        QCOMPARE(keyTarget(), g.cmbAttack[attackRow]);
        press(Qt::Key_1);
        QVERIFY(rules.intEnergy() < net::kFullEnergy);
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), kWaitMs);
        now += 600; // a human's reaction: a hit sooner is not believed
        w.imgHotspot_Click(); // Bert's hand on the mouse: not Anna's keyboard
        w.tmrCloseAgain_Timer();
        for (int i = 0; i < 30 && w.isVisible(); ++i)
            w.tmrOpenClose_Timer();
        QTRY_COMPARE_WITH_TIMEOUT(rules.intMyScore(), 59, kWaitMs);

        // Pause by the Pause key; Bert's panel greys Anna; restored by the
        // window system, the match goes on.
        anna->ctx.bNoMinimizeWarning = true;
        QVERIFY(activated(&g));
        press(Qt::Key_Pause);
        QVERIFY(rules.bAmPaused());
        QVERIFY(g.isMinimized());
        QTRY_VERIFY_WITH_TIMEOUT(bert->game()->chatText().contains(annaName + QStringLiteral(" paused.")), kWaitMs);
        g.showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!rules.bAmPaused(), kWaitMs);

        // Whisper by keys: Tab to Bert's name, Return, type, Return.
        QVERIFY(activated(&g));
        int bertRow = -1;
        for (int r = 0; r < net::kMatchRows; ++r)
            if (g.lblName[r]->text() == QLatin1String("Bert"))
                bertRow = r;
        QVERIFY(tabTo(g.lblName[bertRow]));
        press(Qt::Key_Return);
        netui::FrmPrivateMessage& pm = anna->ctx.frmPrivateMessage();
        QVERIFY(activated(&pm));
        QCOMPARE(keyTarget(), pm.txtMessage);
        type(QStringLiteral("psst"));
        press(Qt::Key_Return);
        QVERIFY(!pm.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(bert->game()->chatText().contains(annaName + QStringLiteral(" whispers: psst")),
                                 kWaitMs);

        // The title menu from the chat input by the menu key, not the
        // input's own Undo/Cut menu.
        QVERIFY(activated(&g));
        g.txtChatInput->setFocus();
        press(Qt::Key_Menu);
        QVERIFY(g.titleMenu()->isVisible());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!g.titleMenu()->isVisible());

        // Leave: Ctrl+Q, Tab to "Quit", Return.
        QVERIFY(activated(&g));
        press(QKeySequence(Qt::CTRL | Qt::Key_Q));
        DlgExit* d = anna->ctx.dlgExit();
        QVERIFY(d && d->isVisible());
        QVERIFY(activated(d));
        QCOMPARE(keyTarget(), d->cmbNew);
        press(Qt::Key_Tab);
        QCOMPARE(keyTarget(), d->cmbQuit);
        press(Qt::Key_Return);
        QCOMPARE(anna->platform.ended, 1);
        QVERIFY(anna->platform.started.isEmpty());
    }

    // Every panel and dialog of the program: no control without a name.
    void everyControlNamed()
    {
        Match m(2);
        QVERIFY(m.ok);
        QList<QPair<QString, QWidget*>> windows;
        windows.append({QStringLiteral("match panel"), &m.game(0)});
        m.game(0).lblName_DblClick(m.row(0, 1));
        windows.append({QStringLiteral("private message"), &m[0].ctx.frmPrivateMessage()});

        // A third player alone: set-up panel, server dialog, an empty
        // browser, a lobby as host.
        auto cleo = player({1024, 768});
        QStringList unnamed = unnamedControls(&cleo->main());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        netui::DlgServer& dlg = cleo->toDialog(QStringLiteral("Cleo"));
        windows.append({QStringLiteral("server dialog"), &dlg});
        for (const auto& [what, w] : windows) {
            QVERIFY2(w->isVisible(), qPrintable(what));
            int controls = 0;
            const QStringList unnamed = unnamedControls(w, &controls);
            QVERIFY2(controls > 0, qPrintable(what));
            QVERIFY2(unnamed.isEmpty(), qPrintable(what + QStringLiteral(": ") + unnamed.join(QStringLiteral("; "))));
        }
        windows.clear();
        dlg.txtServer->setText(QStringLiteral("127.0.0.2"));
        dlg.cmdOK->click();
        QTRY_VERIFY_WITH_TIMEOUT(cleo->browser() && cleo->browser()->isVisible(), kWaitMs);
        netui::FrmConnect* browser = cleo->browser();
        QTRY_VERIFY_WITH_TIMEOUT(browser->cmbCreate->isEnabled(), kWaitMs);
        // The empty list says so to a screen reader too.
        auto* sessions = static_cast<PlaceholderList*>(browser->lstSessions);
        QVERIFY(sessions->placeholderShown());
        QVERIFY(sessions->placeholderText().startsWith(QStringLiteral("No game found at 127.0.0.2")));
        // The probe of the address may still change the words; the reader hears
        // whatever the list shows once it has settled.
        QTRY_COMPARE_WITH_TIMEOUT(
            QAccessible::queryAccessibleInterface(sessions)->text(QAccessible::Description),
            sessions->placeholderText(), kWaitMs);
        unnamed = unnamedControls(browser);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        browser->cmbCreate->click();
        QTRY_VERIFY_WITH_TIMEOUT(cleo->lobby() && cleo->lobby()->isVisible(), kWaitMs);
        windows.append({QStringLiteral("lobby"), cleo->lobby()});
        cleo->lobby()->cmbMinimize->click(); // no warning outside a match
        cleo->lobby()->showNormal();
        for (const auto& [what, w] : windows) {
            int controls = 0;
            const QStringList unnamed = unnamedControls(w, &controls);
            QVERIFY2(controls > 0, qPrintable(what));
            QVERIFY2(unnamed.isEmpty(), qPrintable(what + QStringLiteral(": ") + unnamed.join(QStringLiteral("; "))));
        }
        // The focus frame of an arrow leaves the values' letters whole (it
        // cut the "I" of "Interval: Common"); the white boxes show the focus
        // too, an empty list and the chat log included.
        netui::FrmServer* l = cleo->lobby();
        for (auto [arrow, value] :
             {std::pair{l->cmbIntervalDown, l->lblInterval}, std::pair{l->cmbIntervalUp, l->lblInterval},
              std::pair{l->cmbTimeLimitDown, l->lblTimeLimit}})
            QVERIFY(!arrow->geometry().intersects(value->geometry()));
        for (QWidget* box : {static_cast<QWidget*>(l->txtChat), static_cast<QWidget*>(browser->lstSessions)})
            QVERIFY(box->styleSheet().contains(QLatin1String(":focus { border: 2px solid #ffcf4a")));
        // The lobby's arrows say what they step.
        QCOMPARE(nameOf(cleo->lobby()->cmbIntervalDown), QStringLiteral("Interval down"));
        QCOMPARE(nameOf(m.game(0).cmbAttack[m.row(0, 1)]), QStringLiteral("Attack Bert"));
        QCOMPARE(nameOf(m.game(0).txtChatInput), QStringLiteral("Chat message"));
    }

    // A chat line that comes in is told to assistive technology.
    void chatLinesAnnounced()
    {
        Match m(2);
        QVERIFY(m.ok);
        QList<QPair<QObject*, int>> seen;
        m[0].ctx.announcementWatcher = [&seen](QObject* o, int type) { seen.append({o, type}); };
        m[1].ctx.net().sendChat(QStringLiteral("hi"));
        QTRY_VERIFY_WITH_TIMEOUT(m.chatOf(0).contains(QStringLiteral("hi")), kWaitMs);
        QVERIFY(seen.contains(QPair<QObject*, int>(m.game(0).txtChat, int(QAccessible::TextInserted))));
        // A score that changes is told as its label's new name.
        seen.clear();
        QVERIFY(m.kill(1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(
            seen.contains(QPair<QObject*, int>(m.game(0).lblScore[m.row(0, 1)], int(QAccessible::NameChanged))),
            kWaitMs);
        m[0].ctx.announcementWatcher = nullptr;
    }
};

QTEST_MAIN(TestMeshKeyboard)
#include "test_meshkeyboard.moc"
