/*
 * Runs the lobby panel, where players gather and the host settles the rules before a match. The
 * four settings live in the shared net context, not in the labels: Form_Load fills them from the
 * store and the step handlers change them, and both then call the update methods, which redraw a
 * label from the context. UpdateWaiting rebuilds the player list from the roster and decides by
 * bIsHost which controls can be used. List rows and lngPlayerIds are paired by index, and both the
 * path tips and kicking rely on that pairing.
 */
#include "frmserver.h"

#include "chatlines.h"
#include "frmmain.h"
#include "meshcontext.h"
#include "meshpanel.h"
#include "playerpaths.h"

#include "net/gamemessages.h"
#include "shell/functions.h"
#include "shell/matchsettings.h"
#include "shell/style.h"

#include <QCloseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>

namespace pm::netui {

using namespace pm::match;

namespace {

// The design's value labels (94 wide at x 28) are too narrow for the
// longest texts at the panel font ("Time limit: 8 hours" is about 108 px):
// they take the room between the arrows, as the preferences panel's do.
constexpr int kLabelX = 20;
constexpr int kLabelWidth = 109;
constexpr int kLabelHeight = 17;
constexpr int kFirstRowY = 57;
// Four rows from y 57 put the last one at 57 + 3 * 24 = 129; its label, dropped by 3 and 17 high,
// ends at 149, just above the buttons at 152. A fifth row would need those moved.
constexpr int kRowStep = 24;
constexpr int kArrowDownX = 5;
constexpr int kArrowUpX = 123;
constexpr int kLabelDrop = 3; // centred on the arrows' height

// A level received or stored outside its table shows the default.
template <class Table> int levelOr(int level, const Table& table, int def)
{
    // The size is cast to int so that a negative level compares as negative: -1 gives def, and so
    // does a level equal to the table's size. The default itself is not checked, so it must be a
    // valid index.
    return level >= 0 && level < int(table.size()) ? level : def;
}

} // namespace

FrmServer::FrmServer(MeshContext& ctx) : Panel(ctx, tr("Pause"), kWidth, kHeight), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmServer"));

    lstPlayers = new QListWidget(this);
    lstPlayers->setObjectName(QStringLiteral("lstPlayers"));
    lstPlayers->setGeometry(5, 25, 140, 30);
    lstPlayers->setStyleSheet(style::whiteBoxSheet("QListWidget"));
    lstPlayers->setUniformItemSizes(true);
    // The signal's item is dropped: the handler works from the current row, which lets the
    // keyboard shortcuts below share it.
    connect(lstPlayers, &QListWidget::itemDoubleClicked, this, [this] { lstPlayers_DblClick(); });
    // Return on a player asks to kick, as a double click does (the host's alone).
    for (const QKeySequence& k : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // The widget context limits the shortcut to when the list itself has the focus, so Return
        // typed in the chat input is left alone.
        auto* sc = new QShortcut(k, lstPlayers, nullptr, nullptr, Qt::WidgetShortcut);
        connect(sc, &QShortcut::activated, this, [this] {
            if (lstPlayers->currentItem())
                lstPlayers_DblClick();
        });
    }

    // The values' words come from the match settings' tables, in the
    // player's language; Form_Load shows the stored ones.
    const auto valueLabel = [this](int row) {
        auto* l = new QLabel(this);
        l->setGeometry(kLabelX, kFirstRowY + row * kRowStep + kLabelDrop, kLabelWidth, kLabelHeight);
        style::makeValueLabel(l);
        return l;
    };
    lblInterval = valueLabel(0);
    lblDifficulty = valueLabel(1);
    lblTimeLimit = valueLabel(2);
    lblScoreLimit = valueLabel(3);
    // Defaults stand in the labels until Form_Load runs; nothing is written to the net context
    // here.
    style::showValue(lblInterval, levelLabel(kIntervals[kDefaultInterval].label));
    style::showValue(lblDifficulty, levelLabel(kDifficulties[kDefaultDifficulty].label));
    style::showValue(lblTimeLimit, levelLabel(kTimeLimits[kDefaultTimeLimit].label));
    style::showValue(lblScoreLimit, netScoreLabel(std::int16_t(kNetDefaultScoreLimit)));

