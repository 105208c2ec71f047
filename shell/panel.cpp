#include "panel.h"

#include "functions.h"
#include "shellcontext.h"
#include "style.h"

#include "helptexts.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace pm {

void CaptionStrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit pressed();
}

void CaptionStrip::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit released();
}

void CaptionStrip::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
}

Panel::Panel(ShellContext& ctx, const QString& minimizeTip, int width, int height, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("panel"));
    setStyleSheet(style::panelStyleSheet());
    // The match panel stays on top while the player works in other windows,
    // so its title buttons explain themselves without it being active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(ctx.programName());
    setWindowIcon(ctx.programIcon());
    // A fixed size (the smallest and largest size one): tiling window
    // managers and compositors float such a window at its own size and
    // place instead of making it a tile.
    setFixedSize(width, height);
    intFullHeight = height;

    lblBackground = new QLabel(this);
    lblBackground->setObjectName(QStringLiteral("lblBackground"));
    lblBackground->setGeometry(0, 0, width, height);
    lblBackground->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundPicture(style::picture(QStringLiteral("background.png"), 150, 250));

    imgHeadingGradient = new QLabel(this);
    imgHeadingGradient->setGeometry(5, 5, 87, 16);
    imgHeadingGradient->setPixmap(style::picture(QStringLiteral("heading.png"), 87, 16));

    imgIcon = new QLabel(this);
    imgIcon->setGeometry(5, 5, 16, 16);
    imgIcon->setPixmap(ctx.programIconSmall());

    lblCaption = new CaptionStrip(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setGeometry(3, 3, 91, 20);
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setText(ctx.programName());

    lblTopBackground = new QLabel(this);
    lblTopBackground->setObjectName(QStringLiteral("lblTopBackground"));
    lblTopBackground->setGeometry(95, 3, 52, 20);

    cmbMinimize = new QPushButton(this);
    cmbMinimize->setGeometry(97, 5, 16, 16);
    cmbMinimize->setToolTip(minimizeTip);
    m_minimizeTip = minimizeTip;
    cmbMinimize->setAccessibleName(minimizeTip);
    style::makePictureButton(cmbMinimize, style::picture(QStringLiteral("btn-minimize.png")));

    tgbSlim = new QPushButton(this);
    tgbSlim->setGeometry(113, 5, 16, 16);
    tgbSlim->setCheckable(true);
    tgbSlim->setToolTip(tr("Toggle Slim Mode"));
    tgbSlim->setAccessibleName(tr("Toggle Slim Mode"));
    style::makePictureButton(tgbSlim, style::picture(QStringLiteral("btn-slim.png")));
    {
        QIcon icon;
        icon.addPixmap(style::picture(QStringLiteral("btn-slim.png")), QIcon::Normal, QIcon::Off);
        icon.addPixmap(style::picture(QStringLiteral("btn-slim-pressed.png")), QIcon::Normal, QIcon::On);
        tgbSlim->setIcon(icon);
    }

    cmbExit = new QPushButton(this);
    cmbExit->setGeometry(129, 5, 16, 16);
    cmbExit->setToolTip(tr("Exit"));
    cmbExit->setAccessibleName(tr("Exit"));
    style::makePictureButton(cmbExit, style::picture(QStringLiteral("btn-exit.png")));

    // The icon is drawn above the heading picture; the caption strip lies on
    // top of both so it takes the mouse.
    lblBackground->lower();
    imgIcon->raise();
    lblCaption->raise();

    tmrMove.setInterval(40);
    tmrMove.setTimerType(Qt::PreciseTimer);
    connect(&tmrMove, &QTimer::timeout, this, &Panel::tmrMove_Timer);
    connect(lblCaption, &CaptionStrip::pressed, this, &Panel::lblCaption_MouseDown);
    connect(lblCaption, &CaptionStrip::released, this, &Panel::lblCaption_MouseUp);
    connect(lblCaption, &CaptionStrip::doubleClicked, this, &Panel::lblCaption_DblClick);
    connect(cmbMinimize, &QPushButton::clicked, this, [this] { cmbMinimize_Click(); });
    connect(cmbExit, &QPushButton::clicked, this, [this] { cmbExit_Click(); });
    connect(tgbSlim, &QPushButton::toggled, this, [this] { tgbSlim_Change(); });

    // A window of the desktop's look, not the panel's: the panel's small
    // light words would be lost on a menu's light face.
    m_titleMenu = new QMenu(this);
    m_titleMenu->setObjectName(QStringLiteral("titleMenu"));
    m_titleMenu->setStyleSheet(style::boxStyleSheet());
    actStatistics = m_titleMenu->addAction(tr("Statistics…"));
    actHowToPlay = m_titleMenu->addAction(tr("How to play…"));
    actSound = m_titleMenu->addAction(tr("Sound"));
    actSound->setCheckable(true);
    for (const ShellContext::MenuSwitch& sw : m_ctx.menuSwitches()) {
        QAction* a = m_titleMenu->addAction(sw.text);
        a->setCheckable(true);
        connect(m_titleMenu, &QMenu::aboutToShow, a, [a, sw] { a->setChecked(sw.isOn()); });
        connect(a, &QAction::triggered, this, [a, sw] {
            const bool on = !sw.isOn();
            sw.setOn(on);
            a->setChecked(on);
        });
    }
    actAbout = m_titleMenu->addAction(tr("About…"));
    connect(m_titleMenu, &QMenu::aboutToShow, this, [this] { actSound->setChecked(m_ctx.soundOn()); });
    connect(actStatistics, &QAction::triggered, this, [this] { m_ctx.showStatistics(this); });
    connect(actHowToPlay, &QAction::triggered, this, [this] { m_ctx.showHowToPlay(this); });
    // The store says what the sound is; a trigger turns that round.
    connect(actSound, &QAction::triggered, this, [this] {
        const bool on = !m_ctx.soundOn();
        m_ctx.setSoundOn(on);
        actSound->setChecked(on);
    });
    connect(actAbout, &QAction::triggered, this, [this] { m_ctx.showAbout(this); });

    // Keys for the menu's windows, shown beside their entries, and for the
    // title buttons: the desktops' own for help, high scores, quit and a
    // game's pause; none of them is standard for folding a window, so S.
    actStatistics->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    actHowToPlay->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(actStatistics);
    addAction(actHowToPlay);
    const auto key = [this](const QList<QKeySequence>& keys, QAbstractButton* b) {
        auto* a = new QAction(this);
        a->setShortcuts(keys);
        addAction(a);
        connect(a, &QAction::triggered, b, [b] {
            if (b->isVisible() && b->isEnabled())
                b->click();
        });
        return a;
    };
    actPauseKey = key({QKeySequence(Qt::Key_P), QKeySequence(Qt::Key_Pause)}, cmbMinimize);
    actSlimKey = key({QKeySequence(Qt::Key_S)}, tgbSlim);
    actExitKey = key({QKeySequence(Qt::CTRL | Qt::Key_Q)}, cmbExit);

    // The menu key and Shift+F10 open the title strip's menu wherever the
    // focus is on the panel, the chat field included (its own menu stays on
    // the right mouse button).
    for (const QKeySequence& k : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* sc = new QShortcut(k, this);
        connect(sc, &QShortcut::activated, this, &Panel::showTitleMenuFromKeyboard);
    }
}

