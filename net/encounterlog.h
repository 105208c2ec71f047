#pragma once
// The match as one screen saw it: every attack (attacker, victim, when it
// reached this screen) and its victim's answer, and every player's score
// computed from them. Scores are never taken from a peer's word: a player
// has 50, plus 10 for each kill and less 1 for each miss as attacker, less
// 10 for each kill and plus 1 for each hit as victim, counted from the
// encounters this log holds. Every screen hears of every encounter (the
// attacker tells the others of its attack, the victim of its answer) and
// judges each by the same rules, so all screens come to the same scores.
//
// The rules every screen applies alike:
//   - the attacker's: no attack while it has paused, and one attack per
//     bar (87 energy steps), across all its victims, measured from its
//     previous attacks as they reached this screen with kLinkDelayMs of
//     room for a slow link; the first no sooner than a meter that started
//     at its fullest (40) allows. An attack that breaks them is void: no
//     sniper, no points, here and on every other screen.
//   - the victim's answer, believed only as the game allows: a hit
//     ("survived") sooner after the attack than the door's first tick and
//     a human's quickest click, or later than the sniper's shot, is a kill;
//     an answer for an attack this screen never saw is ignored; no answer
//     by the deadline (the door closing, and room for two links) is a
//     kill, the shot the rules say; a refusal counts only with a reason
//     this log shows (its victim paused, under another attack, the match
//     over, or the attack against the attacker's rules), else it is a kill
//     too.
// Times are a window [earliest, latest]: a message that waited in the
// queue (the pump held by a box) arrived at some time within it, and each
// rule takes the end of it that favours an honest player.
//
// Widget-free and clock-free: the caller passes the times and calls tick()
// at nextDue(); tests drive it alone. What it keeps is bounded by what the
// rules let happen, whatever a peer floods it with: a void attack is
// reported and forgotten at once, a settled one kept only as long as a
// later judgement may look back at it.

#include "shell/snipertimeline.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace pm::net {

// How much later than another a message may arrive on its way here: a
// slow link, a retransmission or two, a busy machine. Every timing rule
// leaves this much room on each link a judgement depends on.
inline constexpr qint64 kLinkDelayMs = 1500;
// The sniper window's timeline, from the attack.
inline constexpr qint64 kDoorFirstTickMs = kSniperDoorTickMs;
inline constexpr qint64 kDoorClosesMs = kSniperClosesAgainMs;
inline constexpr qint64 kWindowGoneMs = kSniperWindowGoneMs;
// Nobody clicks a sniper sooner than this after it shows.
inline constexpr qint64 kHumanFloorMs = 100;
// The energy meter: an attack takes a full one (87 steps from empty); a
// match starts it at 2 to 40, which is up to 39 steps past empty.
inline constexpr int kBarSteps = 87;
inline constexpr int kMostStartSteps = 39;
inline constexpr int kLogKillPoints = 10;
inline constexpr int kLogHitPoints = 1;
inline constexpr int kLogStartScore = 50;

struct LogRules {
    qint64 stepMs = 1000;   // the interval level's energy step
    qint64 shootMs = 1300;  // the difficulty's shoot time
    qint64 timeLimitMs = 0; // 0: none
    qint64 barMs() const { return kBarSteps * stepMs; }
};

// Why a victim refused an attack (it says so; the log checks it).
enum class Refusal : quint8 { UnderAttack, Paused, Over, Rules };
// How an attack broke its attacker's rules.
enum class Breach : quint8 { None, Paused, TooSoon };
// How an encounter came to its outcome.
enum class Cause : quint8 {
    Reported,     // as its victim said
    HitTooEarly,  // "survived" before the sniper could be hit: a kill
    HitTooLate,   // "survived" after the sniper had fired: a kill
    NoAnswer,     // no outcome by the deadline: the sniper fired
    FalseRefusal, // refused without a reason the log shows: a kill
};

struct Encounter {
    enum class State : quint8 { Pending, Void, Killed, Survived };
    qint32 attacker = 0;
    qint32 victim = 0;
    qint64 seenEarliest = 0; // when the attack reached this screen
    qint64 seenLatest = 0;
    State state = State::Pending;
    Breach breach = Breach::None; // why it is void by the attacker's rules
    bool refused = false;         // its victim refused it
    Refusal refusal = Refusal::Rules;
    qint64 refusedEarliest = 0;
    qint64 refusedLatest = 0;
    Cause cause = Cause::Reported;
    qint64 deadline() const { return seenLatest + kDoorClosesMs + 2 * kLinkDelayMs; }
    bool settled() const { return state == State::Killed || state == State::Survived; }
};

