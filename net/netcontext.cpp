#include "netcontext.h"

#include "netmatch.h"
#include "playernames.h"
#include "steadyclock.h"

#include "shell/settings.h"

#include <QMetaObject>

#include <algorithm>

#include <type_traits>

namespace pm::net {

using transport::Message;
using transport::Result;

static_assert(kNotePlayerJoined == transport::kNotifyPlayerJoined && kNotePlayerLeft == transport::kNotifyPlayerLeft
              && kNoteBecameHost == transport::kNotifyBecameHost && kNoteSessionLost == transport::kNotifySessionLost
              && kNoteNoSuccessor == transport::kNotifyNoSuccessor);

namespace {

constexpr qint32 kToAll = 0;
constexpr int kMaxMessagesPerPass = 32;
// The avatar a sender's out-of-range index is shown as.
constexpr std::int16_t kFallbackAvatar = 0;

EncounterEvent refusalEvent(Refusal why)
{
    switch (why) {
    case Refusal::UnderAttack:
        return EncounterEvent::RefusedUnderAttack;
    case Refusal::Paused:
        return EncounterEvent::RefusedPaused;
    case Refusal::Over:
        return EncounterEvent::RefusedOver;
    case Refusal::Rules:
        break;
    }
    return EncounterEvent::RefusedRules;
}

} // namespace

NetContext::NetContext(SettingsStore& settings, TransportFactory makeTransport, quint16 port)
    : m_settings(settings)
    , m_makeTransport(std::move(makeTransport))
    , m_port(port)
    , m_forward(settings)
    , m_clock(steadyMs)
{
}

NetContext::~NetContext()
{
    // The transport goes first: nothing it reports may reach a half-gone context.
    m_forward.stop();
    m_transport.reset();
}

// ---- Into a session and out ---------------------------------------------

bool NetContext::InitDirectPlay()
{
    m_forward.stop();
    m_transport.reset();
    m_pending = Pending::Nothing;
    m_transport = m_makeTransport ? m_makeTransport() : nullptr;
    if (!m_transport)
        return false;
    transport::Transport* t = m_transport.get();
    connect(t, &transport::Transport::sessionsEnumerated, this,
            [this](Result r, const QList<transport::SessionDesc>& found) {
                if (m_pending == Pending::Listing)
                    m_pending = Pending::Nothing;
                if (r != Result::Ok) {
                    emit sessionsListed(SessionOutcome::ListingRefused);
                    return;
                }
                m_sessions = found;
                emit sessionsListed(SessionOutcome::Ok);
            });
    connect(t, &transport::Transport::opened, this, [this](Result r) { afterOpened(r); });
    connect(t, &transport::Transport::playerCreated, this, [this](Result r, qint32 id) { afterPlayerCreated(r, id); });
    connect(t, &transport::Transport::messagesWaiting, this, &NetContext::messagesArrived);
    connect(t, &transport::Transport::pathsChanged, this, &NetContext::pathsChanged);
    // The router's forward follows the session; the host's lines about it
    // come from the program's port mapper (netui/routerline.h).
    m_forward.follow(t);
    return true;
}

void NetContext::InitConnection(const QString& addressText)
{
    if (!m_transport)
        return;
    // A refusal shows up as a refused listing right after.
    m_transport->initialiseConnection(transport::Transport::makeAddress(addressText.trimmed(), m_port));
}

void NetContext::InitConnection(const QString& host, quint16 port)
{
    if (port == 0)
        return InitConnection(host);
    if (m_transport)
        m_transport->initialiseConnection(transport::Transport::makeAddress(host.trimmed(), port));
}

bool NetContext::listSessions()
{
    if (!m_transport)
        return false;
    if (m_pending == Pending::Listing)
        return true; // the search under way reports for both
    m_pending = Pending::Listing;
    m_transport->startEnumeration(kAppGuid, 0);
    return true;
}

QStringList NetContext::sessionLines() const
{
    QStringList lines;
    for (const transport::SessionDesc& s : m_sessions)
        lines << QStringLiteral("%1 (%2/%3)").arg(peerName(s.name)).arg(s.currentPlayers).arg(s.maxPlayers);
    return lines;
}

void NetContext::createSession()
{
    if (!m_transport || busy())
        return;
    transport::SessionDesc d;
    d.appGuid = kAppGuid;
    d.maxPlayers = kMaxSessionPlayers;
    d.name = strPlayerName;
    d.flags = kSessionFlagsOpen;
    m_pending = Pending::Creating;
    m_transport->open(d, transport::OpenMode::Create);
}

void NetContext::JoinSession(int listIndex)
{
    if (!m_transport || busy() || listIndex < 0 || listIndex >= m_sessions.size())
        return;
    m_joinedName = peerName(m_sessions[listIndex].name);
    m_pending = Pending::Joining;
    m_transport->open(m_sessions[listIndex], transport::OpenMode::Join);
}

void NetContext::afterOpened(Result r)
{
    const bool creating = m_pending == Pending::Creating;
    if (r != Result::Ok) {
        m_pending = Pending::Nothing;
        if (creating)
            emit created(SessionOutcome::CreateFailed);
        else
            emit joined(SessionOutcome::JoinFailed);
        return;
    }
    m_transport->createPlayer(strPlayerName, creating ? QStringLiteral("Player 1 (Host)") : QStringLiteral("Player"));
}

void NetContext::afterPlayerCreated(Result r, qint32 id)
{
    const bool creating = m_pending == Pending::Creating;
    m_pending = Pending::Nothing;
    if (r != Result::Ok) {
        const SessionOutcome why
            = (creating && r == Result::InvalidPlayer) ? SessionOutcome::PlayerInvalid : SessionOutcome::PlayerFailed;
        if (creating)
            emit created(why);
        else
            emit joined(why);
        return;
    }
    lngMyPlayerId = id;
    m_knownNames.clear();
    if (creating) {
        bIsHost = true;
        emit created(SessionOutcome::Ok);
    } else {
        emit joined(SessionOutcome::Ok);
    }
    // Whatever arrived before the game knew its own id.
    if (m_transport && m_transport->messageCount(lngMyPlayerId) > 0)
        schedulePump();
}

void NetContext::CloseSession()
{
    bIsHost = false;
    m_sessions.clear();
    m_pending = Pending::Nothing;
    m_knownNames.clear();
    // Nothing of the session reaches its match any more.
    m_running = nullptr;
    // Dropping the transport leaves the session; it reports nothing after.
    m_forward.stop();
    m_transport.reset();
}

// ---- Senders ---------------------------------------------------------------

void NetContext::send(qint32 to, const GameMessage& message)
{
    if (m_transport)
        m_transport->send(lngMyPlayerId, to, encode(message));
}

void NetContext::toBystanders(qint32 otherPlayer, const GameMessage& message)
{
    for (qint32 id : lngPlayerIds)
        if (id != 0 && id != lngMyPlayerId && id != otherPlayer)
            send(id, message);
}

bool NetContext::sendStartGame()
{
    transport::SessionDesc d;
    bool ok = m_transport && m_transport->sessionDesc(d) == Result::Ok;
    if (ok) {
        // Closed to joiners and gone from every browser from now on.
        d.flags |= kSessionJoinDisabled;
        ok = m_transport->setSessionDesc(d) == Result::Ok;
    }
    if (ok)
        ok = m_transport->send(lngMyPlayerId, kToAll, encode(MsgStartGame{})) == Result::Ok;
    if (!ok) {
        if (m_ui)
            m_ui->messageBox(tr("An error occured. Please try again."));
        return false;
    }
    return true;
}

void NetContext::sendEndGame()
{
    send(kToAll, MsgEndGame{});
}

void NetContext::sendScore(qint32 score)
{
    send(kToAll, MsgScore{score});
}

void NetContext::sendPaused()
{
    send(kToAll, MsgPaused{});
}

void NetContext::sendReturned()
{
    send(kToAll, MsgReturned{});
}

void NetContext::sendAttackCancelled(qint32 attackerId)
{
    send(attackerId, MsgAttackCancelled{});
}

void NetContext::sendChat(const QString& text)
{
    send(kToAll, MsgChat{text});
}

void NetContext::sendChatLine(const QString& text)
{
    sendChat(strPlayerName + QStringLiteral(": ") + text);
}

void NetContext::sendPrivateChat(const QString& text, qint32 playerId)
{
    send(playerId, MsgChat{strPlayerName + QStringLiteral(" whispers: ") + text});
}

void NetContext::sendKick(qint32 playerId, const QString& name)
{
    // The kicked player hears it first.
    send(playerId, MsgKicked{});
    sendChat(strPlayerName + QStringLiteral(" kicks ") + name);
    if (m_chat)
        m_chat->AddChatLine(ChatLine::withNames(tr("You kicked %1"), {name}));
}

// The bystanders hear of every attack and every answer, so that each
// screen logs the encounter and makes its own notice of it.
void NetContext::sendAttack(qint32 victimId, const QString& victimName, qint32 left, qint32 top)
{
    Q_UNUSED(victimName); // every screen names the victim itself
    send(victimId, MsgAttack{qint32(intAvatar), left, top});
    toBystanders(victimId, MsgEncounterNews{quint8(EncounterEvent::Attacks), victimId});
}

void NetContext::sendVictimKilled(qint32 attackerId)
{
    send(attackerId, MsgVictimKilled{strPlayerName});
    toBystanders(attackerId, MsgEncounterNews{quint8(EncounterEvent::Killed), attackerId});
}

void NetContext::sendVictimSurvived(qint32 attackerId)
{
    send(attackerId, MsgVictimSurvived{strPlayerName});
    toBystanders(attackerId, MsgEncounterNews{quint8(EncounterEvent::Survived), attackerId});
}

void NetContext::sendAttackRefused(qint32 attackerId, Refusal why)
{
    // The attacker is refilled first, then everybody (the attacker too)
    // hears why.
    sendAttackCancelled(attackerId);
    send(kToAll, MsgEncounterNews{quint8(refusalEvent(why)), attackerId});
}

void NetContext::store(const QString& key, int value)
{
    m_settings.write(key, QString::number(value));
}

void NetContext::sendScoreLimit()
{
    send(kToAll, MsgScoreLimit{quint8(bytScoreLimit)});
    store(QStringLiteral("Score Limit"), bytScoreLimit);
}

void NetContext::sendTimeLimit()
{
    send(kToAll, MsgTimeLimit{quint8(bytTimeLimit)});
    store(QStringLiteral("Time Limit"), bytTimeLimit);
}

void NetContext::sendDifficulty()
{
    send(kToAll, MsgDifficulty{quint8(bytDifficulty)});
    store(QStringLiteral("Difficulty"), bytDifficulty);
}

void NetContext::sendInterval()
{
    send(kToAll, MsgInterval{quint8(bytInterval)});
    store(QStringLiteral("Interval"), bytInterval);
}

// ---- Roster ----------------------------------------------------------------

QStringList NetContext::refreshRoster()
{
    QStringList names;
    lngPlayerIds.fill(0);
    if (!m_transport) {
        bytPlayerCount = 0;
        return names;
    }
    const QList<transport::PlayerInfo> players = m_transport->players();
    bytPlayerCount = std::int16_t(players.size());
    const QStringList shown = shownNames(players);
    for (int i = 0; i < players.size(); ++i)
        m_knownNames.insert(players[i].id, shown[i]);
    for (int i = 0; i < players.size() && i < kMaxSessionPlayers; ++i) {
        lngPlayerIds[i] = players[i].id;
        names << shown[i];
    }
    return names;
}

QList<RosterEntry> NetContext::refreshPlayers()
{
    const QStringList names = refreshRoster();
    QList<RosterEntry> players;
    for (int i = 0; i < names.size(); ++i)
        players.append({lngPlayerIds[i], names[i]});
    return players;
}

// The names derived for these players, worked out again only when the
// roster has changed (every message names its sender).
QStringList NetContext::shownNames(const QList<transport::PlayerInfo>& players) const
{
    bool same = players.size() == m_namedPlayers.size();
    for (int i = 0; same && i < players.size(); ++i)
        same = players[i].id == m_namedPlayers[i].id && players[i].name == m_namedPlayers[i].name;
    if (!same) {
        QStringList given;
        for (const transport::PlayerInfo& p : players)
            given << p.name;
        m_namedPlayers = players;
        m_shownNames = displayNames(given);
    }
    return m_shownNames;
}

QString NetContext::playerName(qint32 id) const
{
    // As the roster names it now: the same rule on every screen.
    if (m_transport) {
        const QList<transport::PlayerInfo> players = m_transport->players();
        for (int i = 0; i < players.size(); ++i)
            if (players[i].id == id)
                return shownNames(players).value(i);
    }
    // Gone: as it was last listed, else as the transport still knows it.
    if (const auto it = m_knownNames.constFind(id); it != m_knownNames.cend())
        return *it;
    const QString own = cleanPlayerName(wireName(id));
    return own.isEmpty() ? QStringLiteral("Player") : own;
}

QString NetContext::wireName(qint32 id) const
{
    QString name;
    if (m_transport)
        m_transport->playerName(id, name);
    return name;
}

bool NetContext::messagesQueued() const
{
    return m_transport && m_transport->messageCount(lngMyPlayerId) > 0;
}

// ---- The pump --------------------------------------------------------------

void NetContext::messagesArrived()
{
    // The queue was empty until now: what is in it arrived since.
    if (!m_waitingSince)
        m_waitingSince = m_clock();
    schedulePump();
}

void NetContext::schedulePump()
{
    if (m_pumpQueued)
        return;
    m_pumpQueued = true;
    // Between two passes of user-interface work, never inside the handler
    // that noticed the messages.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpQueued = false;
            if (m_ui && m_ui->modalOpen()) {
                // Nothing is taken while a box waits for the player.
                m_pumpWaitsForModal = true;
                return;
            }
            ProcessMessages();
            // A pass takes only what was waiting when it began.
            if (m_transport && !bQuitting && m_transport->messageCount(lngMyPlayerId) > 0)
                schedulePump();
        },
        Qt::QueuedConnection);
}