    // The button pointers are taken by reference, so each call fills two of the panel's members.
    // They hold no usable value before that, and nameStepper and stepButtons may only be used
    // afterwards.
    const auto arrows = [this](int row, QPushButton*& down, QPushButton*& up, void (FrmServer::*onDown)(),
                               void (FrmServer::*onUp)()) {
        const int y = kFirstRowY + row * kRowStep;
        down = stepper(kArrowDownX, y, false, onDown);
        up = stepper(kArrowUpX, y, true, onUp);
    };
    arrows(0, cmbIntervalDown, cmbIntervalUp, &FrmServer::cmbIntervalDown_Click, &FrmServer::cmbIntervalUp_Click);
    arrows(1, cmbDifficultyDown, cmbDifficultyUp, &FrmServer::cmbDifficultyDown_Click,
           &FrmServer::cmbDifficultyUp_Click);
    arrows(2, cmbTimeLimitDown, cmbTimeLimitUp, &FrmServer::cmbTimeLimitDown_Click, &FrmServer::cmbTimeLimitUp_Click);
    arrows(3, cmbScoreLimitDown, cmbScoreLimitUp, &FrmServer::cmbScoreLimitDown_Click,
           &FrmServer::cmbScoreLimitUp_Click);
    nameStepper(cmbIntervalDown, cmbIntervalUp, lblInterval, tr("Interval"));
    nameStepper(cmbDifficultyDown, cmbDifficultyUp, lblDifficulty, tr("Difficulty"));
    nameStepper(cmbTimeLimitDown, cmbTimeLimitUp, lblTimeLimit, tr("Time limit"));
    nameStepper(cmbScoreLimitDown, cmbScoreLimitUp, lblScoreLimit, tr("Score limit"));
    lstPlayers->setAccessibleName(tr("Players"));
    // A changed path only renews the tips; the rows are not rebuilt, so the current selection
    // stays.
    connect(&m_ctx.paths(), &PlayerPaths::changed, this, &FrmServer::showPaths);

    cmbStartGame = new QPushButton(tr("Start game"), this);
    // Both buttons carry the object name textButton, so a lookup by that name cannot tell them
    // apart; use the members.
    cmbStartGame->setObjectName(QStringLiteral("textButton"));
    cmbStartGame->setGeometry(5, 152, 69, 32);
    cmbStartGame->setEnabled(false);
    connect(cmbStartGame, &QPushButton::clicked, this, &FrmServer::cmbStartGame_Click);

    cmbCancel = new QPushButton(tr("Cancel"), this);
    cmbCancel->setObjectName(QStringLiteral("textButton"));
    cmbCancel->setGeometry(76, 152, 69, 32);
    connect(cmbCancel, &QPushButton::clicked, this, &FrmServer::cmbCancel_Click);

    const ChatControls chat = makeChatControls(this, kMaxChatInput, m_ctx);
    txtChat = chat.box;
    txtChatInput = chat.input;
    cmbChat = chat.send;
    txtChat->setGeometry(5, 186, 140, 37);
    txtChatInput->setGeometry(5, 225, 97, 20);
    cmbChat->setGeometry(104, 225, 42, 21);
    setInitialFocus(txtChatInput);
    dressMeshPanel(*this);
}

