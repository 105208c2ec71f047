#include "portmap/portmapper.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#define ENABLE_STRNATPMPERR // the library has it; the header hides it behind this
#include <natpmp.h>
#include <sys/select.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace pm::portmap {

namespace {

// A router answers a renewal well before the lease ends; never renew more
// often than this, whatever a test's short lease says.
constexpr int kMinRenewMs = 1000;
// While nothing answers, try again this often (or at half the lease if shorter).
constexpr int kRetryMs = 5 * 60 * 1000;

QString natpmpError(int rc)
{
    return QStringLiteral("NAT-PMP: %1 (%2)").arg(QString::fromUtf8(strnatpmperr(rc))).arg(rc);
}

} // namespace

const char* methodName(Method m)
{
    switch (m) {
    case Method::None:
        return "none";
    case Method::NatPmp:
        return "NAT-PMP";
    case Method::Upnp:
        return "UPnP";
    }
    return "?";
}

// Lives on the mapper's thread; only ever touched from there. Holds what a
// renewal or a removal needs: which ports, by which protocol, and for UPnP
// the router's control address found by the last discovery.
class PortMapper::Worker : public QObject {
public:
    // The owner goes away while a job may still run: the worker posts its
    // results only while the owner is there, under this lock.
    struct Owner {
        QMutex lock;
        PortMapper* mapper = nullptr;
    };

    Worker(const Options& options, std::shared_ptr<Owner> owner) : m_options(options), m_owner(std::move(owner)) { }
    ~Worker() override { forgetIgd(); }

    void map(quint64 generation, quint16 tcp, quint16 udp)
    {
        if (m_method != Method::None && (tcp != m_tcp || udp != m_udp))
            remove();
        m_tcp = tcp;
        m_udp = udp;
        report(generation, attempt(Method::None));
    }

    void renew(quint64 generation)
    {
        if (m_tcp == 0)
            return;
        // The way that worked last time first; a router that changed (or
        // restarted on another control port) is looked for afresh.
        Attempt a = attempt(m_method);
        report(generation, a);
    }

    void unmap()
    {
        remove();
        m_tcp = m_udp = 0;
    }

private:
    Attempt attempt(Method preferred)
    {
        Attempt a;
        if (preferred == Method::Upnp && m_options.upnp && upnpMap(a, false))
            return a;
        if (m_options.natpmp && natpmpMap(a))
            return a;
        if (m_options.upnp && upnpMap(a, true))
            return a;
        m_method = Method::None;
        if (!m_options.natpmp && !m_options.upnp)
            a.detail = QStringLiteral("both protocols switched off");
        return a;
    }