void Panel::nameStepper(QAbstractButton* down, QAbstractButton* up, QLabel* value, const QString& setting)
{
    down->setAccessibleName(tr("%1 down").arg(setting));
    up->setAccessibleName(tr("%1 up").arg(setting));
    const auto describe = [down, up, value] {
        for (QAbstractButton* b : {down, up})
            b->setAccessibleDescription(value->text());
    };
    describe();
    // The value changes right after a press (the panel's handler runs first).
    for (QAbstractButton* b : {down, up})
        connect(b, &QAbstractButton::clicked, value, describe, Qt::QueuedConnection);
    // Values set by others (a host's announcement) are caught when an arrow
    // takes the focus.
    for (QAbstractButton* b : {down, up})
        m_describeOnFocus.insert(b, describe);
}

void Panel::showTitleMenu(const QPoint& globalPos)
{
    actSound->setChecked(m_ctx.soundOn());
    m_titleMenu->popup(globalPos);
}

void Panel::showTitleMenuFromKeyboard()
{
    if (m_titleMenu->isVisible())
        return; // the key and the context event it may also make
    showTitleMenu(mapToGlobal(lblCaption->geometry().bottomLeft()));
    // The first entry ready for the arrows and Return.
    m_titleMenu->setActiveAction(m_titleMenu->actions().value(0));
}

