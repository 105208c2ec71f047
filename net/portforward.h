#pragma once
// The program's side of the router's forward: while this process plays in a
// session that takes newcomers, host or member, the ports the transport
// names (OpenPorts) are asked of the home router through the program's port
// mapper. A member is mapped too: a newcomer links to every member, and a
// member that nobody can dial cannot take over when the host goes. The
// transport knows nothing of routers and the mapper nothing of sessions;
// this is where the two meet.
//
// What came of it goes back to the transport as how we are reached from
// outside (Transport::setReachable): the port outside that the router gave
// us, and a public IPv6 address of this machine if it has one, which needs
// no router at all. What came of it is told to the player by the program's
// RouterLine (netui/routerline.h), which listens to the mapper and to
// aboutToMap() here: only a host is told of its router, since newcomers
// join through the host alone.
//
// One per session context. It follows one transport at a time (follow), and
// the context tells it when it drops that transport (stop): a dropped
// transport reports nothing more, so whatever was asked for it is removed
// here.
#include "portmap/portmapper.h"
#include "transport/transport.h"

#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

namespace pm {
class SettingsStore;
}

namespace pm::net {

class PortForward : public QObject {
    Q_OBJECT
public:
    // The machine's own addresses (a seam for tests).
    using AddressSource = std::function<QList<QHostAddress>()>;

    explicit PortForward(SettingsStore& settings);
    ~PortForward() override;

    // Not owned; the program keeps one for its whole run. Null: no forward.
    void setMapper(portmap::PortMapper* mapper);
    void setAddressSource(AddressSource source) { m_addresses = std::move(source); }
    // From now on the forward follows this transport's open ports. The
    // player's switch is read here, once per session.
    void follow(transport::Transport* transport);
    // The transport goes: whatever was asked for it is removed.
    void stop();

    // Which open ports are forwarded: every player's while its session
    // takes newcomers (the search port is the host's alone: OpenPorts gives
    // members none).
    static bool wanted(const transport::OpenPorts& ports) { return ports.open; }
    // How we are reached, from what the router granted (externalPort 0:
    // nothing granted) and the machine's addresses. A port granted on an
    // outside address nobody on the Internet can reach (a provider's NAT
    // in front of the router) is no way in, and is not offered.
    static transport::Reach reachFrom(const QHostAddress& external, quint16 externalPort,
                                      const QList<QHostAddress>& machine);

    // What the transport was last told (nothing while no transport is followed).
    const transport::Reach& toldReach() const { return m_told; }

signals:
    // Right before the mapper is asked for our ports: whether we host.
    void aboutToMap(bool hosting);
    // Hosting: a player from outside joined, having dialled us there (its
    // word, passed on from the transport followed now; RouterLine believes
    // it only for the way in it offered).
    void outsideJoinerArrived(const QHostAddress& dialled, quint16 port);

private:
    void portsChanged(const transport::OpenPorts& ports);
    void unmap();
    void onMapped(const QHostAddress& external, quint16 externalPort);
    void onFailed();
    void tellReach(const QHostAddress& external, quint16 externalPort);

    SettingsStore& m_settings;
    portmap::PortMapper* m_mapper = nullptr;
    AddressSource m_addresses;
    bool m_switchOn = false;
    QPointer<transport::Transport> m_transport;
    QMetaObject::Connection m_follow;
    QMetaObject::Connection m_joiners;
    QList<QMetaObject::Connection> m_mapperLinks;
    // What we asked the mapper for; nothing while linkPort is 0.
    transport::OpenPorts m_mapped;
    transport::Reach m_told;
};

} // namespace pm::net