// What changed, for the notices: the encounter as it stands after it.
struct LogEvent {
    enum class Kind : quint8 {
        Attack,  // logged (Pending, or Void with its breach)
        Refused, // its victim's refusal arrived (Void when believed now)
        Settled, // Killed or Survived, with its cause
    };
    Kind kind;
    Encounter encounter;
};

class EncounterLog {
public:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();

    // A fresh log: the match started here at startMs with these players.
    void begin(qint64 startMs, const QList<qint32>& players, const LogRules& rules);
    const LogRules& rules() const { return m_rules; }

    // An attack as it reached this screen: None when it counts (it waits
    // for its victim's answer), how it broke the attacker's rules when it
    // is void, nothing when either player is not in the match (or both are
    // one) and nothing is logged.
    std::optional<Breach> attack(qint32 attacker, qint32 victim, qint64 earliest, qint64 latest);
    // The victim's answers. Held a while when the attack has not been seen
    // yet (another link may be slower); ignored if it never is.
    void refusal(qint32 victim, qint32 attacker, Refusal why, qint64 earliest, qint64 latest);
    void outcome(qint32 victim, qint32 attacker, bool killed, qint64 earliest, qint64 latest);
    void setPaused(qint32 player, bool paused);
    bool paused(qint32 player) const { return m_paused.contains(player); }
    // A player left the session: an attack on it that is still open is void.
    void playerLeft(qint32 player);
    // The match has ended here.
    void setOver() { m_over = true; }

    // Settles what is due by now: deadlines, answers held too long.
    void tick(qint64 now);
    // The caller's clock moved by that much (a clock handed in late): every
    // time kept moves with it.
    void shift(qint64 by);
    // When tick() next has something to do; kNever when nothing is open.
    qint64 nextDue() const;

    int score(qint32 player) const { return kLogStartScore + m_points.value(player); }
    // What changed since the last call, in order.
    std::vector<LogEvent> takeEvents();
    // Encounters kept: open ones, and settled ones a judgement may still
    // look back at (tests and benchmarks).
    int kept() const { return int(m_kept.size()); }

private:
    // An attacker's meter as replayed from its attacks that count: the
    // earliest its last attack can have left it empty, with room for slow
    // links and with none.
    struct Meter {
        qint64 bound = 0;
        qint64 strictBound = 0;
        QList<qint64> counted; // kept attacks that count, in order
        qint64 checkpoint = 0; // the bounds after the attacks no longer kept
        qint64 strictCheckpoint = 0;
    };
    struct Held {
        qint32 victim;
        qint32 attacker;
        bool isOutcome;
        bool killed;
        Refusal why;
        qint64 earliest;
        qint64 latest;
    };
    bool known(qint32 player) const { return m_players.contains(player); }
    Meter& meter(qint32 attacker);
    static qint64 nextBound(qint64 bound, qint64 seen, qint64 room, qint64 bar);
    void recount(qint32 attacker);
    qint64 openEncounter(qint32 attacker, qint32 victim) const;
    bool refusalBelievable(const Encounter& e, qint64 id) const;
    void applyRefusal(qint64 id, Refusal why, qint64 earliest, qint64 latest);
    void applyOutcome(qint64 id, bool killed, qint64 earliest, qint64 latest);
    void settle(qint64 id, Encounter::State state, Cause cause);
    void makeVoid(qint64 id);
    void hold(const Held& h);
    void releaseHeld(qint64 id);
    void prune(qint64 now);

    qint64 m_start = 0;
    LogRules m_rules;
    QSet<qint32> m_players;
    QSet<qint32> m_left;
    QSet<qint32> m_paused;
    bool m_over = false;
    qint64 m_nextId = 0;
    std::map<qint64, Encounter> m_kept; // by id, in the order they came
    QSet<qint64> m_open;                // Pending
    QHash<qint32, Meter> m_meters;
    QHash<qint32, int> m_points;
    std::vector<Held> m_held;
    // Attacks void here by their attacker's rules, per attacker and victim:
    // the victim's "against the rules" answers them, not an open attack.
    struct VoidAttacks {
        int count = 0;
        qint64 last = 0;
    };
    QHash<qint64, VoidAttacks> m_voidAwaiting;
    std::vector<LogEvent> m_events;
};

} // namespace pm::net
