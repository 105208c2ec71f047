#pragma once
// The sniper window as the network program's panels use it: the avatar
// pictures (the set-up panel shows cell 0, the aiming pose), the one way to
// play a sound, and, in the program itself, the encounter side that owns the
// one sniper window and the attacker's view.

#include <QPixmap>
#include <QString>

#include <memory>

namespace pm {
class CuePlayer;
class DesktopCapture;
class Platform;
namespace net {
class ChatPort;
class NetContext;
} // namespace net
} // namespace pm

namespace pm::netui {

class NetSniper;

class MeshSniperPort {
public:
    virtual ~MeshSniperPort() = default;
    virtual QPixmap avatarCell(int avatar, int cell) const = 0;
    virtual void PlaySound(const QString& cue) = 0;
    // The windows of an encounter; none where a test stands in for them.
    virtual NetSniper* encounter() { return nullptr; }
};

// The real windows, loaded hidden with the set-up panel: the set-up panel's
// avatar comes from the same strips the sniper window and the attacker's
// view draw from.
class MeshSniper : public MeshSniperPort {
public:
    MeshSniper(net::NetContext& ctx, Platform& platform, DesktopCapture& capture, CuePlayer& cues, net::ChatPort* chat);
    ~MeshSniper() override;

    QPixmap avatarCell(int avatar, int cell) const override;
    void PlaySound(const QString& cue) override;
    NetSniper* encounter() override { return m_encounter.get(); }

private:
    std::unique_ptr<NetSniper> m_encounter;
};

} // namespace pm::netui
