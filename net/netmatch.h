#pragma once
// The rules of one player's network match, without a widget in sight, and
// the one owner of that player's match state: its energy, the attack it is
// under, its pause, the end, and the log of every encounter this screen
// saw, from which every player's score is computed (encounterlog.h). No
// score is ever taken from a peer: a MsgScore is only compared with the
// computed one, and a mismatch logged.
//
// How to drive it: make one per match on the session's two narrow
// interfaces (what it reads of the session, what it sends: matchports.h),
// give it the effects port (sounds, the sniper window's shoot time, the
// attacker's view, the panel's own moves) and the chat port, and call
// start(), which hands it to the session for the match's length. The
// pump decodes and routes each message to one operation here; the sniper
// window reports its encounter through outcomeAsVictim/encounterEnded.
// Whatever changed is reported by changed(); the panel draws from the state
// below and nothing else. The three clocks are QTimers whose ticks are the
// public handlers tmrEnergy_Timer(), tmrTimeLimit_Timer() and
// tmrEncounters_Timer() (the log's deadlines); tests call them directly,
// and give the match a clock of their own (setClock): the log's times are
// that clock's.

#include "net/encounterlog.h"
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
#include <optional>

namespace pm::net {

inline constexpr int kMatchRows = 6;
inline constexpr int kPlayerDataRows = 7;
inline constexpr int kStartScore = kLogStartScore;
inline constexpr int kFullEnergy = kBarSteps;
// What one encounter is worth: to the attacker on a kill or a miss, to the
// victim the other way round.
inline constexpr int kKillPoints = kLogKillPoints;
inline constexpr int kHitPoints = kLogHitPoints;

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

// What an arriving attack comes to. Every refusal is answered: the
// attacker's meter is refilled, and everybody hears why.
enum class AttackVerdict {
    Accepted, // the sniper window opens
    RefusedAttacked,
    RefusedPaused,
    RefusedOver,
    RefusedRules, // against the attacker's own rules (paused, too soon)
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
    // Shows the computed scores, tests them against the score limit, marks
    // the winners at the end.
    void updateScores();
    void EndGame();

    void tmrEnergy_Timer();
    void tmrTimeLimit_Timer();
    // The log's next deadline has come: settles what is due.
    void tmrEncounters_Timer();

    // ---- The player's own moves ----
    // The attack button of that row.
    void attack(int row);
    void pause();
    // Restore or focus while paused: runs once, whichever comes first.
    void returnFromPause();
    void exitDialogOpened() { m_dlgExit = true; }
    void panelShownAgain();

    // ---- What the pump routes here ----
    // MsgAttack on the local player: logged, judged, and either the sniper
    // window's to open (Accepted) or refused, the refusal sent from here.
    AttackVerdict attackArrived(qint32 attacker);
    // MsgVictimKilled / MsgVictimSurvived: our victim's report. The outcome
    // as the log judged it (a "survived" too soon is a kill), or nothing
    // for an attack of ours that is not waiting for one.
    std::optional<bool> outcomeAsAttacker(qint32 victim, bool killed, const QString& victimName);
    // MsgAttackCancelled: the meter is full again; the next energy tick
    // shows it. False for an attack of ours that is not waiting.
    bool attackRefused(qint32 victim);
    // MsgEncounterNews: what the players of another encounter tell.
    void newsArrived(qint32 sender, quint8 event, qint32 player);
    // MsgScore: compared with the computed score, never shown.
    void scoreAnnounced(qint32 sender, qint32 score);
    // MsgEndGame: look again at the scores and the clock; the match ends
    // here only if they say so.
    void endAnnounced(qint32 sender);
    // MsgPaused / MsgReturned. Behind the exit dialog the notice waits for
    // the panel; the log takes it at once.
    void SetPlayerPaused(qint32 playerId, bool returned, const QString& name);

    // ---- What the sniper window reports ----
    void encounterStarted(qint32 attacker);
    // The shot or the hit, at that moment: logged, the attacker told.
    void outcomeAsVictim(bool killed);
    // The window has gone: the flag cleared, our score sent (a cross-check).
    void encounterEnded();

    // ---- State, for the panel and tests ----
    int intMyScore() const;
    // The score computed for a player from the log.
    int scoreOf(qint32 id) const { return m_log.score(id); }
    std::int16_t intEnergy() const { return m_energy; }
    // The energy bar's width: the meter as the last energy tick (or attack,
    // or pause) showed it; a refund shows at the next tick.
    int barWidth() const { return m_barWidth; }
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
    const EncounterLog& log() const { return m_log; }
    // Announced scores that disagreed with the computed ones (logged).
    int scoreMismatches() const { return m_mismatches; }

    // The panel's full height for n rows.
    static int fullHeight(int players) { return 112 + 23 * players; }

    int energyIntervalMs() const;
    int shootTimeMs() const;
    int timeLimitMinutes() const;
    // How long an attacker's bar needs from empty to an attack.
    qint64 refillMs() const { return qint64(kFullEnergy) * energyIntervalMs(); }

    QTimer tmrEnergy;
    QTimer tmrTimeLimit;
    QTimer tmrEncounters;

signals:
    void changed();
    // Once per match, after the end has been shown (winners marked).
    void ended();

private:
    void reset();
    void addChatLine(const ChatLine& line);
    void setEnergy(int value);
    qint64 elapsedMs() const;
    // The window in which the message being handled reached us.
    std::pair<qint64, qint64> arrival() const;
    // Notices, scores and the next deadline after the log changed.
    void afterLog();
    void notice(const LogEvent& event);
    void refusalNotice(qint32 attacker, qint32 victim, Refusal why);
    bool tellOnce(qint32 attacker);
    void crossCheck();
    void armEncounters();
    void refuse(qint32 attacker, Refusal why);
    QString nameOf(qint32 id) const;
    bool TrySetPlayerPaused(qint32 playerId, bool returned, const QString& name);
    PlayerData* dataOf(qint32 id);

    MatchSession& m_session;
    MatchSender& m_send;
    RandomSource& m_random;
    MatchEffects* m_effects = nullptr;
    ChatPort* m_chat = nullptr;
    Clock m_clock;
    qint64 m_startedAt = 0;

    EncounterLog m_log;
    std::int16_t m_energy = 1;
    int m_barWidth = 1;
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
    // Victims of our attacks whose answer has not come yet: a refund is
    // paid once, for an attack that waits.
    QSet<qint32> m_pendingAttacks;
    // The outcome of our own attacks as the log settled them, for the
    // attacker's view.
    std::optional<bool> m_lastOwnOutcome;
    // Per attacker, when a refusal was last told to everybody here.
    QHash<qint32, qint64> m_lastRefusalTold;
    // Scores peers announced, waiting to be compared once the encounters
    // that explain them have reached us too.
    struct Announced {
        qint32 score;
        qint64 at;
    };
    QHash<qint32, Announced> m_announced;
    QHash<qint32, qint64> m_lastMismatchLogged;
    int m_mismatches = 0;
    struct PauseNotice {
        qint32 id;
        bool returned;
        QString name;
    };
    std::deque<PauseNotice> m_heldNotices;
};

} // namespace pm::net