    // Waits for one answer, resending on the library's schedule, for at
    // most the configured time.
    int natpmpAwait(natpmp_t& n, natpmpresp_t& response)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const qint64 left = m_options.natpmpTimeoutMs - t.elapsed();
            if (left <= 0)
                return NATPMP_TRYAGAIN;
            timeval tv{};
            getnatpmprequesttimeout(&n, &tv);
            const qint64 libMs = qint64(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
            const qint64 waitMs = std::clamp<qint64>(libMs, 0, left);
            tv.tv_sec = waitMs / 1000;
            tv.tv_usec = (waitMs % 1000) * 1000;
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(n.s, &fds);
            select(n.s + 1, &fds, nullptr, nullptr, &tv);
            const int rc = readnatpmpresponseorretry(&n, &response);
            if (rc != NATPMP_TRYAGAIN)
                return rc;
        }
    }

    // lifetime 0 removes the mapping.
    bool natpmpRequest(natpmp_t& n, int protocol, quint16 port, int lifetime, natpmpresp_t& r, QString& detail)
    {
        int rc = sendnewportmappingrequest(&n, protocol, port, port, std::uint32_t(lifetime));
        if (rc >= 0)
            rc = natpmpAwait(n, r);
        if (rc < 0) {
            detail = natpmpError(rc);
            return false;
        }
        return true;
    }

    bool natpmpMap(Attempt& a)
    {
        QElapsedTimer t;
        t.start();
        natpmp_t n;
        int rc = initnatpmp(&n, 0, 0);
        bool ok = false;
        if (rc < 0) {
            a.detail = natpmpError(rc);
        } else {
            natpmpresp_t r{};
            rc = sendpublicaddressrequest(&n);
            if (rc >= 0)
                rc = natpmpAwait(n, r);
            if (rc < 0) {
                a.detail = natpmpError(rc);
            } else {
                in_addr ext = r.pnu.publicaddress.addr;
                a.external = QHostAddress(ntohl(ext.s_addr));
                ok = natpmpRequest(n, NATPMP_PROTOCOL_TCP, m_tcp, m_options.leaseSeconds, r, a.detail);
                if (ok && r.pnu.newportmapping.mappedpublicport != m_tcp) {
                    // Someone else holds our port there (often a crashed host's
                    // lease). Players can only type an address, not a port:
                    // another port is no use to them. Give it back and try
                    // again at the next tick, when that lease may be gone.
                    a.detail = QStringLiteral("NAT-PMP: the router offered port %1 instead")
                                   .arg(r.pnu.newportmapping.mappedpublicport);
                    natpmpresp_t gone{};
                    QString ignored;
                    natpmpRequest(n, NATPMP_PROTOCOL_TCP, m_tcp, 0, gone, ignored);
                    ok = false;
                }
                if (ok) {
                    a.externalTcpPort = r.pnu.newportmapping.mappedpublicport;
                    a.leaseSeconds = int(r.pnu.newportmapping.lifetime);
                }
                if (ok && m_udp != 0) {
                    // Only older players' searches need it; without it we still host.
                    natpmpresp_t u{};
                    QString ignored;
                    natpmpRequest(n, NATPMP_PROTOCOL_UDP, m_udp, m_options.leaseSeconds, u, ignored);
                }
            }
            closenatpmp(&n);
        }
        a.natpmpMs += t.elapsed();
        if (ok) {
            a.ok = true;
            a.method = m_method = Method::NatPmp;
        }
        return ok;
    }

    void forgetIgd()
    {
        if (m_haveIgd)
            FreeUPNPUrls(&m_urls);
        m_haveIgd = false;
        m_urls = UPNPUrls{};
        m_data = IGDdatas{};
    }

    bool discoverIgd(QString& detail)
    {
        forgetIgd();
        int error = 0;
        UPNPDev* devices = upnpDiscover(m_options.discoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices) {
            detail = QStringLiteral("UPnP: no router answered the discovery");
            return false;
        }
        const int igd = UPNP_GetValidIGD(devices, &m_urls, &m_data, m_lanAddress, sizeof m_lanAddress);
        freeUPNPDevlist(devices);
        if (igd == 0) {
            detail = QStringLiteral("UPnP: no gateway among the devices found");
            return false;
        }
        m_haveIgd = true;
        if (igd != 1) {
            detail = QStringLiteral("UPnP: the gateway says it is not connected");
            forgetIgd();
            return false;
        }
        return true;
    }

    bool upnpAdd(const char* protocol, quint16 port, QString& detail)
    {
        const QByteArray p = QByteArray::number(port);
        const QByteArray desc = m_options.description.toUtf8();
        QByteArray lease = QByteArray::number(m_options.leaseSeconds);
        int rc = UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, p.constData(), p.constData(),
                                     m_lanAddress, desc.constData(), protocol, nullptr, lease.constData());
        if (rc == 725) { // OnlyPermanentLeasesSupported: we remove it ourselves
            m_upnpPermanent = true;
            rc = UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, p.constData(), p.constData(),
                                     m_lanAddress, desc.constData(), protocol, nullptr, "0");
        }
        if (rc != UPNPCOMMAND_SUCCESS) {
            detail = QStringLiteral("UPnP: %1 (%2)").arg(QString::fromUtf8(strupnperror(rc))).arg(rc);
            return false;
        }
        return true;
    }

    bool upnpMap(Attempt& a, bool discover)
    {
        QElapsedTimer t;
        t.start();
        bool ok = (m_haveIgd && !discover) || discoverIgd(a.detail);
        if (ok) {
            char ext[64] = {};
            if (UPNP_GetExternalIPAddress(m_urls.controlURL, m_data.first.servicetype, ext) == UPNPCOMMAND_SUCCESS)
                a.external = QHostAddress(QString::fromLatin1(ext));
            m_upnpPermanent = false;
            ok = upnpAdd("TCP", m_tcp, a.detail);
            // Only older players' searches need the UDP port; without it we still host.
            QString ignored;
            if (ok && m_udp != 0)
                upnpAdd("UDP", m_udp, ignored);
            if (!ok && !discover) {
                // The router we knew stopped answering; the caller looks afresh.
                forgetIgd();
            }
        }
        a.upnpMs += t.elapsed();
        if (ok) {
            a.ok = true;
            a.method = m_method = Method::Upnp;
            a.externalTcpPort = m_tcp;
            a.leaseSeconds = m_upnpPermanent ? 0 : m_options.leaseSeconds;
        }
        return ok;
    }

    void remove()
    {
        if (m_method == Method::NatPmp) {
            natpmp_t n;
            if (initnatpmp(&n, 0, 0) >= 0) {
                natpmpresp_t r{};
                QString ignored;
                natpmpRequest(n, NATPMP_PROTOCOL_TCP, m_tcp, 0, r, ignored);
                if (m_udp)
                    natpmpRequest(n, NATPMP_PROTOCOL_UDP, m_udp, 0, r, ignored);
                closenatpmp(&n);
            }
        } else if (m_method == Method::Upnp && m_haveIgd) {
            const QByteArray tcp = QByteArray::number(m_tcp), udp = QByteArray::number(m_udp);
            UPNP_DeletePortMapping(m_urls.controlURL, m_data.first.servicetype, tcp.constData(), "TCP", nullptr);
            if (m_udp)
                UPNP_DeletePortMapping(m_urls.controlURL, m_data.first.servicetype, udp.constData(), "UDP", nullptr);
        }
        m_method = Method::None;
    }

    void report(quint64 generation, const Attempt& a)
    {
        QMutexLocker locker(&m_owner->lock);
        if (PortMapper* owner = m_owner->mapper)
            QMetaObject::invokeMethod(
                owner, [owner, generation, a] { owner->onAttempt(generation, a); }, Qt::QueuedConnection);
    }

    const Options m_options;
    std::shared_ptr<Owner> m_owner;
    quint16 m_tcp = 0;
    quint16 m_udp = 0;
    Method m_method = Method::None;
    bool m_haveIgd = false;
    bool m_upnpPermanent = false;
    UPNPUrls m_urls{};
    IGDdatas m_data{};
    char m_lanAddress[64] = {};