QPushButton* FrmServer::stepper(int x, int y, bool up, void (FrmServer::*handler)())
{
    auto* b = new QPushButton(this);
    style::makeStepperArrow(b, x, y, up);
    b->hide(); // the host's alone, shown by UpdateWaiting
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

std::array<QPushButton*, 8> FrmServer::stepButtons() const
{
    return {cmbIntervalDown,  cmbIntervalUp,  cmbDifficultyDown, cmbDifficultyUp,
            cmbTimeLimitDown, cmbTimeLimitUp, cmbScoreLimitDown, cmbScoreLimitUp};
}

// Sets all four values in the context before showing them, because the update methods take no
// argument and read from there. Nothing is sent to other players at this point.
void FrmServer::Form_Load()
{
    SettingsStore& s = m_ctx.settings();
    net::NetContext& n = m_ctx.net();
    // The defaults are handed over as text, so a missing entry goes through the same parsing as a
    // stored one.
    const QString timeLimit = s.read(QStringLiteral("Time Limit"), QString::number(kDefaultTimeLimit));
    const QString scoreLimit = s.read(QStringLiteral("Score Limit"), QString::number(kNetDefaultScoreLimit));
    const QString difficulty = s.read(QStringLiteral("Difficulty"), QString::number(kDefaultDifficulty));
    const QString interval = s.read(QStringLiteral("Interval"), QString::number(kDefaultInterval));

    // Stored values outside their tables show the defaults; a score limit
    // must also fit the one byte it is announced in.
    n.bytTimeLimit = readLevel(timeLimit, int(kTimeLimits.size()), kDefaultTimeLimit);
    const int limit = readScoreLimit(scoreLimit, kNetDefaultScoreLimit);
    // A number outside the range is replaced, not clamped: a stored limit one above kMaxScoreLimit
    // becomes kNetDefaultScoreLimit, not the maximum.
    n.bytScoreLimit = limit >= net::kMinScoreLimit && limit <= net::kMaxScoreLimit ? limit : kNetDefaultScoreLimit;
    n.bytDifficulty = readLevel(difficulty, int(kDifficulties.size()), kDefaultDifficulty);
    n.bytInterval = readLevel(interval, int(kIntervals.size()), kDefaultInterval);

    updateTimeLimit();
    updateScoreLimit();
    updateDifficulty();
    updateInterval();
}

// Shows the level held in the context and derives the energy interval from the same table row, so
// label and timing agree. A level outside the table uses the default row for both, while
// bytInterval itself is left as it was.
void FrmServer::updateInterval()
{
    const int level = levelOr(m_ctx.net().bytInterval, kIntervals, kDefaultInterval);
    style::showValue(lblInterval, levelLabel(kIntervals[level].label));
    m_ctx.intEnergyInterval = kIntervals[level].netEnergyIntervalMs;
}

void FrmServer::updateDifficulty()
{
    const int level = levelOr(m_ctx.net().bytDifficulty, kDifficulties, kDefaultDifficulty);
    style::showValue(lblDifficulty, levelLabel(kDifficulties[level].label));
    m_ctx.intShootTime = kDifficulties[level].shootTimeMs;
}

void FrmServer::updateTimeLimit()
{
    const int level = levelOr(m_ctx.net().bytTimeLimit, kTimeLimits, kDefaultTimeLimit);
    style::showValue(lblTimeLimit, levelLabel(kTimeLimits[level].label));
    m_ctx.intTimeLimitMinutes = kTimeLimits[level].minutes;
}

// Unlike the other three settings this is the limit itself, not an index into a table, so there is
// no fallback row and no derived value to set.
void FrmServer::updateScoreLimit()
{
    style::showValue(lblScoreLimit, netScoreLabel(std::int16_t(m_ctx.net().bytScoreLimit)));
}

// All eight step handlers keep this order: store the new value, show it, then announce it. The
// send call is given no value, so the context must be up to date first. The handlers do not test
// for the host; they count on the buttons being hidden from everyone else.
void FrmServer::cmbIntervalDown_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytInterval = stepLevel(std::int16_t(n.bytInterval), int(kIntervals.size()), -1);
    updateInterval();
    n.sendInterval();
}

void FrmServer::cmbIntervalUp_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytInterval = stepLevel(std::int16_t(n.bytInterval), int(kIntervals.size()), +1);
    updateInterval();
    n.sendInterval();
}

void FrmServer::cmbDifficultyDown_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytDifficulty = stepLevel(std::int16_t(n.bytDifficulty), int(kDifficulties.size()), -1);
    updateDifficulty();
    n.sendDifficulty();
}

void FrmServer::cmbDifficultyUp_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytDifficulty = stepLevel(std::int16_t(n.bytDifficulty), int(kDifficulties.size()), +1);
    updateDifficulty();
    n.sendDifficulty();
}

void FrmServer::cmbTimeLimitDown_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytTimeLimit = stepLevel(std::int16_t(n.bytTimeLimit), int(kTimeLimits.size()), -1);
    updateTimeLimit();
    n.sendTimeLimit();
}

void FrmServer::cmbTimeLimitUp_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytTimeLimit = stepLevel(std::int16_t(n.bytTimeLimit), int(kTimeLimits.size()), +1);
    updateTimeLimit();
    n.sendTimeLimit();
}

// The score limit has its own stepping function because it does not move through a table of
// levels.
void FrmServer::cmbScoreLimitDown_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytScoreLimit = stepNetScoreLimit(std::int16_t(n.bytScoreLimit), -1);
    updateScoreLimit();
    n.sendScoreLimit();
}

void FrmServer::cmbScoreLimitUp_Click()
{
    net::NetContext& n = m_ctx.net();
    n.bytScoreLimit = stepNetScoreLimit(std::int16_t(n.bytScoreLimit), +1);
    updateScoreLimit();
    n.sendScoreLimit();
}

