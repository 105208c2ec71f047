#pragma once
// What one player's match rules (NetMatch) need of the session around them,
// in two narrow interfaces: what the match sends, and what it reads of the
// session. NetContext implements both over the real transport; a simulated
// network, or a test, may implement them alone. Neither call waits: a send
// only queues the message, a read answers from what the session already
// knows.

#include "net/chatline.h"
#include "net/encounterlog.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace pm::net {

class NetMatch;

// Lines for the player.
class ChatPort {
public:
    virtual ~ChatPort() = default;
    virtual void AddChatLine(const QString& line) = 0;
    // A line with players' names in it, shown in their own style where the
    // box can; plain elsewhere.
    virtual void AddChatLine(const ChatLine& line) { AddChatLine(line.text); }
};

// The game messages a match causes, each sent from the local player.
class MatchSender {
public:
    virtual ~MatchSender() = default;
    // MsgAttack to the victim, and the bystanders hear of it.
    virtual void sendAttack(qint32 victimId, const QString& victimName, qint32 left, qint32 top) = 0;
    // The local player's outcome of an attacker's sniper: the attacker is
    // told, and the bystanders hear of it.
    virtual void sendVictimKilled(qint32 attackerId) = 0;
    virtual void sendVictimSurvived(qint32 attackerId) = 0;
    // An attack on the local player refused: the attacker's meter refilled,
    // and everybody told why.
    virtual void sendAttackRefused(qint32 attackerId, Refusal why) = 0;
    virtual void sendScore(qint32 score) = 0;
    virtual void sendEndGame() = 0;
    virtual void sendChat(const QString& text) = 0;
    virtual void sendPaused() = 0;
    virtual void sendReturned() = 0;
};

// One player of the session as the roster lists it.
struct RosterEntry {
    qint32 id = 0;
    QString name; // as the game shows it
};

// The match's four settings as the session holds them (levels and limit
// as the lobby announced them).
struct MatchSettings {
    int scoreLimit = 50;
    int timeLimitLevel = 0;
    int difficultyLevel = 2;
    int intervalLevel = 3;
};

// What a match reads of the session: who is who, and the settings.
class MatchSession {
public:
    virtual ~MatchSession() = default;
    virtual qint32 myPlayerId() const = 0;
    virtual QString myName() const = 0;
    virtual bool isHost() const = 0;
    // The player leaves the session (kicked or lost): nothing is refreshed.
    virtual bool leaving() const = 0;
    virtual MatchSettings matchSettings() const = 0;
    // The session's players now, in join order, the local one included;
    // the session remembers them (its own roster is refreshed too).
    virtual QList<RosterEntry> refreshPlayers() = 0;
    // A player's name as the game shows it, also for one that has left.
    virtual QString playerName(qint32 id) const = 0;
    // While a message is handed to the match: how long it may have waited
    // here before (the pump held by a box); 0 otherwise.
    virtual qint64 messageAgeMs() const = 0;
    // Messages have arrived that the match has not been handed yet.
    virtual bool messagesQueued() const = 0;
    // From begin until end (or the session closing), the session hands the
    // match what arrives for it.
    virtual void matchBegins(NetMatch* match) = 0;
    virtual void matchEnds(NetMatch* match) = 0;
};

} // namespace pm::net
