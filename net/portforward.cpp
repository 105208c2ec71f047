#include "net/portforward.h"

#include "portmap/addressclass.h"
#include "portmap/portswitch.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcForward, "pm.net.forward")

namespace pm::net {

PortForward::PortForward(SettingsStore& settings) : m_settings(settings), m_addresses(portmap::machineAddresses) { }

PortForward::~PortForward()
{
    stop();
}

void PortForward::setMapper(portmap::PortMapper* mapper)
{
    for (const QMetaObject::Connection& c : std::as_const(m_mapperLinks))
        disconnect(c);
    m_mapperLinks.clear();
    m_mapper = mapper;
    if (!mapper)
        return;
    m_mapperLinks << connect(
        mapper, &portmap::PortMapper::mapped, this,
        [this](const QHostAddress& external, portmap::Method, quint16 port) { onMapped(external, port); });
    m_mapperLinks << connect(mapper, &portmap::PortMapper::failed, this, [this] { onFailed(); });
}

transport::Reach PortForward::reachFrom(const QHostAddress& external, quint16 externalPort,
                                        const QList<QHostAddress>& machine)
{
    transport::Reach r;
    const portmap::AddressScope outside = portmap::addressScope(external);
    // A router that forwards without naming its outside address gets the
    // benefit of the doubt: the host sees the address we come from.
    if (outside == portmap::AddressScope::Public || outside == portmap::AddressScope::Unspecified)
        r.externalPort = externalPort;
    const QList<QHostAddress> v6 = portmap::publicIpv6(machine);
    if (!v6.isEmpty())
        r.ipv6 = v6.first();
    return r;
}

void PortForward::follow(transport::Transport* transport)
{
    stop();
    m_transport = transport;
    // A public IPv6 address is a way in without any router: told at once,
    // whatever the switch says.
    tellReach({}, 0);
    if (transport)
        m_joiners
            = connect(transport, &transport::Transport::outsideJoinerArrived, this, &PortForward::outsideJoinerArrived);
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
    disconnect(m_joiners);
    unmap();
    m_transport = nullptr;
    m_told = {};
}

void PortForward::portsChanged(const transport::OpenPorts& ports)
{
    if (!wanted(ports))
        return unmap();
    if (m_mapped.linkPort != 0 && m_mapped == ports)
        return;
    // map() replaces whatever was mapped before (a member that takes over
    // adds the search port).
    m_mapped = ports;
    emit aboutToMap(ports.hosting);
    m_mapper->map(ports.linkPort, ports.searchPort);
}

void PortForward::unmap()
{
    if (m_mapped.linkPort == 0)
        return;
    m_mapped = {};
    if (m_mapper)
        m_mapper->unmap();
    tellReach({}, 0);
}

void PortForward::onMapped(const QHostAddress& external, quint16 externalPort)
{
    // The mapper reports nothing of a request it no longer holds; while we
    // ask nothing, nothing it reports is ours.
    if (m_mapped.linkPort == 0)
        return;
    tellReach(external, externalPort);
}

void PortForward::onFailed()
{
    if (m_mapped.linkPort != 0)
        tellReach({}, 0);
}

void PortForward::tellReach(const QHostAddress& external, quint16 externalPort)
{
    if (!m_transport)
        return;
    const transport::Reach r = reachFrom(external, externalPort, m_addresses ? m_addresses() : QList<QHostAddress>{});
    if (r == m_told)
        return;
    m_told = r;
    qCInfo(lcForward).noquote() << "reachable from outside:"
                                << (r.externalPort ? QStringLiteral("port %1").arg(r.externalPort)
                                                   : QStringLiteral("no forwarded port"))
                                << (r.ipv6.isNull() ? QStringLiteral("no IPv6") : r.ipv6.toString());
    m_transport->setReachable(r);
}

} // namespace pm::net
