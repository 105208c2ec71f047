#pragma once
// The pop-up window in which one encounter with a sniper takes place.
//
// Shown without warning at a place the rules choose, it first shows the
// desktop patch it covers (the door). The door slides up out of the window,
// the sniper aims, and the player's first click decides: on the sniper's
// body it is a hit, anywhere else a miss. Unhit, the sniper fires when the
// shoot timer runs out. Four seconds after the start the door slides down
// again, the window hides and the rules book the result.
//
// Both programs run this same window; what differs between them goes through
// EncounterRules and the two variant switches below.

#include "shell/platform.h"
#include "shell/reactions.h"
#include "shell/snipertimeline.h"
#include "sniper/snipershared.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace pm {

class DesktopCapture;
class CuePlayer;
class FrmSniper;

enum class SniperState : qint16 { Aiming = 0, Hit = 1, Fired = 2 };

class EncounterRules {
public:
    virtual ~EncounterRules() = default;
    // Place of the window's top-left corner in twips, given the free range
    // Wt = screen width - 104*tppx, Ht = screen height - 104*tppy (twips).
    virtual QPoint choosePlace(qint64 freeWidthTwips, qint64 freeHeightTwips) = 0;
    // The sniper was hit or has fired, at that moment.
    virtual void outcome(FrmSniper& w, SniperState s)
    {
        Q_UNUSED(w);
        Q_UNUSED(s);
    }
    // After the last closing tick hid the window.
    virtual void encounterEnded(FrmSniper& w, SniperState s) = 0;
};

class FrmSniper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = kSniperWindowSize; // window, door (logical px)
    static constexpr int kAvatarCount = AvatarStrips::kAvatarCount;
    static constexpr int kCellsPerAvatar = AvatarStrips::kCellsPerAvatar; // 2 rows x 11 cells
    static constexpr int kCellSize = AvatarStrips::kCellSize;
    static constexpr int kFirstFiringCell = 11;
    static constexpr int kDoorTickMs = kSniperDoorTickMs;
    static constexpr int kAnimTickMs = 50;
    static constexpr int kCloseAgainMs = kSniperClosesAgainMs;
    static constexpr int kDefaultShootMs = 1300;
    // The sniper's body, in window pixels.
    static constexpr int kHotspotLeft = 32;
    static constexpr int kHotspotWidth = 41;
    static constexpr int kHotspotTop = 8;
    static constexpr int kHotspotBottom = 96; // exclusive

    FrmSniper(Platform& platform, DesktopCapture& capture, CuePlayer& cues, QWidget* parent = nullptr);
    ~FrmSniper() override;

    void setRules(EncounterRules* rules);
    // Where each encounter's reaction goes when the encounter has ended:
    // from the first frame in which the sniper could be hit to the decisive
    // press, by this machine's monotonic clock. None: nothing is measured.
    void setReactionRecorder(ReactionRecorder* recorder) { m_recorder = recorder; }
    // The reaction of the running (or last) encounter as it stands.
    Reaction reaction() const;

    // Starts an encounter with avatar tmpCurrentSniper (not range-checked: an
    // unknown avatar shows blank cells). Callers must not start one while
    // another runs.
    void Init(qint16 tmpCurrentSniper);
    void PlaySound(const QString& strFile);
    void setShootTime(int ms); // holds for every encounter until set again
    int shootTime() const;

    // Tick and click handlers; public so tests drive them without waiting.
    void tmrOpenClose_Timer();
    void tmrCloseAgain_Timer();
    void tmrShoot_Timer();
    void tmrAnim_Timer();
    void imgHotspot_Click();
    void imgBorder_Click();

    // Network variant: the firing pose shows at the moment of the shot
    // instead of at the first animation tick.
    void setFiringCellAtOnce(bool on) { m_firingCellAtOnce = on; }
    // Network variant: also keep on top at every animation tick and whenever
    // the window becomes active.
    void setKeepOnTopEverywhere(bool on) { m_keepOnTopEverywhere = on; }

    // The avatar strips (1100 x 200, 2 rows x 11 cells), loaded once from the
    // game's pictures; a strip may be replaced (tests, other artwork).
    void setAvatarStrip(int avatar, const QPixmap& strip);
    QPixmap avatarCell(int avatar, int cell) const; // blank cell when unknown
    // All eleven, for the attacker's view, which shows the same artwork.
    const AvatarStrips& avatarStrips() const { return m_avatars; }

    // Read-only state for the match and for tests.
    SniperState sniperState() const { return intSniperState; }
    qint16 currentSniper() const { return intCurrentSniper; }
    qint16 nextCell() const { return intCell; }
    qint16 doorStep() const { return intDoorStep; }
    bool clicked() const { return bClicked; }
    qint32 sniperLeftTwips() const { return lngSniperLeft; }
    qint32 sniperTopTwips() const { return lngSniperTop; }
    int shownCell() const { return m_shownCell; } // -1 before any
    int doorTop() const;
    QPixmap doorPicture() const;
    bool hotspotShown() const; // shown within the window
    QRect hotspotGeometry() const;
    bool openCloseRunning() const { return tmrOpenClose.isActive(); }
    bool animRunning() const { return tmrAnim.isActive(); }
    bool shootRunning() const { return tmrShoot.isActive(); }
    bool closeAgainRunning() const { return tmrCloseAgain.isActive(); }
    // Init asked for the door's picture and it has not come yet.
    bool waitingForDoor() const { return m_waitingForDoor; }

    // The window's elements, for tests that click by position.
    QWidget* hotspotWidget() const { return imgHotspot; }
    QWidget* borderWidget() const { return imgBorder; }
    QWidget* doorWidget() const { return pictureDoor; }
    QWidget* sniperWidget() const { return pictureSniper; }

signals:
    void doorOpened(); // the opening door came to rest
    void encounterFinished(pm::SniperState state);

protected:
    void changeEvent(QEvent* e) override;

private:
    void showEncounter(QPixmap door, int x, int y);
    void displaySniperCell();
    void keepOnTop();
    static void enable(QTimer& t);

    Platform& m_platform;
    DesktopCapture& m_capture;
    CuePlayer& m_cues;
    EncounterRules* m_rules = nullptr;
    ReactionRecorder* m_recorder = nullptr;
    // Clock readings of this encounter; -1 until they happen.
    qint64 m_hittableSinceMs = -1;
    qint64 m_pressMs = -1;
    // The first press came after the shot: too late to be a reaction.
    bool m_pressedAfterShot = false;

    QWidget* pictureSniper = nullptr;
    QWidget* pictureDoor = nullptr;
    QWidget* imgBorder = nullptr;
    QWidget* imgHotspot = nullptr;

    QTimer tmrOpenClose;
    QTimer tmrAnim;
    QTimer tmrShoot;
    QTimer tmrCloseAgain;

    qint16 intCurrentSniper = 0;
    SniperState intSniperState = SniperState::Aiming;
    qint16 intCell = 0;
    qint16 intDoorStep = -10;
    bool bClicked = false;
    qint32 lngSniperLeft = 0;
    qint32 lngSniperTop = 0;

    int m_shownCell = -1;
    quint64 m_initTicket = 0;
    bool m_waitingForDoor = false;
    bool m_firingCellAtOnce = false;
    bool m_keepOnTopEverywhere = false;
    // Cut once at load: an encounter only picks cells.
    AvatarStrips m_avatars;
};

} // namespace pm
