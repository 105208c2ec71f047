#include "meshcontext.h"

#include "dlgserver.h"
#include "frmconnect.h"
#include "frmgame.h"
#include "frmmain.h"
#include "frmprivatemessage.h"
#include "frmserver.h"
#include "netsniper.h"
#include "playerpaths.h"

#include "net/netmatch.h"

#include "shell/functions.h"
#include "portmap/portswitch.h"
#include "shell/reactions.h"
#include "shell/style.h"
#include "sniper/soundcues.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

#include <algorithm>

namespace pm::netui {

// The session's pump waits while a modal box is open; this tells it when
// the last one has closed. Listening for the boxes going away costs nothing
// while none is open, unlike asking at intervals.
class ModalWatcher : public QObject {
public:
    explicit ModalWatcher(MeshContext& ctx) : m_ctx(ctx) { qApp->installEventFilter(this); }
    ~ModalWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && (w->isModal() || w->windowModality() != Qt::NonModal)) {
                // The box still counts as modal while it hides; ask once it is gone.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!m_ctx.modalOpen())
                            m_ctx.net().modalClosed();
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    MeshContext& m_ctx;
};

MeshContext::MeshContext(SettingsStore& settings, Platform& platform, RandomSource& random, DesktopCapture& capture,
                         net::NetContext::TransportFactory makeTransport, quint16 port)
    : ShellContext(settings, platform)
    , m_random(random)
    , m_capture(capture)
    , m_net(std::make_unique<net::NetContext>(settings, std::move(makeTransport), port))
    , m_paths(std::make_unique<PlayerPaths>(*m_net))
    , m_modalWatcher(std::make_unique<ModalWatcher>(*this))
{
    m_net->setUi(this);
    m_net->setChat(this);
    // Registered from the start, so that MsgStartGame finds the panel; the
    // session hands the match nothing until the match has begun.
    m_net->setMatch(this);
}

// The session goes first, so nothing reports to panels being destroyed;
// the panels go before the sniper window and the cues they may still use.
MeshContext::~MeshContext()
{
    m_net->CloseSession();
    m_net->setUi(nullptr);
    m_net->setChat(nullptr);
    m_net->setLobby(nullptr);
    m_net->setMatch(nullptr);
    m_net->setEncounter(nullptr);
    m_modalWatcher.reset();
    for (const QPointer<QObject>& w : std::as_const(m_closing))
        delete w.data();
    m_frmPrivateMessage.reset();
    delete m_frmGame.data();
    delete m_match.data();
    delete m_frmServer.data();
    delete m_frmConnect.data();
    m_dlgServer.reset();
    m_frmMain.reset();
    m_sniper.reset();
    m_cues.reset();
    m_paths.reset();
    m_net.reset();
}

std::unique_ptr<CuePlayer> MeshContext::makeCues()
{
    return std::make_unique<SoundCues>();
}

std::unique_ptr<MeshSniperPort> MeshContext::makeSniper(CuePlayer& cues)
{
    return std::make_unique<MeshSniper>(*m_net, platform(), m_capture, cues, this);
}

void MeshContext::loadSniper()
{
    if (m_sniper)
        return;
    m_cues = std::make_unique<SwitchedCues>(*this, [this] { return makeCues(); }); // the "Sound" switch
    m_sniper = makeSniper(*m_cues);
    m_net->setEncounter(encounter());
    if (encounter()) // the victim's reaction times
        encounter()->sniperWindow().setReactionRecorder(&reactionRecord());
}

void MeshContext::PlaySound(const QString& cue)
{
    if (m_sniper)
        m_sniper->PlaySound(cue);
}

FrmMain& MeshContext::startProgram()
{
    if (!m_frmMain) {
        m_frmMain = std::make_unique<FrmMain>(*this);
        m_frmMain->Form_Load();
    }
    return *m_frmMain;
}

DlgServer& MeshContext::dlgServer()
{
    if (!m_dlgServer) {
        m_dlgServer = std::make_unique<DlgServer>(*this);
        if (m_frmMain)
            CenterOverForm(platform(), m_dlgServer.get(), m_frmMain.get());
    }
    return *m_dlgServer;
}

FrmConnect& MeshContext::makeSessionPanels()
{
    closeSessionPanels();
    m_frmServer = new FrmServer(*this);
    m_frmServer->Form_Load();
    m_net->setLobby(m_frmServer);
    m_frmConnect = new FrmConnect(*this);
    return *m_frmConnect;
}

FrmConnect* MeshContext::frmConnect() const
{
    return m_frmConnect.data();
}

FrmServer* MeshContext::frmServer() const
{
    return m_frmServer.data();
}

void MeshContext::closeSessionPanels()
{
    m_net->setLobby(nullptr);
    for (QWidget* w : {static_cast<QWidget*>(m_frmConnect.data()), static_cast<QWidget*>(m_frmServer.data())}) {
        if (!w)
            continue;
        w->hide();
        w->disconnect();
        m_closing << w;
        w->deleteLater();
    }
    m_frmConnect = nullptr;
    m_frmServer = nullptr;
    m_closing.removeAll(nullptr);
}

void MeshContext::startMatchPanel()
{
    if (m_frmGame)
        return;
    loadSniper();
    m_match = new net::NetMatch(*m_net, *m_net, m_random);
    m_frmGame = new FrmGame(*this, *m_match);
    m_match->setEffects(m_frmGame);
    m_match->setChat(this);
    // The statistics count a match once, won when this player's row is among the best.
    QObject::connect(m_match, &net::NetMatch::ended, m_match, [this, match = m_match.data()] {
        const auto mine = [this](const net::MatchRow& r) { return r.bold && r.id == m_net->lngMyPlayerId; };
        reactionRecord().matchEnded(std::any_of(match->rows().cbegin(), match->rows().cend(), mine), match);
    });
    if (NetSniper* s = encounter())
        s->setMatch(m_match);
    if (m_frmServer)
        SwapPanel(m_frmServer, m_frmGame, true);
    else
        m_frmGame->show();
    m_frmGame->Form_Load();
}

void MeshContext::closeMatch()
{
    if (DlgExit* d = dlgExit()) {
        d->hide();
        forgetExitDialog();
        d->deleteLater();
    }
    if (m_frmPrivateMessage)
        m_frmPrivateMessage->resetDialog();
    if (NetSniper* s = encounter())
        s->setMatch(nullptr);
    if (m_match) {
        m_net->endMatch(m_match);
        m_match->tmrEnergy.stop();
        m_match->tmrTimeLimit.stop();
        m_match->disconnect();
        m_match->setEffects(nullptr);
        m_match->setChat(nullptr);
        m_closing << m_match.data();
        m_match->deleteLater();
    }
    if (m_frmGame) {
        m_frmGame->hide();
        m_closing << m_frmGame.data();
        m_frmGame->deleteLater();
    }
    m_match = nullptr;
    m_frmGame = nullptr;
    m_closing.removeAll(nullptr);
}

FrmPrivateMessage& MeshContext::frmPrivateMessage()
{
    if (!m_frmPrivateMessage)
        m_frmPrivateMessage = std::make_unique<FrmPrivateMessage>(*this);
    return *m_frmPrivateMessage;
}

QWidget* MeshContext::privateMessageIfOpen() const
{
    return m_frmPrivateMessage && m_frmPrivateMessage->isVisible() ? m_frmPrivateMessage.get() : nullptr;
}

void MeshContext::initPrivateMessage(qint32 playerId)
{
    frmPrivateMessage().initPrivateMessage(playerId);
}

bool MeshContext::matchPanelShowing() const
{
    return m_frmGame && m_frmGame->isVisible();
}

Panel* MeshContext::matchPanel()
{
    return m_frmGame;
}

void MeshContext::afterReturnToGame()
{
    // The exit dialog's Cancel: the panel shows again, with the pauses and
    // returns that came meanwhile.
    if (m_match)
        m_match->panelShownAgain();
    if (m_frmGame)
        m_frmGame->activateWindow();
}

QWidget* MeshContext::newGamePlacePanel()
{
    return m_frmMain.get();
}

QIcon MeshContext::programIcon() const
{
    QIcon icon;
    icon.addPixmap(style::picture(QStringLiteral("icon-peltermesh-64.png"), 64, 64));
    icon.addPixmap(style::picture(QStringLiteral("icon-peltermesh.png"), 16, 16));
    return icon;
}

QPixmap MeshContext::programIconSmall() const
{
    return style::picture(QStringLiteral("icon-peltermesh.png"), 16, 16);
}

QWidget* MeshContext::activeWindowForBoxes() const
{
    if (m_dlgServer && m_dlgServer->isVisible())
        return m_dlgServer.get();
    if (m_frmServer && m_frmServer->isVisible())
        return m_frmServer;
    if (m_frmConnect && m_frmConnect->isVisible())
        return m_frmConnect;
    if (m_frmGame && m_frmGame->isVisible())
        return m_frmGame;
    return m_frmMain.get();
}

void MeshContext::messageBox(const QString& text)
{
    messageBox(activeWindowForBoxes(), text);
}

bool MeshContext::askYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, programName(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(style::boxStyleSheet());
    return box.exec() == QMessageBox::Yes;
}

bool MeshContext::modalOpen() const
{
    return QApplication::activeModalWidget() != nullptr;
}

void MeshContext::returnToSetupPanel()
{
    // Kicked or the session lost: whichever session panel shows gives its
    // place back to the set-up panel.
    QWidget* from = nullptr;
    if (m_frmServer && m_frmServer->isVisible())
        from = m_frmServer;
    else if (m_frmConnect && m_frmConnect->isVisible())
        from = m_frmConnect;
    else if (m_frmGame && m_frmGame->isVisible())
        from = m_frmGame;
    if (m_frmMain) {
        if (from == m_frmGame) {
            // The match panel is shorter than the set-up panel: the place and
            // the picture travel, the set-up panel keeps its own height.
            SwapPanel(from, m_frmMain.get(), false);
            m_frmMain->setBackgroundPicture(m_frmGame->backgroundPicture());
        } else if (from) {
            SwapPanel(from, m_frmMain.get(), true);
        } else {
            m_frmMain->show();
        }
    }
    closeMatch();
    closeSessionPanels();
}

void MeshContext::AddChatLine(const QString& line)
{
    AddChatLine(net::ChatLine(line));
}

void MeshContext::AddChatLine(const net::ChatLine& line)
{
    // Whatever a peer sent, it shows as one line of plain text (the same
    // length, so the names stay where they were).
    net::ChatLine oneLine = line;
    oneLine.text = net::chatLineFromPeer(line.text);
    if (m_frmServer && m_frmServer->isVisible())
        m_frmServer->addChatLine(oneLine);
    else if (m_frmGame && m_frmGame->isVisible())
        m_frmGame->addChatLine(oneLine, true);
    else if (m_frmGame && dlgExit())
        // Behind the exit dialog: the line is kept, the focus stays in the dialog.
        m_frmGame->addChatLine(oneLine, false);
    PlaySound(QStringLiteral("Message"));
}

bool MeshContext::matchVisible() const
{
    return m_frmGame && m_frmGame->isVisible();
}

bool MeshContext::panelMinimized() const
{
    return m_frmGame && m_frmGame->isMinimized();
}

QList<ShellContext::MenuSwitch> MeshContext::menuSwitches()
{
    // Read afresh each time: the next session's transport reads the same key.
    return {{QCoreApplication::translate("pm::netui::MeshContext", "Open router port"),
             [this] { return portmap::openRouterPortWanted(settings()); },
             [this](bool on) {
                 settings().write(portmap::kOpenRouterPortKey, on ? QStringLiteral("yes") : QStringLiteral("no"));
             }}};
}

} // namespace pm::netui
