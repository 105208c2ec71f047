#pragma once
// One network player in a test: fake screen, store, desktop and sound, a
// sniper window that hands out known pictures, boxes that are written down
// (and answered) instead of waiting, and a transport with the real session
// rules over the in-process network (no socket, nothing waits on one).
// Tests make one fixture per peer; they all live in one process.

#include "netui/dlgserver.h"
#include "netui/frmconnect.h"
#include "netui/frmgame.h"
#include "netui/frmmain.h"
#include "netui/frmserver.h"
#include "netui/meshcontext.h"
#include "tests/support/fakes.h"
#include "tests/support/inprocess.h"
#include "transport/transport.h"

#include <QColor>
#include <QStringList>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace pm::test {

// Each avatar's cell is one colour of its own, so a test can tell which
// picture the set-up panel shows.
class FakeMeshSniper : public netui::MeshSniperPort {
public:
    explicit FakeMeshSniper(FakeCues& cues) : m_cues(cues) { }
    mutable QList<QPair<int, int>> cellsAsked;
    static QColor colourOf(int avatar) { return QColor::fromHsv((avatar * 33) % 360, 200, 200); }
    QPixmap avatarCell(int avatar, int cell) const override
    {
        cellsAsked.append({avatar, cell});
        QPixmap pm(100, 100);
        pm.fill(colourOf(avatar));
        return pm;
    }
    void PlaySound(const QString& cue) override { m_cues.play(cue); }

private:
    FakeCues& m_cues;
};

// Searches of the tests stay on loopback and end quickly.
inline transport::Transport::Options testTransportOptions()
{
    transport::Transport::Options o;
    o.loopbackOnly = true;
    o.maxNameLength = 13;
    o.enumTimeoutMs = 300;
    return o;
}

// Away from the default port, the ephemeral range and the other suites'
// ports; different per process.
inline quint16 testPort()
{
    return quint16(16000 + (::getpid() % 4000));
}

class TestMeshContext : public netui::MeshContext {
public:
    TestMeshContext(SettingsStore& s, Platform& p, RandomSource& r, DesktopCapture& c, EventLog& log, FakeCues& cues)
        : MeshContext(
            s, p, r, c,
            [this]() -> std::unique_ptr<transport::Transport> {
                if (noTransport)
                    return nullptr;
                return inProcessNet().transport(testTransportOptions());
            },
            testPort())
        , m_log(log)
        , m_cues(cues)
    {
    }
    // The transport cannot be made (as when the machine has no network stack).
    bool noTransport = false;
    QStringList messages;
    QStringList questions;
    bool answerYes = false;
    // The real modal boxes instead of records (tests under the X server).
    bool realBoxes = false;
    // The real sniper window and attacker's view (on the fakes) instead of
    // the picture stand-in; set before the set-up panel loads.
    bool realSniper = false;
    void messageBox(QWidget* parent, const QString& text) override
    {
        messages << text;
        m_log.add(QStringLiteral("box ") + text);
        if (realBoxes)
            MeshContext::messageBox(parent, text);
    }
    bool askYesNo(QWidget* parent, const QString& text) override
    {
        questions << text;
        if (realBoxes)
            return MeshContext::askYesNo(parent, text);
        return answerYes;
    }
    FakeMeshSniper* fakeSniper() { return static_cast<FakeMeshSniper*>(sniper()); }

protected:
    std::unique_ptr<CuePlayer> makeCues() override { return std::make_unique<ForwardingCues>(m_cues); }
    std::unique_ptr<netui::MeshSniperPort> makeSniper(CuePlayer& cues) override
    {
        if (realSniper)
            return MeshContext::makeSniper(cues);
        return std::make_unique<FakeMeshSniper>(m_cues);
    }

private:
    EventLog& m_log;
    FakeCues& m_cues;
};

struct MeshFixture {
    QTemporaryDir dir;
    EventLog log;
    FakePlatform platform{&log};
    LoggingSettings settings{dir, &log};
    ScriptedRandom random;
    FakeCapture capture;
    FakeCues cues;
    TestMeshContext ctx{settings, platform, random, capture, log, cues};

    void store(const QString& name, const QString& text) { settings.SettingsStore::write(name, text); }
    netui::FrmMain& start()
    {
        netui::FrmMain& m = ctx.startProgram();
        settings.reads.clear();
        settings.writes.clear();
        return m;
    }
    netui::FrmMain& main() { return *ctx.frmMain(); }
    netui::FrmConnect* browser() { return ctx.frmConnect(); }
    netui::FrmServer* lobby() { return ctx.frmServer(); }
    netui::DlgServer* dialog() { return ctx.dlgServerIfMade(); }
    netui::FrmGame* game() { return ctx.frmGame(); }

    // Set-up panel to server dialog with this name.
    netui::DlgServer& toDialog(const QString& name)
    {
        if (!ctx.frmMain())
            start();
        main().txtPlayerName->setText(name);
        main().cmbJoinGame->click();
        return *dialog();
    }
    // On to the browser, searching at the address; true once it shows.
    bool toBrowser(const QString& name, const QString& address = QStringLiteral("127.0.0.1"))
    {
        netui::DlgServer& d = toDialog(name);
        d.txtServer->setText(address);
        d.cmdOK->click();
        return QTest::qWaitFor([&] { return browser() && browser()->isVisible(); }, 10000);
    }
    // Host a new session; true once the lobby shows.
    bool host(const QString& name)
    {
        if (!toBrowser(name))
            return false;
        browser()->cmbCreate->click();
        return QTest::qWaitFor([&] { return lobby() && lobby()->isVisible(); }, 10000);
    }
    // The browser's lines as listed.
    QStringList sessionLines()
    {
        QStringList l;
        for (int i = 0; browser() && i < browser()->lstSessions->count(); ++i)
            l << browser()->lstSessions->item(i)->text();
        return l;
    }
    QStringList players()
    {
        QStringList l;
        for (int i = 0; lobby() && i < lobby()->lstPlayers->count(); ++i)
            l << lobby()->lstPlayers->item(i)->text();
        return l;
    }
};

// Names of this process's players, so sessions of other test processes
// searching the same loopback never look like ours.
inline QString uniqueName(const QString& base)
{
    return (base + QString::number(::getpid() % 100000)).left(13);
}

} // namespace pm::test
