#include "frmgame.h"

#include "chatlines.h"
#include "meshcontext.h"
#include "meshpanel.h"
#include "netsniper.h"

#include "shell/functions.h"
#include "shell/style.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace pm::netui {

namespace {

constexpr int kRowTop = 25;
constexpr int kRowStep = 23;
constexpr int kAttackX = 5;
constexpr int kAttackSize = 21;
constexpr int kScoreX = 30;
constexpr int kScoreWidth = 35;
constexpr int kNameX = 68;
constexpr int kNameWidth = 77;
constexpr int kLabelHeight = 19;
constexpr int kLabelDrop = 1; // the labels sit a pixel below the button's top
constexpr int kChatTop = 26;
constexpr int kInputTop = 87;
constexpr QRect kHeading{5, 5, 87, 16};

// The attack button's picture: cross hairs, a red ring with white hairs
// when the player may attack, all dim grey when not (Qt's own greyed copy
// kept the white hairs and looked pressable).
QPixmap crossHairs(const QColor& ring, const QColor& hairs)
{
    QPixmap pm(17, 17);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 1.6));
    p.drawEllipse(QRectF(2.5, 2.5, 12, 12));
    p.setPen(QPen(hairs, 1.2));
    p.drawLine(QPointF(8.5, 0.5), QPointF(8.5, 6));
    p.drawLine(QPointF(8.5, 11), QPointF(8.5, 16.5));
    p.drawLine(QPointF(0.5, 8.5), QPointF(6, 8.5));
    p.drawLine(QPointF(11, 8.5), QPointF(16.5, 8.5));
    return pm;
}

QIcon attackIcon()
{
    QIcon icon(crossHairs(QColor(0xe8, 0x3f, 0x30), QColor(0xf4, 0xf7, 0xfb)));
    icon.addPixmap(crossHairs(QColor(0x4c, 0x55, 0x60), QColor(0x5c, 0x66, 0x72)), QIcon::Disabled);
    return icon;
}

// The energy bar: a green band a shade lighter at the top, dark enough for
// the caption's white letters above it.
QPixmap energyPicture()
{
    QPixmap pm(kHeading.size());
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, kHeading.height());
    g.setColorAt(0, QColor(0x4f, 0xa6, 0x5a));
    g.setColorAt(0.5, QColor(0x2f, 0x7d, 0x3a));
    g.setColorAt(1, QColor(0x1c, 0x55, 0x26));
    p.fillRect(pm.rect(), g);
    return pm;
}

// The program's icon greyed, with a bar across: no attack possible.
QPixmap inactivePicture(const QPixmap& icon)
{
    QPixmap pm = QIcon(icon).pixmap(QSize(16, 16), QIcon::Disabled);
    if (pm.isNull() || pm.size() != QSize(16, 16)) {
        pm = QPixmap(16, 16);
        pm.fill(QColor(0x70, 0x78, 0x82));
    }
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x26, 0x2e), 2));
    p.drawLine(QPointF(2, 14), QPointF(14, 2));
    return pm;
}

// The design's row labels are narrow for the longest names (13 letters)
// at the panel's font, more so in a winner's bold: a text that does not
// fit takes a smaller font, down to kMinFontPx, and only a text too wide
// even then is cut with an ellipsis (the name tooltip still has it whole).
constexpr int kPanelFontPx = 11;
constexpr int kMinFontPx = 8;

