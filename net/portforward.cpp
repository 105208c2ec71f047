#include "net/portforward.h"

#include "portmap/portmapper.h"
#include "portmap/portswitch.h"

namespace pm::net {

PortForward::PortForward(SettingsStore& settings, std::function<void(const QString&)> say)
    : m_settings(settings)
    , m_say(std::move(say))
{
}

PortForward::~PortForward()
{
    stop();
}

void PortForward::follow(transport::Transport* transport)
{
    stop();
    // Read for every session, so a changed switch counts from the next one.
    m_switchOn = m_mapper && portmap::openRouterPortWanted(m_settings);
    if (!m_switchOn || !transport)
        return;
    m_follow = connect(transport, &transport::Transport::openPortsChanged, this,
                       [this](const transport::OpenPorts& ports) { portsChanged(ports); });
}

void PortForward::stop()
{
    disconnect(m_follow);
    unmap();
}

void PortForward::portsChanged(const transport::OpenPorts& ports)
{
    if (!wanted(ports))
        return unmap();
    if (m_mapped.linkPort != 0 && m_mapped == ports)
        return;
    // map() replaces whatever was mapped before.
    m_mapped = ports;
    if (!m_onMapped) {
        // The player hears of this mapping only; nothing once it is removed.
        m_onMapped = connect(m_mapper, &portmap::PortMapper::mapped, this, [this](const QHostAddress& external) {
            m_say(QStringLiteral("Players on the Internet can join you at %1.").arg(external.toString()));
        });
        m_onFailed = connect(m_mapper, &portmap::PortMapper::failed, this, [this] {
            m_say(QStringLiteral("Your router did not open port %1: players on the Internet need it forwarded.")
                      .arg(m_mapped.linkPort));
        });
    }
    m_mapper->map(ports.linkPort, ports.searchPort);
}

void PortForward::unmap()
{
    disconnect(m_onMapped);
    disconnect(m_onFailed);
    m_onMapped = {};
    m_onFailed = {};
    if (m_mapped.linkPort == 0)
        return;
    m_mapped = {};
    if (m_mapper)
        m_mapper->unmap();
}

} // namespace pm::net
