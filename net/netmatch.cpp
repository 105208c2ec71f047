#include "netmatch.h"

#include "net/gamemessages.h"
#include "net/steadyclock.h"
#include "shell/matchsettings.h"

#include <QLoggingCategory>

#include <algorithm>

namespace pm::net {

Q_LOGGING_CATEGORY(lcScores, "pm.net.scores")

namespace {
constexpr int kMinuteMs = 60000;
constexpr int kEnergyDraw = 20;
constexpr qint32 kPerMilleDraw = 1001;
constexpr int kWarningMinutes = 5;
// A deadline is never judged while messages that may answer it wait in the
// queue (the pump held by a box): it looks again this much later.
constexpr int kRetryWhileQueuedMs = 100;
// A score announced is compared once the encounters that explain it can
// have reached us too: its sender's answer and the other player's.
constexpr qint64 kAnnouncementSettleMs = 2 * kLinkDelayMs;
// A peer whose announcements keep disagreeing is logged this seldom.
constexpr qint64 kMismatchLogMs = 10000;

} // namespace

NetMatch::NetMatch(MatchSession& session, MatchSender& sender, RandomSource& random)
    : m_session(session)
    , m_send(sender)
    , m_random(random)
    , m_clock(steadyMs)
{
    // Energy steps last 100 ms at the fastest; a precise timer keeps a full
    // meter at 87 steps whatever the load.
    tmrEnergy.setTimerType(Qt::PreciseTimer);
    tmrTimeLimit.setTimerType(Qt::PreciseTimer);
    tmrTimeLimit.setInterval(kMinuteMs);
    tmrEncounters.setTimerType(Qt::PreciseTimer);
    tmrEncounters.setSingleShot(true);
    connect(&tmrEnergy, &QTimer::timeout, this, &NetMatch::tmrEnergy_Timer);
    connect(&tmrTimeLimit, &QTimer::timeout, this, &NetMatch::tmrTimeLimit_Timer);
    connect(&tmrEncounters, &QTimer::timeout, this, &NetMatch::tmrEncounters_Timer);
    m_startedAt = m_clock();
}

NetMatch::~NetMatch()
{
    m_session.matchEnds(this);
}

// The lobby keeps the levels inside their tables; anything else reads as
// the default rather than past a table's end.
int NetMatch::energyIntervalMs() const
{
    const int level = m_session.matchSettings().intervalLevel;
    return match::kIntervals[level >= 0 && level < int(match::kIntervals.size()) ? level : match::kDefaultInterval]
        .netEnergyIntervalMs;
}

int NetMatch::shootTimeMs() const
{
    const int level = m_session.matchSettings().difficultyLevel;
    return match::kDifficulties[level >= 0 && level < int(match::kDifficulties.size()) ? level
                                                                                       : match::kDefaultDifficulty]
        .shootTimeMs;
}

int NetMatch::timeLimitMinutes() const
{
    const int level = m_session.matchSettings().timeLimitLevel;
    return match::kTimeLimits[level >= 0 && level < int(match::kTimeLimits.size()) ? level : match::kDefaultTimeLimit]
        .minutes;
}

void NetMatch::addChatLine(const ChatLine& line)
{
    if (m_chat)
        m_chat->AddChatLine(line);
}

void NetMatch::setEnergy(int value)
{
    m_energy = std::int16_t(value);
    m_barWidth = std::clamp(value, 1, kFullEnergy);
}

void NetMatch::setClock(Clock c)
{
    const qint64 ran = elapsedMs();
    const qint64 before = m_clock();
    m_clock = std::move(c);
    m_startedAt = m_clock() - ran;
    // What keeps times of the old clock moves with the new one.
    const qint64 by = m_clock() - before;
    if (by != 0) {
        m_log.shift(by);
        for (Announced& a : m_announced)
            a.at += by;
        for (qint64& t : m_lastRefusalTold)
            t += by;
        for (qint64& t : m_lastMismatchLogged)
            t += by;
    }
}

qint64 NetMatch::elapsedMs() const
{
    return m_clock() - m_startedAt;
}

std::pair<qint64, qint64> NetMatch::arrival() const
{
    const qint64 now = m_clock();
    return {now - std::max<qint64>(0, m_session.messageAgeMs()), now};
}

int NetMatch::intMyScore() const
{
    return m_log.score(m_session.myPlayerId());
}

QString NetMatch::nameOf(qint32 id) const
{
    return m_session.playerName(id);
}

PlayerData* NetMatch::dataOf(qint32 id)
{
    if (id == 0)
        return nullptr;
    for (int k = 0; k < kMatchRows; ++k)
        if (m_playerData[k].id == id)
            return &m_playerData[k];
    return nullptr;
}

const PlayerData* NetMatch::dataFor(qint32 id) const
{
    return const_cast<NetMatch*>(this)->dataOf(id);
}

void NetMatch::reset()
{
    tmrEnergy.stop();
    tmrTimeLimit.stop();
    tmrEncounters.stop();
    m_log = EncounterLog();
    m_energy = 1;
    m_barWidth = 1;
    m_timeLimitCounter = 0;
    m_paused = false;
    m_underAttack = false;
    m_attacker = 0;
    m_gameOver = false;
    m_dlgExit = false;
    m_leftPos = m_topPos = 0;
    m_playerData = {};
    m_rosterIds = {};
    m_rows = {};
    m_inactiveIcon = true;
    m_energyShown = false;
    m_fullHeight = fullHeight(0);
    m_chatText.clear();
    m_pendingAttacks.clear();
    m_lastOwnOutcome.reset();
    m_lastRefusalTold.clear();
    m_announced.clear();
    m_lastMismatchLogged.clear();
    m_mismatches = 0;
    m_heldNotices.clear();
    m_startedAt = m_clock();
}

void NetMatch::start()
{
    reset();
    // From now on the pump hands this match what arrives for it.
    m_session.matchBegins(this);
    if (m_effects) {
        m_effects->setShootTime(shootTimeMs());
        m_effects->PlaySound(QStringLiteral("StartGame"));
    }
    UpdateWaiting();
    InitPlayerData();
    QList<qint32> players;
    for (const PlayerData& d : m_playerData)
        if (d.id != 0)
            players << d.id;
    LogRules rules;
    rules.stepMs = energyIntervalMs();
    rules.shootMs = shootTimeMs();
    rules.timeLimitMs = qint64(timeLimitMinutes()) * kMinuteMs;
    m_log.begin(m_startedAt, players, rules);
    updateScores();
    updateAttackButtons();
    if (m_effects)
        m_effects->putPanelOnTop();
    setEnergy(RandomNumber(m_random, kEnergyDraw) + RandomNumber(m_random, kEnergyDraw));
    tmrEnergy.setInterval(energyIntervalMs());
    tmrEnergy.start();
    m_energyShown = true;
    m_paused = false;
    m_chatText = tr("The game has started.");
    m_gameOver = false;
    if (m_session.matchSettings().timeLimitLevel != 0)
        tmrTimeLimit.start();
    UpdateWaiting();
    if (m_effects)
        m_effects->prepareAttackerView();
    emit changed();
}

void NetMatch::UpdateWaiting(bool panelMinimized)
{
    if (panelMinimized || m_session.leaving())
        return;
    const QList<RosterEntry> players = m_session.refreshPlayers();
    for (MatchRow& r : m_rows) {
        r.id = 0;
        r.name.clear();
        r.attackShown = false;
        r.attackEnabled = false;
    }
    const int n = std::min<int>(players.size(), kMatchRows);
    m_fullHeight = fullHeight(n);
    m_rosterIds.fill(0);
    for (int i = 0; i < n; ++i) {
        MatchRow& r = m_rows[i];
        r.id = players[i].id;
        r.name = players[i].name;
        m_rosterIds[i] = r.id;
        // After the end nobody attacks any more; the buttons stay away.
        r.attackShown = r.id != m_session.myPlayerId() && !m_gameOver;
        // The rows move when a player leaves; a paused player stays greyed
        // (and unattackable) in its new row.
        const PlayerData* d = dataOf(r.id);
        r.greyed = d && d->paused;
    }
    // Whoever is gone from the roster has left for good (the session
    // takes nobody after the start).
    for (const PlayerData& d : m_playerData)
        if (d.id != 0 && std::find(m_rosterIds.cbegin(), m_rosterIds.cend(), d.id) == m_rosterIds.cend())
            m_log.playerLeft(d.id);
    updateScores();
    // A refresh shows and hides rows; whether their buttons may be pressed
    // is the rules' to say, as ever. With a full bar the energy clock has
    // stopped and would never say it again.
    updateAttackButtons();
    emit changed();
}

void NetMatch::InitPlayerData()
{
    for (int k = 0; k < kMatchRows; ++k)
        m_playerData[k] = {m_rosterIds[k], false, kStartScore};
}

void NetMatch::updateAttackButtons()
{
    bool any = false;
    for (MatchRow& r : m_rows) {
        r.attackEnabled
            = !r.name.isEmpty() && r.id != m_session.myPlayerId() && m_energy >= kFullEnergy && !r.greyed;
        any = any || (r.attackEnabled && r.attackShown);
    }
    // "Activate" once each time attacking becomes possible again.
    if (any && m_inactiveIcon) {
        if (m_effects)
            m_effects->PlaySound(QStringLiteral("Activate"));
        m_inactiveIcon = false;
    } else if (!any) {
        m_inactiveIcon = true;
    }
    emit changed();
}

void NetMatch::updatePauseLabels()
{
    for (MatchRow& r : m_rows)
        if (const PlayerData* d = dataOf(r.id))
            r.greyed = d->paused;
    emit changed();
}

void NetMatch::updateScores()
{
    const qint32 me = m_session.myPlayerId();
    for (PlayerData& d : m_playerData)
        if (d.id != 0)
            d.score = m_log.score(d.id);
    // Every screen tests every player's computed score, so the match ends
    // everywhere on the same encounter, whoever reached the limit.
    const int limit = m_session.matchSettings().scoreLimit;
    if (!m_gameOver && limit > kStartScore) {
        qint32 reached = 0;
        for (const PlayerData& d : m_playerData)
            if (d.id != 0 && d.score >= limit && (reached == 0 || d.id == me))
                reached = d.id;
        if (reached != 0) {
            tmrTimeLimit.stop();
            m_gameOver = true;
            m_log.setOver();
            if (reached == me) {
                addChatLine(tr("You reached the score limit!"));
                // A screen that has not seen the last encounter yet looks again.
                m_send.sendEndGame();
            } else {
                addChatLine(ChatLine::withNames(tr("%1 reached the scorelimit."), {nameOf(reached)}));
            }
            EndGame();
        }
    }
    for (MatchRow& r : m_rows)
        if (const PlayerData* d = dataOf(r.id))
            r.score = d->score;
    if (m_gameOver) {
        // The best score among the rows shown; 50 or less marks nobody.
        qint32 best = 0;
        for (const MatchRow& r : m_rows)
            if (!r.name.isEmpty())
                best = std::max(best, r.score);
        if (best > kStartScore)
            for (MatchRow& r : m_rows)
                if (!r.name.isEmpty() && r.score == best)
                    r.bold = true;
    }
    emit changed();
}

void NetMatch::EndGame()
{
    m_gameOver = true;
    m_log.setOver();
    tmrTimeLimit.stop();
    if (m_effects)
        m_effects->PlaySound(QStringLiteral("StartGame"));
    setEnergy(1);
    updateAttackButtons();
    updateScores();
    tmrEnergy.stop();
    for (MatchRow& r : m_rows)
        r.attackShown = false;
    emit changed();
    emit ended();
}

void NetMatch::tmrEnergy_Timer()
{
    if (m_energy < kFullEnergy) {
        setEnergy(m_energy + 1);
    } else {
        setEnergy(kFullEnergy);
        tmrEnergy.stop();
        updateAttackButtons();
    }
    emit changed();
}

void NetMatch::tmrTimeLimit_Timer()
{
    ++m_timeLimitCounter;
    const int minutes = timeLimitMinutes();
    if (minutes != 0 && m_timeLimitCounter >= minutes) {
        tmrTimeLimit.stop();
        m_gameOver = true;
        addChatLine(tr("The time limit has been reached."));
        m_send.sendEndGame();
        EndGame();
    } else if (minutes != 0 && minutes == m_timeLimitCounter + kWarningMinutes) {
        addChatLine(tr("5 minutes left of the game."));
    }
}

void NetMatch::tmrEncounters_Timer()
{
    // An answer may be waiting in the queue: it is read first.
    if (m_session.messagesQueued()) {
        tmrEncounters.start(kRetryWhileQueuedMs);
        return;
    }
    m_log.tick(m_clock());
    afterLog();
}

// ---- The player's own moves ----------------------------------------------

void NetMatch::attack(int row)
{
    if (row < 0 || row >= kMatchRows || !m_rows[row].attackShown || !m_rows[row].attackEnabled)
        return;
    const MatchRow victim = m_rows[row];
    setEnergy(1);
    m_leftPos = RandomNumber(m_random, kPerMilleDraw);
    m_topPos = RandomNumber(m_random, kPerMilleDraw);
    m_send.sendAttack(victim.id, victim.name, m_leftPos, m_topPos);
    m_pendingAttacks.insert(victim.id);
    const qint64 now = m_clock();
    m_log.attack(m_session.myPlayerId(), victim.id, now, now);
    if (m_effects)
        m_effects->showAttackerView(m_leftPos, m_topPos);
    addChatLine(ChatLine::withNames(tr("You attack %1"), {victim.name}));
    afterLog();
    updateAttackButtons();
    tmrEnergy.start();
    emit changed();
}

void NetMatch::pause()
{
    m_send.sendPaused();
    m_log.setPaused(m_session.myPlayerId(), true);
    setEnergy(1);
    tmrEnergy.stop();
    m_paused = true;
    updateAttackButtons();
    if (m_effects)
        m_effects->minimizePanel();
    emit changed();
}

void NetMatch::returnFromPause()
{
    if (!m_paused)
        return;
    updateAttackButtons();
    m_paused = false;
    if (!m_gameOver)
        tmrEnergy.start();
    m_log.setPaused(m_session.myPlayerId(), false);
    m_send.sendReturned();
    UpdateWaiting();
    emit changed();
}

bool NetMatch::TrySetPlayerPaused(qint32 playerId, bool returned, const QString& name)
{
    if (m_dlgExit)
        return false;
    if (PlayerData* d = dataOf(playerId))
        d->paused = !returned;
    addChatLine(ChatLine::withNames(returned ? tr("%1 returned.") : tr("%1 paused."), {name}));
    updatePauseLabels();
    updateAttackButtons();
    return true;
}

void NetMatch::SetPlayerPaused(qint32 playerId, bool returned, const QString& name)
{
    // The rules know at once: an attack that follows it is judged by it.
    m_log.setPaused(playerId, !returned);
    // Behind the exit dialog the notice waits for the panel, rather than
    // being lost: the row would show a paused player as playing.
    if (!TrySetPlayerPaused(playerId, returned, name))
        m_heldNotices.push_back({playerId, returned, name});
}

void NetMatch::panelShownAgain()
{
    m_dlgExit = false;
    while (!m_heldNotices.empty()) {
        const PauseNotice n = m_heldNotices.front();
        m_heldNotices.pop_front();
        TrySetPlayerPaused(n.id, n.returned, n.name);
    }
}

// ---- What the pump routes here ---------------------------------------------

void NetMatch::refuse(qint32 attacker, Refusal why)
{
    m_send.sendAttackRefused(attacker, why);
}

AttackVerdict NetMatch::attackArrived(qint32 attacker)
{
    const qint32 me = m_session.myPlayerId();
    const auto [earliest, latest] = arrival();
    // The attacker's rules first, as every other screen judges them.
    const std::optional<Breach> breach = m_log.attack(attacker, me, earliest, latest);
    if (!breach || *breach != Breach::None) {
        refuse(attacker, Refusal::Rules);
        afterLog();
        return AttackVerdict::RefusedRules;
    }
    // Then this player's state, in the order under attack, paused, over.
    std::optional<Refusal> why;
    AttackVerdict verdict = AttackVerdict::Accepted;
    if (m_underAttack) {
        why = Refusal::UnderAttack;
        verdict = AttackVerdict::RefusedAttacked;
    } else if (m_paused) {
        why = Refusal::Paused;
        verdict = AttackVerdict::RefusedPaused;
    } else if (m_gameOver) {
        why = Refusal::Over;
        verdict = AttackVerdict::RefusedOver;
    }
    if (why) {
        m_log.refusal(me, attacker, *why, latest, latest);
        refuse(attacker, *why);
    } else {
        encounterStarted(attacker);
    }
    afterLog();
    return verdict;
}

std::optional<bool> NetMatch::outcomeAsAttacker(qint32 victim, bool killed, const QString& victimName)
{
    Q_UNUSED(victimName); // the log names the victim as the session does
    // Points only for an attack of ours on that player that waits for its
    // answer: nobody hands out points unasked.
    if (!m_pendingAttacks.remove(victim))
        return std::nullopt;
    m_lastOwnOutcome.reset();
    const auto [earliest, latest] = arrival();
    m_log.outcome(victim, m_session.myPlayerId(), killed, earliest, latest);
    afterLog();
    // What the others compare their computed score of ours with.
    m_send.sendScore(intMyScore());
    return m_lastOwnOutcome;
}

bool NetMatch::attackRefused(qint32 victim)
{
    if (!m_pendingAttacks.remove(victim))
        return false;
    // The meter is full; the bar shows it at the next energy tick.
    m_energy = kFullEnergy;
    return true;
}

void NetMatch::newsArrived(qint32 sender, quint8 event, qint32 player)
{
    const qint32 me = m_session.myPlayerId();
    const auto [earliest, latest] = arrival();
    switch (EncounterEvent(event)) {
    case EncounterEvent::Attacks:
        // An attack on us comes as MsgAttack, from the attacker itself.
        if (player != me)
            m_log.attack(sender, player, earliest, latest);
        break;
    case EncounterEvent::Killed:
    case EncounterEvent::Survived:
        // Our own victims answer us directly.
        if (player != me)
            m_log.outcome(sender, player, EncounterEvent(event) == EncounterEvent::Killed, earliest, latest);
        break;
    case EncounterEvent::RefusedUnderAttack:
        m_log.refusal(sender, player, Refusal::UnderAttack, earliest, latest);
        break;
    case EncounterEvent::RefusedPaused:
        m_log.refusal(sender, player, Refusal::Paused, earliest, latest);
        break;
    case EncounterEvent::RefusedOver:
        m_log.refusal(sender, player, Refusal::Over, earliest, latest);
        break;
    case EncounterEvent::RefusedRules:
        m_log.refusal(sender, player, Refusal::Rules, earliest, latest);
        break;
    }
    afterLog();
}

void NetMatch::scoreAnnounced(qint32 sender, qint32 score)
{
    if (!dataOf(sender) || sender == m_session.myPlayerId())
        return;
    m_announced.insert(sender, {score, m_clock()});
    crossCheck();
    armEncounters();
}

void NetMatch::endAnnounced(qint32 sender)
{
    if (m_gameOver)
        return;
    // Look again: whatever is due settles, the scores are tested afresh,
    // and the clock is read with room for the matches' starts.
    m_log.tick(m_clock());
    afterLog();
    if (m_gameOver)
        return;
    const int minutes = timeLimitMinutes();
    if (minutes != 0 && elapsedMs() >= qint64(minutes) * kMinuteMs - 2 * kLinkDelayMs) {
        tmrTimeLimit.stop();
        m_gameOver = true;
        addChatLine(tr("The time limit has been reached."));
        EndGame();
        return;
    }
    qCInfo(lcScores) << "an end announced by" << sender << "that neither the scores nor the clock show here";
}

// ---- What the sniper window reports ----------------------------------------

void NetMatch::encounterStarted(qint32 attacker)
{
    // Set before the window shows: an attack that arrives meanwhile is refused.
    m_underAttack = true;
    m_attacker = attacker;
}

void NetMatch::outcomeAsVictim(bool killed)
{
    const qint64 now = m_clock();
    m_log.outcome(m_session.myPlayerId(), m_attacker, killed, now, now);
    // The attacker and the others hear what the window saw; each screen's
    // log judges it alike.
    if (killed)
        m_send.sendVictimKilled(m_attacker);
    else
        m_send.sendVictimSurvived(m_attacker);
    afterLog();
}

void NetMatch::encounterEnded()
{
    m_underAttack = false;
    m_send.sendScore(intMyScore());
    updateScores();
}

// ---- The log's news --------------------------------------------------------

void NetMatch::afterLog()
{
    const std::vector<LogEvent> events = m_log.takeEvents();
    for (const LogEvent& e : events)
        notice(e);
    if (!events.empty())
        updateScores();
    crossCheck();
    armEncounters();
    emit changed();
}

// Whether a refusal of that attacker's attack is told to everybody here:
// once per bar at most (less a quarter for timers and the network), so
// that a flood of refused attacks floods nobody's chat.
bool NetMatch::tellOnce(qint32 attacker)
{
    const qint64 now = m_clock();
    const qint64 spacing = refillMs() - refillMs() / 4;
    const auto it = m_lastRefusalTold.constFind(attacker);
    if (it != m_lastRefusalTold.cend() && now - *it < spacing)
        return false;
    m_lastRefusalTold.insert(attacker, now);
    return true;
}

void NetMatch::refusalNotice(qint32 attacker, qint32 victim, Refusal why)
{
    const bool mine = attacker == m_session.myPlayerId();
    switch (why) {
    case Refusal::UnderAttack:
        addChatLine(
            ChatLine::withNames(tr("%1 is allready under attack. The attack was cancelled."), {nameOf(victim)}));
        break;
    case Refusal::Paused:
        addChatLine(ChatLine::withNames(tr("%1 has paused. The attack was cancelled."), {nameOf(victim)}));
        break;
    case Refusal::Over:
        addChatLine(tr("The game is over. The attack was cancelled."));
        break;
    case Refusal::Rules:
        if (mine)
            addChatLine(tr("Your attack came too soon. The attack was cancelled."));
        else
            addChatLine(ChatLine::withNames(tr("%1 attacked too soon. The attack was cancelled."), {nameOf(attacker)}));
        break;
    }
}

// The game's own lines, made here from the log, never taken from the wire.
void NetMatch::notice(const LogEvent& event)
{
    const Encounter& x = event.encounter;
    const qint32 me = m_session.myPlayerId();
    switch (event.kind) {
    case LogEvent::Kind::Attack:
        if (x.state == Encounter::State::Void) {
            // The refusing player sees none; the attacker always hears.
            if (x.victim == me)
                return;
            if (x.attacker != me && !tellOnce(x.attacker))
                return;
            if (x.breach == Breach::Paused)
                // The attacker is the one that has paused.
                addChatLine(ChatLine::withNames(tr("%1 has paused. The attack was cancelled."), {nameOf(x.attacker)}));
            else
                refusalNotice(x.attacker, x.victim, Refusal::Rules);
            return;
        }
        if (x.attacker != me && x.victim != me)
            addChatLine(ChatLine::withNames(tr("%1 attacks %2"), {nameOf(x.attacker), nameOf(x.victim)}));
        return;
    case LogEvent::Kind::Refused:
        if (x.victim != me && (x.attacker == me || tellOnce(x.attacker)))
            refusalNotice(x.attacker, x.victim, x.refusal);
        return;
    case LogEvent::Kind::Settled: {
        const bool killed = x.state == Encounter::State::Killed;
        if (x.attacker == me) {
            m_pendingAttacks.remove(x.victim);
            m_lastOwnOutcome = killed;
            addChatLine(
                ChatLine::withNames(killed ? tr("You killed %1.") : tr("You failed to kill %1."), {nameOf(x.victim)}));
        } else if (x.victim == me) {
            addChatLine(ChatLine::withNames(killed ? tr("%1 killed you.") : tr("%1 failed to kill you."),
                                            {nameOf(x.attacker)}));
        } else {
            addChatLine(ChatLine::withNames(killed ? tr("%1 killed %2.") : tr("%1 couldn't kill %2."),
                                            {nameOf(x.attacker), nameOf(x.victim)}));
        }
        if (x.cause != Cause::Reported)
            qCInfo(lcScores) << "encounter" << x.attacker << "on" << x.victim << "counted as a kill, cause"
                             << int(x.cause);
        return;
    }
    }
}

// A peer's announced score against the one computed here: once the
// encounters that explain it have had time to reach us, a difference is
// logged (never shown: the computed score is the score).
void NetMatch::crossCheck()
{
    const qint64 now = m_clock();
    for (auto it = m_announced.begin(); it != m_announced.end();) {
        const int computed = m_log.score(it.key());
        if (it->score == computed) {
            it = m_announced.erase(it);
            continue;
        }
        if (now - it->at < kAnnouncementSettleMs) {
            ++it;
            continue;
        }
        ++m_mismatches;
        const auto last = m_lastMismatchLogged.constFind(it.key());
        if (last == m_lastMismatchLogged.cend() || now - *last >= kMismatchLogMs) {
            m_lastMismatchLogged.insert(it.key(), now);
            qCWarning(lcScores) << "player" << it.key() << "announced a score of" << it->score << "; computed here:"
                                << computed;
        }
        it = m_announced.erase(it);
    }
}

void NetMatch::armEncounters()
{
    qint64 next = m_log.nextDue();
    for (const Announced& a : std::as_const(m_announced))
        next = std::min(next, a.at + kAnnouncementSettleMs);
    if (next == EncounterLog::kNever) {
        tmrEncounters.stop();
        return;
    }
    tmrEncounters.start(int(std::clamp<qint64>(next - m_clock(), 0, std::numeric_limits<int>::max())));
}

} // namespace pm::net
