#pragma once
// The rules of one player's network match, without a widget in sight, and
// the one owner of that player's match state: its score, its energy, the
// attack it is under, its pause, the end, and what it believes of the
// others (the rows of lngPlayerData).
//
// How to drive it: make one per match on the session's two narrow
// interfaces (what it reads of the session, what it sends: matchports.h),
// give it the effects port (sounds, the sniper window's shoot time, the
// attacker's view, the panel's own moves) and the chat port, and call
// start(), which hands it to the session for the match's length. The
// pump decodes and routes each message to one operation here; the sniper
// window reports its encounter through encounterStarted/outcomeAsVictim/
// encounterEnded. Whatever changed is reported by changed(); the panel draws
// from the state below and nothing else. The two clocks are QTimers whose
// ticks are the public handlers tmrEnergy_Timer() and tmrTimeLimit_Timer();
// tests call them directly, and give the match a clock of their own
// (setClock) for the checks that weigh what a peer claims against the time
// the match has run.

#include "net/matchports.h"
#include "shell/random.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

namespace pm::net {

inline constexpr int kMatchRows = 6;
inline constexpr int kPlayerDataRows = 7;
inline constexpr int kStartScore = 50;
inline constexpr int kFullEnergy = 87;
// What one encounter is worth: to the attacker on a kill or a miss, to the
// victim the other way round.
inline constexpr int kKillPoints = 10;
inline constexpr int kHitPoints = 1;

// One row of the match panel: attack button, score and name.
struct MatchRow {
    qint32 id = 0;
    QString name;             // empty: the row is hidden
    bool attackShown = false; // another player's row
    bool attackEnabled = false;
    bool greyed = false;        // its player has paused
    qint32 score = kStartScore; // kept while the row is hidden
    bool bold = false;
};

// One player of the match as this machine knows it (lngPlayerData).
struct PlayerData {
    qint32 id = 0;
    bool paused = false;
    qint32 score = 0;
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

// What an arriving attack comes to.
enum class AttackVerdict {
    Accepted,        // the sniper window opens
    RefusedAttacked, // already under attack
    RefusedPaused,
    RefusedOver,
    Dropped, // more than the attacker's bar allows: no word at all
};

class NetMatch : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    NetMatch(MatchSession& session, MatchSender& sender, RandomSource& random);
    ~NetMatch() override;

    void setEffects(MatchEffects* e) { m_effects = e; }
    void setChat(ChatPort* c) { m_chat = c; }
    // Give it before the start, or right after it: the time the match has
    // run so far carries over.
    void setClock(Clock c);

    // The match panel was first shown in the lobby's place: one reset, then
    // the set-up. Whatever this object or the process saw before is gone.
    void start();
    // Roster refresh; nothing while the panel is minimized or the player is
    // leaving the session.
    void UpdateWaiting(bool panelMinimized = false);
    void InitPlayerData();
    void updateAttackButtons();
    void updatePauseLabels();
    void updateScores();
    void EndGame();

    void tmrEnergy_Timer();
    void tmrTimeLimit_Timer();

    // ---- The player's own moves ----
    // The attack button of that row.
    void attack(int row);
    void pause();
    // Restore or focus while paused: runs once, whichever comes first.
    void returnFromPause();
    void exitDialogOpened() { m_dlgExit = true; }
    void panelShownAgain();

    // ---- What the pump routes here ----
    // MsgAttack: the verdict, and on acceptance the encounter has started.
    // A refusal is to be told to everybody only when tellRefusal says so.
    AttackVerdict attackArrived(qint32 attacker, bool* tellRefusal = nullptr);
    // MsgVictimKilled / MsgVictimSurvived: our victim's report. False (and
    // nothing changed) for an attack of ours that is not waiting for one.
    bool outcomeAsAttacker(qint32 victim, bool killed, const QString& victimName);
    // MsgAttackCancelled: the meter is full again; the next energy tick
    // shows it. False for an attack of ours that is not waiting.
    bool attackRefused(qint32 victim);
    // MsgScore: stored for the sender if the rules can explain it.
    void scoreAnnounced(qint32 sender, qint32 score);
    // MsgEndGame: obeyed only when the sender has reached the score limit
    // as far as we believe, or our own clock the time limit.
    void endAnnounced(qint32 sender);
    // MsgPaused / MsgReturned. Behind the exit dialog the notice waits for
    // the panel.
    void SetPlayerPaused(qint32 playerId, bool returned, const QString& name);

