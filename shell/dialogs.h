#pragma once
// The two dialogs every program shares: the once-only minimize warning and
// the exit dialog of a match.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace pm {

class ShellContext;
class Panel;

class DlgMinimize : public QDialog {
    Q_OBJECT
public:
    explicit DlgMinimize(ShellContext& ctx);

    QLabel* PictureInfo;
    QLabel* lblText;
    QCheckBox* CheckNoShow;
    QPushButton* cmdOk;

    // Shows the warning centred on the screen without waiting for it.
    void showWarning();
    void cmdOk_Click();

private:
    ShellContext& m_ctx;
};

class DlgExit : public QDialog {
    Q_OBJECT
public:
    DlgExit(ShellContext& ctx, Panel* matchPanel);

    QLabel* lblHeading;
    QPushButton* cmbNew;
    QPushButton* cmbQuit;
    QPushButton* CancelButton;

    // Places the dialog over the match panel, takes the match panel off the
    // top band and puts itself on it, and shows itself.
    void InitExit();
    void cmbNew_Click();
    void cmbQuit_Click();
    void CancelButton_Click();
    // Back to the match: the panel shows again and the dialog is destroyed.
    void ReturnToGame();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void placeBesideMatchPanel();

    ShellContext& m_ctx;
    Panel* m_match;
    bool m_returning = false;
};

} // namespace pm
