/*
 * Lets the player choose four match settings and starts the match with them. The stored texts are
 * read in frmMainInit and become table indices for interval, difficulty and time limit, and a
 * plain number for the score limit. An arrow click changes one of these and calls its update
 * method, which rewrites the label and puts the resulting value into the context. The context is
 * therefore current after every click, while this class writes the settings to the store only when
 * Start game is pressed.
 */
#include "frmmain.h"

#include "frmgame.h"
#include "solocontext.h"

#include "shell/functions.h"
#include "shell/matchsettings.h"
#include "shell/style.h"

#include <QCloseEvent>

#include <cmath>

namespace pm::solo {

using namespace pm::match;

FrmMain::FrmMain(SoloContext& ctx) : Panel(ctx, tr("Minimize"), kWidth, kHeight), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmMain"));

    Label1 = new QLabel(this);
    Label1->setGeometry(8, 32, 134, 17);
    style::makeValueLabel(Label1);
    Label1->setObjectName(QStringLiteral("heading"));
    style::showValue(Label1, tr("Set your preferences"));

    // Four rows of "< value >": the value label between two arrow buttons.
    // Every label is as wide as the longest text any level shows (the time
    // limits run to "Time limit: 8 hours").
    constexpr int kFirstRowY = 64;
    constexpr int kRowStep = 24;
    constexpr int kLabelX = 20;
    constexpr int kLabelWidth = 109;
    constexpr int kLabelHeight = 17;
    constexpr int kArrowDownX = 5;
    constexpr int kArrowUpX = 123;
    constexpr int kArrowRise = 4; // arrows sit this much above their label
    // Rows count from 0: row 3 has its label at y = 64 + 3 * 24 = 136 and its arrows 4 higher, at
    // 132.
    const auto valueLabel = [this](int row) {
        auto* l = new QLabel(this);
        l->setGeometry(kLabelX, kFirstRowY + row * kRowStep, kLabelWidth, kLabelHeight);
        style::makeValueLabel(l);
        return l;
    };
    lblAttacks = valueLabel(0);
    lblDifficulty = valueLabel(1);
    lblTimeLimit = valueLabel(2);
    lblScoreLimit = valueLabel(3);

    // The buttons are passed as references to pointers, so each call fills two members. Arrows
    // have to be created after the labels: a label reaches to x = 20 + 109 = 129, past the up
    // arrow's left edge at 123, and Qt stacks later siblings on top, which keeps that strip of the
    // arrow visible and clickable.
    const auto arrows
        = [this](int row, QPushButton*& down, QPushButton*& up, void (FrmMain::*onDown)(), void (FrmMain::*onUp)()) {
              const int y = kFirstRowY + row * kRowStep - kArrowRise;
              down = stepper(kArrowDownX, y, false, onDown);
              up = stepper(kArrowUpX, y, true, onUp);
          };
    arrows(0, cmbAttacksDown, cmbAttacksUp, &FrmMain::cmbAttacksDown_Click, &FrmMain::cmbAttacksUp_Click);
    arrows(1, cmbDifficultyDown, cmbDifficultyUp, &FrmMain::cmbDifficultyDown_Click, &FrmMain::cmbDifficultyUp_Click);
    arrows(2, cmbTimeLimitDown, cmbTimeLimitUp, &FrmMain::cmbTimeLimitDown_Click, &FrmMain::cmbTimeLimitUp_Click);
    arrows(3, cmbScoreLimitDown, cmbScoreLimitUp, &FrmMain::cmbScoreLimitDown_Click, &FrmMain::cmbScoreLimitUp_Click);
    nameStepper(cmbAttacksDown, cmbAttacksUp, lblAttacks, tr("Interval"));
    nameStepper(cmbDifficultyDown, cmbDifficultyUp, lblDifficulty, tr("Difficulty"));
    nameStepper(cmbTimeLimitDown, cmbTimeLimitUp, lblTimeLimit, tr("Time limit"));
    nameStepper(cmbScoreLimitDown, cmbScoreLimitUp, lblScoreLimit, tr("Score limit"));

