#pragma once
// The program's side of the router's forward: while this process plays in a
// session that takes newcomers, the ports the transport names (OpenPorts)
// are asked of the home router through the program's port mapper. The
// transport knows nothing of routers and the mapper nothing of sessions;
// this is where the two meet. What came of it is told to the player by the
// program's RouterLine (netui/routerline.h), which listens to the mapper.
//
// One per session context. It follows one transport at a time (follow), and
// the context tells it when it drops that transport (stop): a dropped
// transport reports nothing more, so whatever was asked for it is removed
// here.
#include "transport/transport.h"

#include <QMetaObject>
#include <QObject>

namespace pm {
class SettingsStore;
}
namespace pm::portmap {
class PortMapper;
}

namespace pm::net {

class PortForward : public QObject {
public:
    explicit PortForward(SettingsStore& settings);
    ~PortForward() override;

    // Not owned; the program keeps one for its whole run. Null: no forward.
    void setMapper(portmap::PortMapper* mapper) { m_mapper = mapper; }
    // From now on the forward follows this transport's open ports. The
    // player's switch is read here, once per session.
    void follow(transport::Transport* transport);
    // The transport goes: whatever was asked for it is removed.
    void stop();

    // Which open ports are forwarded: today the host's alone (joiners reach
    // the host; members that cannot link play through it).
    static bool wanted(const transport::OpenPorts& ports) { return ports.open && ports.hosting; }

private:
    void portsChanged(const transport::OpenPorts& ports);
    void unmap();

    SettingsStore& m_settings;
    portmap::PortMapper* m_mapper = nullptr;
    bool m_switchOn = false;
    QMetaObject::Connection m_follow;
    // What we asked the mapper for; nothing while linkPort is 0.
    transport::OpenPorts m_mapped;
};

} // namespace pm::net
