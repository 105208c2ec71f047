#pragma once
// The rules of one player's network match, without a widget in sight.
//
// How to drive it: make it beside the session context once the match
// starts, give it the effects port (sounds, the sniper window's shoot time,
// the attacker's view, the panel's own moves) and the chat port, and call
// start(). It keeps everything the match panel shows as plain state (the
// rows, the energy bar, the inactive icon, the bold winners) and emits
// changed() whenever that state moved; the panel draws from it and nothing
// else. The two clocks are QTimers whose ticks are the public handlers
// tmrEnergy_Timer() and tmrTimeLimit_Timer(); tests call them directly.
//
// Every machine runs its own copy for its own player: scores of others
// arrive through the session context's lngPlayerData, the local score is
// the context's intMyScore.

#include "net/netcontext.h"
#include "shell/random.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <deque>

namespace pm::net {

inline constexpr int kMatchRows = 6;
inline constexpr int kStartScore = 50;

// One row of the match panel: attack button, score and name.
struct MatchRow {
    qint32 id = 0;
    QString name;             // empty: the row is hidden
    bool attackShown = false; // another player's row
    bool attackEnabled = false;
    bool greyed = false; // its player has paused
    QString score;       // kept while the row is hidden
    bool bold = false;
};

// What the rules make the world around the panel do.
class MatchEffects {
public:
    virtual ~MatchEffects() = default;
    virtual void PlaySound(const QString& cue) = 0;
    virtual void setShootTime(int ms) = 0;
    // The attacker's view opens at the same per-mille place as the sniper.
    virtual void showAttackerView(qint32 left, qint32 top) = 0;
    virtual void prepareAttackerView() = 0;
    virtual void putPanelOnTop() = 0;
    virtual void minimizePanel() = 0;
};

class NetMatch : public QObject {
    Q_OBJECT
public:
    NetMatch(NetContext& ctx, RandomSource& random);

    void setEffects(MatchEffects* e) { m_effects = e; }
    void setChat(ChatPort* c) { m_chat = c; }

    // The match panel was first shown in the lobby's place.
    void start();
    // Roster refresh; nothing while the panel is minimized or the player is
    // leaving the session.
    void UpdateWaiting(bool panelMinimized = false);
    void InitPlayerData();
    void updateAttackButtons();
    void updatePauseLabels();
    void updateScores();
    void EndGame();
    // MsgAttackCancelled: full again; the next energy tick shows it.
    void refillEnergy() { intEnergy = kFullEnergy; }

    void tmrEnergy_Timer();
    void tmrTimeLimit_Timer();

    // The player pressed the attack button of that row.
    void attack(int row);
    void pause();
    // Restore or focus while paused: runs once, whichever comes first.
    void returnFromPause();
    // Another player's pause or return; false while the panel is hidden
    // behind the exit dialog, in which case the notice is kept and applied
    // by panelShownAgain().
    bool TrySetPlayerPaused(qint32 playerId, bool returned, const QString& name);
    void SetPlayerPaused(qint32 playerId, bool returned, const QString& name);
    void exitDialogOpened() { bDlgExit = true; }
    void panelShownAgain();

    // The panel's full height for n rows.
    static int fullHeight(int players) { return 112 + 23 * players; }

    QTimer tmrEnergy;
    QTimer tmrTimeLimit;
    std::int16_t intEnergy = 1;
    int intTimeLimitCounter = 0;
    bool bAmPaused = false;
    bool bUnderAttack = false;
    bool bGameOver = false;
    bool bDlgExit = false;
    qint32 lngLeftPos = 0;
    qint32 lngTopPos = 0;

    std::array<MatchRow, kMatchRows> rows;
    bool inactiveIconShown = true;
    bool energyShown = false;
    int intFullHeight = fullHeight(0);
    QString chatText; // replaced by "The game has started." at the start

    int energyIntervalMs() const;
    int shootTimeMs() const;
    int timeLimitMinutes() const;

signals:
    void changed();

private:
    void addChatLine(const QString& line);
    void setEnergy(int value);

    NetContext& m_ctx;
    RandomSource& m_random;
    MatchEffects* m_effects = nullptr;
    ChatPort* m_chat = nullptr;
    struct PauseNotice {
        qint32 id;
        bool returned;
        QString name;
    };
    std::deque<PauseNotice> m_heldNotices;
};

} // namespace pm::net
