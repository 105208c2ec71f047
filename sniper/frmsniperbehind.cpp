#include "frmsniperbehind.h"

#include "frmsniper.h"

#include <utility>

namespace pm {

FrmSniperBehind::FrmSniperBehind(Platform& platform, DesktopCapture& capture, FrmSniper& sniper, QWidget* parent)
    : QWidget(parent, sniperWindowFlags())
    , m_platform(platform)
    , m_capture(capture)
    , m_sniper(sniper)
    , m_avatars(sniper.avatarStrips())
{
    setObjectName(QStringLiteral("frmSniperBehind"));
    prepareSniperWindow(*this);

    // Children are stacked in creation order: the last made is on top. The
    // halves are made left first, so the right half lies above it.
    imgSniper = new PictureBox(this);
    imgSniper->setObjectName(QStringLiteral("imgSniper"));
    imgSniper->setGeometry(2, 2, AvatarStrips::kCellSize, AvatarStrips::kCellSize);

    pictureDoorLeft = new PictureBox(this);
    pictureDoorLeft->setObjectName(QStringLiteral("pictureDoorLeft"));
    pictureDoorLeft->setGeometry(0, 0, kHalfWidth, kSize);

    pictureDoorRight = new PictureBox(this);
    pictureDoorRight->setObjectName(QStringLiteral("pictureDoorRight"));
    pictureDoorRight->setGeometry(kHalfWidth, 0, kHalfWidth, kSize);

    // The frame takes every press and does nothing with it: the view is
    // only watched, and a press must not reach whatever lies beneath as if
    // the view were not there.
    imgBorder = new ClickArea(this, {}, true);
    imgBorder->setObjectName(QStringLiteral("imgBorder"));
    imgBorder->setGeometry(0, 0, kSize, kSize);

    for (QTimer* t : {&tmrOpenClose, &tmrAnim, &tmrCloseAgain})
        t->setTimerType(Qt::PreciseTimer); // keeps step with the victim's window
    tmrOpenClose.setObjectName(QStringLiteral("tmrOpenClose"));
    tmrAnim.setObjectName(QStringLiteral("tmrAnim"));
    tmrCloseAgain.setObjectName(QStringLiteral("tmrCloseAgain"));
    tmrOpenClose.setInterval(kDoorTickMs);
    tmrAnim.setInterval(kAnimTickMs);
    tmrCloseAgain.setInterval(kCloseAgainMs);
    connect(&tmrOpenClose, &QTimer::timeout, this, &FrmSniperBehind::tmrOpenClose_Timer);
    connect(&tmrAnim, &QTimer::timeout, this, &FrmSniperBehind::tmrAnim_Timer);
    connect(&tmrCloseAgain, &QTimer::timeout, this, &FrmSniperBehind::tmrCloseAgain_Timer);

    makeSniperWindowNative(*this);
}

FrmSniperBehind::~FrmSniperBehind() = default;

void FrmSniperBehind::setAvatarSource(std::function<std::int16_t()> source)
{
    m_avatarSource = std::move(source);
}

std::int16_t FrmSniperBehind::intAvatar() const
{
    return m_avatarSource ? m_avatarSource() : std::int16_t(0);
}

void FrmSniperBehind::setAvatarStrip(int avatar, const QPixmap& strip)
{
    m_avatars.setStrip(avatar, strip);
}

int FrmSniperBehind::doorLeftX() const
{
    return pictureDoorLeft->x();
}

int FrmSniperBehind::doorRightX() const
{
    return pictureDoorRight->x();
}

QPixmap FrmSniperBehind::doorLeftPicture() const
{
    return pictureDoorLeft->picture();
}

QPixmap FrmSniperBehind::doorRightPicture() const
{
    return pictureDoorRight->picture();
}

QWidget* FrmSniperBehind::doorLeftWidget() const
{
    return pictureDoorLeft;
}

QWidget* FrmSniperBehind::doorRightWidget() const
{
    return pictureDoorRight;
}

void FrmSniperBehind::enable(QTimer& t)
{
    // Enabling a running timer leaves its count alone.
    if (!t.isActive())
        t.start();
}

void FrmSniperBehind::restart(QTimer& t)
{
    t.start(); // counts again from now, running or not
}

void FrmSniperBehind::showCell(int cell)
{
    m_shownCell = cell;
    imgSniper->setPicture(m_avatars.cell(intAvatar(), cell));
}

void FrmSniperBehind::Init(qint32 tmpLeft, qint32 tmpTop)
{
    // The same share of this screen's free range as the victim's window
    // takes of the victim's, whatever the two screens measure.
    const int tppx = m_platform.twipsPerPixelX();
    const int tppy = m_platform.twipsPerPixelY();
    const QSize screen = m_platform.screenSize();
    const qint64 freeW = qint64(screen.width() - kSize) * tppx;
    const qint64 freeH = qint64(screen.height() - kSize) * tppy;
    SniperBehindTop = qint32(perMilleTwips(freeH, tmpTop));
    SniperBehindLeft = qint32(perMilleTwips(freeW, tmpLeft));
    const int x = twipsToPixels(SniperBehindLeft, tppx);
    const int y = twipsToPixels(SniperBehindTop, tppy);

    // Taken before the view moves there. While an earlier attack still
    // shows, that view stays on the screen meanwhile, as the player saw it.
    pictureDoorLeft->setPicture(captureDoorPicture(m_capture, x, y, kHalfWidth, kSize));
    pictureDoorRight->setPicture(captureDoorPicture(m_capture, x + kHalfWidth, y, kHalfWidth, kSize));

    resize(kSize, kSize);
    move(x, y);

    intDoorStep = -kDoorStepPx;
    pictureDoorLeft->move(0, 0);
    pictureDoorRight->move(kHalfWidth, 0);

    // A second attack while the view still shows (the first was refused, so
    // the meter was full again at once) is a new sniper at a new place: it
    // gets a view of its own full length, counted from now, like the
    // victim's window it mirrors. Keeping the first attack's closing time
    // could shut the view before the new victim's outcome arrives, and the
    // outcome would then never be seen. For the same reason the door's steps
    // count from now, and an animation left from the earlier attack stops,
    // or it would walk over the new aiming pose.
    restart(tmrOpenClose);
    restart(tmrCloseAgain);
    tmrAnim.stop();

    intCell = 0;
    showCell(0);
    show();
    m_sniper.PlaySound(QStringLiteral("OpenDoor"));
    // The whole of keepOnTop rather than the view alone: should a sniper
    // attack this player right now, its window must not lie under the view
    // even for the 50 ms until the first door tick.
    keepOnTop();
}

void FrmSniperBehind::tmrOpenClose_Timer()
{
    pictureDoorLeft->move(pictureDoorLeft->x() + intDoorStep, 0);
    pictureDoorRight->move(pictureDoorRight->x() - intDoorStep, 0);
    const int r = pictureDoorRight->x();

    if (intDoorStep < 0 && r > kSize) {
        tmrOpenClose.stop(); // open: the halves at -55 and 107
    } else if (intDoorStep > 0 && r <= kHalfWidth) {
        tmrOpenClose.stop();
        pictureDoorLeft->move(0, 0);
        pictureDoorRight->move(kHalfWidth, 0);
        hide();
        return; // gone: nothing to keep on top
    }
    keepOnTop();
}

void FrmSniperBehind::tmrCloseAgain_Timer()
{
    intDoorStep = kDoorStepPx;
    enable(tmrOpenClose);
    tmrCloseAgain.stop();
    m_sniper.PlaySound(QStringLiteral("OpenDoor"));
}

void FrmSniperBehind::killed()
{
    // The shot shows at once, as on the victim's screen.
    showCell(kFirstFiringCell);
    intCell = kFirstFiringCell + 1;
    enable(tmrAnim);
    m_sniper.PlaySound(QStringLiteral("SniperShoots"));
}

void FrmSniperBehind::gotKilled()
{
    // The aiming pose stays until the first tick, as on the victim's screen.
    intCell = 1;
    enable(tmrAnim);
    m_sniper.PlaySound(QStringLiteral("PlayerHits"));
}

void FrmSniperBehind::tmrAnim_Timer()
{
    showCell(intCell);
    ++intCell;
    // The fall ends on the body on the ground (10), the shot at rest (21).
    if (intCell == kFirstFiringCell || intCell == AvatarStrips::kCellsPerAvatar)
        tmrAnim.stop();
    keepOnTop();
}

void FrmSniperBehind::keepOnTop()
{
    m_platform.setTopmost(this, true);
    // A sniper attacking this player stays above the player's own view.
    if (m_sniper.isVisible())
        m_platform.setTopmost(&m_sniper, true);
}

void FrmSniperBehind::CleanUp()
{
    // Every strip stays. The view's strips are the sniper window's cut cells,
    // shared rather than copied, and the sniper window keeps all eleven for
    // as long as the program runs (any player's avatar may attack here, and
    // the set-up panel shows every portrait): dropping ten of them here would
    // free nothing. Keeping them means a player who comes back to the set-up
    // panel after a lost session and picks another avatar sees that avatar
    // in the next match's attacks, with nothing to reload.
}

} // namespace pm
