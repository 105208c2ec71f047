#include "solomatch.h"

#include <limits>

namespace pm::solo {

namespace {
constexpr int kTicksPerAttack = 20;
constexpr int kMinuteMs = 60000;
constexpr int kAvatarCount = 11;
} // namespace

SoloMatch::SoloMatch(SoloVariables& vars, RandomSource& random, std::function<SniperPort*()> sniper)
    : m_vars(vars)
    , m_random(random)
    , m_sniper(std::move(sniper))
{
    // One tick of the attack clock can last up to 112.5 s; a precise timer
    // keeps the drawn interval honest.
    tmrAttack.setTimerType(Qt::PreciseTimer);
    tmrTimelimit.setTimerType(Qt::PreciseTimer);
    tmrTimelimit.setInterval(kMinuteMs);
    connect(&tmrAttack, &QTimer::timeout, this, &SoloMatch::tmrAttack_Timer);
    connect(&tmrTimelimit, &QTimer::timeout, this, &SoloMatch::tmrTimelimit_Timer);
}

void SoloMatch::enableAttackTimer()
{
    m_attackEnabled = true;
    if (m_attackIntervalSet && !tmrAttack.isActive())
        tmrAttack.start();
}

void SoloMatch::disableAttackTimer()
{
    m_attackEnabled = false;
    tmrAttack.stop();
}

void SoloMatch::start()
{
    SniperPort* sniper = m_sniper();
    if (sniper) {
        sniper->setShootTime(m_vars.intShootTime);
        sniper->PlaySound(QStringLiteral("StartGame"));
    }
    m_random.reseed();
    if (m_view)
        m_view->raisePanel();
    tmrTimelimit.start();
    m_vars.intPlayerScore = 0;
    m_vars.intComputerScore = 0;
    intAttackTicks = 0;
    intTimeLimitCounter = 0;
    bUnderAttack = false;
    bGameOver = false;
    m_started = true;
    UpdateScores();
    setAttackTimer();
    bAmPaused = false;
}

void SoloMatch::setAttackTimer()
{
    if (bGameOver)
        return;
    const std::int32_t unit = m_vars.lngAttackInterval;
    // Setting the interval restarts a running clock's tick, as re-arming should.
    tmrAttack.setInterval(unit / 2 + RandomNumber(m_random, unit));
    m_attackIntervalSet = true;
    if (!bAmPaused)
        enableAttackTimer();
    bUnderAttack = false;
}

void SoloMatch::tmrAttack_Timer()
{
    ++intAttackTicks;
    if (intAttackTicks < kTicksPerAttack)
        return;
    intAttackTicks = 0;
    disableAttackTimer();
    bUnderAttack = true;
    m_random.reseed();
    const auto avatar = static_cast<std::int16_t>(RandomNumber(m_random, kAvatarCount) - 1);
    if (SniperPort* s = m_sniper())
        s->Init(avatar);
}

void SoloMatch::encounterEnded(bool playerHit)
{
    if (playerHit)
        ++m_vars.intPlayerScore;
    else
        ++m_vars.intComputerScore;
    UpdateScores();
    setAttackTimer();
}

Winner SoloMatch::leader() const
{
    if (m_vars.intPlayerScore > m_vars.intComputerScore)
        return Winner::Player;
    if (m_vars.intComputerScore > m_vars.intPlayerScore)
        return Winner::Computer;
    return Winner::Nobody;
}

void SoloMatch::endMatch(const QString& message, bool markTheLeader)
{
    disableAttackTimer();
    tmrTimelimit.stop();
    const bool firstEnd = !bGameOver;
    bGameOver = true;
    if (firstEnd)
        emit matchOver(leader() == Winner::Player);
    // The marking is the state of this moment, not of when the box closes:
    // a sniper still out may land its point while the player reads.
    const Winner winner = markTheLeader ? leader() : Winner::Nobody;
    if (m_boxOpen) {
        m_waitingBoxes.push_back(message);
        return;
    }
    m_boxOpen = true;
    if (m_view)
        m_view->showEndMessage(message);
    if (SniperPort* s = m_sniper())
        s->PlaySound(QStringLiteral("StartGame"));
    if (markTheLeader && m_view)
        m_view->markWinner(winner);
    while (!m_waitingBoxes.empty()) {
        const QString next = m_waitingBoxes.front();
        m_waitingBoxes.pop_front();
        if (m_view)
            m_view->showEndMessage(next);
        if (SniperPort* s = m_sniper())
            s->PlaySound(QStringLiteral("StartGame"));
    }
    m_boxOpen = false;
}

void SoloMatch::UpdateScores()
{
    if (m_view)
        m_view->showScores(m_vars.intPlayerScore, m_vars.intComputerScore);
    // Two independent tests: both sides may reach the limit with one call.
    if (m_vars.intPlayerScore >= m_vars.intScoreLimit)
        endMatch(tr("You reached the score limit."), false);
    if (m_vars.intComputerScore >= m_vars.intScoreLimit)
        endMatch(tr("The computer reached the score limit."), false);
}

void SoloMatch::tmrTimelimit_Timer()
{
    // The count stops at the top of its range rather than wrapping; only a
    // match without a time limit ever gets there.
    if (intTimeLimitCounter < std::numeric_limits<std::int16_t>::max())
        ++intTimeLimitCounter;
    if (intTimeLimitCounter == m_vars.intTimeLimitMinutes)
        endMatch(tr("The time limit has been reached."), true);
}

void SoloMatch::pause()
{
    disableAttackTimer();
    bAmPaused = true;
    if (m_view)
        m_view->showPaused(true);
}

void SoloMatch::restored()
{
    if (!m_started || bGameOver)
        return;
    if (bUnderAttack) {
        // Restored while a sniper is still out: the pause ends with that
        // attack, so the clock runs again when its point is booked.
        if (bAmPaused) {
            bAmPaused = false;
            if (m_view)
                m_view->showPaused(false);
        }
        return;
    }
    enableAttackTimer();
    bAmPaused = false;
    if (m_view)
        m_view->showPaused(false);
}

void SoloMatch::exitDialogOpened()
{
    disableAttackTimer();
}

void SoloMatch::exitDialogCancelled()
{
    // The clock stays off while a sniper is still out; its end re-arms it.
    if (!bGameOver && !bUnderAttack)
        enableAttackTimer();
}

} // namespace pm::solo
