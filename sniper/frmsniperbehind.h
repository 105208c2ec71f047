#pragma once
// The attacker's view of a sniper sent to another player.
//
// When the local player attacks, the same sniper shows on the attacker's own
// desktop too: a window like the victim's, at the same relative place on
// this screen, whose door (the desktop patch it covers, in two halves) slides
// apart sideways to show the attacker's own avatar aiming. When the victim's
// outcome arrives the view plays the firing or the falling animation with
// the cues the victim hears. Four seconds after it appeared the door closes
// and the view hides. It takes no clicks and books nothing.
//
// It is built from the same pieces as the sniper window (snipershared.h),
// plays its cues through the sniper window, and keeps that window above
// itself whenever a sniper attacks this player at the same time.

#include "shell/platform.h"
#include "shell/snipertimeline.h"
#include "sniper/snipershared.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace pm {

class DesktopCapture;
class FrmSniper;

class FrmSniperBehind : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = kSniperWindowSize;
    static constexpr int kHalfWidth = kSize / 2;
    static constexpr int kDoorStepPx = 5;
    static constexpr int kDoorTickMs = kSniperDoorTickMs;
    static constexpr int kAnimTickMs = 50;
    static constexpr int kCloseAgainMs = kSniperClosesAgainMs;
    static constexpr int kFirstFiringCell = 11;

    // Cues go through the sniper window, whose visibility keepOnTop reads;
    // the view starts with the sniper window's strips (shared, not copied).
    FrmSniperBehind(Platform& platform, DesktopCapture& capture, FrmSniper& sniper, QWidget* parent = nullptr);
    ~FrmSniperBehind() override;

    // Where the local player's avatar (intAvatar) comes from; read at every
    // Init and animation tick, so a new pick in the set-up panel shows at the
    // next attack. Without one the view shows avatar 0.
    void setAvatarSource(std::function<std::int16_t()> source);
    std::int16_t intAvatar() const;

    // Opens the view for an attack at this per-mille place of the free
    // range of this screen (0..1001 each). Also while the view still shows
    // an earlier attack: see the .cpp for what becomes of that one.
    void Init(qint32 tmpLeft, qint32 tmpTop);
    // The victim's outcome: the sniper shot the victim / the victim hit it.
    void killed();
    void gotKilled();
    // A match starts. The view keeps every strip: see the .cpp.
    void CleanUp();
    // The view on top; the sniper window above it when it shows.
    void keepOnTop();

    // Tick handlers; public so tests drive them without waiting.
    void tmrOpenClose_Timer();
    void tmrCloseAgain_Timer();
    void tmrAnim_Timer();

    // The place of the current attack, left and top edge in twips.
    qint32 SniperBehindLeft = 0;
    qint32 SniperBehindTop = 0;

    // A strip of the view's own (tests, other artwork).
    void setAvatarStrip(int avatar, const QPixmap& strip);
    const AvatarStrips& avatarStrips() const { return m_avatars; }

    // Read-only state for tests.
    qint16 doorStep() const { return intDoorStep; }
    qint16 nextCell() const { return intCell; }
    int shownCell() const { return m_shownCell; } // -1 before any
    int doorLeftX() const;
    int doorRightX() const;
    QPixmap doorLeftPicture() const;
    QPixmap doorRightPicture() const;
    bool openCloseRunning() const { return tmrOpenClose.isActive(); }
    bool animRunning() const { return tmrAnim.isActive(); }
    bool closeAgainRunning() const { return tmrCloseAgain.isActive(); }
    int closeAgainRemainingMs() const { return tmrCloseAgain.remainingTime(); }

    // The window's elements, for tests that click or look.
    QWidget* borderWidget() const { return imgBorder; }
    QWidget* sniperWidget() const { return imgSniper; }
    QWidget* doorLeftWidget() const;
    QWidget* doorRightWidget() const;

private:
    void showCell(int cell);
    void restart(QTimer& t);
    static void enable(QTimer& t);

    Platform& m_platform;
    DesktopCapture& m_capture;
    FrmSniper& m_sniper;
    std::function<std::int16_t()> m_avatarSource;
    AvatarStrips m_avatars;

    PictureBox* imgSniper = nullptr;
    PictureBox* pictureDoorLeft = nullptr;
    PictureBox* pictureDoorRight = nullptr;
    QWidget* imgBorder = nullptr;

    QTimer tmrOpenClose;
    QTimer tmrAnim;
    QTimer tmrCloseAgain;

    qint16 intDoorStep = -kDoorStepPx;
    qint16 intCell = 0;
    int m_shownCell = -1;
};

} // namespace pm
