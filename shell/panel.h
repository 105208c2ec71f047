#pragma once
// A borderless game panel with the shared title strip: icon, heading, a
// caption strip to drag it by, and the minimize (pause), slim and exit
// buttons. Panels derive from it and add their own controls.

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <QHash>
#include <functional>

class QAbstractButton;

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
    // The panel's size, kept fixed (see the .cpp).
    void setPanelSize(int w, int h);
    // The pause, shown on the panel itself: a compositor that cannot
    // minimize (sway, say) leaves the paused panel on screen, and its title
    // is nowhere to be seen on a frameless panel. While shown, the caption
    // reads "Paused" and the first title button offers "Resume" (the match
    // panels resume on it).
    void setPausedLook(bool paused);
    bool pausedLook() const { return m_pausedLook; }
    // Leaves the minimized state the toolkit may still believe in after a
    // request the compositor ignored, so the next minimize is a real request.
    void clearMinimizedState();

    // The title strip's menu (right click on the caption, or the menu key or
    // Shift+F10 wherever the focus is on the panel): "Statistics…", "How to
    // play…", the "Sound" switch and "About…".
    QMenu* titleMenu() const { return m_titleMenu; }
    QAction* actStatistics;
    QAction* actHowToPlay;
    QAction* actSound;
    QAction* actAbout;
    // Opens the menu under the caption (keyboard) or at a screen point.
    void showTitleMenu(const QPoint& globalPos);
    void showTitleMenuFromKeyboard();

    // The title strip's buttons on keys, as desktop games have them: P and
    // Pause for the first button (pause, or minimize), S for slim mode,
    // Ctrl+Q for the exit button; F1 and Ctrl+H open the rules and the
    // statistics. Letters give way to a text field that takes them.
    QAction* actPauseKey;
    QAction* actSlimKey;
    QAction* actExitKey;

    // The keyboard's way round a panel: the tab chain in reading order
    // (left to right, top to bottom) over everything that takes the focus,
    // title buttons and stepper arrows among it; Return presses a focused
    // button as Space does; the Left and Right keys on an arrow press its
    // row's left or right arrow. Runs when the panel is first shown, after
    // the panel has made all its controls.
    void arrangeKeyboard();
    // Again, after the panel moved its controls (rows added or gone).
    void rearrangeKeyboard()
    {
        if (m_keyboardArranged)
            arrangeKeyboard();
    }
    // A stepper's arrows as a screen reader names them ("Interval down",
    // "Interval up"), each described by the value it steps, which they
    // follow: the value label's text is read with the arrow, and a step
    // announces the new value.
    void nameStepper(QAbstractButton* down, QAbstractButton* up, QLabel* value, const QString& setting);

    // What takes the focus when the panel shows and nothing on it has it.
    void setInitialFocus(QWidget* w) { m_initialFocus = w; }
    // The player moved the keyboard to a control of the panel other than
    // `w` by the keyboard itself (Tab, a key): something that wants the
    // focus back for its own reasons (a chat line arriving) leaves it there.
    bool keyboardFocusElsewhere(const QWidget* w) const;
    // The focusable controls in the order Tab visits them (tests).
    QList<QWidget*> tabChain() const;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The stepper arrows: picture buttons of the panel's body, not the title strip's.
    bool isStepperArrow(const QWidget* w) const;

    ShellContext& m_ctx;
    QPixmap m_background;
    QMenu* m_titleMenu = nullptr;
    bool m_keyboardArranged = false;
    bool m_pausedLook = false;
    QString m_minimizeTip;
    QWidget* m_initialFocus = nullptr;
    Qt::FocusReason m_lastFocusReason = Qt::OtherFocusReason;
    QHash<const QObject*, std::function<void()>> m_describeOnFocus;
    QList<const QWidget*> m_stepperArrows;
};

} // namespace pm
