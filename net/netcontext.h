#pragma once
// One running network program's session state, its way into a session and
// out again, the senders of every game message, and the pump that takes
// what arrives. No widget in here: the panels plug in through the small
// ports below, and tests drive several contexts in one process.
//
// How to drive it: make one per program with a settings store and a way to
// make transports; set the ports the panels implement (any may be null: a
// row whose port is missing does nothing). Joining, creating and listing are
// asynchronous: start them, and the matching signal reports once, later.
// The pump runs by itself when the transport says messages wait, as a
// queued call between two passes of user-interface work, never while a
// modal box is open (UiPort::modalOpen); call ProcessMessages() directly in
// tests.

#include "net/gamemessages.h"
#include "net/matchports.h"
#include "net/portforward.h"
#include "transport/transport.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QHash>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pm {
class SettingsStore;
}

namespace pm::net {

// The program's own application id: sessions of anything else are never seen.
inline const QUuid kAppGuid{QStringLiteral("{6f2b8c4e-3d1a-4e57-9b0c-52a1d7e94f3b}")};
inline constexpr int kMaxSessionPlayers = 6;
// Session flags as the game writes them.
inline constexpr quint32 kSessionFlagsOpen = transport::kFlagMigrateHost;
inline constexpr quint32 kSessionJoinDisabled = transport::kFlagJoinDisabled;

// The lobby, as the pump and the senders see it.
class LobbyPort {
public:
    virtual ~LobbyPort() = default;
    virtual bool lobbyVisible() const = 0;
    virtual void updateScoreLimit() = 0;
    virtual void updateTimeLimit() = 0;
    virtual void updateDifficulty() = 0;
    virtual void updateInterval() = 0;
    virtual void UpdateWaiting() = 0;
    // The entry at that position of the players list, empty if none.
    virtual QString playerEntry(int index) const = 0;
};

// What only the match panel can answer; the match's rules are NetMatch's.
class MatchPort {
public:
    virtual ~MatchPort() = default;
    virtual bool matchVisible() const = 0;
    // MsgStartGame: the match panel takes the lobby's place if the lobby
    // shows, and sets the match up (which begins it here, beginMatch).
    virtual void takeLobbyPlace() = 0;
    // A minimized panel skips roster refreshes until it is restored.
    virtual bool panelMinimized() const = 0;
};

// The victim's sniper window and the attacker's view.
class EncounterPort {
public:
    virtual ~EncounterPort() = default;
    virtual void Init(std::int16_t avatar, qint32 attackerId, const QString& attackerName, qint32 left, qint32 top) = 0;
    virtual bool attackerViewVisible() const = 0;
    virtual void killed() = 0;
    virtual void gotKilled() = 0;
};

// The program around the session: modal boxes and the way back to the
// set-up panel.
class UiPort {
public:
    virtual ~UiPort() = default;
    // A modal information box with one OK button; returns once closed.
    virtual void messageBox(const QString& text) = 0;
    // Whether a modal box or dialog is open: the pump waits until it closes
    // and the UI calls NetContext::modalClosed().
    virtual bool modalOpen() const = 0;
    // Kicked or the session lost: the set-up panel takes the lobby's (or the
    // match panel's) place, and the lobby, browser and match panel close.
    virtual void returnToSetupPanel() = 0;
};

// What a search, a create or a join came to.
enum class SessionOutcome {
    Ok,
    ListingRefused, // the search itself failed (no message)
    CreateFailed,   // "Failed to create game."
    JoinFailed,     // "Failed to join game."
    PlayerFailed,   // "Failed to create player."
    PlayerInvalid,  // "Failed to create player." then "INVALIDPLAYER"
    Cancelled,      // the session was closed meanwhile
};

class NetContext : public QObject, public MatchSender, public MatchSession {
    Q_OBJECT
public:
    using TransportFactory = std::function<std::unique_ptr<transport::Transport>()>;

    // port 0: the default port; tests give each process its own.
    NetContext(SettingsStore& settings, TransportFactory makeTransport, quint16 port = 0);
    ~NetContext() override;

