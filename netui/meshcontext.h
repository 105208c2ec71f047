#pragma once
// Everything one run of the network program holds: the session, its panels,
// the hidden sniper window with the sound cues, and the way modal boxes and
// the return to the set-up panel reach the session.
//
// Several contexts can live in one process (tests run three peers), so
// nothing here is global: each context watches the application for its own
// boxes closing.

#include "frmgame.h"
#include "meshsniper.h"

#include "net/netcontext.h"
#include "shell/random.h"
#include "shell/shellcontext.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace pm {
class CuePlayer;
class DesktopCapture;
} // namespace pm

namespace pm::netui {

class FrmMain;
class DlgServer;
class FrmConnect;
class FrmServer;
class FrmPrivateMessage;
class ModalWatcher;
class NetSniper;
class PlayerPaths;

class MeshContext : public ShellContext, public net::UiPort, public net::ChatPort, public net::MatchPort {
public:
    MeshContext(SettingsStore& settings, Platform& platform, RandomSource& random, DesktopCapture& capture,
                net::NetContext::TransportFactory makeTransport, quint16 port = 0);
    ~MeshContext() override;

    net::NetContext& net() { return *m_net; }
    // How we are linked to each player, for the player lists and the log.
    PlayerPaths& paths() { return *m_paths; }
    RandomSource& random() { return m_random; }

    // Makes the sniper window and the attacker's view hidden, and with them
    // the sound cues; the set-up panel's creation calls it. The encounter
    // side becomes the session's encounter port.
    void loadSniper();
    MeshSniperPort* sniper() { return m_sniper.get(); }
    // The one sniper window and the attacker's view; none in tests that
    // stand in for them.
    NetSniper* encounter() { return m_sniper ? m_sniper->encounter() : nullptr; }
    void PlaySound(const QString& cue);

    // Creates and shows the set-up panel: the program's entry.
    FrmMain& startProgram();
    FrmMain* frmMain() { return m_frmMain.get(); }
    // Made on first use, then only hidden and shown.
    DlgServer& dlgServer();
    DlgServer* dlgServerIfMade() { return m_dlgServer.get(); }
    // A fresh browser and lobby for a new session (both hidden); the lobby
    // reads the stored settings now, before any host can announce its own.
    FrmConnect& makeSessionPanels();
    FrmConnect* frmConnect() const;
    FrmServer* frmServer() const;
    // Destroys the browser and the lobby, so the next session starts with
    // empty lists and chat. They go at the next pass of the event loop, as
    // one of their own handlers may still be running.
    void closeSessionPanels();

    // The match starts (the host after sending the start, every other
    // player on its arrival): the match panel takes the lobby's place and
    // sets the match up, once.
    void startMatchPanel();
    FrmGame* frmGame() const { return m_frmGame; }
    net::NetMatch* netMatch() const { return m_match; }

    // The private-message dialog, made on first use and kept for the run.
    FrmPrivateMessage& frmPrivateMessage();
    // The dialog while it shows, else null.
    QWidget* privateMessageIfOpen() const;
    void initPrivateMessage(qint32 playerId);

    // Yes/No question titled with the program's name; tests answer it.
    virtual bool askYesNo(QWidget* parent, const QString& text);
    using ShellContext::messageBox;

    // Derived from the lobby's levels by its update operations; the match
    // uses them.
    int intEnergyInterval = 1000;
    int intShootTime = 1300;
    int intTimeLimitMinutes = 0;

    // ShellContext
    QString programName() const override { return QStringLiteral("Peltermesh"); }
    QString windowLeftKey() const override { return QStringLiteral("Window Left"); }
    QString windowTopKey() const override { return QStringLiteral("Window Top"); }
    QIcon programIcon() const override;
    QPixmap programIconSmall() const override;
    bool matchPanelShowing() const override;
    QWidget* newGamePlacePanel() override;
    Panel* matchPanel() override;
    void afterReturnToGame() override;

    // net::UiPort
    void messageBox(const QString& text) override;
    bool modalOpen() const override;
    void returnToSetupPanel() override;

    // net::ChatPort
    void AddChatLine(const QString& line) override;
    void AddChatLine(const net::ChatLine& line) override;

    // "Open router port": whether hosting asks the home router for a forward.
    QList<MenuSwitch> menuSwitches() override;

    // net::MatchPort: what only the panel knows. The rules are the match's.
    bool matchVisible() const override;
    void takeLobbyPlace() override { startMatchPanel(); }
    bool panelMinimized() const override;

    // The window a box opens over: the dialog when it shows, else the panel
    // that shows.
    QWidget* activeWindowForBoxes() const;

protected:
    // Seams for tests: the sound cues, and the sniper window itself.
    virtual std::unique_ptr<CuePlayer> makeCues();
    virtual std::unique_ptr<MeshSniperPort> makeSniper(CuePlayer& cues);
    DesktopCapture& capture() { return m_capture; }

private:
    void closeMatch();

    RandomSource& m_random;
    DesktopCapture& m_capture;
    std::unique_ptr<net::NetContext> m_net;
    std::unique_ptr<PlayerPaths> m_paths;
    std::unique_ptr<ModalWatcher> m_modalWatcher;
    std::unique_ptr<CuePlayer> m_cues;
    std::unique_ptr<MeshSniperPort> m_sniper;
    std::unique_ptr<FrmMain> m_frmMain;
    std::unique_ptr<DlgServer> m_dlgServer;
    // Owned here, deleted late (see closeSessionPanels).
    QPointer<FrmConnect> m_frmConnect;
    QPointer<FrmServer> m_frmServer;
    // The match of the running session; owned here, deleted late as the
    // session panels are.
    QPointer<net::NetMatch> m_match;
    QPointer<FrmGame> m_frmGame;
    std::unique_ptr<FrmPrivateMessage> m_frmPrivateMessage;
    QList<QPointer<QObject>> m_closing;
};

} // namespace pm::netui
