#pragma once
// The preferences panel: the program's first panel, where the four match
// settings are chosen and the match is started.

#include "shell/panel.h"

#include <QLabel>
#include <QPushButton>
#include <cstdint>

namespace pm::solo {

class SoloContext;

class FrmMain : public Panel {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 250;

    explicit FrmMain(SoloContext& ctx);

    // Load steps: reads the warning setting, places and fills the panel, shows it.
    void Form_Load();
    void frmMainPlace();
    void frmMainInit();

    void updateAttacks();
    void updateDifficulty();
    void updateTimeLimit();
    void updateScoreLimit();

    void cmbAttacksDown_Click();
    void cmbAttacksUp_Click();
    void cmbDifficultyDown_Click();
    void cmbDifficultyUp_Click();
    void cmbTimeLimitDown_Click();
    void cmbTimeLimitUp_Click();
    void cmbScoreLimitDown_Click();
    void cmbScoreLimitUp_Click();
    void cmbStartGame_Click();
    void cmbMinimize_Click() override;
    void cmbExit_Click() override;

    std::int16_t gCurAttacks = 3;
    std::int16_t gCurDifficulty = 2;
    std::int16_t gCurTimeLimit = 0;
    QString gCurScoreLimit;

    QLabel* Label1;
    QLabel* lblAttacks;
    QLabel* lblDifficulty;
    QLabel* lblTimeLimit;
    QLabel* lblScoreLimit;
    QPushButton* cmbAttacksDown;
    QPushButton* cmbAttacksUp;
    QPushButton* cmbDifficultyDown;
    QPushButton* cmbDifficultyUp;
    QPushButton* cmbTimeLimitDown;
    QPushButton* cmbTimeLimitUp;
    QPushButton* cmbScoreLimitDown;
    QPushButton* cmbScoreLimitUp;
    QPushButton* cmbStartGame;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QPushButton* stepper(int x, int y, bool up, void (FrmMain::*handler)());

    SoloContext& m_ctx;
};

} // namespace pm::solo
