#include "meshsniper.h"

#include "sniper/frmsniper.h"

namespace pm::netui {

MeshSniper::MeshSniper(Platform& platform, DesktopCapture& capture, CuePlayer& cues)
    : m_window(std::make_unique<FrmSniper>(platform, capture, cues))
{
    // The network encounter shows the shot at once and keeps itself on top
    // whenever it is touched.
    m_window->setFiringCellAtOnce(true);
    m_window->setKeepOnTopEverywhere(true);
}

MeshSniper::~MeshSniper() = default;

QPixmap MeshSniper::avatarCell(int avatar, int cell) const
{
    return m_window->avatarCell(avatar, cell);
}

void MeshSniper::PlaySound(const QString& cue)
{
    m_window->PlaySound(cue);
}

} // namespace pm::netui
