#pragma once
// The lobby: who is in the session, the four match settings, and the chat,
// between entering a session and the start of the match. The host alone
// steps the settings (every other player's labels follow its
// announcements), removes players and starts the match.

#include "net/netcontext.h"
#include "shell/panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <array>

namespace pm::netui {

class MeshContext;

class FrmServer : public Panel, public net::LobbyPort {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 250;
    static constexpr int kMaxChatInput = 60;

    explicit FrmServer(MeshContext& ctx);

    // Reads the four stored settings and shows them.
    void Form_Load();

    // net::LobbyPort
    bool lobbyVisible() const override { return isVisible(); }
    void updateScoreLimit() override;
    void updateTimeLimit() override;
    void updateDifficulty() override;
    void updateInterval() override;
    void UpdateWaiting() override;
    QString playerEntry(int index) const override;
    // Each other player's entry tells how we are linked to it.
    void showPaths();

    // The chat box's text (lines joined by CR LF), and the two ways to change it.
    QString chatText() const;
    void setChatText(const QString& text);
    void addChatLine(const net::ChatLine& line);

    void cmbIntervalDown_Click();
    void cmbIntervalUp_Click();
    void cmbDifficultyDown_Click();
    void cmbDifficultyUp_Click();
    void cmbTimeLimitDown_Click();
    void cmbTimeLimitUp_Click();
    void cmbScoreLimitDown_Click();
    void cmbScoreLimitUp_Click();
    void lstPlayers_DblClick();
    void cmbStartGame_Click();
    void cmbCancel_Click();
    void cmbMinimize_Click() override;
    void cmbExit_Click() override;
    void tgbSlim_Change() override;

    QListWidget* lstPlayers;
    QLabel* lblInterval;
    QLabel* lblDifficulty;
    QLabel* lblTimeLimit;
    QLabel* lblScoreLimit;
    QPushButton* cmbIntervalDown;
    QPushButton* cmbIntervalUp;
    QPushButton* cmbDifficultyDown;
    QPushButton* cmbDifficultyUp;
    QPushButton* cmbTimeLimitDown;
    QPushButton* cmbTimeLimitUp;
    QPushButton* cmbScoreLimitDown;
    QPushButton* cmbScoreLimitUp;
    QPushButton* cmbStartGame;
    QPushButton* cmbCancel;
    QPlainTextEdit* txtChat;
    QLineEdit* txtChatInput;
    QPushButton* cmbChat;

    // The eight step buttons, for showing them to the host alone.
    std::array<QPushButton*, 8> stepButtons() const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QPushButton* stepper(int x, int y, bool up, void (FrmServer::*handler)());
    static QString kickTip();

    MeshContext& m_ctx;
};

} // namespace pm::netui
