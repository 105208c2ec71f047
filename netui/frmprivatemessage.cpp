#include "frmprivatemessage.h"

#include "frmgame.h"
#include "frmmain.h"
#include "meshcontext.h"
#include "meshpanel.h"

#include "shell/functions.h"
#include "shell/style.h"

#include <QCloseEvent>

namespace pm::netui {

FrmPrivateMessage::FrmPrivateMessage(MeshContext& ctx)
    // A tool window: a title bar with a close box, no minimize or maximize
    // box, and no entry of its own on the task bar.
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmPrivateMessage"));
    setWindowTitle(QStringLiteral("Private message"));
    setWindowIcon(ctx.programIcon());
    // The panels' look: light words on the set-up panel's picture.
    // The buttons' words a size up and bold on a flat face: a dialog's words
    // are read at a glance, and the panels' gradient buttons leave the
    // lighter frame the commonest colour around thin letters.
    setStyleSheet(style::panelStyleSheet()
                  + QStringLiteral("QPushButton#textButton { font-size: 12px; font-weight: bold; background: #2c384a; }"
                                   "QPushButton#textButton:hover { background: #3a4a60; }"
                                   "QPushButton#textButton:disabled { color: #8a95a3; background: #232b36;"
                                   " border-color: #3e4958; }"));
    setFixedSize(kWidth, kHeight);

    lblBackground = new QLabel(this);
    lblBackground->setGeometry(0, 0, kWidth, kHeight);
    lblBackground->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundPicture(style::picture(QStringLiteral("background.png"), 150, 250));

    lblPrompt = new QLabel(QStringLiteral("Enter your private message:"), this);
    lblPrompt->setTextFormat(Qt::PlainText);
    lblPrompt->setGeometry(8, 8, kWidth - 16, 17); // follows the width

    txtMessage = new QLineEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setGeometry(8, 32, kWidth - 16, 19); // follows the width
    txtMessage->setMaxLength(kMaxMessage);
    lblPrompt->setBuddy(txtMessage);
    txtMessage->setAccessibleName(QStringLiteral("Private message"));
    connect(txtMessage, &QLineEdit::textChanged, this, &FrmPrivateMessage::txtMessage_Change);

    cmbOK = new QPushButton(QStringLiteral("OK"), this);
    cmbOK->setObjectName(QStringLiteral("textButton"));
    cmbOK->setGeometry(kWidth / 2 - 69 - 8, 64, 69, 32); // centred pair
    cmbOK->setDefault(true);
    cmbOK->setEnabled(false);
    connect(cmbOK, &QPushButton::clicked, this, &FrmPrivateMessage::cmbOK_Click);

    cmbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmbCancel->setObjectName(QStringLiteral("textButton"));
    cmbCancel->setGeometry(kWidth / 2 + 8, 64, 69, 32); // centred pair
    connect(cmbCancel, &QPushButton::clicked, this, &FrmPrivateMessage::cmbCancel_Click);
}

void FrmPrivateMessage::setBackgroundPicture(const QPixmap& pm)
{
    // The panels' picture is narrower than the dialog: scaled to cover it,
    // cut where it runs over.
    if (pm.isNull())
        return;
    lblBackground->setPixmap(
        pm.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(QRect(QPoint(0, 0), size())));
}

void FrmPrivateMessage::initPrivateMessage(qint32 playerId)
{
    tmpToPlayerId = playerId;
    FrmGame* panel = m_ctx.frmGame();
    if (panel) {
        SetTopmost(m_ctx.platform(), panel, false);
        move(panel->x() + 1, panel->y() + 1);
    }
    show();
    activateWindow();
}

void FrmPrivateMessage::Form_Activate()
{
    if (FrmMain* setup = m_ctx.frmMain())
        setBackgroundPicture(setup->backgroundPicture());
    if (FrmGame* panel = m_ctx.frmGame())
        CenterOverForm(m_ctx.platform(), this, panel);
    SetTopmost(m_ctx.platform(), this, true);
    txtMessage->setFocus();
}

void FrmPrivateMessage::txtMessage_Change()
{
    cmbOK->setEnabled(chatTextToSend(txtMessage->text()));
}

void FrmPrivateMessage::cmbOK_Click()
{
    const QString text = txtMessage->text();
    if (chatTextToSend(text) && tmpToPlayerId != 0)
        m_ctx.net().sendPrivateChat(text, tmpToPlayerId);
    resetDialog();
}

void FrmPrivateMessage::cmbCancel_Click()
{
    resetDialog();
}

void FrmPrivateMessage::resetDialog()
{
    txtMessage->clear();
    cmbOK->setEnabled(false);
    SetTopmost(m_ctx.platform(), this, false);
    hide();
    // The match panel takes over again and goes back on top.
    if (FrmGame* panel = m_ctx.frmGame(); panel && panel->isVisible()) {
        panel->activateWindow();
        if (!panel->match().bUnderAttack())
            SetTopmost(m_ctx.platform(), panel, true);
    }
}

bool FrmPrivateMessage::event(QEvent* e)
{
    const bool r = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return r;
}

void FrmPrivateMessage::reject()
{
    resetDialog(); // Escape
}

void FrmPrivateMessage::closeEvent(QCloseEvent* e)
{
    // Hidden, never destroyed.
    e->ignore();
    resetDialog();
}

} // namespace pm::netui
