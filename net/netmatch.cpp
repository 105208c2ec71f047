#include "netmatch.h"

#include "shell/matchsettings.h"

#include <algorithm>

namespace pm::net {

namespace {
constexpr int kMinuteMs = 60000;
constexpr int kEnergyDraw = 20;
constexpr qint32 kPerMilleDraw = 1001;
constexpr int kWarningMinutes = 5;
} // namespace

NetMatch::NetMatch(NetContext& ctx, RandomSource& random) : m_ctx(ctx), m_random(random)
{
    // Energy steps last 100 ms at the fastest; a precise timer keeps a full
    // meter at 87 steps whatever the load.
    tmrEnergy.setTimerType(Qt::PreciseTimer);
    tmrTimeLimit.setTimerType(Qt::PreciseTimer);
    tmrTimeLimit.setInterval(kMinuteMs);
    connect(&tmrEnergy, &QTimer::timeout, this, &NetMatch::tmrEnergy_Timer);
    connect(&tmrTimeLimit, &QTimer::timeout, this, &NetMatch::tmrTimeLimit_Timer);
}

// The lobby keeps the levels inside their tables; anything else reads as
// the default rather than past a table's end.
int NetMatch::energyIntervalMs() const
{
    const int level = m_ctx.bytInterval;
    return match::kIntervals[level >= 0 && level < int(match::kIntervals.size()) ? level : match::kDefaultInterval]
        .netEnergyIntervalMs;
}

int NetMatch::shootTimeMs() const
{
    const int level = m_ctx.bytDifficulty;
    return match::kDifficulties[level >= 0 && level < int(match::kDifficulties.size()) ? level
                                                                                       : match::kDefaultDifficulty]
        .shootTimeMs;
}

int NetMatch::timeLimitMinutes() const
{
    const int level = m_ctx.bytTimeLimit;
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
    intEnergy = std::int16_t(value);
}

void NetMatch::start()
{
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
    energyShown = true;
    bAmPaused = false;
    chatText = QStringLiteral("The game has started.");
    bGameOver = false;
    if (m_ctx.bytTimeLimit != 0)
        tmrTimeLimit.start();
    UpdateWaiting();
    if (m_effects)
        m_effects->prepareAttackerView();
    emit changed();
}

void NetMatch::UpdateWaiting(bool panelMinimized)
{
    if (panelMinimized || m_ctx.bQuitting)
        return;
    const QStringList names = m_ctx.refreshRoster();
    for (MatchRow& r : rows) {
        r.id = 0;
        r.name.clear();
        r.attackShown = false;
        r.attackEnabled = false;
    }
    const int n = std::min<int>(m_ctx.bytPlayerCount, kMatchRows);
    intFullHeight = fullHeight(n);
    for (int i = 0; i < n && i < names.size(); ++i) {
        MatchRow& r = rows[i];
        r.id = m_ctx.lngPlayerIds[i];
        r.name = names[i];
        // After the end nobody attacks any more; the buttons stay away.
        r.attackShown = r.id != m_ctx.lngMyPlayerId && !bGameOver;
        r.greyed = false;
    }
    updateScores();
    emit changed();
}

void NetMatch::InitPlayerData()
{
    m_ctx.intMyScore = kStartScore;
    for (int k = 0; k < kMatchRows; ++k)
        m_ctx.lngPlayerData[k] = {m_ctx.lngPlayerIds[k], 0, kStartScore};
}

void NetMatch::updateAttackButtons()
{
    bool any = false;
    for (MatchRow& r : rows) {
        r.attackEnabled = !r.name.isEmpty() && r.id != m_ctx.lngMyPlayerId && intEnergy >= kFullEnergy && !r.greyed;
        any = any || (r.attackEnabled && r.attackShown);
    }
    // "Activate" once each time attacking becomes possible again.
    if (any && inactiveIconShown) {
        if (m_effects)
            m_effects->PlaySound(QStringLiteral("Activate"));
        inactiveIconShown = false;
    } else if (!any) {
        inactiveIconShown = true;
    }
    emit changed();
}

void NetMatch::updatePauseLabels()
{
    for (MatchRow& r : rows)
        for (int k = 0; k < kMatchRows; ++k)
            if (m_ctx.lngPlayerData[k][0] == r.id)
                r.greyed = m_ctx.lngPlayerData[k][1] == 1;
    emit changed();
}

void NetMatch::updateScores()
{
    if (!bGameOver && m_ctx.bytScoreLimit > kStartScore && m_ctx.intMyScore >= m_ctx.bytScoreLimit) {
        tmrTimeLimit.stop();
        bGameOver = true;
        addChatLine(QStringLiteral("You reached the score limit!"));
        m_ctx.sendChat(m_ctx.strPlayerName + QStringLiteral(" reached the scorelimit."));
        m_ctx.sendEndGame();
    }
    for (MatchRow& r : rows) {
        for (int k = 0; k < kMatchRows; ++k) {
            auto& data = m_ctx.lngPlayerData[k];
            if (data[0] != r.id)
                continue;
            if (r.id == m_ctx.lngMyPlayerId)
                data[2] = m_ctx.intMyScore;
            r.score = QString::number(data[2]);
        }
    }
    if (bGameOver) {
        // The best score among the rows shown; 50 or less marks nobody.
        int best = 0;
        for (const MatchRow& r : rows)
            if (!r.name.isEmpty())
                best = std::max(best, r.score.toInt());
        if (best > kStartScore)
            for (MatchRow& r : rows)
                if (!r.name.isEmpty() && r.score.toInt() == best)
                    r.bold = true;
    }
    emit changed();
}

void NetMatch::EndGame()
{
    bGameOver = true;
    tmrTimeLimit.stop();
    if (m_effects)
        m_effects->PlaySound(QStringLiteral("StartGame"));
    setEnergy(1);
    updateAttackButtons();
    updateScores();
    tmrEnergy.stop();
    for (MatchRow& r : rows)
        r.attackShown = false;
    emit changed();
}

void NetMatch::tmrEnergy_Timer()
{
    if (intEnergy < kFullEnergy) {
        setEnergy(intEnergy + 1);
    } else {
        setEnergy(kFullEnergy);
        tmrEnergy.stop();
        updateAttackButtons();
    }
    emit changed();
}

void NetMatch::tmrTimeLimit_Timer()
{
    ++intTimeLimitCounter;
    const int minutes = timeLimitMinutes();
    if (minutes != 0 && intTimeLimitCounter >= minutes) {
        tmrTimeLimit.stop();
        bGameOver = true;
        addChatLine(QStringLiteral("The time limit has been reached."));
        m_ctx.sendEndGame();
    } else if (minutes != 0 && minutes == intTimeLimitCounter + kWarningMinutes) {
        addChatLine(QStringLiteral("5 minutes left of the game."));
    }
}

void NetMatch::attack(int row)
{
    if (row < 0 || row >= kMatchRows || !rows[row].attackShown || !rows[row].attackEnabled)
        return;
    const MatchRow victim = rows[row];
    setEnergy(1);
    lngLeftPos = RandomNumber(m_random, kPerMilleDraw);
    lngTopPos = RandomNumber(m_random, kPerMilleDraw);
    m_ctx.sendAttack(victim.id, victim.name, lngLeftPos, lngTopPos);
    if (m_effects)
        m_effects->showAttackerView(lngLeftPos, lngTopPos);
    addChatLine(QStringLiteral("You attack ") + victim.name);
    updateAttackButtons();
    tmrEnergy.start();
    emit changed();
}

void NetMatch::pause()
{
    m_ctx.sendPaused();
    setEnergy(1);
    tmrEnergy.stop();
    bAmPaused = true;
    updateAttackButtons();
    if (m_effects)
        m_effects->minimizePanel();
    emit changed();
}

void NetMatch::returnFromPause()
{
    if (!bAmPaused)
        return;
    updateAttackButtons();
    bAmPaused = false;
    if (!bGameOver)
        tmrEnergy.start();
    m_ctx.sendReturned();
    UpdateWaiting();
    emit changed();
}

bool NetMatch::TrySetPlayerPaused(qint32 playerId, bool returned, const QString& name)
{
    if (bDlgExit)
        return false;
    for (auto& data : m_ctx.lngPlayerData)
        if (data[0] == playerId)
            data[1] = returned ? 0 : 1;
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
    bDlgExit = false;
    while (!m_heldNotices.empty()) {
        const PauseNotice n = m_heldNotices.front();
        m_heldNotices.pop_front();
        TrySetPlayerPaused(n.id, n.returned, n.name);
    }
}

} // namespace pm::net
