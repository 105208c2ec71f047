#include "frmmain.h"

#include "dlgserver.h"
#include "frmconnect.h"
#include "localaddress.h"
#include "meshcontext.h"
#include "meshpanel.h"

#include "net/gamemessages.h"
#include "shell/functions.h"
#include "shell/style.h"

#include <QCloseEvent>

#include <cmath>

namespace pm::netui {

namespace {
constexpr int kAvatarCount = net::kAvatarCount;
constexpr int kMaxNameLength = 13;
} // namespace

FrmMain::FrmMain(MeshContext& ctx) : Panel(ctx, tr("Pause"), kWidth, kHeight), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmMain"));

    lblPlayerName = new QLabel(this);
    lblPlayerName->setObjectName(QStringLiteral("lblPlayerName"));
    // "Your name:" is 62 pixels wide at the panel font, wider than the
    // space left of the name box at its designed place (x 64): the box
    // starts a few pixels later and keeps its right edge, and the label
    // starts at the panel's left edge of controls (x 5) instead of 6.
    constexpr int kNameBoxX = 69;
    constexpr int kNameBoxRight = 146;
    constexpr int kLabelX = 5;
    lblPlayerName->setGeometry(kLabelX, 28, kNameBoxX - kLabelX, 17);
    lblPlayerName->setTextFormat(Qt::PlainText);
    // Longer words in the player's language take a smaller font.
    style::showValue(lblPlayerName, tr("Your name:"));

    txtPlayerName = new QLineEdit(this);
    txtPlayerName->setObjectName(QStringLiteral("txtPlayerName"));
    txtPlayerName->setGeometry(kNameBoxX, 25, kNameBoxRight - kNameBoxX, 20);
    txtPlayerName->setMaxLength(kMaxNameLength);
    lblPlayerName->setBuddy(txtPlayerName);
    txtPlayerName->setAccessibleName(tr("Your name"));
    connect(txtPlayerName, &QLineEdit::textChanged, this, &FrmMain::txtPlayerName_Change);
    // Enter in the name box does what OK does, when OK can be pressed.
    connect(txtPlayerName, &QLineEdit::returnPressed, this, [this] {
        if (cmbJoinGame->isEnabled())
            cmbJoinGame_Click();
    });

    imgAvatar = new QLabel(this);
    imgAvatar->setObjectName(QStringLiteral("imgAvatar"));
    imgAvatar->setGeometry(24, 58, 104, 104);
    imgAvatar->setAlignment(Qt::AlignCenter);
    imgAvatar->setStyleSheet(QStringLiteral("background: black;"));
    imgAvatar->setAccessibleName(tr("Your avatar"));

    cmbPreviousAvatar = new QPushButton(this);
    cmbPreviousAvatar->setObjectName(QStringLiteral("cmbPreviousAvatar"));
    cmbPreviousAvatar->setGeometry(25, 168, 49, 22);
    style::makePictureButton(cmbPreviousAvatar, style::greyMasked(QStringLiteral("arrow-left.png"), 22, 22));
    connect(cmbPreviousAvatar, &QPushButton::clicked, this, &FrmMain::cmbPreviousAvatar_Click);
    cmbPreviousAvatar->setAccessibleName(tr("Previous avatar"));

    cmbNextAvatar = new QPushButton(this);
    cmbNextAvatar->setObjectName(QStringLiteral("cmbNextAvatar"));
    cmbNextAvatar->setGeometry(76, 168, 50, 22);
    style::makePictureButton(cmbNextAvatar, style::greyMasked(QStringLiteral("arrow-right.png"), 22, 22));
    connect(cmbNextAvatar, &QPushButton::clicked, this, &FrmMain::cmbNextAvatar_Click);
    cmbNextAvatar->setAccessibleName(tr("Next avatar"));

    lblPlayerIp = new QLabel(tr("Player IP"), this);
    lblPlayerIp->setObjectName(QStringLiteral("lblPlayerIp"));
    lblPlayerIp->setGeometry(8, 195, 137, 17);
    style::makeValueLabel(lblPlayerIp);
    lblPlayerIp->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
    lblPlayerIp->setToolTip(tr("This is your IP-Address"));

    cmbJoinGame = new QPushButton(tr("OK"), this);
    cmbJoinGame->setObjectName(QStringLiteral("textButton"));
    cmbJoinGame->setGeometry(42, 213, 69, 32);
    cmbJoinGame->setEnabled(false);
    connect(cmbJoinGame, &QPushButton::clicked, this, &FrmMain::cmbJoinGame_Click);
    dressMeshPanel(*this);
}

