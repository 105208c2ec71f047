#include "net/portforward.h"

#include "portmap/portmapper.h"
#include "portmap/portswitch.h"

namespace pm::net {

PortForward::PortForward(SettingsStore& settings) : m_settings(settings) { }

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
    m_mapper->map(ports.linkPort, ports.searchPort);
}

void PortForward::unmap()
{
    if (m_mapped.linkPort == 0)
        return;
    m_mapped = {};
    if (m_mapper)
        m_mapper->unmap();
}

} // namespace pm::net
