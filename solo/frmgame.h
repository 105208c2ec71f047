#pragma once
// The match panel: the computer's attack clock, the two scores, the score
// and time limits, pausing by minimizing, and the way out.

#include "shell/panel.h"

#include <QLabel>
#include <QTimer>
#include <cstdint>

namespace pm::solo {

class SoloContext;

class FrmGame : public Panel {
    Q_OBJECT
public:
    explicit FrmGame(SoloContext& ctx);

    // Match start: run once when the panel is loaded.
    void Form_Load();
    // Shows both scores and applies the score limit.
    void UpdateScores();
    // Arms the attack clock for the next attack unless the match is over.
    void setAttackTimer();
    void showWinner();

    // Timer ticks and handlers, public so tests drive them without waiting.
    void tmrAttack_Timer();
    void tmrTimelimit_Timer();
    // The panel was resized or restored.
    void Form_Resize();
    void cmbMinimize_Click() override;
    void cmbExit_Click() override;

    // The attack clock. Enabling a running clock leaves its tick alone, and it
    // never ticks before its first interval has been drawn.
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

    QLabel* lblScorePlayer;
    QLabel* lblScoreComputer;
    QLabel* lblNamePlayer;
    QLabel* lblNameComputer;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void endMatch(const QString& message);

    SoloContext& m_ctx;
    bool m_attackEnabled = false;
    bool m_attackIntervalSet = false;
    bool m_loaded = false;
};

} // namespace pm::solo
