/*
 * Lists the open games at the chosen address or on the local network and lets the player join one
 * or start a new one. Requests go to the shared net context and come back as signals: the click
 * handler turns the busy state on, and the matching outcome handler turns it off. A good join or
 * create hands the screen to the lobby; a failed one shows a message and leaves the browser in
 * place. The m_listing flag marks a listing this panel asked for and still wants. When a search at
 * a typed address finds nothing, a probe of that address refines the empty list's text.
 */
#include "frmconnect.h"

#include "dlgserver.h"
#include "frmmain.h"
#include "frmserver.h"
#include "meshcontext.h"
#include "meshpanel.h"
#include "serveraddress.h"

#include "shell/functions.h"
#include "shell/placeholderlist.h"
#include "shell/style.h"

#include <QCloseEvent>
#include <QPointer>
#include <QShortcut>

namespace pm::netui {

FrmConnect::FrmConnect(MeshContext& ctx) : Panel(ctx, tr("Pause"), kWidth, kHeight), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmConnect"));
    dblDragOffsetX = 0;
    // The set-up panel unfolds first, so the browser that copies its size
    // right after never starts slim.
    if (FrmMain* setup = ctx.frmMain()) {
        setup->resize(kWidth, kHeight);
        setup->setPanelHeight(kHeight);
    }

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 24, 137, 17);
    Label1->setTextFormat(Qt::PlainText);
    style::showValue(Label1, tr("Available games:"));

    lstSessions = new PlaceholderList(this);
    lstSessions->setObjectName(QStringLiteral("lstSessions"));
    lstSessions->setGeometry(5, 40, 140, 134);
    lstSessions->setStyleSheet(style::whiteBoxSheet("QListWidget"));
    lstSessions->setUniformItemSizes(true);
    lstSessions->setAccessibleName(tr("Available games"));
    connect(lstSessions, &QListWidget::itemDoubleClicked, this, [this] { lstSessions_DblClick(); });
    // Return on a listed game joins it, as a double click does.
    for (const QKeySequence& k : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // WidgetShortcut limits the key to the moment the list itself has the focus, so Return on
        // a focused button is not taken for a join. Two shortcuts are needed because Qt tells the
        // main Return key from the keypad's Enter.
        auto* sc = new QShortcut(k, lstSessions, nullptr, nullptr, Qt::WidgetShortcut);
        connect(sc, &QShortcut::activated, this, [this] {
            if (lstSessions->currentItem())
                lstSessions_DblClick();
        });
    }
    setInitialFocus(lstSessions);

    // The four buttons form a grid inside the 150 by 250 panel: 5 + 69 ends at 74, the second
    // column runs from 76 to 145, and the rows run from 179 to 211 and from 213 to 245. That
    // leaves 2 pixels between buttons and 5 at the edges.
    const auto button = [this](const QString& text, int x, int y) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("textButton"));
        b->setGeometry(x, y, 69, 32);
        return b;
    };
    cmdJoin = button(tr("Join game"), 5, 179);
    // Stays off until setBusy(false) finds at least one entry in the list.
    cmdJoin->setEnabled(false);
    cmbCreate = button(tr("Start new"), 76, 179);
    cmdRefresh = button(tr("Refresh"), 5, 213);
    cmdCancel = button(tr("Cancel"), 76, 213);
    connect(cmdJoin, &QPushButton::clicked, this, &FrmConnect::cmdJoin_Click);
    connect(cmbCreate, &QPushButton::clicked, this, &FrmConnect::cmbCreate_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmConnect::cmdRefresh_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmConnect::cmdCancel_Click);

    // Only the interval and the slot are set here; the constructor neither starts the timer nor
    // asks for a listing.
    tmrRefreshList.setInterval(kRefreshMs);
    connect(&tmrRefreshList, &QTimer::timeout, this, &FrmConnect::tmrRefreshList_Timer);

    net::NetContext& n = ctx.net();
    connect(&n, &net::NetContext::sessionsListed, this, &FrmConnect::onSessionsListed);
    connect(&n, &net::NetContext::created, this, &FrmConnect::onCreated);
    connect(&n, &net::NetContext::joined, this, &FrmConnect::onJoined);
    // The probe answers after the listing has ended, so the text is rebuilt then. By that time the
    // list may have filled or a new search may have blanked the text; both are left alone.
    connect(&m_probe, &AddressProbe::answered, this, [this] {
        if (lstSessions->count() == 0 && !m_listing)
            static_cast<PlaceholderList*>(lstSessions)->setPlaceholderText(nothingFoundText());
    });
    dressMeshPanel(*this);
}