    // ---- What the sniper window reports ----
    void encounterStarted(qint32 attacker);
    // The shot or the hit, at that moment: our score, the attacker told.
    void outcomeAsVictim(bool killed);
    // The window has gone: the flag cleared, our score shown and sent.
    void encounterEnded();

    // ---- State, for the panel and tests ----
    int intMyScore() const { return m_myScore; }
    std::int16_t intEnergy() const { return m_energy; }
    bool bUnderAttack() const { return m_underAttack; }
    qint32 attackerId() const { return m_attacker; }
    bool bAmPaused() const { return m_paused; }
    bool bGameOver() const { return m_gameOver; }
    bool bDlgExit() const { return m_dlgExit; }
    int intTimeLimitCounter() const { return m_timeLimitCounter; }
    qint32 lngLeftPos() const { return m_leftPos; }
    qint32 lngTopPos() const { return m_topPos; }
    const std::array<PlayerData, kPlayerDataRows>& lngPlayerData() const { return m_playerData; }
    const std::array<MatchRow, kMatchRows>& rows() const { return m_rows; }
    // The score kept for a player, shown or not; nullptr for a stranger.
    const PlayerData* dataFor(qint32 id) const;
    bool inactiveIconShown() const { return m_inactiveIcon; }
    bool energyShown() const { return m_energyShown; }
    int intFullHeight() const { return m_fullHeight; }
    const QString& chatText() const { return m_chatText; }

    // The panel's full height for n rows.
    static int fullHeight(int players) { return 112 + 23 * players; }

    int energyIntervalMs() const;
    int shootTimeMs() const;
    int timeLimitMinutes() const;
    // How long an attacker's bar needs from empty to an attack.
    qint64 refillMs() const { return qint64(kFullEnergy) * energyIntervalMs(); }

    QTimer tmrEnergy;
    QTimer tmrTimeLimit;

signals:
    void changed();
    // Once per match, after the end has been shown (winners marked).
    void ended();

private:
    void reset();
    void addChatLine(const QString& line);
    void setEnergy(int value);
    void changeMyScore(int by);
    qint64 elapsedMs() const;
    bool plausible(qint32 from, qint32 to, qint64 elapsed) const;
    bool TrySetPlayerPaused(qint32 playerId, bool returned, const QString& name);
    PlayerData* dataOf(qint32 id);

    MatchSession& m_session;
    MatchSender& m_send;
    RandomSource& m_random;
    MatchEffects* m_effects = nullptr;
    ChatPort* m_chat = nullptr;
    Clock m_clock;
    qint64 m_startedAt = 0;

    int m_myScore = kStartScore;
    std::int16_t m_energy = 1;
    int m_timeLimitCounter = 0;
    bool m_paused = false;
    bool m_underAttack = false;
    qint32 m_attacker = 0;
    bool m_gameOver = false;
    bool m_dlgExit = false;
    qint32 m_leftPos = 0;
    qint32 m_topPos = 0;
    std::array<PlayerData, kPlayerDataRows> m_playerData{};
    // The ids of the last roster refresh, row by row (lngPlayerIds).
    std::array<qint32, kMatchRows> m_rosterIds{};
    std::array<MatchRow, kMatchRows> m_rows{};
    bool m_inactiveIcon = true;
    bool m_energyShown = false;
    int m_fullHeight = fullHeight(0);
    QString m_chatText;
    // Victims of our attacks whose outcome has not come yet.
    QSet<qint32> m_pendingAttacks;
    // Per attacker: when its last attack was let in, when a refusal was
    // last told to everybody.
    QHash<qint32, qint64> m_lastAccepted;
    QHash<qint32, qint64> m_lastRefusalTold;
    struct PauseNotice {
        qint32 id;
        bool returned;
        QString name;
    };
    std::deque<PauseNotice> m_heldNotices;
};

} // namespace pm::net
