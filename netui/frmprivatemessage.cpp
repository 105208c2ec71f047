#include "frmprivatemessage.h"

#include "frmgame.h"
#include "frmmain.h"
#include "meshcontext.h"
#include "meshpanel.h"

#include "shell/functions.h"
#include "shell/style.h"

#include <QCloseEvent>

#include <algorithm>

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
    setWindowTitle(tr("Private message"));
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

    lblBackground = new QLabel(this);
    lblBackground->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblPrompt = new QLabel(tr("Enter your private message:"), this);
    lblPrompt->setTextFormat(Qt::PlainText);

    txtMessage = new QLineEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setMaxLength(kMaxMessage);
    lblPrompt->setBuddy(txtMessage);
    txtMessage->setAccessibleName(tr("Private message"));
    connect(txtMessage, &QLineEdit::textChanged, this, &FrmPrivateMessage::txtMessage_Change);

    cmbOK = new QPushButton(tr("OK"), this);
    cmbOK->setObjectName(QStringLiteral("textButton"));
    cmbOK->setDefault(true);
    cmbOK->setEnabled(false);
    connect(cmbOK, &QPushButton::clicked, this, &FrmPrivateMessage::cmbOK_Click);

    cmbCancel = new QPushButton(tr("Cancel"), this);
    cmbCancel->setObjectName(QStringLiteral("textButton"));
    connect(cmbCancel, &QPushButton::clicked, this, &FrmPrivateMessage::cmbCancel_Click);

    // Words in the player's language that need more room widen the dialog:
    // the prompt stays one line, the buttons as wide as their words, the
    // box and the pair follow the width.
    constexpr int kButtonWidth = 69;
    constexpr int kMargin = 8;
    int buttonWidth = kButtonWidth;
    for (QPushButton* b : {cmbOK, cmbCancel}) {
        b->ensurePolished();
        buttonWidth = std::max(buttonWidth, b->fontMetrics().horizontalAdvance(b->text()) + 16);
    }
    lblPrompt->ensurePolished();
    const int width = std::max(
        {int(kWidth), lblPrompt->sizeHint().width() + 2 * kMargin, 2 * buttonWidth + 4 * kMargin + 2 * kMargin});
    setFixedSize(width, kHeight);
    lblBackground->setGeometry(0, 0, width, kHeight);
    setBackgroundPicture(style::picture(QStringLiteral("background.png"), 150, 250));
    lblPrompt->setGeometry(kMargin, 8, width - 2 * kMargin, 17);
    txtMessage->setGeometry(kMargin, 32, width - 2 * kMargin, 19);
    cmbOK->setGeometry(width / 2 - buttonWidth - kMargin, 64, buttonWidth, 32); // centred pair
    cmbCancel->setGeometry(width / 2 + kMargin, 64, buttonWidth, 32);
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