// Cancel is left out on purpose of use: it must work while a request runs. Join follows the row
// count when the busy state ends, so the list has to be filled before this is called with false.
void FrmConnect::setBusy(bool on)
{
    for (QWidget* w :
         {static_cast<QWidget*>(lstSessions), static_cast<QWidget*>(cmbCreate), static_cast<QWidget*>(cmdRefresh)})
        w->setEnabled(!on);
    if (on) {
        cmdJoin->setEnabled(false);
        setCursor(Qt::WaitCursor);
    } else {
        cmdJoin->setEnabled(lstSessions->count() > 0);
        unsetCursor();
    }
}

bool FrmConnect::UpdateSessionList()
{
    net::NetContext& n = m_ctx.net();
    // A join or a create under way owns the transport; the refresh waits
    // for the next tick rather than disturb it.
    if (n.busy() && !m_listing) {
        emit sessionListUpdated(false);
        return false;
    }
    setBusy(true);
    lstSessions->clear();
    // Blank during the search, or the last search's "no game found" would stand there as if it
    // were the new result.
    static_cast<PlaceholderList*>(lstSessions)->setPlaceholderText(QString());
    // Set before the call, because onSessionsListed ignores a result while the flag is off, even
    // one delivered before listSessions returned.
    m_listing = true;
    if (!n.listSessions()) {
        m_listing = false;
        setBusy(false);
        cmdJoin->setEnabled(false);
        emit sessionListUpdated(false);
        return false;
    }
    return true;
}

void FrmConnect::onSessionsListed(net::SessionOutcome outcome)
{
    // A listing cancelled meanwhile ends here: the list stays as it is and sessionListUpdated is
    // not emitted.
    if (!m_listing)
        return;
    m_listing = false;
    lstSessions->clear();
    if (outcome == net::SessionOutcome::Ok) {
        // Session names are peers' text: one line, plain, never markup.
        for (const QString& line : m_ctx.net().sessionLines())
            lstSessions->addItem(net::chatLineFromPeer(line));
    }
    // Comes after the rows are added, since setBusy reads their count to decide on Join.
    setBusy(false);
    if (outcome != net::SessionOutcome::Ok) {
        cmdJoin->setEnabled(false);
        emit sessionListUpdated(false);
        return;
    }
    if (lstSessions->count() > 0) {
        // With a current row set, Join and Return work at once without a selection by hand.
        lstSessions->setCurrentRow(0);
    } else {
        // Started before the text is built, as nothingFoundText reads the probe's port and answer.
        // The probe's signal refreshes the text later.
        probeAddress();
        static_cast<PlaceholderList*>(lstSessions)->setPlaceholderText(nothingFoundText());
    }
    emit sessionListUpdated(true);
}

// Works from the server dialog's present text and the probe's present answer, so the same empty
// list can read differently on a later call. No dialog, or a field with only blanks, counts as the
// local network; a pending probe gets the plain sentence at the end.
QString FrmConnect::nothingFoundText() const
{
    // Where the server dialog said to look: an address, or the local network.
    const DlgServer* dialog = m_ctx.dlgServerIfMade();
    const QString address = dialog ? dialog->txtServer->text().trimmed() : QString();
    if (address.isEmpty())
        return tr("No game found on the local network.");
    const QString port = QString::number(m_probe.port());
    switch (m_probe.answer()) {
    case AddressProbe::Answer::Pending:
        break;
    case AddressProbe::Answer::Listening:
        // The two-string form of arg fills both markers in one pass, so a "%2" typed into the
        // address stays as typed. Chained calls would put the port there.
        return tr("No game found at %1: something answers on port %2, but no game there takes players now.")
            .arg(address, port);
    case AddressProbe::Answer::Refused:
        return tr("No game found at %1: the machine answers, but nothing listens on port %2.").arg(address, port);
    case AddressProbe::Answer::NoAnswer:
        return tr("No game found at %1: nothing answered there.").arg(address);
    case AddressProbe::Answer::UnknownName:
        return tr("No game found at %1: no machine has that name.").arg(address);
    }
    return tr("No game found at %1.").arg(address);
}

