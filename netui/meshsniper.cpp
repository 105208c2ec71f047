/*
 * Forwards avatar and sound requests to the one NetSniper made here.
 */
#include "meshsniper.h"

#include "netsniper.h"

namespace pm::netui {

MeshSniper::MeshSniper(net::NetContext& ctx, Platform& platform, DesktopCapture& capture, CuePlayer& cues,
                       net::ChatPort* chat)
    : m_encounter(std::make_unique<NetSniper>(ctx, platform, capture, cues, chat))
{
}

// Defaulted here because the unique_ptr's deleter needs the complete NetSniper, which the header
// only forward-declares.
MeshSniper::~MeshSniper() = default;

QPixmap MeshSniper::avatarCell(int avatar, int cell) const
{
    return m_encounter->sniperWindow().avatarCell(avatar, cell);
}

void MeshSniper::PlaySound(const QString& cue)
{
    m_encounter->PlaySound(cue);
}

} // namespace pm::netui