// Greyed rows must look it: the panel's sheet gives labels one colour.
QString rowLabelSheet(int px, bool bold)
{
    // A darker ground than the panel's framed labels: the rows sit on the
    // lightest part of the picture.
    return QStringLiteral("QLabel { font-size: %1px; font-weight: %2; background: rgba(10, 14, 20, 190); }"
                          " QLabel:disabled { color: #78838f; }"
                          " QLabel:focus { border: 1px solid #ffcf4a; }")
        .arg(px)
        .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

void showFitted(QLabel* l, const QString& text, bool bold)
{
    QFont f = l->font();
    f.setBold(bold);
    // The frame takes a pixel either side, the indent its own.
    const int room = l->width() - 2 - std::max(0, l->indent());
    int px = kPanelFontPx;
    QString shown = text;
    for (;; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text) <= room)
            break;
        if (px == kMinFontPx) {
            shown = QFontMetrics(f).elidedText(text, Qt::ElideRight, room);
            break;
        }
    }
    const QString sheet = rowLabelSheet(px, bold);
    if (l->styleSheet() != sheet)
        l->setStyleSheet(sheet);
    if (l->text() != shown)
        l->setText(shown);
}

} // namespace

void NameLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLabel::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

void NameLabel::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && !e->isAutoRepeat()) {
        emit doubleClicked();
        return;
    }
    QLabel::keyPressEvent(e);
}

FrmGame::FrmGame(MeshContext& ctx, net::NetMatch& match)
    : Panel(ctx, tr("Pause"), kWidth, net::NetMatch::fullHeight(0))
    , m_ctx(ctx)
    , m_match(match)
{
    setObjectName(QStringLiteral("frmGame"));

    imgHeadingEnergy = new QLabel(this);
    imgHeadingEnergy->setObjectName(QStringLiteral("imgHeadingEnergy"));
    imgHeadingEnergy->setGeometry(kHeading.x(), kHeading.y(), 1, kHeading.height());
    imgHeadingEnergy->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgHeadingEnergy->setPixmap(energyPicture());
    imgHeadingEnergy->hide(); // until the match starts

    imgIconInactive = new QLabel(this);
    imgIconInactive->setObjectName(QStringLiteral("imgIconInactive"));
    imgIconInactive->setPixmap(inactivePicture(ctx.programIconSmall()));

    const QIcon crossHairIcon = attackIcon();
    for (int i = 0; i < net::kMatchRows; ++i) {
        const int top = kRowTop + kRowStep * i;
        auto* b = new QPushButton(this);
        b->setGeometry(kAttackX, top, kAttackSize, kAttackSize);
        style::makePictureButton(b, crossHairs(Qt::transparent, Qt::transparent));
        b->setIcon(crossHairIcon);
        b->setObjectName(QStringLiteral("pictureButton"));
        b->hide();
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, i] { cmbAttack_Click(i); });
        cmbAttack[i] = b;

        auto* s = new QLabel(this);
        s->setGeometry(kScoreX, top + kLabelDrop, kScoreWidth, kLabelHeight);
        s->setTextFormat(Qt::PlainText);
        s->setAlignment(Qt::AlignCenter);
        s->setProperty("framed", true);
        s->setStyleSheet(rowLabelSheet(kPanelFontPx, false));
        s->hide();
        lblScore[i] = s;

        auto* n = new NameLabel(this);
        n->setGeometry(kNameX, top + kLabelDrop, kNameWidth, kLabelHeight);
        n->setTextFormat(Qt::PlainText);
        n->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        n->setIndent(3);
        n->setProperty("framed", true);
        n->setStyleSheet(rowLabelSheet(kPanelFontPx, false));
        n->setFocusPolicy(Qt::TabFocus); // in the tab chain's order; showRow keeps it to others' names
        n->hide();
        connect(n, &NameLabel::doubleClicked, this, [this, i] { lblName_DblClick(i); });
        lblName[i] = n;
    }

    const ChatControls chat = makeChatControls(this, kMaxChatInput, ctx);
    m_chatBox = chat.box;
    txtChat = chat.box;
    txtChatInput = chat.input;
    cmbChat = chat.send;

    // 1 to 5 attack the other players in the rows' order; a digit typed in
    // the chat input stays a digit there, Alt with it attacks from anywhere.
    for (int n = 1; n < net::kMatchRows; ++n) {
        auto* a = new QAction(this);
        a->setShortcuts({QKeySequence(Qt::Key_0 + n), QKeySequence(Qt::ALT | (Qt::Key_0 + n))});
        addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { attackByNumber(n); });
    }

    dressMeshPanel(*this);
    // Heading, bottom to top: gradient, energy bar, icon, inactive icon,
    // then the caption strip, which takes the mouse.
    imgHeadingEnergy->stackUnder(imgIcon);
    imgIconInactive->setGeometry(imgIcon->geometry());
    imgIconInactive->stackUnder(lblCaption);
    placeChat(0);

    connect(&m_match, &net::NetMatch::changed, this, &FrmGame::showMatch);
}

