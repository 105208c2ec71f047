#include "dlgserver.h"

#include "frmconnect.h"
#include "frmmain.h"
#include "meshcontext.h"
#include "serveraddress.h"

#include "shell/functions.h"

#include <QCloseEvent>

#include <algorithm>

namespace pm::netui {

DlgServer::DlgServer(MeshContext& ctx)
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_ctx(ctx)
{
    // No panel parent: the panels' light text would carry over onto the
    // dialog's light face. The text is the panels' size whatever the
    // desktop's font; at that size the explanation takes five lines, so the
    // label is a few pixels taller than four lines would need and the
    // address box and the dialog move down by as much.
    constexpr int kExtraHeight = 8;
    setObjectName(QStringLiteral("dlgServer"));
    setWindowTitle(tr("Peltermesh - Specify a server"));
    setWindowIcon(ctx.programIcon());
    setStyleSheet(QStringLiteral("QWidget { font-size: 11px; }"));

    lblServer = new QLabel(tr("Please enter the Internet address for the server you wish to connect to. If you "
                              "wish to search the local network for available games, just leave the field blank."),
                           this);
    lblServer->setObjectName(QStringLiteral("lblServer"));
    lblServer->setWordWrap(true);
    lblServer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblServer->setTextFormat(Qt::PlainText);

    txtServer = new QLineEdit(this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    lblServer->setBuddy(txtServer);
    txtServer->setAccessibleName(tr("Server address"));
    txtServer->setAccessibleDescription(lblServer->text());

    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &DlgServer::cmdOK_Click);

    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &DlgServer::cmdCancel_Click);

    // The player's language may need more room than the design's: the
    // explanation grows downwards (the address box and the dialog with it),
    // the buttons as wide as their words (the dialog with them).
    constexpr int kLabelWidth = 201;
    constexpr int kLabelHeight = 57 + kExtraHeight;
    constexpr int kButtonWidth = 69;
    lblServer->ensurePolished();
    const int taller = std::max(0, lblServer->heightForWidth(kLabelWidth) - kLabelHeight);
    int buttonWidth = kButtonWidth;
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->ensurePolished();
        buttonWidth = std::max(buttonWidth, b->fontMetrics().horizontalAdvance(b->text()) + 16);
    }
    setFixedSize(300 + buttonWidth - kButtonWidth, 101 + kExtraHeight + taller);
    lblServer->setGeometry(8, 8, kLabelWidth, kLabelHeight + taller);
    txtServer->setGeometry(8, 72 + kExtraHeight + taller, kLabelWidth, 19);
    cmdOK->setGeometry(224, 16, buttonWidth, 32);
    cmdCancel->setGeometry(224, 56, buttonWidth, 32);
}

void DlgServer::setSearching(bool on)
{
    // The search runs on while the dialog takes no input but Cancel.
    m_searching = on;
    cmdOK->setEnabled(!on);
    txtServer->setEnabled(!on);
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void DlgServer::cmdOK_Click()
{
    if (m_searching)
        return;
    FrmConnect* browser = m_ctx.frmConnect();
    if (!browser)
        return;
    // "host:port" and "[IPv6]:port" are read here, never looked up as names.
    const ServerAddress address = parseServerAddress(txtServer->text());
    if (!address.valid) {
        m_ctx.messageBox(this, serverAddressHelpText());
        txtServer->setFocus();
        return;
    }
    setSearching(true);
    net::NetContext& n = m_ctx.net();
    if (!n.InitDirectPlay()) {
        SetTopmost(m_ctx.platform(), this, false);
        m_ctx.messageBox(this,
                         tr("Failed to initialize DirectPlay.") + QStringLiteral("\r\n")
                             + tr("Make sure you have DirectX 7 or later installed on your system."));
        m_ctx.platform().endProgram();
        return;
    }
    n.InitConnection(address.host, address.port);
    disconnect(m_listing);
    m_listing = connect(browser, &FrmConnect::sessionListUpdated, this, &DlgServer::listingDone);
    browser->UpdateSessionList();
}

void DlgServer::listingDone(bool ok)
{
    disconnect(m_listing);
    if (!m_searching)
        return;
    FrmConnect* browser = m_ctx.frmConnect();
    if (ok && browser) {
        hide();
        browser->show();
        browser->tmrRefreshList.start();
    } else {
        // A transport takes one connection only: a fresh one for the next try.
        m_ctx.net().InitDirectPlay();
    }
    setSearching(false);
}

void DlgServer::cmdCancel_Click()
{
    disconnect(m_listing);
    setSearching(false);
    hide();
    FrmMain* setup = m_ctx.frmMain();
    if (FrmConnect* browser = m_ctx.frmConnect(); browser && setup)
        SwapPanel(browser, setup, true);
    else if (setup)
        setup->show();
    m_ctx.net().CloseSession();
}

void DlgServer::reject()
{
    cmdCancel_Click();
}

void DlgServer::closeEvent(QCloseEvent* e)
{
    // Hidden, never destroyed: the next OK on the set-up panel shows it again.
    e->ignore();
    cmdCancel_Click();
}

} // namespace pm::netui