void Panel::contextMenuEvent(QContextMenuEvent* e)
{
    if (e->reason() == QContextMenuEvent::Keyboard) {
        showTitleMenuFromKeyboard();
    } else if (lblCaption->geometry().contains(e->pos())) {
        showTitleMenu(e->globalPos());
    } else {
        e->ignore();
        return;
    }
    e->accept();
}

void Panel::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Menu) {
        showTitleMenuFromKeyboard();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Panel::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The place it was given while hidden, also where the compositor would
    // rather choose one itself.
    m_ctx.platform().placeWindow(this, pos());
    if (!m_keyboardArranged) {
        m_keyboardArranged = true;
        arrangeKeyboard();
        // Words in the player's language may be longer than the buttons.
        for (QPushButton* b : findChildren<QPushButton*>(QStringLiteral("textButton")))
            style::fitButtonText(b);
    }
    for (const auto& describe : std::as_const(m_describeOnFocus))
        describe();
    if (m_initialFocus && !(focusWidget() && isAncestorOf(focusWidget())) && m_initialFocus->isEnabled())
        m_initialFocus->setFocus(Qt::OtherFocusReason);
}

bool Panel::isStepperArrow(const QWidget* w) const
{
    return m_stepperArrows.contains(w);
}

void Panel::arrangeKeyboard()
{
    // A stepper is a row of two picture buttons (arrows) in the panel's body;
    // a lone picture button (an attack button) is left as it is.
    m_stepperArrows.clear();
    QList<QPushButton*> pictures;
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->objectName() == QLatin1String("pictureButton") && b != cmbMinimize && b != tgbSlim && b != cmbExit)
            pictures << b;
    }
    for (QPushButton* b : pictures) {
        for (QPushButton* other : pictures) {
            if (other != b && other->y() == b->y()) {
                m_stepperArrows << b;
                break;
            }
        }
    }

    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow())
            continue;
        if (isStepperArrow(w)) {
            // Reached by Tab only: a click on an arrow leaves the focus where
            // it was (in the chat, say).
            w->setFocusPolicy(Qt::TabFocus);
        }
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
    }
    // Every control's keys pass here first: Return on buttons, the arrows'
    // Left and Right, the menu key's context event.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!w->isWindow())
            w->installEventFilter(this);
    }
    // Reading order; the arrows of a row sit a little above its words, so a
    // row is what starts within a few pixels.
    constexpr int kSameRow = 6;
    std::stable_sort(chain.begin(), chain.end(), [](const QWidget* a, const QWidget* b) {
        if (std::abs(a->y() - b->y()) > kSameRow)
            return a->y() < b->y();
        return a->x() < b->x();
    });
    // Tab from the panel itself (nothing focused yet) goes to the first.
    // The toolkit only links widgets that take the focus, so the panel
    // takes it for as long as the links are made.
    const Qt::FocusPolicy own = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    if (!chain.isEmpty())
        setTabOrder(this, chain.first());
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    setFocusPolicy(own);
}

