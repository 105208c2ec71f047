#include "frmsniper.h"

#include "desktopcapture.h"
#include "soundcues.h"

#include <QEvent>

namespace pm {

namespace {

constexpr int kDoorStepPx = 10;

} // namespace

FrmSniper::FrmSniper(Platform& platform, DesktopCapture& capture, CuePlayer& cues, QWidget* parent)
    : QWidget(parent, sniperWindowFlags())
    , m_platform(platform)
    , m_capture(capture)
    , m_cues(cues)
{
    setObjectName(QStringLiteral("frmSniper"));
    prepareSniperWindow(*this);

    // Children are stacked in creation order: the last made is on top and
    // takes the clicks at its place.
    auto* sniper = new PictureBox(this);
    sniper->setObjectName(QStringLiteral("pictureSniper"));
    sniper->setGeometry(2, 2, kCellSize, kCellSize);
    pictureSniper = sniper;

    auto* door = new PictureBox(this);
    door->setObjectName(QStringLiteral("pictureDoor"));
    door->setGeometry(0, 0, kSize, kSize);
    pictureDoor = door;

    imgBorder = new ClickArea(
        this, [this] { imgBorder_Click(); }, true);
    imgBorder->setObjectName(QStringLiteral("imgBorder"));
    imgBorder->setGeometry(0, 0, kSize, kSize);

    imgHotspot = new ClickArea(
        this, [this] { imgHotspot_Click(); }, false);
    imgHotspot->setObjectName(QStringLiteral("imgHotspot"));
    imgHotspot->setGeometry(kHotspotLeft, kHotspotTop, kHotspotWidth, kHotspotBottom - kHotspotTop);
    const QPixmap crosshair(QStringLiteral(":/cursors/crosshair.png"));
    imgHotspot->setCursor(crosshair.isNull() ? QCursor(Qt::CrossCursor) : QCursor(crosshair, 16, 16));
    imgHotspot->hide();

    for (QTimer* t : {&tmrOpenClose, &tmrAnim, &tmrShoot, &tmrCloseAgain})
        t->setTimerType(Qt::PreciseTimer); // a coarse timer may be 5 % off
    tmrOpenClose.setObjectName(QStringLiteral("tmrOpenClose"));
    tmrAnim.setObjectName(QStringLiteral("tmrAnim"));
    tmrShoot.setObjectName(QStringLiteral("tmrShoot"));
    tmrCloseAgain.setObjectName(QStringLiteral("tmrCloseAgain"));
    tmrOpenClose.setInterval(kDoorTickMs);
    tmrAnim.setInterval(kAnimTickMs);
    tmrShoot.setInterval(kDefaultShootMs);
    tmrCloseAgain.setInterval(kCloseAgainMs);
    connect(&tmrOpenClose, &QTimer::timeout, this, &FrmSniper::tmrOpenClose_Timer);
    connect(&tmrAnim, &QTimer::timeout, this, &FrmSniper::tmrAnim_Timer);
    connect(&tmrShoot, &QTimer::timeout, this, &FrmSniper::tmrShoot_Timer);
    connect(&tmrCloseAgain, &QTimer::timeout, this, &FrmSniper::tmrCloseAgain_Timer);

    m_avatars = AvatarStrips::gameStrips();
    makeSniperWindowNative(*this);
}

FrmSniper::~FrmSniper() = default;

void FrmSniper::setRules(EncounterRules* rules)
{
    m_rules = rules;
}

void FrmSniper::setAvatarStrip(int avatar, const QPixmap& strip)
{
    m_avatars.setStrip(avatar, strip);
}

QPixmap FrmSniper::avatarCell(int avatar, int cell) const
{
    return m_avatars.cell(avatar, cell);
}

void FrmSniper::setShootTime(int ms)
{
    tmrShoot.setInterval(ms);
}

int FrmSniper::shootTime() const
{
    return tmrShoot.interval();
}

int FrmSniper::doorTop() const
{
    return pictureDoor->y();
}

QPixmap FrmSniper::doorPicture() const
{
    return static_cast<PictureBox*>(pictureDoor)->picture();
}

bool FrmSniper::hotspotShown() const
{
    return !imgHotspot->isHidden();
}

QRect FrmSniper::hotspotGeometry() const
{
    return imgHotspot->geometry();
}

void FrmSniper::enable(QTimer& t)
{
    // Enabling a running timer leaves its count alone.
    if (!t.isActive())
        t.start();
}

void FrmSniper::keepOnTop()
{
    m_platform.setTopmost(this, true);
}

void FrmSniper::displaySniperCell()
{
    m_shownCell = intCell;
    static_cast<PictureBox*>(pictureSniper)->setPicture(avatarCell(intCurrentSniper, intCell));
}

void FrmSniper::PlaySound(const QString& strFile)
{
    m_cues.play(strFile);
}

Reaction FrmSniper::reaction() const
{
    Reaction r;
    const bool timed = m_hittableSinceMs >= 0 && m_pressMs >= m_hittableSinceMs;
    if (intSniperState == SniperState::Hit)
        r.outcome = ReactionOutcome::Hit;
    else if (bClicked && !m_pressedAfterShot)
        r.outcome = ReactionOutcome::Missed;
    else
        return {ReactionOutcome::Fired, -1}; // also while still aiming
    r.ms = timed ? int(m_pressMs - m_hittableSinceMs) : -1;
    return r;
}

void FrmSniper::Init(qint16 tmpCurrentSniper)
{
    bClicked = false;
    m_pressedAfterShot = false;
    m_hittableSinceMs = -1;
    m_pressMs = -1;
    pictureDoor->move(0, 0);
    intSniperState = SniperState::Aiming;
    intCell = 0;
    intCurrentSniper = tmpCurrentSniper;
    displaySniperCell();
    intDoorStep = -kDoorStepPx;
    keepOnTop();

    const int tppx = m_platform.twipsPerPixelX();
    const int tppy = m_platform.twipsPerPixelY();
    const QSize screen = m_platform.screenSize();
    const qint64 freeW = qint64(screen.width() - kSize) * tppx;
    const qint64 freeH = qint64(screen.height() - kSize) * tppy;
    const QPoint place = m_rules ? m_rules->choosePlace(freeW, freeH) : QPoint(0, 0);
    lngSniperLeft = place.x();
    lngSniperTop = place.y();

    // Taken while the window is still hidden, so the door never shows the
    // sniper window itself. Where the picture takes a moment to come (a
    // desktop portal's screenshot), the window waits for it: the encounter
    // and its timers start when it shows, so the player's time is whole.
    const int x = twipsToPixels(lngSniperLeft, tppx);
    const int y = twipsToPixels(lngSniperTop, tppy);
    const quint64 ticket = ++m_initTicket;
    m_waitingForDoor = true;
    m_capture.requestDesktopRect(QRect(x, y, kSize, kSize), this, [this, ticket, x, y](QPixmap door) {
        if (ticket == m_initTicket)
            showEncounter(std::move(door), x, y);
    });
}

void FrmSniper::showEncounter(QPixmap door, int x, int y)
{
    m_waitingForDoor = false;
    if (door.isNull() || door.width() <= 0 || door.height() <= 0)
        door = neutralDoorPicture(kSize, kSize);
    static_cast<PictureBox*>(pictureDoor)->setPicture(door);

    resize(kSize, kSize);
    move(x, y);

    enable(tmrOpenClose);
    enable(tmrCloseAgain);
    enable(tmrShoot);
    imgHotspot->hide();
    show();
    PlaySound(QStringLiteral("OpenDoor"));
}

void FrmSniper::tmrOpenClose_Timer()
{
    const int newTop = pictureDoor->y() + intDoorStep;
    pictureDoor->move(0, newTop);
    const int edge = newTop + kSize; // the door's lower edge

    // The hotspot covers only the part of the body the door has uncovered.
    if (edge > kHotspotTop && edge < kHotspotBottom) {
        if (intSniperState == SniperState::Aiming) {
            imgHotspot->show();
            // The reaction is timed from the first frame that can be hit.
            if (m_hittableSinceMs < 0)
                m_hittableSinceMs = m_platform.monotonicMs();
        }
        imgHotspot->setGeometry(kHotspotLeft, edge, kHotspotWidth, kHotspotBottom - edge);
    } else if (edge < kHotspotTop) {
        imgHotspot->setGeometry(kHotspotLeft, kHotspotTop, kHotspotWidth, kHotspotBottom - kHotspotTop);
    } else {
        imgHotspot->hide();
    }

    if (intDoorStep < 0 && newTop < -kSize) {
        tmrOpenClose.stop(); // open, resting at -110
        emit doorOpened();
    } else if (intDoorStep > 0 && newTop >= 0) {
        tmrOpenClose.stop();
        pictureDoor->move(0, 0);
        hide();
        const SniperState s = sniperState();
        // Taken before the rules, which may start the next encounter; kept
        // after them, so the point is booked before the record's file is
        // written (a locked read and write that a busy disk makes slow).
        const Reaction r = reaction();
        if (m_rules)
            m_rules->encounterEnded(*this, s);
        emit encounterFinished(s);
        if (m_recorder)
            m_recorder->recordReaction(r);
        // The window is gone; keeping it on top means nothing now, and the
        // rules may already have started the next encounter.
        return;
    }
    keepOnTop();
}

void FrmSniper::tmrCloseAgain_Timer()
{
    intDoorStep = kDoorStepPx;
    enable(tmrOpenClose);
    tmrCloseAgain.stop();
    PlaySound(QStringLiteral("OpenDoor"));
}

void FrmSniper::tmrShoot_Timer()
{
    if (intSniperState == SniperState::Aiming) {
        intSniperState = SniperState::Fired;
        intCell = kFirstFiringCell;
        if (m_firingCellAtOnce) {
            displaySniperCell();
            ++intCell;
        }
        enable(tmrAnim);
        imgHotspot->hide();
        PlaySound(QStringLiteral("SniperShoots"));
        if (m_rules)
            m_rules->outcome(*this, SniperState::Fired);
    }
    tmrShoot.stop();
}

void FrmSniper::imgHotspot_Click()
{
    if (intSniperState != SniperState::Aiming || bClicked) {
        PlaySound(QStringLiteral("PlayerClicks"));
        return;
    }
    m_pressMs = m_platform.monotonicMs();
    bClicked = true;
    PlaySound(QStringLiteral("PlayerHits"));
    intSniperState = SniperState::Hit;
    intCell = 1;
    enable(tmrAnim);
    tmrShoot.stop();
    imgHotspot->hide();
    if (m_rules)
        m_rules->outcome(*this, SniperState::Hit);
}

void FrmSniper::imgBorder_Click()
{
    if (bClicked) {
        PlaySound(QStringLiteral("PlayerClicks"));
        return;
    }
    // A miss: the hotspot stays, but from now on it only clicks.
    m_pressMs = m_platform.monotonicMs();
    m_pressedAfterShot = intSniperState == SniperState::Fired;
    bClicked = true;
    PlaySound(QStringLiteral("PlayerMisses"));
}

void FrmSniper::tmrAnim_Timer()
{
    displaySniperCell();
    ++intCell;
    // The hit ends on the body lying on the ground (10), the shot at rest (21);
    // the last cell stays until the next encounter.
    if (intCell == kFirstFiringCell || intCell == kCellsPerAvatar)
        tmrAnim.stop();
    if (m_keepOnTopEverywhere)
        keepOnTop();
}

void FrmSniper::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && m_keepOnTopEverywhere && isActiveWindow())
        keepOnTop();
}

} // namespace pm
