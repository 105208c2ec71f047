#pragma once
// The match panel: shows the two scores and the winner, pauses by
// minimizing, and leaves through the exit dialog. The rules it shows are
// SoloMatch's; the operations keep their names here and forward to it.

#include "solomatch.h"

#include "shell/panel.h"

#include <QLabel>

namespace pm::solo {

class SoloContext;

class FrmGame : public Panel, public SoloMatchView {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 73;

    explicit FrmGame(SoloContext& ctx);

    // Match start: run once when the panel is loaded.
    void Form_Load();
    void UpdateScores();
    void setAttackTimer();
    // The panel was resized or restored.
    void Form_Resize();
    void cmbMinimize_Click() override;
    void cmbExit_Click() override;

    QLabel* lblScorePlayer;
    QLabel* lblScoreComputer;
    QLabel* lblNamePlayer;
    QLabel* lblNameComputer;

    // SoloMatchView
    void raisePanel() override;
    void showScores(std::int16_t player, std::int16_t computer) override;
    void showEndMessage(const QString& text) override;
    void markWinner(Winner winner) override;
    void showPaused(bool paused) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    SoloContext& m_ctx;
    bool m_loaded = false;
};

} // namespace pm::solo
