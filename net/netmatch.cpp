#include "netmatch.h"

#include "shell/matchsettings.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>

namespace pm::net {

namespace {
constexpr int kMinuteMs = 60000;
constexpr int kEnergyDraw = 20;
constexpr qint32 kPerMilleDraw = 1001;
constexpr int kWarningMinutes = 5;
// A sniper window stays 4 s, and its victim takes no other attack meanwhile:
// no player gains a hit or loses a kill faster than this.
constexpr qint64 kEncounterMs = 4000;
// Matches start on each machine when the start reaches it; a peer's clock
// may run this far ahead of ours.
constexpr qint64 kClockSkewMs = 5000;
// An end for the time limit is obeyed this long before our own clock says so.
constexpr qint64 kEndToleranceMs = 10000;
constexpr qint64 kNever = std::numeric_limits<qint64>::min() / 2;

qint64 steadyMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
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
    connect(&tmrEnergy, &QTimer::timeout, this, &NetMatch::tmrEnergy_Timer);
    connect(&tmrTimeLimit, &QTimer::timeout, this, &NetMatch::tmrTimeLimit_Timer);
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

void NetMatch::addChatLine(const QString& line)
{
    if (m_chat)
        m_chat->AddChatLine(line);
}

void NetMatch::setEnergy(int value)
{
    m_energy = std::int16_t(value);
}

void NetMatch::setClock(Clock c)
{
    const qint64 ran = elapsedMs();
    m_clock = std::move(c);
    m_startedAt = m_clock() - ran;
}

qint64 NetMatch::elapsedMs() const
{
    return m_clock() - m_startedAt;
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
    m_myScore = kStartScore;
    m_energy = 1;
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
    m_lastAccepted.clear();
    m_lastRefusalTold.clear();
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
    updateScores();
    updateAttackButtons();
    if (m_effects)
        m_effects->putPanelOnTop();
    setEnergy(RandomNumber(m_random, kEnergyDraw) + RandomNumber(m_random, kEnergyDraw));
    tmrEnergy.setInterval(energyIntervalMs());
    tmrEnergy.start();
    m_energyShown = true;
    m_paused = false;
    m_chatText = QStringLiteral("The game has started.");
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
    updateScores();
    // A refresh shows and hides rows; whether their buttons may be pressed
    // is the rules' to say, as ever. With a full bar the energy clock has
    // stopped and would never say it again.
    updateAttackButtons();
    emit changed();
}

void NetMatch::InitPlayerData()
{
    m_myScore = kStartScore;
    for (int k = 0; k < kMatchRows; ++k)
        m_playerData[k] = {m_rosterIds[k], false, kStartScore};
}

void NetMatch::updateAttackButtons()
{
    bool any = false;
    for (MatchRow& r : m_rows) {
        r.attackEnabled = !r.name.isEmpty() && r.id != m_session.myPlayerId() && m_energy >= kFullEnergy && !r.greyed;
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
    if (!m_gameOver && m_session.matchSettings().scoreLimit > kStartScore && m_myScore >= m_session.matchSettings().scoreLimit) {
        tmrTimeLimit.stop();
        m_gameOver = true;
        addChatLine(QStringLiteral("You reached the score limit!"));
        m_send.sendChat(m_session.myName() + QStringLiteral(" reached the scorelimit."));
        m_send.sendEndGame();
        EndGame();
    }
    if (PlayerData* mine = dataOf(m_session.myPlayerId()))
        mine->score = m_myScore;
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
        addChatLine(QStringLiteral("The time limit has been reached."));
        m_send.sendEndGame();
        EndGame();
    } else if (minutes != 0 && minutes == m_timeLimitCounter + kWarningMinutes) {
        addChatLine(QStringLiteral("5 minutes left of the game."));
    }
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
    if (m_effects)
        m_effects->showAttackerView(m_leftPos, m_topPos);
    addChatLine(QStringLiteral("You attack ") + victim.name);
    updateAttackButtons();
    tmrEnergy.start();
    emit changed();
}

void NetMatch::pause()
{
    m_send.sendPaused();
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
    addChatLine(name + (returned ? QStringLiteral(" returned.") : QStringLiteral(" paused.")));
    updatePauseLabels();
    updateAttackButtons();
    return true;
}

void NetMatch::SetPlayerPaused(qint32 playerId, bool returned, const QString& name)
{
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

AttackVerdict NetMatch::attackArrived(qint32 attacker, bool* tellRefusal)
{
    const qint64 now = m_clock();
    AttackVerdict v = AttackVerdict::Accepted;
    if (m_underAttack)
        v = AttackVerdict::RefusedAttacked;
    else if (m_paused)
        v = AttackVerdict::RefusedPaused;
    else if (m_gameOver)
        v = AttackVerdict::RefusedOver;
    // An honest attacker refilled by a refusal may try again at once; it is
    // answered every time, but everybody hears of it once per bar at most.
    // A quarter of a bar is the tolerance for timers and the network.
    const qint64 spacing = refillMs() - refillMs() / 4;
    if (v != AttackVerdict::Accepted) {
        const bool tell = now - m_lastRefusalTold.value(attacker, kNever) >= spacing;
        if (tell)
            m_lastRefusalTold.insert(attacker, now);
        if (tellRefusal)
            *tellRefusal = tell;
        return v;
    }
    // No bar fills faster: more is a forgery, and gets no answer.
    if (now - m_lastAccepted.value(attacker, kNever) < spacing)
        return AttackVerdict::Dropped;
    m_lastAccepted.insert(attacker, now);
    encounterStarted(attacker);
    return AttackVerdict::Accepted;
}

void NetMatch::changeMyScore(int by)
{
    m_myScore += by;
    if (PlayerData* mine = dataOf(m_session.myPlayerId()))
        mine->score = m_myScore;
}

bool NetMatch::outcomeAsAttacker(qint32 victim, bool killed, const QString& victimName)
{
    // Points only for an attack of ours on that player that has had no
    // outcome yet: nobody hands out points unasked.
    if (!m_pendingAttacks.remove(victim))
        return false;
    changeMyScore(killed ? kKillPoints : -kHitPoints);
    addChatLine(killed ? QStringLiteral("You killed ") + victimName + QStringLiteral(".")
                       : QStringLiteral("You failed to kill ") + victimName + QStringLiteral("."));
    // The score goes out before the limit is tested, so that an end it
    // causes never arrives ahead of the score that explains it.
    m_send.sendScore(m_myScore);
    updateScores();
    return true;
}

bool NetMatch::attackRefused(qint32 victim)
{
    if (!m_pendingAttacks.remove(victim))
        return false;
    setEnergy(kFullEnergy);
    return true;
}

// What a player can have gained or lost in the time the match has run: a
// kill per bar as attacker and a hit per encounter as victim on the way
// up, a kill per encounter and a miss per bar on the way down, with the
// first bar and encounter free and a few seconds of clock skew.
bool NetMatch::plausible(qint32 from, qint32 to, qint64 elapsed) const
{
    Q_UNUSED(from);
    const qint64 t = std::max<qint64>(0, elapsed) + kClockSkewMs;
    const qint64 bars = 1 + t / std::max<qint64>(1, refillMs());
    const qint64 encounters = 1 + t / kEncounterMs;
    const qint64 up = kKillPoints * bars + kHitPoints * encounters;
    const qint64 down = kKillPoints * encounters + kHitPoints * bars;
    const qint64 delta = qint64(to) - kStartScore;
    return delta <= up && -delta <= down;
}

void NetMatch::scoreAnnounced(qint32 sender, qint32 score)
{
    PlayerData* d = dataOf(sender);
    if (!d || sender == m_session.myPlayerId())
        return;
    // What the rules cannot explain is neither shown nor counted.
    if (!plausible(d->score, score, elapsedMs()))
        return;
    d->score = score;
    updateScores();
}

void NetMatch::endAnnounced(qint32 sender)
{
    if (m_gameOver)
        return;
    const PlayerData* d = dataOf(sender);
    const bool scoreReached = d && m_session.matchSettings().scoreLimit > kStartScore && d->score >= m_session.matchSettings().scoreLimit;
    const int minutes = timeLimitMinutes();
    const bool timeReached = minutes != 0 && elapsedMs() >= qint64(minutes) * kMinuteMs - kEndToleranceMs;
    if (scoreReached || timeReached)
        EndGame();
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
    changeMyScore(killed ? -kKillPoints : kHitPoints);
    if (killed)
        m_send.sendVictimKilled(m_attacker);
    else
        m_send.sendVictimSurvived(m_attacker);
}

void NetMatch::encounterEnded()
{
    m_underAttack = false;
    m_send.sendScore(m_myScore);
    updateScores();
}

} // namespace pm::net