void FrmConnect::probeAddress()
{
    // Only a search at an address that found nothing asks whether anything
    // answered there; the list says so when the probe knows.
    m_probe.cancel();
    const DlgServer* dialog = m_ctx.dlgServerIfMade();
    const ServerAddress address = parseServerAddress(dialog ? dialog->txtServer->text() : QString());
    if (!address.valid || address.host.isEmpty())
        return;
    // A parsed port of 0 gives way to the net context's default port; any other value is used as
    // it is.
    m_probe.start(address.host, address.port ? address.port : m_ctx.net().defaultPort());
}

void FrmConnect::cmdRefresh_Click()
{
    UpdateSessionList();
}

void FrmConnect::tmrRefreshList_Timer()
{
    UpdateSessionList();
}

// The row number itself is what the net context gets, so the rows must keep the order of
// sessionLines(), in which onSessionsListed adds them. With no current row it is -1 and nothing
// happens.
void FrmConnect::cmdJoin_Click()
{
    const int row = lstSessions->currentRow();
    if (row < 0 || m_ctx.net().busy())
        return;
    setBusy(true);
    m_ctx.net().JoinSession(row);
    if (!m_ctx.net().busy()) // nothing started: no such entry
        setBusy(false);
}

void FrmConnect::lstSessions_DblClick()
{
    cmdJoin_Click();
}

void FrmConnect::cmbCreate_Click()
{
    if (m_ctx.net().busy())
        return;
    setBusy(true);
    m_ctx.net().createSession();
}

// Shared end of a good create and a good join. Without a lobby panel nothing is swapped and the
// browser stays.
void FrmConnect::giveWayToLobby(const QString& chatText)
{
    FrmServer* lobby = m_ctx.frmServer();
    if (!lobby)
        return;
    SwapPanel(this, lobby, true);
    lobby->UpdateWaiting();
    lobby->setChatText(chatText);
}

void FrmConnect::onCreated(net::SessionOutcome outcome)
{
    setBusy(false);
    // Turns null if the panel is destroyed while a message box is up, so the steps after the box
    // can check before they touch it.
    QPointer<FrmConnect> self(this);
    switch (outcome) {
    case net::SessionOutcome::Ok:
        giveWayToLobby(tr("Created a new game."));
        break;
    case net::SessionOutcome::CreateFailed:
        m_ctx.messageBox(this, tr("Failed to create game."));
        break;
    case net::SessionOutcome::PlayerFailed:
        m_ctx.messageBox(this, tr("Failed to create player."));
        break;
    case net::SessionOutcome::PlayerInvalid:
        m_ctx.messageBox(this, tr("Failed to create player."));
        // The transport's own name for the fault, the same in every language.
        if (self)
            m_ctx.messageBox(this, QStringLiteral("INVALIDPLAYER"));
        break;
    default:
        break;
    }
}

void FrmConnect::onJoined(net::SessionOutcome outcome)
{
    setBusy(false);
    QPointer<FrmConnect> self(this);
    switch (outcome) {
    case net::SessionOutcome::Ok:
        giveWayToLobby(tr("Connected to %1").arg(net::peerName(m_ctx.net().joinedSessionName())));
        break;
    case net::SessionOutcome::JoinFailed:
        m_ctx.messageBox(this, tr("Failed to join game."));
        // The entry was stale: show what is there now.
        if (self)
            UpdateSessionList();
        break;
    case net::SessionOutcome::PlayerFailed:
    case net::SessionOutcome::PlayerInvalid:
        m_ctx.messageBox(this, tr("Failed to create player."));
        break;
    default:
        break;
    }
}

void FrmConnect::cmdCancel_Click()
{
    // Makes onSessionsListed drop a result that still arrives after the player has left.
    m_listing = false;
    if (FrmMain* setup = m_ctx.frmMain())
        SwapPanel(this, setup, true);
    // Runs even when there is no set-up panel to return to.
    m_ctx.net().CloseSession();
}

void FrmConnect::cmbMinimize_Click()
{
    MinimizePanel(m_ctx, this);
}

void FrmConnect::cmbExit_Click()
{
    SavePositionAndEnd(m_ctx, this);
}

void FrmConnect::tgbSlim_Change()
{
    SetSlimMode(this, kHeight);
}

void FrmConnect::closeEvent(QCloseEvent* e)
{
    // Refusing the event keeps Qt from closing the window by itself; leaving goes through the exit
    // button's path, which also saves the position.
    e->ignore();
    cmbExit_Click();
}

} // namespace pm::netui
