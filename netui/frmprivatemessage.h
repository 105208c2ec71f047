#pragma once
// The private-message dialog: one line to one other player. Made once, then
// only shown and hidden; a double click on another name while it is open
// readdresses it and keeps what was typed.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pm::netui {

class MeshContext;

class FrmPrivateMessage : public QDialog {
    Q_OBJECT
public:
    // At least: openbox's title bar shows "Private message" whole from 220;
    // longer words in the player's language widen it.
    static constexpr int kWidth = 220;
    static constexpr int kHeight = 107;
    static constexpr int kMaxMessage = 60;

    explicit FrmPrivateMessage(MeshContext& ctx);

    // The player the dialog writes to.
    qint32 tmpToPlayerId = 0;

    // Opens the dialog for that player, beside the match panel's corner.
    void initPrivateMessage(qint32 playerId);
    // Empty, OK disabled, hidden.
    void resetDialog();

    void txtMessage_Change();
    void cmbOK_Click();
    void cmbCancel_Click();
    // The dialog became active: centred over the match panel, on top, the
    // typing in the box.
    void Form_Activate();

    QLabel* lblBackground;
    QLabel* lblPrompt;
    QLineEdit* txtMessage;
    QPushButton* cmbOK;
    QPushButton* cmbCancel;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void setBackgroundPicture(const QPixmap& pm);

    MeshContext& m_ctx;
};

} // namespace pm::netui
