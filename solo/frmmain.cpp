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

FrmMain::FrmMain(SoloContext& ctx) : Panel(ctx, QStringLiteral("Minimize"), 150, 250), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmMain"));

    Label1 = new QLabel(QStringLiteral("Set your preferences"), this);
    Label1->setGeometry(8, 32, 134, 17);
    style::makeValueLabel(Label1);
    Label1->setObjectName(QStringLiteral("heading"));

    const auto valueLabel = [this](int x, int y, int w) {
        auto* l = new QLabel(this);
        l->setGeometry(x, y, w, 17);
        style::makeValueLabel(l);
        return l;
    };
    lblAttacks = valueLabel(20, 64, 109);
    lblDifficulty = valueLabel(20, 88, 109);
    lblTimeLimit = valueLabel(28, 112, 94);
    lblScoreLimit = valueLabel(28, 136, 94);

    cmbAttacksDown = stepper(5, 60, false, &FrmMain::cmbAttacksDown_Click);
    cmbAttacksUp = stepper(123, 60, true, &FrmMain::cmbAttacksUp_Click);
    cmbDifficultyDown = stepper(5, 84, false, &FrmMain::cmbDifficultyDown_Click);
    cmbDifficultyUp = stepper(123, 84, true, &FrmMain::cmbDifficultyUp_Click);
    cmbTimeLimitDown = stepper(5, 108, false, &FrmMain::cmbTimeLimitDown_Click);
    cmbTimeLimitUp = stepper(123, 108, true, &FrmMain::cmbTimeLimitUp_Click);
    cmbScoreLimitDown = stepper(5, 132, false, &FrmMain::cmbScoreLimitDown_Click);
    cmbScoreLimitUp = stepper(123, 132, true, &FrmMain::cmbScoreLimitUp_Click);

    cmbStartGame = new QPushButton(QStringLiteral("Start game"), this);
    cmbStartGame->setObjectName(QStringLiteral("textButton"));
    cmbStartGame->setGeometry(42, 213, 69, 32);
    connect(cmbStartGame, &QPushButton::clicked, this, &FrmMain::cmbStartGame_Click);
}

QPushButton* FrmMain::stepper(int x, int y, bool up, void (FrmMain::*handler)())
{
    auto* b = new QPushButton(this);
    b->setGeometry(x, y, 22, 22);
    style::makePictureButton(
        b, style::greyMasked(up ? QStringLiteral("arrow-right.png") : QStringLiteral("arrow-left.png"), 22, 22));
    b->setAutoRepeat(false);
    b->hide(); // shown once the values are in place
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

void FrmMain::Form_Load()
{
    m_ctx.bNoMinimizeWarning
        = m_ctx.settings().read(QStringLiteral("Minimize Warning"), QStringLiteral("yes")) == QLatin1String("no");
    frmMainPlace();
    frmMainInit();
    show();
}

void FrmMain::frmMainPlace()
{
    Platform& p = m_ctx.platform();
    resize(150, 250);
    setPanelHeight(250);
    const double centredLeft = (double(p.screenWidthTwips()) - 150.0 * p.twipsPerPixelX()) / 2;
    const double centredTop = (double(p.screenHeightTwips()) - 250.0 * p.twipsPerPixelY()) / 2;
    const QString leftText = m_ctx.settings().read(m_ctx.windowLeftKey(), QString::number(centredLeft));
    const QString topText = m_ctx.settings().read(m_ctx.windowTopKey(), QString::number(centredTop));

    // A place that is not a number cannot be compared with the screen, so
    // it counts as missing. Places are taken whole, wider than 16 bits, so
    // a large screen keeps its far right and bottom places.
    bool okLeft = false, okTop = false;
    const double left = leftText.trimmed().toDouble(&okLeft);
    const double top = topText.trimmed().toDouble(&okTop);
    double useLeft = centredLeft, useTop = centredTop;
    if (okLeft && okTop && std::isfinite(left) && std::isfinite(top) && left < p.screenWidthTwips()
        && top < p.screenHeightTwips() && left > -1e9 && top > -1e9) {
        useLeft = std::nearbyint(left);
        useTop = std::nearbyint(top);
    }
    movePlaceTwips(p, this, std::llround(useLeft), std::llround(useTop));
}

void FrmMain::frmMainInit()
{
    SettingsStore& s = m_ctx.settings();
    const QString timeLimit = s.read(QStringLiteral("Time Limit Pelterbox"), QString::number(kDefaultTimeLimit));
    gCurScoreLimit = s.read(QStringLiteral("Score Limit Pelterbox"), QString::number(kSoloDefaultScoreLimit));
    const QString attacks = s.read(QStringLiteral("Attack Frequency Pelterbox"), QString::number(kDefaultInterval));
    const QString difficulty = s.read(QStringLiteral("Difficulty Pelterbox"), QString::number(kDefaultDifficulty));

    gCurTimeLimit = readLevel(timeLimit, int(kTimeLimits.size()), kDefaultTimeLimit);
    m_ctx.intScoreLimit = readScoreLimit(gCurScoreLimit, kSoloDefaultScoreLimit);
    gCurAttacks = readLevel(attacks, int(kIntervals.size()), kDefaultInterval);
    gCurDifficulty = readLevel(difficulty, int(kDifficulties.size()), kDefaultDifficulty);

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
    lblAttacks->setText(QString::fromLatin1(kIntervals[gCurAttacks].label));
    m_ctx.lngAttackInterval = kIntervals[gCurAttacks].soloAttackIntervalMs;
}

void FrmMain::updateDifficulty()
{
    lblDifficulty->setText(QString::fromLatin1(kDifficulties[gCurDifficulty].label));
    m_ctx.intShootTime = kDifficulties[gCurDifficulty].shootTimeMs;
}

void FrmMain::updateTimeLimit()
{
    lblTimeLimit->setText(QString::fromLatin1(kTimeLimits[gCurTimeLimit].label));
    m_ctx.intTimeLimitMinutes = kTimeLimits[gCurTimeLimit].minutes;
}

void FrmMain::updateScoreLimit()
{
    m_ctx.intScoreLimit = wrapSoloScoreLimit(m_ctx.intScoreLimit);
    lblScoreLimit->setText(soloScoreLabel(m_ctx.intScoreLimit));
}

void FrmMain::cmbAttacksDown_Click()
{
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
    s.write(QStringLiteral("Time Limit Pelterbox"), QString::number(gCurTimeLimit));
    s.write(QStringLiteral("Attack Frequency Pelterbox"), QString::number(gCurAttacks));
    s.write(QStringLiteral("Difficulty Pelterbox"), QString::number(gCurDifficulty));
    s.write(QStringLiteral("Score Limit Pelterbox"), QString::number(m_ctx.intScoreLimit));
    SwapPanel(this, &m_ctx.frmGame());
}

void FrmMain::cmbMinimize_Click()
{
    MinimizePanel(m_ctx, this);
}

void FrmMain::cmbExit_Click()
{
    SavePositionAndEnd(m_ctx, this);
}

void FrmMain::closeEvent(QCloseEvent* e)
{
    // Closed from outside (the taskbar's window menu): leave as the exit
    // button does, keeping the place.
    e->ignore();
    cmbExit_Click();
}

} // namespace pm::solo
