#pragma once
// The match panel: a row per player (attack button, score, name), the
// energy bar in the heading, the chat. It shows what the match's rules
// (NetMatch) hold and hands them the player's presses; the rules decide.
//
// How to drive it: MeshContext makes it with the rules when the match
// starts, lets it take the lobby's place and calls Form_Load once. From then
// on it redraws at every changed() of the rules.

#include "meshpanel.h"

#include "net/netmatch.h"
#include "shell/panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <array>

namespace pm::netui {

class MeshContext;

// A name label that reports a double click (the way to whisper).
class NameLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // Return or Space on a focused name does what the double click does.
    void keyPressEvent(QKeyEvent* e) override;
};

class FrmGame : public Panel, public net::MatchEffects {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    static constexpr int kMaxChatInput = 60;

    FrmGame(MeshContext& ctx, net::NetMatch& match);

    net::NetMatch& match() { return m_match; }

    // The set-up of the match, once, right after the panel took the
    // lobby's place.
    void Form_Load();
    // Draws the rules' state: rows, heights, energy bar, icon, caption.
    void showMatch();
    // Draws one row as given.
    void showRow(int i, const net::MatchRow& r);

    // The chat box's text (lines joined by CR LF) and the one way to add to
    // it; moveFocus is false while the exit dialog hides the panel.
    QString chatText() const;
    void setChatText(const QString& text);
    void addChatLine(const net::ChatLine& line, bool moveFocus);
    ChatBox* chatBox() const { return m_chatBox; }

    void cmbAttack_Click(int row);
    // The number keys 1 to 5 (with Alt also from the chat input): attack the
    // n-th other player in the rows' order, when an attack is possible.
    void attackByNumber(int n);
    void lblName_DblClick(int row);
    void cmbMinimize_Click() override;
    void cmbExit_Click() override;
    void tgbSlim_Change() override;
    // The panel became active: focus, and on top when nothing else must be.
    void Form_Activate();

    std::array<QPushButton*, net::kMatchRows> cmbAttack{};
    std::array<QLabel*, net::kMatchRows> lblScore{};
    std::array<NameLabel*, net::kMatchRows> lblName{};
    QLabel* imgHeadingEnergy;
    QLabel* imgIconInactive;
    QPlainTextEdit* txtChat;
    QLineEdit* txtChatInput;
    QPushButton* cmbChat;

    // net::MatchEffects
    void PlaySound(const QString& cue) override;
    void setShootTime(int ms) override;
    void showAttackerView(qint32 left, qint32 top) override;
    void prepareAttackerView() override;
    void putPanelOnTop() override;
    void minimizePanel() override;

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void placeChat(int players);

    MeshContext& m_ctx;
    net::NetMatch& m_match;
    ChatBox* m_chatBox;
    bool m_loaded = false;
    int m_shownHeightFor = -1;
};

} // namespace pm::netui
