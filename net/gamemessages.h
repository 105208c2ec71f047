#pragma once
// What the players of a session tell one another, in one place. Keep this
// comment in step with encode() and decode() in gamemessages.cpp.
//
// A game message is a transport::Message: an ordered list of typed fields
// (Long = 32-bit signed, Byte = 8-bit unsigned, String = UTF-16 text). The
// first field is always a Long, the id; the fields of the table follow in
// order and nothing comes after them. There is no header, version or length
// of the game's own. Every message is sent guaranteed from the local player;
// "all" means every other player (the transport never echoes it back). The
// receiver knows the sender's id and name from the transport, never from a
// field, so no field can claim to come from someone else.
//
//   id  message             fields after the id             to           sent by
//    0  MsgScoreLimit       Byte score limit                all          host only
//    1  MsgTimeLimit        Byte time-limit level           all          host only
//    2  MsgDifficulty       Byte difficulty level           all          host only
//    3  MsgInterval         Byte interval level             all          host only
//    4  MsgStartGame        -                               all          host only
//    5  MsgEndGame          -                               all          anyone whose match ended
//                           (only makes the receiver look again at its own scores and
//                           clock: NetMatch::endAnnounced)
//    6  (never sent; received like any unknown id)
//    7  MsgScore            Long the sender's score         all          anyone
//                           (a cross-check only: every screen computes every score)
//    8  MsgChat             String the complete line        all or one   anyone
//    9  MsgAttack           Long avatar, Long left,         the victim   the attacker
//                           Long top
//   10  MsgVictimKilled     String the victim's name        the attacker the victim
//   11  MsgVictimSurvived   String the victim's name        the attacker the victim
//   12  MsgAttackCancelled  -                               the attacker a player refusing an attack
//   13  MsgPaused           -                               all          anyone
//   14  MsgReturned         -                               all          anyone
//   15  MsgKicked           -                               that player  host only
//   16  MsgEncounterNews    Byte event, Long player         see below    attacker or victim
//
// MsgEncounterNews tells the players outside an encounter what its two
// players tell each other, so that every screen keeps the same log of
// encounters and computes every score from it (net/encounterlog.h):
//   event 0  the sender attacks `player`        to all but the victim (who gets MsgAttack)
//   event 1  `player`'s sniper shot the sender  to all but the attacker (MsgVictimKilled)
//   event 2  the sender hit `player`'s sniper   to all but the attacker (MsgVictimSurvived)
//   event 3..6  the sender refused `player`'s attack: already under attack,
//            paused, its match is over, the attack broke the attacker's
//            rules; to all, the attacker too (it also gets MsgAttackCancelled,
//            which refills its meter)
//
// Every id not in the table (6, 17 and up, negative) is UnknownId: the pump
// takes such a message off the queue and ignores it, whatever follows the id.
// A message the pump obeys only from the session's host is isHostOnly().
//
// Malformed (the message is dropped whole): no id Long first, a field of the
// wrong type, a field missing, anything after the last field, or a String
// longer than its cap: kMaxChatUnits for the chat line, kMaxNameUnits for a
// victim's name. The longest line the game itself sends is a name, " whispers:
// " and a 60-character input, far below the chat cap; names are typed into a
// 13-character box.
//
// Values are carried as sent, never clamped by the decoder; what lies outside
// its table is reported (DecodeResult::inRange, valuesInRange()) so the pump
// can drop it:
//   score limit   kMinScoreLimit..kMaxScoreLimit. The lobby steps by 20 from
//                 50, but a host's stored limit between the steps is used as
//                 read, so every value of the range is accepted.
//   levels        an index into the tables of shell/matchsettings.h
//                 (kTimeLimits, kDifficulties, kIntervals)
//   avatar        0..kAvatarCount-1 (validAvatar)
//   left, top     per-mille of the free span of the victim's screen; sent as
//                 1..1001, any Long is carried and the victim clamps it with
//                 clampPerMille, so they never make a message out of range
//   event         0..kEncounterEvents-1; the player any Long (the match
//                 ignores a player it does not know)
//   score, chat   every value is valid; the chat line is raw peer text, shown
//                 only after chatLineFromPeer() and under its sender's name
//                 (net/chatline.h); a score announced is never shown, only
//                 compared with the one computed (NetMatch)
#include "transport/message.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <variant>