public:
    std::shared_ptr<Owner> owner() const { return m_owner; }
};

PortMapper::PortMapper(const Options& options, QObject* parent) : QObject(parent), m_options(options)
{
    qRegisterMetaType<pm::portmap::Attempt>();
    auto owner = std::make_shared<Worker::Owner>();
    owner->mapper = this;
    m_thread = new QThread; // no parent: it may have to outlive us (shutdown)
    m_thread->setObjectName(QStringLiteral("portmap"));
    m_worker = new Worker(m_options, owner);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    m_renew = new QTimer(this);
    m_renew->setSingleShot(true);
    connect(m_renew, &QTimer::timeout, this, &PortMapper::renewTick);
}

PortMapper::~PortMapper()
{
    shutdown();
}

void PortMapper::map(quint16 tcpPort, quint16 udpPort)
{
    if (m_shutDown || tcpPort == 0)
        return;
    ++m_generation;
    m_tcpPort = tcpPort;
    m_udpPort = udpPort;
    m_state = State::Trying;
    m_external = QHostAddress();
    m_method = Method::None;
    m_renew->stop();
    const quint64 g = m_generation;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, g, tcpPort, udpPort] { w->map(g, tcpPort, udpPort); }, Qt::QueuedConnection);
}

void PortMapper::unmap()
{
    if (m_shutDown)
        return;
    ++m_generation;
    m_renew->stop();
    m_tcpPort = m_udpPort = 0;
    m_state = State::Idle;
    m_external = QHostAddress();
    m_method = Method::None;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w] { w->unmap(); }, Qt::QueuedConnection);
}

void PortMapper::renewTick()
{
    if (m_shutDown || m_tcpPort == 0)
        return;
    const quint64 g = m_generation;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, g] { w->renew(g); }, Qt::QueuedConnection);
}

void PortMapper::onAttempt(quint64 generation, const Attempt& a)
{
    if (generation != m_generation || m_tcpPort == 0)
        return; // the ports changed or went meanwhile
    emit attempted(a);
    const int halfLeaseMs = a.leaseSeconds > 0 ? a.leaseSeconds * 500 : kRetryMs;
    if (a.ok) {
        const bool news = m_state != State::Mapped || a.external != m_external;
        m_state = State::Mapped;
        m_external = a.external;
        m_method = a.method;
        m_renew->start(std::max(kMinRenewMs, halfLeaseMs));
        if (news)
            emit mapped(m_external, m_method);
        return;
    }
    const bool news = m_state != State::Failed;
    m_state = State::Failed;
    m_external = QHostAddress();
    m_method = Method::None;
    m_renew->start(std::max(kMinRenewMs, std::min(kRetryMs, m_options.leaseSeconds * 500)));
    if (news)
        emit failed(a.detail);
}

void PortMapper::shutdown(int maxMs)
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_renew->stop();
    Worker* w = m_worker;
    const std::shared_ptr<Worker::Owner> owner = w->owner();
    {
        QMutexLocker locker(&owner->lock);
        owner->mapper = nullptr;
    }
    // After the jobs already queued, the removal last, then the thread ends.
    QMetaObject::invokeMethod(
        w,
        [w] {
            w->unmap();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (m_thread->wait(QDeadlineTimer(maxMs))) {
        delete m_thread;
    } else {
        // Still inside a library call (a discovery). The program is ending;
        // the thread cleans up after itself if it gets the chance.
        QThread* t = m_thread;
        QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    }
    m_thread = nullptr;
    m_worker = nullptr;
}

} // namespace pm::portmap
