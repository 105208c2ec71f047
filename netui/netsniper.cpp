#include "netsniper.h"

#include "net/netmatch.h"
#include "sniper/snipershared.h"
#include "transport/transport.h"

#include <QCoreApplication>

namespace pm::netui {

NetSniper::NetSniper(net::NetContext& ctx, Platform& platform, DesktopCapture& capture, CuePlayer& cues,
                     net::ChatPort* chat)
    : m_ctx(ctx)
    , m_chat(chat)
    , m_sniper(std::make_unique<FrmSniper>(platform, capture, cues))
{
    m_sniper->setRules(this);
    m_sniper->setFiringCellAtOnce(true);
    m_sniper->setKeepOnTopEverywhere(true);
    // Made after the sniper window, whose strips it shares.
    m_behind = std::make_unique<FrmSniperBehind>(platform, capture, *m_sniper);
    m_behind->setAvatarSource([&ctx] { return ctx.intAvatar; });
}

NetSniper::~NetSniper()
{
    // The sniper window must not call back into a half-destroyed object.
    m_sniper->setRules(nullptr);
}

void NetSniper::setMatch(net::NetMatch* match)
{
    m_match = match;
}

bool NetSniper::encounterSessionRuns() const
{
    return m_encounterSession && m_encounterSession.data() == m_ctx.objDirectPlay() && !m_ctx.bQuitting;
}

void NetSniper::Init(std::int16_t avatar, qint32 attackerId, const QString& attackerName, qint32 left, qint32 top)
{
    lngAttackerId = attackerId;
    strAttackerName = attackerName;
    m_encounterSession = m_ctx.objDirectPlay();
    m_encounterMatch = m_match;
    m_left = left;
    m_top = top;
    m_sniper->Init(avatar);
}

bool NetSniper::attackerViewVisible() const
{
    return m_behind->isVisible();
}

void NetSniper::killed()
{
    m_behind->killed();
}

void NetSniper::gotKilled()
{
    m_behind->gotKilled();
}

void NetSniper::showAttackerView(qint32 left, qint32 top)
{
    m_behind->Init(left, top);
}

void NetSniper::prepareAttackerView()
{
    m_behind->CleanUp();
}

void NetSniper::setShootTime(int ms)
{
    m_sniper->setShootTime(ms);
}

void NetSniper::PlaySound(const QString& cue)
{
    m_sniper->PlaySound(cue);
}

QPoint NetSniper::choosePlace(qint64 freeWidthTwips, qint64 freeHeightTwips)
{
    // Used as received: 1001 may put the window up to 0.1 % of the free
    // range past the right or bottom edge, as the attacker drew it.
    return {int(perMilleTwips(freeWidthTwips, m_left)), int(perMilleTwips(freeHeightTwips, m_top))};
}

void NetSniper::outcome(FrmSniper&, SniperState s)
{
    if (s == SniperState::Fired)
        reportKilled();
    else if (s == SniperState::Hit)
        reportSurvived();
}

// The match logs the outcome and makes its line; once the session is gone
// the score, the attacker and the match are gone with it, and the player
// still learns what happened from the window itself.
void NetSniper::reportKilled()
{
    if (encounterSessionRuns() && m_encounterMatch)
        m_encounterMatch->outcomeAsVictim(true);
    else if (m_chat)
        m_chat->AddChatLine(net::ChatLine::withNames(QCoreApplication::translate("pm::netui::NetSniper", "%1 killed you."), {strAttackerName}));
}

void NetSniper::reportSurvived()
{
    if (encounterSessionRuns() && m_encounterMatch)
        m_encounterMatch->outcomeAsVictim(false);
    else if (m_chat)
        m_chat->AddChatLine(net::ChatLine::withNames(QCoreApplication::translate("pm::netui::NetSniper", "%1 failed to kill you."),
                                     {strAttackerName}));
}

void NetSniper::encounterEnded(FrmSniper&, SniperState)
{
    if (encounterSessionRuns() && m_encounterMatch)
        m_encounterMatch->encounterEnded();
    m_encounterMatch = nullptr;
    m_encounterSession = nullptr;
}

} // namespace pm::netui