void NetContext::modalClosed()
{
    if (!m_pumpWaitsForModal)
        return;
    m_pumpWaitsForModal = false;
    schedulePump();
}

void NetContext::ProcessMessages()
{
    if (!m_transport || m_inPump)
        return;
    // A pass takes what was waiting when it began, but no more than a
    // screenful: a flood from one peer must not freeze the player's windows,
    // and what is left runs in the next pass, after the interface's turn.
    int waiting = std::min(m_transport->messageCount(lngMyPlayerId), kMaxMessagesPerPass);
    if (waiting <= 0)
        return;
    m_inPump = true;
    ++m_pumpPasses;
    while (waiting >= 1 && !bQuitting && m_transport) {
        qint32 sender = 0;
        Message message;
        if (m_transport->receive(sender, message) != Result::Ok)
            break;
        --waiting;
        // It arrived after the queue last filled up: a box that held the
        // pump leaves it that old at most.
        m_handlingAge = m_waitingSince ? std::max<qint64>(0, m_clock() - *m_waitingSince) : 0;
        handleMessage(sender, message);
        m_handlingAge = 0;
    }
    m_inPump = false;
    if (!m_transport || m_transport->messageCount(lngMyPlayerId) == 0)
        m_waitingSince.reset();
}

void NetContext::handleMessage(qint32 sender, Message& message)
{
    if (sender != 0)
        handleGameMessage(sender, message);
    else
        handleNotification(message);
}