void FrmMain::Form_Load()
{
    const LocalAddress address = localAddress();
    lblPlayerIp->setText(address.shown);
    if (!address.others.isEmpty())
        lblPlayerIp->setToolTip(tr("This is your IP-Address") + QLatin1Char('\n')
                                + tr("Also: %1").arg(address.others.join(QStringLiteral(", "))));

    m_ctx.loadSniper();
    m_ctx.net().bytPlayerCount = 0;
    m_ctx.random().reseed();
    dblDragOffsetX = 0;
    m_ctx.bNoMinimizeWarning
        = m_ctx.settings().read(QStringLiteral("Minimize Warning"), QStringLiteral("yes")) == QLatin1String("no");
    frmMainInit();
    show();
}

void FrmMain::frmMainPlace()
{
    // A missing place counts as the centre of the screen, where a new window
    // would open; so does a place that is not a number.
    PlaceFromStore(m_ctx, this);
}

void FrmMain::frmMainInit()
{
    resize(kWidth, kHeight);
    setPanelHeight(kHeight);
    frmMainPlace();

    txtPlayerName->setText(m_ctx.settings().read(QStringLiteral("Name"), QString()));
    txtPlayerName_Change(); // an empty name fires no change, but OK must follow it too
    selectPlayerName();

    // A stored avatar that has no strip (not a whole number 0 to 10) counts
    // as missing: a fresh installation draws one at random.
    bool ok = false;
    const int stored = m_ctx.settings().read(QStringLiteral("Avatar"), QString()).trimmed().toInt(&ok);
    if (ok && stored >= 0 && stored < kAvatarCount)
        m_ctx.net().intAvatar = std::int16_t(stored);
    else
        m_ctx.net().intAvatar = std::int16_t(RandomNumber(m_ctx.random(), kAvatarCount) - 1);
    displayCorrectAvatar();
}

void FrmMain::selectPlayerName()
{
    txtPlayerName->selectAll();
}

void FrmMain::displayCorrectAvatar()
{
    if (MeshSniperPort* s = m_ctx.sniper())
        imgAvatar->setPixmap(s->avatarCell(m_ctx.net().intAvatar, 0));
}

void FrmMain::Form_Activate()
{
    // Each session begins with a fresh browser and lobby.
    m_ctx.closeSessionPanels();
    if (txtPlayerName->isVisible()) {
        txtPlayerName->setFocus();
        selectPlayerName();
    }
}

void FrmMain::changeEvent(QEvent* e)
{
    Panel::changeEvent(e);
    // The window system may report an activation late, after OK has hidden
    // this panel and made the new session's panels: only a showing panel
    // counts.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        Form_Activate();
}

void FrmMain::txtPlayerName_Change()
{
    cmbJoinGame->setEnabled(!txtPlayerName->text().isEmpty());
}

void FrmMain::cmbPreviousAvatar_Click()
{
    std::int16_t& a = m_ctx.net().intAvatar;
    a = std::int16_t(a - 1 < 0 ? kAvatarCount - 1 : a - 1);
    displayCorrectAvatar();
}

void FrmMain::cmbNextAvatar_Click()
{
    std::int16_t& a = m_ctx.net().intAvatar;
    a = std::int16_t(a + 1 >= kAvatarCount ? 0 : a + 1);
    displayCorrectAvatar();
}

void FrmMain::cmbJoinGame_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bQuitting = false;
    n.strPlayerName = txtPlayerName->text();
    m_ctx.settings().write(QStringLiteral("Name"), n.strPlayerName);
    m_ctx.settings().write(QStringLiteral("Avatar"), QString::number(n.intAvatar));

    // The browser unfolds this panel first, so it never starts slim; then
    // it takes this panel's place without showing yet.
    FrmConnect& browser = m_ctx.makeSessionPanels();
    TakePanelPlace(this, &browser, true);

    DlgServer& dlg = m_ctx.dlgServer();
    dlg.show();
    SetTopmost(m_ctx.platform(), &dlg, true);
}

void FrmMain::cmbMinimize_Click()
{
    MinimizePanel(m_ctx, this);
}

void FrmMain::cmbExit_Click()
{
    SavePositionAndEnd(m_ctx, this);
}

void FrmMain::tgbSlim_Change()
{
    SetSlimMode(this, kHeight);
}

void FrmMain::closeEvent(QCloseEvent* e)
{
    // Closed from outside (the taskbar's window menu): leave as the exit
    // button does, keeping the place.
    e->ignore();
    cmbExit_Click();
}

} // namespace pm::netui