    cmbStartGame = new QPushButton(tr("Start game"), this);
    cmbStartGame->setObjectName(QStringLiteral("textButton"));
    cmbStartGame->setGeometry(42, 213, 69, 32);
    connect(cmbStartGame, &QPushButton::clicked, this, &FrmMain::cmbStartGame_Click);
    // Return starts the game as soon as the panel opens.
    setInitialFocus(cmbStartGame);
}

QPushButton* FrmMain::stepper(int x, int y, bool up, void (FrmMain::*handler)())
{
    auto* b = new QPushButton(this);
    style::makeStepperArrow(b, x, y, up);
    // One press makes one step, however long the button is held.
    b->setAutoRepeat(false);
    b->hide(); // shown once the values are in place
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

void FrmMain::Form_Load()
{
    // Only the exact text "no" sets the flag. A missing entry reads as "yes" and leaves it false.
    m_ctx.bNoMinimizeWarning
        = m_ctx.settings().read(QStringLiteral("Minimize Warning"), QStringLiteral("yes")) == QLatin1String("no");
    // Placing and filling come before show(), so the panel first appears in its final place with
    // its values set.
    frmMainPlace();
    frmMainInit();
    show();
}

void FrmMain::frmMainPlace()
{
    resize(kWidth, kHeight);
    setPanelHeight(kHeight);
    PlaceFromStore(m_ctx, this);
}

void FrmMain::frmMainInit()
{
    SettingsStore& s = m_ctx.settings();
    const QString timeLimit = s.read(QStringLiteral("Time Limit Pelterbox"), QString::number(kDefaultTimeLimit));
    // Keeps the text as it was read. The arrows change only m_ctx.intScoreLimit, which is also the
    // number Start game writes back.
    gCurScoreLimit = s.read(QStringLiteral("Score Limit Pelterbox"), QString::number(kSoloDefaultScoreLimit));
    const QString attacks = s.read(QStringLiteral("Attack Frequency Pelterbox"), QString::number(kDefaultInterval));
    const QString difficulty = s.read(QStringLiteral("Difficulty Pelterbox"), QString::number(kDefaultDifficulty));

    // The update methods below index their tables without a check, so each level must be a valid
    // index by then. That is why readLevel is given the table's size along with the default.
    gCurTimeLimit = readLevel(timeLimit, int(kTimeLimits.size()), kDefaultTimeLimit);
    m_ctx.intScoreLimit = readScoreLimit(gCurScoreLimit, kSoloDefaultScoreLimit);
    gCurAttacks = readLevel(attacks, int(kIntervals.size()), kDefaultInterval);
    gCurDifficulty = readLevel(difficulty, int(kDifficulties.size()), kDefaultDifficulty);

    // These calls also fill the context, so a player who touches no arrow still starts with the
    // stored settings.
    updateTimeLimit();
    updateScoreLimit();
    updateAttacks();
    updateDifficulty();

    for (QPushButton* b : {cmbAttacksDown, cmbAttacksUp, cmbDifficultyDown, cmbDifficultyUp, cmbTimeLimitDown,
                           cmbTimeLimitUp, cmbScoreLimitDown, cmbScoreLimitUp})
        b->show();

    m_ctx.loadSniper();
}

void FrmMain::updateAttacks()
{
    style::showValue(lblAttacks, levelLabel(kIntervals[gCurAttacks].label));
    m_ctx.lngAttackInterval = kIntervals[gCurAttacks].soloAttackIntervalMs;
}

void FrmMain::updateDifficulty()
{
    style::showValue(lblDifficulty, levelLabel(kDifficulties[gCurDifficulty].label));
    m_ctx.intShootTime = kDifficulties[gCurDifficulty].shootTimeMs;
}

void FrmMain::updateTimeLimit()
{
    style::showValue(lblTimeLimit, levelLabel(kTimeLimits[gCurTimeLimit].label));
    m_ctx.intTimeLimitMinutes = kTimeLimits[gCurTimeLimit].minutes;
}

// Unlike the other three, this setting has no index: the context's own number is the state. It
// goes through wrapSoloScoreLimit and is written back before it is shown, so the next step starts
// from the adjusted number. A limit read from the store takes the same path.
void FrmMain::updateScoreLimit()
{
    m_ctx.intScoreLimit = wrapSoloScoreLimit(m_ctx.intScoreLimit);
    style::showValue(lblScoreLimit, soloScoreLabel(m_ctx.intScoreLimit));
}

void FrmMain::cmbAttacksDown_Click()
{
    // The table size goes along because updateAttacks uses the result as an index without checking
    // it. The other level arrows work the same way.
    gCurAttacks = stepLevel(gCurAttacks, int(kIntervals.size()), -1);
    updateAttacks();
}

void FrmMain::cmbAttacksUp_Click()
{
    gCurAttacks = stepLevel(gCurAttacks, int(kIntervals.size()), +1);
    updateAttacks();
}

void FrmMain::cmbDifficultyDown_Click()
{
    gCurDifficulty = stepLevel(gCurDifficulty, int(kDifficulties.size()), -1);
    updateDifficulty();
}

void FrmMain::cmbDifficultyUp_Click()
{
    gCurDifficulty = stepLevel(gCurDifficulty, int(kDifficulties.size()), +1);
    updateDifficulty();
}

void FrmMain::cmbTimeLimitDown_Click()
{
    gCurTimeLimit = stepLevel(gCurTimeLimit, int(kTimeLimits.size()), -1);
    updateTimeLimit();
}

void FrmMain::cmbTimeLimitUp_Click()
{
    gCurTimeLimit = stepLevel(gCurTimeLimit, int(kTimeLimits.size()), +1);
    updateTimeLimit();
}

void FrmMain::cmbScoreLimitDown_Click()
{
    // The difference is computed as an int and cast back to 16 bits. It may lie outside the
    // permitted limits for a moment, until updateScoreLimit adjusts it.
    m_ctx.intScoreLimit = static_cast<std::int16_t>(m_ctx.intScoreLimit - kSoloScoreStep);
    updateScoreLimit();
}

void FrmMain::cmbScoreLimitUp_Click()
{
    m_ctx.intScoreLimit = static_cast<std::int16_t>(m_ctx.intScoreLimit + kSoloScoreStep);
    updateScoreLimit();
}

void FrmMain::cmbStartGame_Click()
{
    SettingsStore& s = m_ctx.settings();
    // The three levels are stored as table indices, not as minutes or milliseconds: a stored 2
    // means the third entry. Inserting or reordering table entries therefore changes the meaning
    // of settings players already have. The score limit is stored as the number itself.
    s.write(QStringLiteral("Time Limit Pelterbox"), QString::number(gCurTimeLimit));
    s.write(QStringLiteral("Attack Frequency Pelterbox"), QString::number(gCurAttacks));
    s.write(QStringLiteral("Difficulty Pelterbox"), QString::number(gCurDifficulty));
    s.write(QStringLiteral("Score Limit Pelterbox"), QString::number(m_ctx.intScoreLimit));
    // The argument is evaluated first, so the match panel is loaded before the swap begins, and by
    // then the settings are in both the context and the store.
    SwapPanel(this, &m_ctx.loadMatchPanel());
}

void FrmMain::cmbMinimize_Click()
{
    MinimizePanel(m_ctx, this);
}

void FrmMain::cmbExit_Click()
{
    SavePositionAndEnd(m_ctx, this);
}

// Ignoring the event stops Qt from hiding the panel by itself, which leaves the whole exit to
// SavePositionAndEnd.
void FrmMain::closeEvent(QCloseEvent* e)
{
    // Closed from outside (the taskbar's window menu): leave as the exit
    // button does, keeping the place.
    e->ignore();
    cmbExit_Click();
}

} // namespace pm::solo