    SettingsStore& settings() { return m_settings; }
    // The program's router mapper (not owned; null: none): while our session
    // takes newcomers its ports are asked of the router, and the player
    // hears what came of it.
    void setPortMapper(portmap::PortMapper* mapper) { m_forward.setMapper(mapper); }
    PortForward& portForward() { return m_forward; }

    void setLobby(LobbyPort* p) { m_lobby = p; }
    void setMatch(MatchPort* p) { m_match = p; }
    void setChat(ChatPort* p) { m_chat = p; }
    void setEncounter(EncounterPort* p) { m_encounter = p; }
    void setUi(UiPort* p) { m_ui = p; }

    // ---- Module state ----
    qint32 lngMyPlayerId = 0;
    QString strPlayerName;
    std::int16_t intAvatar = 0;
    bool bIsHost = false;
    bool bQuitting = false;
    std::int16_t bytPlayerCount = 0;
    std::array<qint32, kMaxSessionPlayers> lngPlayerIds{};
    int bytScoreLimit = 50;
    int bytTimeLimit = 0;
    int bytDifficulty = 2;
    int bytInterval = 3;

    transport::Transport* objDirectPlay() const { return m_transport.get(); }
    // How messages to that player travel now (pathsChanged when any did).
    transport::PathKind pathTo(qint32 id) const
    {
        return m_transport ? m_transport->pathTo(id) : transport::PathKind::None;
    }
    const QList<transport::SessionDesc>& objSessions() const { return m_sessions; }

    // ---- Into a session and out ----
    // A fresh transport, replacing any earlier one. False when none could be made.
    bool InitDirectPlay();
    // Failures pass silently; the listing that follows fails instead.
    void InitConnection(const QString& addressText);
    // The same with the port the player typed (0: the default one).
    void InitConnection(const QString& host, quint16 port);
    // The port an address without one means.
    quint16 defaultPort() const { return m_port ? m_port : transport::kDefaultPort; }
    // Starts a search; sessionsListed follows. False when it could not start.
    bool listSessions();
    // Starts creating a session hosted here; created follows.
    void createSession();
    // Starts joining the listed session at that position; joined follows.
    // Does nothing for a position the list does not have.
    void JoinSession(int listIndex);
    // Tears the session down (safe at any moment, also while a search or a
    // join is under way, and when there is no transport).
    void CloseSession();
    // A search, create or join is under way: the panels show the busy
    // pointer and take no input.
    bool busy() const { return m_pending != Pending::Nothing; }
    // The session's name as listed, for "Connected to ".
    QString joinedSessionName() const { return m_joinedName; }
    // "Name (2/6)" for each session of the last listing.
    QStringList sessionLines() const;

    // ---- Senders ----
    bool sendStartGame();
    // Sends only: the match that ends calls its own EndGame.
    void sendEndGame() override;
    // The match's score of this player, which only the match knows.
    void sendScore(qint32 score) override;
    void sendPaused() override;
    void sendReturned() override;
    void sendAttackCancelled(qint32 attackerId);
    // MsgAttackCancelled to the attacker, and the reason to everybody.
    void sendAttackRefused(qint32 attackerId, Refusal why) override;
    void sendChat(const QString& text) override;
    void sendChatLine(const QString& text);
    void sendPrivateChat(const QString& text, qint32 playerId);
    void sendKick(qint32 playerId, const QString& playerName);
    void sendAttack(qint32 victimId, const QString& victimName, qint32 left, qint32 top) override;
    void sendVictimKilled(qint32 attackerId) override;
    void sendVictimSurvived(qint32 attackerId) override;
    // The host's four settings: send to all, then store.
    void sendScoreLimit();
    void sendTimeLimit();
    void sendDifficulty();
    void sendInterval();

    // ---- Roster ----
    // Enumerates the session's players into lngPlayerIds and bytPlayerCount;
    // returns the names as the game shows them (playernames.h), in the same
    // order.
    QStringList refreshRoster();
    // A player's name as the game shows it: derived from the roster in join
    // order, the same on every screen (unique, never confusable, never
    // "You"), also for a player that has left.
    QString playerName(qint32 id) const override;
    // The name that player gave itself, as the transport carries it.
    QString wireName(qint32 id) const;