void NetContext::handleGameMessage(qint32 sender, Message& message)
{
    const DecodeResult r = decode(message);
    if (r.status != DecodeStatus::Ok || !r.message)
        return; // unknown ids and malformed messages are dropped
    // Once the session is lost here, nothing it left in the queue runs:
    // only the news of the loss is read.
    transport::SessionDesc open;
    if (!m_transport || m_transport->sessionDesc(open) != Result::Ok)
        return;
    const GameMessage& m = *r.message;
    const MsgId id = idOf(m);
    // Settings, the start and the kick are the host's word alone.
    if (isHostOnly(id) && (!m_transport || sender != m_transport->hostId()))
        return;
    const QString name = playerName(sender);

    std::visit(
        [&](const auto& msg) {
            using T = std::decay_t<decltype(msg)>;
            if constexpr (std::is_same_v<T, MsgScoreLimit>) {
                if (!r.inRange)
                    return;
                bytScoreLimit = msg.scoreLimit;
                if (m_lobby)
                    m_lobby->updateScoreLimit();
            } else if constexpr (std::is_same_v<T, MsgTimeLimit>) {
                if (!r.inRange)
                    return;
                bytTimeLimit = msg.level;
                if (m_lobby)
                    m_lobby->updateTimeLimit();
            } else if constexpr (std::is_same_v<T, MsgDifficulty>) {
                if (!r.inRange)
                    return;
                bytDifficulty = msg.level;
                if (m_lobby)
                    m_lobby->updateDifficulty();
            } else if constexpr (std::is_same_v<T, MsgInterval>) {
                if (!r.inRange)
                    return;
                bytInterval = msg.level;
                if (m_lobby)
                    m_lobby->updateInterval();
            } else if constexpr (std::is_same_v<T, MsgStartGame>) {
                if (m_match && m_lobby && m_lobby->lobbyVisible())
                    m_match->takeLobbyPlace();
                if (m_running)
                    m_running->UpdateWaiting(m_match && m_match->panelMinimized());
            } else if constexpr (std::is_same_v<T, MsgEndGame>) {
                if (m_running)
                    m_running->endAnnounced(sender);
            } else if constexpr (std::is_same_v<T, MsgScore>) {
                if (m_running)
                    m_running->scoreAnnounced(sender, msg.score);
            } else if constexpr (std::is_same_v<T, MsgChat>) {
                handleChat(sender, name, msg.line);
            } else if constexpr (std::is_same_v<T, MsgAttack>) {
                handleAttack(sender, name, msg);
            } else if constexpr (std::is_same_v<T, MsgVictimKilled> || std::is_same_v<T, MsgVictimSurvived>) {
                constexpr bool kill = std::is_same_v<T, MsgVictimKilled>;
                if (!m_running)
                    return;
                // The view shows the outcome as the rules judged it.
                const std::optional<bool> killed = m_running->outcomeAsAttacker(sender, kill, name);
                if (!killed)
                    return;
                if (m_encounter && m_encounter->attackerViewVisible()) {
                    if (*killed)
                        m_encounter->killed();
                    else
                        m_encounter->gotKilled();
                }
            } else if constexpr (std::is_same_v<T, MsgEncounterNews>) {
                if (m_running && r.inRange)
                    m_running->newsArrived(sender, msg.event, msg.player);
            } else if constexpr (std::is_same_v<T, MsgAttackCancelled>) {
                if (m_running)
                    m_running->attackRefused(sender);
            } else if constexpr (std::is_same_v<T, MsgPaused> || std::is_same_v<T, MsgReturned>) {
                if (m_running)
                    m_running->SetPlayerPaused(sender, std::is_same_v<T, MsgReturned>, name);
            } else if constexpr (std::is_same_v<T, MsgKicked>) {
                leaveSession(true);
            }
        },
        m);
}