namespace pm::net {

enum class MsgId : qint32 {
    MsgScoreLimit = 0,
    MsgTimeLimit = 1,
    MsgDifficulty = 2,
    MsgInterval = 3,
    MsgStartGame = 4,
    MsgEndGame = 5,
    MsgScore = 7,
    MsgChat = 8,
    MsgAttack = 9,
    MsgVictimKilled = 10,
    MsgVictimSurvived = 11,
    MsgAttackCancelled = 12,
    MsgPaused = 13,
    MsgReturned = 14,
    MsgKicked = 15,
    MsgEncounterNews = 16,
};

// What MsgEncounterNews reports (its Byte); see the table above.
enum class EncounterEvent : quint8 {
    Attacks = 0,
    Killed = 1,
    Survived = 2,
    RefusedUnderAttack = 3,
    RefusedPaused = 4,
    RefusedOver = 5,
    RefusedRules = 6,
};
inline constexpr int kEncounterEvents = 7;

inline constexpr qsizetype kMaxChatUnits = 256; // UTF-16 units of one MsgChat line
inline constexpr qsizetype kMaxNameUnits = 13;  // UTF-16 units of a player's name
inline constexpr int kMinScoreLimit = 50;       // 50 stands for "no score limit"
inline constexpr int kMaxScoreLimit = 250;
inline constexpr int kAvatarCount = 11; // as many as the sniper window has strips
inline constexpr qint32 kMinPerMille = 0;
inline constexpr qint32 kMaxPerMille = 1001;

struct MsgScoreLimit {
    static constexpr MsgId kId = MsgId::MsgScoreLimit;
    quint8 scoreLimit = 0;
    bool operator==(const MsgScoreLimit&) const = default;
};
struct MsgTimeLimit {
    static constexpr MsgId kId = MsgId::MsgTimeLimit;
    quint8 level = 0;
    bool operator==(const MsgTimeLimit&) const = default;
};
struct MsgDifficulty {
    static constexpr MsgId kId = MsgId::MsgDifficulty;
    quint8 level = 0;
    bool operator==(const MsgDifficulty&) const = default;
};
struct MsgInterval {
    static constexpr MsgId kId = MsgId::MsgInterval;
    quint8 level = 0;
    bool operator==(const MsgInterval&) const = default;
};
struct MsgStartGame {
    static constexpr MsgId kId = MsgId::MsgStartGame;
    bool operator==(const MsgStartGame&) const = default;
};
struct MsgEndGame {
    static constexpr MsgId kId = MsgId::MsgEndGame;
    bool operator==(const MsgEndGame&) const = default;
};
struct MsgScore {
    static constexpr MsgId kId = MsgId::MsgScore;
    qint32 score = 0;
    bool operator==(const MsgScore&) const = default;
};
struct MsgChat {
    static constexpr MsgId kId = MsgId::MsgChat;
    QString line;
    bool operator==(const MsgChat&) const = default;
};
struct MsgAttack {
    static constexpr MsgId kId = MsgId::MsgAttack;
    qint32 avatar = 0;
    qint32 left = 0; // per-mille, raw as sent: clampPerMille before use
    qint32 top = 0;
    bool operator==(const MsgAttack&) const = default;
};
struct MsgVictimKilled {
    static constexpr MsgId kId = MsgId::MsgVictimKilled;
    QString victimName; // the receiver names the victim by the transport's name instead
    bool operator==(const MsgVictimKilled&) const = default;
};
struct MsgVictimSurvived {
    static constexpr MsgId kId = MsgId::MsgVictimSurvived;
    QString victimName; // the receiver names the victim by the transport's name instead
    bool operator==(const MsgVictimSurvived&) const = default;
};
struct MsgAttackCancelled {
    static constexpr MsgId kId = MsgId::MsgAttackCancelled;
    bool operator==(const MsgAttackCancelled&) const = default;
};
struct MsgPaused {
    static constexpr MsgId kId = MsgId::MsgPaused;
    bool operator==(const MsgPaused&) const = default;
};
struct MsgReturned {
    static constexpr MsgId kId = MsgId::MsgReturned;
    bool operator==(const MsgReturned&) const = default;
};
struct MsgKicked {
    static constexpr MsgId kId = MsgId::MsgKicked;
    bool operator==(const MsgKicked&) const = default;
};
struct MsgEncounterNews {
    static constexpr MsgId kId = MsgId::MsgEncounterNews;
    quint8 event = 0; // an EncounterEvent, raw as sent
    qint32 player = 0;
    bool operator==(const MsgEncounterNews&) const = default;
};

using GameMessage = std::variant<MsgScoreLimit, MsgTimeLimit, MsgDifficulty, MsgInterval, MsgStartGame, MsgEndGame,
                                 MsgScore, MsgChat, MsgAttack, MsgVictimKilled, MsgVictimSurvived, MsgAttackCancelled,
                                 MsgPaused, MsgReturned, MsgKicked, MsgEncounterNews>;

MsgId idOf(const GameMessage& message);

// The settings, MsgStartGame and MsgKicked: obeyed only from the session's host.
bool isHostOnly(MsgId id);

// Writes the id and the fields as given. The game's own values keep to the
// caps above; a String over its cap makes a message every peer drops.
transport::Message encode(const GameMessage& message);

enum class DecodeStatus {
    Ok,        // `message` holds the typed message
    UnknownId, // an id nobody sends: take it off the queue and ignore it
    Malformed, // broken or over a cap: drop it
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Malformed;
    qint32 rawId = 0;                   // the id Long as read; 0 when the message had none
    std::optional<GameMessage> message; // set exactly when status is Ok
    bool inRange = false;               // Ok and every value within its table
    // What the pump acts on; anything else it drops.
    bool usable() const { return status == DecodeStatus::Ok && inRange; }
};

// Reads the whole message from its first field, whatever was read before.
DecodeResult decode(transport::Message message);

bool validScoreLimit(int scoreLimit);
bool validTimeLimitLevel(int level);
bool validDifficultyLevel(int level);
bool validIntervalLevel(int level);
bool validAvatar(qint32 avatar);
// Every value within its table (see the top of this file).
bool valuesInRange(const GameMessage& message);
// A per-mille position as the victim uses it: kMinPerMille..kMaxPerMille.
qint32 clampPerMille(qint32 perMille);

// A peer's chat line as one line of plain text: CR, LF, the other line and
// paragraph separators, control characters and the bidirectional overrides
// become spaces, so no peer can start a line that looks like the game's own
// or turn the rest of a line around. Show it as plain text, never as rich
// text.
QString chatLineFromPeer(const QString& text);
// A peer's name made one line like a chat line and cut to kMaxNameUnits,
// never in the middle of a surrogate pair.
QString peerName(const QString& name);

// A notification of the transport (a message whose sender id is 0), read
// whole: the kind and, for a player joining or leaving, the player's id.
// The kinds are the transport's (transport.h, kNotify...); the decoder keeps
// its own copy so that it builds without the network, and the pump checks
// that the two agree.
inline constexpr qint32 kNotePlayerJoined = 3;   // Long player type, Long player id
inline constexpr qint32 kNotePlayerLeft = 5;     // Long player type, Long player id
inline constexpr qint32 kNoteBecameHost = 257;   // no fields
inline constexpr qint32 kNoteSessionLost = 4100; // no fields
inline constexpr qint32 kNoteNoSuccessor = 4101; // no fields: the session is lost for everyone
struct Notification {
    enum class Kind { PlayerJoined, PlayerLeft, BecameHost, SessionLost, Other };
    Kind kind = Kind::Other;
    // SessionLost: the host went and nobody who stayed could take over for
    // all the others (rawKind kNoteNoSuccessor).
    qint32 rawKind = 0;
    qint32 playerId = 0; // PlayerJoined, PlayerLeft: never 0
};
// Nothing for a notification that is malformed: no kind, a joined or left
// without its two Longs or with a player id 0, or anything after its fields.
// Kinds the game does not know are Other, whatever follows them.
std::optional<Notification> decodeNotification(transport::Message message);

} // namespace pm::net