void FrmGame::placeChat(int players)
{
    const int shift = kRowStep * players;
    txtChat->setGeometry(5, kChatTop + shift, 140, 59);
    txtChatInput->setGeometry(5, kInputTop + shift, 97, 20);
    cmbChat->setGeometry(104, kInputTop + shift, 42, 21);
}

void FrmGame::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_match.start();
    setChatText(m_match.chatText());
    showMatch();
}

void FrmGame::showMatch()
{
    for (int i = 0; i < net::kMatchRows; ++i)
        showRow(i, m_match.rows()[i]);
    // Each attack button says its number key.
    int key = 0;
    for (int i = 0; i < net::kMatchRows; ++i) {
        if (m_match.rows()[i].attackShown)
            cmbAttack[i]->setAccessibleDescription(tr("Key %1").arg(++key));
    }
    imgHeadingEnergy->setVisible(m_match.energyShown());
    imgHeadingEnergy->resize(m_match.barWidth(), kHeading.height());
    imgIconInactive->setVisible(m_match.inactiveIconShown());
    setWindowTitle(m_match.bAmPaused() ? tr("Peltermesh - Paused") : QStringLiteral("Peltermesh"));
    if (pausedLook() != m_match.bAmPaused())
        setPausedLook(m_match.bAmPaused());
    if (m_shownHeightFor != m_match.intFullHeight()) {
        m_shownHeightFor = m_match.intFullHeight();
        intFullHeight = m_match.intFullHeight();
        placeChat((m_match.intFullHeight() - net::NetMatch::fullHeight(0)) / kRowStep);
        SetSlimMode(this, intFullHeight);
        // The chat moved below the rows: Tab follows it there.
        rearrangeKeyboard();
    }
}

void FrmGame::showRow(int i, const net::MatchRow& r)
{
    const bool listed = !r.name.isEmpty();
    const bool other = listed && r.id != m_ctx.net().lngMyPlayerId;
    cmbAttack[i]->setVisible(r.attackShown);
    cmbAttack[i]->setEnabled(r.attackEnabled);
    const QString attackTip = tr("Attack %1").arg(r.name);
    cmbAttack[i]->setToolTip(r.attackShown ? attackTip : QString());
    cmbAttack[i]->setAccessibleName(r.attackShown ? attackTip : tr("Attack"));
    showFitted(lblName[i], r.name, r.bold);
    const QString whisperTip = tr("Double-click to send a private message to %1").arg(r.name);
    lblName[i]->setToolTip(other ? whisperTip : QString());
    // Another player's name takes the keyboard: Return whispers to them.
    lblName[i]->setFocusPolicy(other ? Qt::TabFocus : Qt::NoFocus);
    lblName[i]->setAccessibleDescription(other ? whisperTip : QString());
    lblName[i]->setVisible(listed);
    lblName[i]->setEnabled(!r.greyed);
    // Scores stay numbers until here (and may be negative). A change is
    // told to assistive technology as the label's new name.
    const QString before = lblScore[i]->text();
    showFitted(lblScore[i], QString::number(r.score), r.bold);
    if (listed && lblScore[i]->text() != before) {
        QAccessibleEvent e(lblScore[i], QAccessible::NameChanged);
        m_ctx.announce(e);
    }
    lblScore[i]->setVisible(listed);
    lblScore[i]->setEnabled(!r.greyed);
}

QString FrmGame::chatText() const
{
    return m_chatBox->text();
}