// Brings the whole panel in line with the current roster and role. It can be called repeatedly,
// since every control it touches is set afresh.
void FrmServer::UpdateWaiting()
{
    net::NetContext& n = m_ctx.net();
    const QStringList names = n.refreshRoster();
    lstPlayers->clear();
    // Names are peers' text: one line, cut to the name length, plain.
    for (const QString& name : names)
        lstPlayers->addItem(net::peerName(name));

    const bool host = n.bIsHost;
    for (QPushButton* b : stepButtons())
        b->setVisible(host);
    cmbStartGame->setEnabled(host);
    lstPlayers->setToolTip(host ? kickTip() : QString());
    // Starting takes the host and at least two entries: a host alone has a count of 1 and stays
    // disabled, and a guest stays disabled however many are listed.
    if (lstPlayers->count() < 2)
        cmbStartGame->setEnabled(false);
    // Comes last because the rows were just made anew and carry no tips yet.
    showPaths();
}

QString FrmServer::kickTip()
{
    return tr("Double click on a player to kick him or her from the game.");
}

void FrmServer::showPaths()
{
    const net::NetContext& n = m_ctx.net();
    // Bounded by both the rows and the ids, so a list and roster of different lengths cannot lead
    // to an index past either end.
    for (int row = 0; row < lstPlayers->count() && row < int(n.lngPlayerIds.size()); ++row) {
        QListWidgetItem* item = lstPlayers->item(row);
        const QString path = m_ctx.paths().pathText(n.lngPlayerIds[row]);
        // An entry's own tip hides the list's: the host's hint goes on below.
        const QString tip = path.isEmpty() || !n.bIsHost ? path : path + QLatin1Char('\n') + kickTip();
        item->setToolTip(tip);
        // The description for screen readers holds the path alone, without the kicking hint.
        item->setData(Qt::AccessibleDescriptionRole, path);
    }
}

// An index with no row gives an empty string. The text is the name as peerName shortened it for
// the list, which may differ from the roster's.
QString FrmServer::playerEntry(int index) const
{
    const QListWidgetItem* item = lstPlayers->item(index);
    return item ? item->text() : QString();
}

void FrmServer::lstPlayers_DblClick()
{
    net::NetContext& n = m_ctx.net();
    const int row = lstPlayers->currentRow();
    if (!n.bIsHost || row < 0 || row >= int(n.lngPlayerIds.size()))
        return;
    // Id and name are taken before the question is asked: should the roster change while it is
    // open, the answer still concerns the player named in it, not whoever has moved into that row.
    const qint32 id = n.lngPlayerIds[row];
    if (id == n.lngMyPlayerId)
        return;
    const QString name = lstPlayers->item(row)->text();
    // Turns null if the panel is destroyed while the question is open; a yes is then dropped.
    QPointer<FrmServer> self(this);
    const bool yes = m_ctx.askYesNo(this, tr("Are you sure you want to kick %1?").arg(name));
    if (yes && self)
        n.sendKick(id, name);
}

void FrmServer::cmbStartGame_Click()
{
    // The match panel opens only when the start message reports success; otherwise the lobby stays
    // as it is.
    if (m_ctx.net().sendStartGame())
        m_ctx.startMatchPanel();
}

void FrmServer::cmbCancel_Click()
{
    // Without a set-up panel the swap is skipped, but the session is closed all the same.
    if (FrmMain* setup = m_ctx.frmMain())
        SwapPanel(this, setup, true);
    m_ctx.net().CloseSession();
}

QString FrmServer::chatText() const
{
    // The cast is unchecked, so the box from makeChatControls must remain a ChatBox; addChatLine
    // depends on this too.
    return static_cast<ChatBox*>(txtChat)->text();
}

void FrmServer::setChatText(const QString& text)
{
    showChatText(txtChat, text);
}

void FrmServer::addChatLine(const net::ChatLine& line)
{
    // The newest line in view and in a screen reader's ear, and the
    // player's typing where it belongs. The box shows two lines and a half:
    // a line that takes more (the host's word on reaching it from the
    // Internet does) shows from its start, not from its last words (the
    // chat box does so).
    static_cast<ChatBox*>(txtChat)->append(line);
    announceChatLine(m_ctx, txtChat, line.text);
    // The focus moves to the input only if the player is not using the keyboard elsewhere, so an
    // arriving line does not interrupt that.
    if (!keyboardFocusElsewhere(txtChatInput))
        txtChatInput->setFocus();
}

void FrmServer::cmbMinimize_Click()
{
    MinimizePanel(m_ctx, this);
}

void FrmServer::cmbExit_Click()
{
    SavePositionAndEnd(m_ctx, this);
}

void FrmServer::tgbSlim_Change()
{
    SetSlimMode(this, kHeight);
}

void FrmServer::closeEvent(QCloseEvent* e)
{
    // The close is refused first, so that leaving goes through the exit button's path, which also
    // saves the panel's position.
    e->ignore();
    cmbExit_Click();
}

} // namespace pm::netui