    // ---- The running match ----
    // The pump hands a match what arrives for it from its start until it
    // ends here (endMatch, or the session closing); before and after,
    // attacks, outcomes, scores, ends and pauses are dropped.
    void beginMatch(NetMatch* match) { m_running = match; }
    void endMatch(NetMatch* match)
    {
        if (m_running == match)
            m_running = nullptr;
    }
    NetMatch* runningMatch() const { return m_running; }

    // ---- MatchSession ----
    qint32 myPlayerId() const override { return lngMyPlayerId; }
    QString myName() const override { return strPlayerName; }
    bool isHost() const override { return bIsHost; }
    bool leaving() const override { return bQuitting; }
    MatchSettings matchSettings() const override
    {
        return {bytScoreLimit, bytTimeLimit, bytDifficulty, bytInterval};
    }
    QList<RosterEntry> refreshPlayers() override;
    void matchBegins(NetMatch* match) override { beginMatch(match); }
    void matchEnds(NetMatch* match) override { endMatch(match); }
    qint64 messageAgeMs() const override { return m_handlingAge; }
    bool messagesQueued() const override;

    // The clock that measures how long messages wait in the queue
    // (milliseconds, never going back); tests give the match's.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // ---- The pump ----
    void ProcessMessages();
    // One message as the pump hands it on (sender 0: a notification).
    void handleMessage(qint32 sender, transport::Message& message);
    // The UI closed its last modal box: a pass that waited runs now.
    void modalClosed();
    // Passes of the pump so far (benchmarks and tests).
    int pumpPasses() const { return m_pumpPasses; }

signals:
    void sessionsListed(pm::net::SessionOutcome outcome);
    void created(pm::net::SessionOutcome outcome);
    void joined(pm::net::SessionOutcome outcome);
    // A kick or a lost session took the player out of the session.
    void leftSession();
    // How messages travel to some player changed (pathTo).
    void pathsChanged();

private:
    void schedulePump();
    void handleGameMessage(qint32 sender, transport::Message& message);
    void handleNotification(transport::Message& message);
    void handleAttack(qint32 sender, const QString& senderName, const MsgAttack& attack);
    void handleChat(qint32 sender, const QString& senderName, const QString& line);
    void messagesArrived();
    void refreshPanels();
    void leaveSession(bool destroyPlayer, bool noSuccessor = false);
    void send(qint32 to, const GameMessage& message);
    // One message to every player but the local one and the other player
    // of an encounter (who hears of it by its own message).
    void toBystanders(qint32 otherPlayer, const GameMessage& message);
    void afterOpened(transport::Result result);
    void afterPlayerCreated(transport::Result result, qint32 id);
    void store(const QString& key, int value);

    SettingsStore& m_settings;
    TransportFactory m_makeTransport;
    quint16 m_port = 0;
    PortForward m_forward;
    std::unique_ptr<transport::Transport> m_transport;
    QList<transport::SessionDesc> m_sessions;
    QString m_joinedName;
    // What the transport is about to report; one thing at a time.
    enum class Pending { Nothing, Listing, Creating, Joining };
    Pending m_pending = Pending::Nothing;
    // Every player this session has listed, by id: a player's name is still
    // known when the news of its leaving is read after it left the roster.
    QHash<qint32, QString> m_knownNames;
    QStringList shownNames(const QList<transport::PlayerInfo>& players) const;
    mutable QList<transport::PlayerInfo> m_namedPlayers;
    mutable QStringList m_shownNames;
    // Since when messages have waited in the queue (the first one's arrival,
    // as closely as the transport tells); how long the one being handled
    // may have waited.
    std::function<qint64()> m_clock;
    std::optional<qint64> m_waitingSince;
    qint64 m_handlingAge = 0;
    NetMatch* m_running = nullptr;
    bool m_pumpQueued = false;
    bool m_pumpWaitsForModal = false;
    bool m_inPump = false;
    int m_pumpPasses = 0;

    LobbyPort* m_lobby = nullptr;
    MatchPort* m_match = nullptr;
    ChatPort* m_chat = nullptr;
    EncounterPort* m_encounter = nullptr;
    UiPort* m_ui = nullptr;
};

} // namespace pm::net