void FrmGame::setChatText(const QString& text)
{
    m_chatBox->setText(text);
}

void FrmGame::addChatLine(const net::ChatLine& line, bool moveFocus)
{
    // The newest line in view, and in a screen reader's ear.
    m_chatBox->append(line);
    announceChatLine(m_ctx, txtChat, line.text);
    // Not away from a control the player went to by the keyboard (an
    // attack button, say): the line is announced, the focus stays.
    if (moveFocus && !keyboardFocusElsewhere(txtChatInput))
        txtChatInput->setFocus();
}

void FrmGame::cmbAttack_Click(int row)
{
    m_match.attack(row);
}

void FrmGame::attackByNumber(int n)
{
    int seen = 0;
    for (int i = 0; i < net::kMatchRows; ++i) {
        if (!m_match.rows()[i].attackShown)
            continue;
        if (++seen == n) {
            if (cmbAttack[i]->isEnabled())
                cmbAttack[i]->click();
            return;
        }
    }
}

void FrmGame::lblName_DblClick(int row)
{
    if (row < 0 || row >= net::kMatchRows)
        return;
    const net::MatchRow& r = m_match.rows()[row];
    if (r.name.isEmpty() || r.id == 0 || r.id == m_ctx.net().lngMyPlayerId)
        return;
    m_ctx.initPrivateMessage(r.id);
}

void FrmGame::cmbMinimize_Click()
{
    // Pressed while paused, the panel is on screen (a compositor that does
    // not minimize): the same button returns.
    if (m_match.bAmPaused()) {
        clearMinimizedState();
        m_match.returnFromPause();
        return;
    }
    m_match.pause();
}

void FrmGame::cmbExit_Click()
{
    QApplication::beep();
    DlgExit& d = m_ctx.openExitDialog();
    d.InitExit();
    d.activateWindow();
    d.cmbNew->setFocus();
    hide();
    m_match.exitDialogOpened();
}

void FrmGame::tgbSlim_Change()
{
    SetSlimMode(this, intFullHeight);
}

void FrmGame::Form_Activate()
{
    if (m_match.bDlgExit())
        return;
    // Focus while paused is a return, as a restore is; whichever comes
    // first runs it.
    m_match.returnFromPause();
    txtChatInput->setFocus();
    QWidget* whisper = m_ctx.privateMessageIfOpen();
    if (whisper) {
        whisper->activateWindow();
        return;
    }
    if (!m_match.bUnderAttack())
        SetTopmost(m_ctx.platform(), this, true);
}

bool FrmGame::event(QEvent* e)
{
    const bool r = Panel::event(e);
    if (e->type() == QEvent::WindowActivate && m_loaded)
        Form_Activate();
    return r;
}

void FrmGame::changeEvent(QEvent* e)
{
    Panel::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && m_loaded && !isMinimized())
        m_match.returnFromPause();
}

void FrmGame::closeEvent(QCloseEvent* e)
{
    // Closed from outside: offer the exit dialog, as the exit button does.
    e->ignore();
    if (isVisible())
        cmbExit_Click();
}

// ---- net::MatchEffects: the windows around the panel ----

void FrmGame::PlaySound(const QString& cue)
{
    m_ctx.PlaySound(cue);
}

void FrmGame::setShootTime(int ms)
{
    if (NetSniper* s = m_ctx.encounter())
        s->setShootTime(ms);
}

void FrmGame::showAttackerView(qint32 left, qint32 top)
{
    if (NetSniper* s = m_ctx.encounter())
        s->showAttackerView(left, top);
}

void FrmGame::prepareAttackerView()
{
    if (NetSniper* s = m_ctx.encounter())
        s->prepareAttackerView();
}

void FrmGame::putPanelOnTop()
{
    SetTopmost(m_ctx.platform(), this, true);
}

void FrmGame::minimizePanel()
{
    MinimizePanel(m_ctx, this);
}

} // namespace pm::netui
