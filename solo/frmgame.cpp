#include "frmgame.h"

#include "solocontext.h"

#include "shell/dialogs.h"
#include "shell/functions.h"

#include <QCloseEvent>
#include <QEvent>

#include <limits>

namespace pm::solo {

FrmGame::FrmGame(SoloContext& ctx) : Panel(ctx, QStringLiteral("Pause"), 150, 73), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmGame"));

    const auto framed = [this](int x, int y, int w, int h, const QString& text, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, w, h);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setProperty("framed", true);
        return l;
    };
    lblScorePlayer = framed(5, 26, 35, 19, QStringLiteral("0"), Qt::AlignHCenter);
    lblScoreComputer = framed(5, 49, 35, 19, QStringLiteral("0"), Qt::AlignHCenter);
    lblNamePlayer = framed(44, 26, 101, 19, QStringLiteral("You"), Qt::AlignLeft);
    lblNameComputer = framed(44, 48, 101, 19, QStringLiteral("Computer"), Qt::AlignLeft);
    lblNamePlayer->setIndent(4);
    lblNameComputer->setIndent(4);

    // One tick of the attack clock can last up to 112.5 s; a precise timer
    // keeps the drawn interval honest.
    tmrAttack.setTimerType(Qt::PreciseTimer);
    tmrTimelimit.setTimerType(Qt::PreciseTimer);
    tmrTimelimit.setInterval(60000);
    connect(&tmrAttack, &QTimer::timeout, this, &FrmGame::tmrAttack_Timer);
    connect(&tmrTimelimit, &QTimer::timeout, this, &FrmGame::tmrTimelimit_Timer);
}

void FrmGame::enableAttackTimer()
{
    m_attackEnabled = true;
    if (m_attackIntervalSet && !tmrAttack.isActive())
        tmrAttack.start();
}

void FrmGame::disableAttackTimer()
{
    m_attackEnabled = false;
    tmrAttack.stop();
}

void FrmGame::Form_Load()
{
    if (SniperPort* s = m_ctx.sniper())
        s->setShootTime(m_ctx.intShootTime);
    m_ctx.PlaySound(QStringLiteral("StartGame"));
    m_ctx.random().reseed();
    SetTopmost(m_ctx.platform(), this, true);
    setPanelHeight(73);
    intFullHeight = 73;
    tmrTimelimit.start();
    m_ctx.intPlayerScore = 0;
    m_ctx.intComputerScore = 0;
    intAttackTicks = 0;
    intTimeLimitCounter = 0;
    bUnderAttack = false;
    bGameOver = false;
    m_loaded = true;
    UpdateScores();
    setAttackTimer();
    bAmPaused = false;
}

void FrmGame::setAttackTimer()
{
    if (bGameOver)
        return;
    const std::int32_t unit = m_ctx.lngAttackInterval;
    // Setting the interval restarts a running clock's tick, as re-arming should.
    tmrAttack.setInterval(unit / 2 + RandomNumber(m_ctx.random(), unit));
    m_attackIntervalSet = true;
    if (!bAmPaused)
        enableAttackTimer();
    bUnderAttack = false;
}

void FrmGame::tmrAttack_Timer()
{
    ++intAttackTicks;
    if (intAttackTicks < 20)
        return;
    intAttackTicks = 0;
    disableAttackTimer();
    bUnderAttack = true;
    m_ctx.random().reseed();
    const auto avatar = static_cast<std::int16_t>(RandomNumber(m_ctx.random(), 11) - 1);
    if (SniperPort* s = m_ctx.sniper())
        s->Init(avatar);
}

void FrmGame::endMatch(const QString& message)
{
    disableAttackTimer();
    tmrTimelimit.stop();
    bGameOver = true;
    m_ctx.messageBox(this, message);
    m_ctx.PlaySound(QStringLiteral("StartGame"));
}

void FrmGame::UpdateScores()
{
    lblScorePlayer->setText(QString::number(m_ctx.intPlayerScore));
    lblScoreComputer->setText(QString::number(m_ctx.intComputerScore));
    if (m_ctx.intPlayerScore >= m_ctx.intScoreLimit)
        endMatch(QStringLiteral("You reached the score limit."));
    if (m_ctx.intComputerScore >= m_ctx.intScoreLimit)
        endMatch(QStringLiteral("The computer reached the score limit."));
}

void FrmGame::tmrTimelimit_Timer()
{
    // The count stops at the top of its range rather than wrapping; only a
    // match without a time limit ever gets there.
    if (intTimeLimitCounter < std::numeric_limits<std::int16_t>::max())
        ++intTimeLimitCounter;
    if (intTimeLimitCounter == m_ctx.intTimeLimitMinutes) {
        endMatch(QStringLiteral("The time limit has been reached."));
        showWinner();
    }
}

void FrmGame::showWinner()
{
    const auto bold = [](QLabel* l) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    };
    if (m_ctx.intPlayerScore > m_ctx.intComputerScore) {
        bold(lblScorePlayer);
        bold(lblNamePlayer);
    } else if (m_ctx.intComputerScore > m_ctx.intPlayerScore) {
        bold(lblScoreComputer);
        bold(lblNameComputer);
    }
}

void FrmGame::cmbMinimize_Click()
{
    disableAttackTimer();
    bAmPaused = true;
    setWindowTitle(QStringLiteral("Pelterbox - Paused"));
    MinimizePanel(m_ctx, this);
}

void FrmGame::Form_Resize()
{
    if (!m_loaded || isMinimized() || bGameOver)
        return;
    if (bUnderAttack) {
        // Restored while a sniper is still out: the pause ends with that
        // attack, so the clock runs again when its point is booked.
        if (bAmPaused) {
            bAmPaused = false;
            setWindowTitle(QStringLiteral("Pelterbox"));
        }
        return;
    }
    enableAttackTimer();
    bAmPaused = false;
    setWindowTitle(QStringLiteral("Pelterbox"));
}

void FrmGame::resizeEvent(QResizeEvent* e)
{
    Panel::resizeEvent(e);
    Form_Resize();
}

void FrmGame::changeEvent(QEvent* e)
{
    Panel::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void FrmGame::cmbExit_Click()
{
    DlgExit& d = m_ctx.openExitDialog();
    d.InitExit();
    d.activateWindow();
    d.cmbNew->setFocus();
    hide();
    disableAttackTimer();
}

void FrmGame::closeEvent(QCloseEvent* e)
{
    // Closed from outside: offer the exit dialog, as the exit button does.
    e->ignore();
    if (isVisible())
        cmbExit_Click();
}

} // namespace pm::solo
