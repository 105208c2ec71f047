#include "panel.h"

#include "functions.h"
#include "shellcontext.h"
#include "style.h"

#include <QMouseEvent>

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
    resize(width, height);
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
    style::makePictureButton(cmbMinimize, style::picture(QStringLiteral("btn-minimize.png")));

    tgbSlim = new QPushButton(this);
    tgbSlim->setGeometry(113, 5, 16, 16);
    tgbSlim->setCheckable(true);
    tgbSlim->setToolTip(QStringLiteral("Toggle Slim Mode"));
    style::makePictureButton(tgbSlim, style::picture(QStringLiteral("btn-slim.png")));
    {
        QIcon icon;
        icon.addPixmap(style::picture(QStringLiteral("btn-slim.png")), QIcon::Normal, QIcon::Off);
        icon.addPixmap(style::picture(QStringLiteral("btn-slim-pressed.png")), QIcon::Normal, QIcon::On);
        tgbSlim->setIcon(icon);
    }

    cmbExit = new QPushButton(this);
    cmbExit->setGeometry(129, 5, 16, 16);
    cmbExit->setToolTip(QStringLiteral("Exit"));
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

void Panel::setPanelHeight(int h)
{
    resize(width(), h);
    lblBackground->resize(lblBackground->width(), h);
}

} // namespace pm
