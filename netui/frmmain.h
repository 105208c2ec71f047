#pragma once
// The set-up panel: the program's first panel. The player types a name,
// picks the avatar the others will see as the sniper, reads the address to
// tell friends, and goes on to find a game. Every way out of a session
// comes back here.

#include "shell/panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pm::netui {

class MeshContext;

class FrmMain : public Panel {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 250;

    explicit FrmMain(MeshContext& ctx);

    // Creation steps: address, hidden sniper window, state, then frmMainInit; shows the panel.
    void Form_Load();
    void frmMainInit();
    void displayCorrectAvatar();

    void txtPlayerName_Change();
    void cmbPreviousAvatar_Click();
    void cmbNextAvatar_Click();
    void cmbJoinGame_Click();
    void cmbMinimize_Click() override;
    void cmbExit_Click() override;
    void tgbSlim_Change() override;

    QLabel* lblPlayerName;
    QLineEdit* txtPlayerName;
    QLabel* imgAvatar;
    QPushButton* cmbPreviousAvatar;
    QPushButton* cmbNextAvatar;
    QLabel* lblPlayerIp;
    QPushButton* cmbJoinGame;

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void frmMainPlace();
    void selectPlayerName();
    void Form_Activate();

    MeshContext& m_ctx;
};

} // namespace pm::netui
