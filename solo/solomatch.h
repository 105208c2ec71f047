#pragma once
// The rules of a match against the computer, without a widget in sight.
//
// How to drive it: give it the shared variables the preferences panel set,
// a random source, the sniper window's port and a view, then call start().
// The two clocks are plain QTimers whose ticks are the public handlers
// tmrAttack_Timer() and tmrTimelimit_Timer(); a test calls those directly
// instead of waiting. The sniper window reports the end of every attack
// through encounterEnded(). The panel forwards pause(), restored() and the
// exit dialog's comings and goings, and shows what the view is told.
//
// End-of-match boxes are modal: while one is open the player's other
// windows keep running (a sniper may still land its point), so a second end
// that comes up meanwhile waits and shows once the first has been closed.

#include "shell/random.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

namespace pm::solo {

// Values shared by the single-player program: set by the preferences panel,
// scored by the match.
struct SoloVariables {
    std::int16_t intPlayerScore = 0;
    std::int16_t intComputerScore = 0;
    std::int16_t intScoreLimit = 70;
    std::int16_t intTimeLimitMinutes = 0;
    std::int32_t lngAttackInterval = 15000;
    std::int16_t intShootTime = 1300;
};

// What the match needs of the sniper window.
class SniperPort {
public:
    virtual ~SniperPort() = default;
    virtual void Init(std::int16_t avatar) = 0;
    virtual void setShootTime(int ms) = 0;
    virtual void PlaySound(const QString& cue) = 0;
};

enum class Winner { Nobody, Player, Computer };

// What the match shows.
class SoloMatchView {
public:
    virtual ~SoloMatchView() = default;
    // The panel goes on top at its full height (between the reseed and the
    // start of the clocks).
    virtual void raisePanel() = 0;
    virtual void showScores(std::int16_t player, std::int16_t computer) = 0;
    // A modal information box; returns once the player has closed it.
    virtual void showEndMessage(const QString& text) = 0;
    virtual void markWinner(Winner winner) = 0;
    virtual void showPaused(bool paused) = 0;
};

class SoloMatch : public QObject {
    Q_OBJECT
public:
    SoloMatch(SoloVariables& vars, RandomSource& random, std::function<SniperPort*()> sniper);

    void setView(SoloMatchView* view) { m_view = view; }

    // The match begins: the steps of the panel's load that are rules.
    void start();
    // Shows both scores and applies the score limit.
    void UpdateScores();
    // Arms the attack clock for the next attack unless the match is over.
    void setAttackTimer();
    // The sniper window's door closed again: one point, then the scores,
    // then the clock.
    void encounterEnded(bool playerHit);

    void tmrAttack_Timer();
    void tmrTimelimit_Timer();

    // The player paused by minimizing.
    void pause();
    // The panel was restored or resized while not minimized.
    void restored();
    // The exit dialog hid the panel; the player came back from it.
    void exitDialogOpened();
    void exitDialogCancelled();

    // The attack clock. Enabling a running clock leaves its tick alone, and
    // it never ticks before its first interval has been drawn.
    QTimer tmrAttack;
    QTimer tmrTimelimit;
    bool attackTimerEnabled() const { return m_attackEnabled; }
    void enableAttackTimer();
    void disableAttackTimer();

    bool bGameOver = false;
    bool bUnderAttack = false;
    bool bAmPaused = false;
    std::int16_t intAttackTicks = 0;
    std::int16_t intTimeLimitCounter = 0;

signals:
    // Once per match, when it ends: whether the player was ahead then.
    void matchOver(bool playerWon);

private:
    void endMatch(const QString& message, bool markTheLeader);
    Winner leader() const;

    SoloVariables& m_vars;
    RandomSource& m_random;
    std::function<SniperPort*()> m_sniper;
    SoloMatchView* m_view = nullptr;
    bool m_attackEnabled = false;
    bool m_attackIntervalSet = false;
    bool m_started = false;
    bool m_boxOpen = false;
    std::deque<QString> m_waitingBoxes;
};

} // namespace pm::solo