QList<QWidget*> Panel::tabChain() const
{
    QList<QWidget*> chain;
    QWidget* w = const_cast<Panel*>(this);
    for (int guard = 0; guard < 1000; ++guard) {
        w = w->nextInFocusChain();
        if (w == this)
            break;
        if (w->isWindow() || !isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(const_cast<Panel*>(this)))
            chain << w;
    }
    return chain;
}

bool Panel::keyboardFocusElsewhere(const QWidget* w) const
{
    const QWidget* f = focusWidget();
    if (!f || f == w || !isAncestorOf(f))
        return false;
    return m_lastFocusReason == Qt::TabFocusReason || m_lastFocusReason == Qt::BacktabFocusReason
        || m_lastFocusReason == Qt::ShortcutFocusReason;
}

bool Panel::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        m_lastFocusReason = static_cast<QFocusEvent*>(e)->reason();
        if (const auto it = m_describeOnFocus.constFind(watched); it != m_describeOnFocus.constEnd())
            (*it)();
    }
    if (e->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard) {
        showTitleMenuFromKeyboard();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        // Return and Enter press a focused button as Space does (the toolkit
        // leaves them to dialogs' default buttons).
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter) && !k->isAutoRepeat()
            && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (button->isEnabled())
                button->click();
            return true;
        }
        auto* arrow = isStepperArrow(qobject_cast<QWidget*>(watched)) ? qobject_cast<QPushButton*>(watched) : nullptr;
        if (arrow && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            // The row's leftmost or rightmost arrow.
            QPushButton* target = nullptr;
            for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
                if (!isStepperArrow(b) || b->y() != arrow->y() || b->isHidden() || !b->isEnabled())
                    continue;
                if (!target || (key == Qt::Key_Left ? b->x() < target->x() : b->x() > target->x()))
                    target = b;
            }
            if (target)
                target->click(); // at once: a held key repeats faster than a click animates
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Panel::lblCaption_MouseDown()
{
    Platform& p = m_ctx.platform();
    dblDragOffsetX = double(GetMouseX(p)) * p.twipsPerPixelX() - double(x()) * p.twipsPerPixelX();
    dblDragOffsetY = double(GetMouseY(p)) * p.twipsPerPixelY() - double(y()) * p.twipsPerPixelY();
    tmrMove.start();
}

void Panel::lblCaption_MouseUp()
{
    tmrMove.stop();
}

void Panel::tmrMove_Timer()
{
    Platform& p = m_ctx.platform();
    const double left = double(GetMouseX(p)) * p.twipsPerPixelX() - dblDragOffsetX;
    const double top = double(GetMouseY(p)) * p.twipsPerPixelY() - dblDragOffsetY;
    movePlaceTwips(p, this, std::llround(left), std::llround(top));
}

void Panel::lblCaption_DblClick()
{
    tgbSlim->setChecked(!tgbSlim->isChecked()); // reports the change like a press
}

void Panel::tgbSlim_Change()
{
    ToggleSlim(this);
}

void Panel::setBackgroundPicture(const QPixmap& pm)
{
    m_background = pm;
    lblBackground->setPixmap(pm);
}

void Panel::setPanelSize(int w, int h)
{
    // Every size of a panel is its fixed size: a tiling window manager keeps
    // floating it, at this size.
    setFixedSize(w, h);
}

void Panel::setPausedLook(bool paused)
{
    m_pausedLook = paused;
    lblCaption->setText(paused ? QStringLiteral("Paused") : m_ctx.programName());
    cmbMinimize->setToolTip(paused ? QStringLiteral("Resume") : m_minimizeTip);
}

void Panel::clearMinimizedState()
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
}

void Panel::setPanelHeight(int h)
{
    setPanelSize(width(), h);
    lblBackground->resize(lblBackground->width(), h);
}

} // namespace pm