void NetContext::handleAttack(qint32 sender, const QString& senderName, const MsgAttack& attack)
{
    // Before the match begins here there is nothing to attack; the attacker
    // is still refilled and told.
    if (!m_running) {
        sendAttackRefused(sender, Refusal::Rules);
        return;
    }
    // The match judges, and answers a refusal itself.
    if (m_running->attackArrived(sender) != AttackVerdict::Accepted)
        return;
    const std::int16_t avatar = validAvatar(attack.avatar) ? std::int16_t(attack.avatar) : kFallbackAvatar;
    if (m_encounter)
        m_encounter->Init(avatar, sender, senderName, clampPerMille(attack.left), clampPerMille(attack.top));
}

// A peer's line, shown under the session's name for its sender (bold in
// the box), whatever it imitates. Only the host's kick notice for a player
// the session knows reads as a notice.
void NetContext::handleChat(qint32 sender, const QString& senderName, const QString& line)
{
    if (!m_chat)
        return;
    const bool fromHost = m_transport && sender == m_transport->hostId();
    QStringList known = m_knownNames.values();
    m_chat->AddChatLine(kickNoticeOrChat(wireName(sender), senderName, line, fromHost, known));
}

void NetContext::leaveSession(bool destroyPlayer, bool noSuccessor)
{
    if (m_ui)
        m_ui->messageBox(noSuccessor ? tr("The host left, and none of the players who stayed could reach all "
                                          "the others, so nobody could take over. The game is over.")
                                     : tr("You were disconnected from the host."));
    if (destroyPlayer && m_transport)
        m_transport->destroyPlayer(lngMyPlayerId);
    bQuitting = true;
    if (m_ui)
        m_ui->returnToSetupPanel();
    CloseSession();
    emit leftSession();
}

