#pragma once
// A borderless game panel with the shared title strip: icon, heading, a
// caption strip to drag it by, and the minimize (pause), slim and exit
// buttons. Panels derive from it and add their own controls.

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace pm {

class ShellContext;

// The drag strip: reports press, release and double click.
class CaptionStrip : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void pressed();
    void released();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class Panel : public QWidget {
    Q_OBJECT
public:
    // minimizeTip: "Minimize" on the single-player preferences panel, "Pause" elsewhere.
    Panel(ShellContext& ctx, const QString& minimizeTip, int width, int height, QWidget* parent = nullptr);

    ShellContext& context() { return m_ctx; }

    // Title strip.
    QLabel* lblBackground;
    QLabel* imgHeadingGradient;
    QLabel* imgIcon;
    CaptionStrip* lblCaption;
    QLabel* lblTopBackground;
    QPushButton* cmbMinimize;
    QPushButton* tgbSlim;
    QPushButton* cmbExit;
    QTimer tmrMove;

    // Remembered by single-player slim mode.
    int intFullHeight = 0;
    // Distance from the panel's top-left corner to the cursor when the drag began.
    double dblDragOffsetX = 0;
    double dblDragOffsetY = 0;

    // Handlers, public so tests can drive them.
    void lblCaption_MouseDown();
    void lblCaption_MouseUp();
    void lblCaption_DblClick();
    void tmrMove_Timer();
    virtual void cmbMinimize_Click() = 0;
    virtual void cmbExit_Click() = 0;
    // The slim toggle changed state.
    virtual void tgbSlim_Change();

    // The picture that travels with the user from panel to panel.
    void setBackgroundPicture(const QPixmap& pm);
    QPixmap backgroundPicture() const { return m_background; }
    // Sets the panel height and its background's height together.
    void setPanelHeight(int h);

private:
    ShellContext& m_ctx;
    QPixmap m_background;
};

} // namespace pm
