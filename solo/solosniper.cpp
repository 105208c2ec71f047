/*
 * Joins the match to the sniper window in both directions: the match's calls pass straight to the
 * window, and the window's rules callbacks draw a landing place and book the result.
 */
#include "solosniper.h"

#include <cmath>

namespace pm::solo {

SoloSniper::SoloSniper(SoloContext& ctx, DesktopCapture& capture, CuePlayer& cues)
    : m_ctx(ctx)
    , m_window(std::make_unique<FrmSniper>(ctx.platform(), capture, cues))
{
    m_window->setRules(this);
    m_window->setReactionRecorder(&ctx.reactionRecord());
}

SoloSniper::~SoloSniper() = default;

void SoloSniper::Init(std::int16_t avatar)
{
    m_window->Init(avatar);
}

void SoloSniper::setShootTime(int ms)
{
    m_window->setShootTime(ms);
}

void SoloSniper::PlaySound(const QString& cue)
{
    m_window->PlaySound(cue);
}

QPoint SoloSniper::choosePlace(qint64 freeWidthTwips, qint64 freeHeightTwips)
{
    // Whole twips from 1 to the free range, each equally likely.
    m_ctx.random().reseed();
    const auto whole = [](qint64 v) { return static_cast<std::int32_t>(std::nearbyint(double(v))); };
    // Top is drawn before left, so swapping these lines changes the places a given random sequence
    // yields.
    const std::int32_t top = RandomNumber(m_ctx.random(), whole(freeHeightTwips));
    const std::int32_t left = RandomNumber(m_ctx.random(), whole(freeWidthTwips));
    return {left, top};
}

void SoloSniper::encounterEnded(FrmSniper&, SniperState s)
{
    // Every state but Hit gives the computer the point.
    m_ctx.match().encounterEnded(s == SniperState::Hit);
}

} // namespace pm::solo