void NetContext::handleNotification(Message& message)
{
    const std::optional<Notification> n = decodeNotification(message);
    if (!n)
        return; // a broken notification changes nothing
    switch (n->kind) {
    case Notification::Kind::PlayerJoined:
        if (m_chat)
            m_chat->AddChatLine(ChatLine::withNames(tr("%1 joined the game."), {playerName(n->playerId)}));
        break;
    case Notification::Kind::PlayerLeft: {
        --bytPlayerCount;
        // Named as this session listed it: when several leave in one pass,
        // the roster refreshed for the first no longer holds the others.
        QString name = m_knownNames.value(n->playerId);
        if (m_lobby && m_lobby->lobbyVisible())
            for (int slot = 0; slot < kMaxSessionPlayers; ++slot)
                if (lngPlayerIds[slot] == n->playerId)
                    name = m_lobby->playerEntry(slot);
        // Gone before this screen ever listed it (the host leaving right
        // after a join): named as the transport still knows it.
        if (name.isEmpty())
            name = playerName(n->playerId);
        if (m_chat)
            m_chat->AddChatLine(ChatLine::withNames(tr("%1 has resigned."), {name}));
        break;
    }
    case Notification::Kind::BecameHost:
        bIsHost = true;
        if (m_chat)
            m_chat->AddChatLine(tr("You are now the host."));
        break;
    case Notification::Kind::SessionLost:
        // The host is gone and nobody took over here: out, as a kick is.
        leaveSession(false, n->rawKind == kNoteNoSuccessor);
        return;
    case Notification::Kind::Other:
        break;
    }
    refreshPanels();
    if (bIsHost) {
        sendTimeLimit();
        sendScoreLimit();
        sendDifficulty();
        sendInterval();
    }
}

void NetContext::refreshPanels()
{
    if (m_lobby && m_lobby->lobbyVisible())
        m_lobby->UpdateWaiting();
    else if (m_running)
        m_running->UpdateWaiting(m_match && m_match->panelMinimized());
}

} // namespace pm::net
