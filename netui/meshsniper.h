#pragma once
// The sniper window as the network program's panels use it before a match:
// the avatar pictures (the set-up panel shows cell 0, the aiming pose) and
// the one way to play a sound.

#include <QPixmap>
#include <QString>

#include <memory>

namespace pm {
class CuePlayer;
class DesktopCapture;
class FrmSniper;
class Platform;
} // namespace pm

namespace pm::netui {

class MeshSniperPort {
public:
    virtual ~MeshSniperPort() = default;
    virtual QPixmap avatarCell(int avatar, int cell) const = 0;
    virtual void PlaySound(const QString& cue) = 0;
};

// The real window, loaded hidden with the set-up panel.
class MeshSniper : public MeshSniperPort {
public:
    MeshSniper(Platform& platform, DesktopCapture& capture, CuePlayer& cues);
    ~MeshSniper() override;

    FrmSniper& window() { return *m_window; }

    QPixmap avatarCell(int avatar, int cell) const override;
    void PlaySound(const QString& cue) override;

private:
    std::unique_ptr<FrmSniper> m_window;
};

} // namespace pm::netui
