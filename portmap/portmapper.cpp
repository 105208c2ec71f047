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

// A router answers a check well before the lease ends; never check more
// often than this, whatever a test's short lease says.
constexpr int kMinCheckMs = 1000;
// While nothing answers, try again this often (or at half the lease if shorter).
constexpr int kRetryMs = 5 * 60 * 1000;

QString natpmpError(int rc)
{
    return QStringLiteral("NAT-PMP: %1 (%2)").arg(QString::fromUtf8(strnatpmperr(rc))).arg(rc);
}

} // namespace

bool natpmpEpochWentBack(quint32 lastEpoch, qint64 lastAtMs, quint32 epoch, qint64 nowMs)
{
    const qint64 passed = std::max<qint64>(0, nowMs - lastAtMs) / 1000;
    return qint64(epoch) < qint64(lastEpoch) + passed * 7 / 8 - 2;
}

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
// check, a renewal or a removal needs: which ports, by which protocol, the
// port the router gave us outside, NAT-PMP's epoch, and for UPnP the
// router's control address found by the last discovery.
class PortMapper::Worker : public QObject {
public:
    // The owner goes away while a job may still run: the worker posts its
    // results only while the owner is there, under this lock.
    struct Owner {
        QMutex lock;
        PortMapper* mapper = nullptr;
    };

    Worker(const Options& options, std::shared_ptr<Owner> owner) : m_options(options), m_owner(std::move(owner))
    {
        m_clock.start();
    }
    ~Worker() override { forgetIgd(); }

    void map(quint64 generation, quint16 tcp, quint16 udp)
    {
        if (m_method != Method::None && (tcp != m_tcp || udp != m_udp))
            remove();
        m_tcp = tcp;
        m_udp = udp;
        m_extTcp = 0;
        m_udpMapped = false;
        m_epochKnown = false;
        report(generation, attempt(Method::None));
    }

    // A check of what is mapped; the lease is renewed when half of it is gone.
    void check(quint64 generation)
    {
        if (m_tcp == 0)
            return;
        const bool renewDue = m_leaseMs > 0 && m_clock.elapsed() - m_grantedAt >= m_leaseMs / 2;
        Attempt a;
        if (m_method == Method::Upnp && m_options.upnp && !renewDue && upnpStillThere(a)) {
            a.ok = true;
            a.method = Method::Upnp;
            a.externalTcpPort = m_extTcp;
            a.leaseSeconds = int(m_leaseMs / 1000);
            return report(generation, a);
        }
        const bool wasMapped = m_method != Method::None;
        const bool entryGone = a.restored; // upnpStillThere found it missing
        // The way that worked last time first; a router that changed (or
        // restarted on another control port) is looked for afresh.
        a = attempt(m_method);
        a.restored = a.ok && wasMapped && (a.restored || entryGone);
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

    bool epochWentBack(std::uint32_t epoch)
    {
        const qint64 nowMs = m_clock.elapsed();
        const bool back = m_epochKnown && natpmpEpochWentBack(m_epoch, m_epochAt, epoch, nowMs);
        m_epochKnown = true;
        m_epoch = epoch;
        m_epochAt = nowMs;
        return back;
    }

    // lifetime 0 removes the mapping.
    bool natpmpRequest(natpmp_t& n, int protocol, quint16 port, quint16 external, int lifetime, natpmpresp_t& r,
                       QString& detail, int* rcOut = nullptr)
    {
        int rc = sendnewportmappingrequest(&n, protocol, port, external, std::uint32_t(lifetime));
        if (rc >= 0)
            rc = natpmpAwait(n, r);
        if (rcOut)
            *rcOut = rc;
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
                a.routerCannotForward = rc == NATPMP_ERR_NETWORKFAILURE;
            } else {
                if (epochWentBack(r.epoch))
                    a.restored = true;
                in_addr ext = r.pnu.publicaddress.addr;
                a.external = QHostAddress(ntohl(ext.s_addr));
                // Ask for the port we had outside (a renewal keeps it), else ours.
                const quint16 wanted = m_extTcp ? m_extTcp : m_tcp;
                ok = natpmpRequest(n, NATPMP_PROTOCOL_TCP, m_tcp, wanted, m_options.leaseSeconds, r, a.detail, &rc);
                a.routerCannotForward = rc == NATPMP_ERR_NETWORKFAILURE;
                if (ok) {
                    epochWentBack(r.epoch);
                    m_extTcp = a.externalTcpPort = r.pnu.newportmapping.mappedpublicport;
                    a.leaseSeconds = int(r.pnu.newportmapping.lifetime);
                }
                if (ok && m_udp != 0 && m_udp == m_tcp && m_extTcp == m_tcp) {
                    // Only older players' searches need it; without it we still host.
                    natpmpresp_t u{};
                    QString ignored;
                    m_udpMapped
                        = natpmpRequest(n, NATPMP_PROTOCOL_UDP, m_udp, m_udp, m_options.leaseSeconds, u, ignored)
                        && u.pnu.newportmapping.mappedpublicport == m_udp;
                }
            }
            closenatpmp(&n);
        }
        a.natpmpMs += t.elapsed();
        if (ok) {
            a.ok = true;
            a.method = m_method = Method::NatPmp;
            granted(a.leaseSeconds);
        }
        return ok;
    }

    void granted(int leaseSeconds)
    {
        m_grantedAt = m_clock.elapsed();
        m_leaseMs = qint64(leaseSeconds) * 1000;
    }

    void forgetIgd()
    {
        if (m_haveIgd)
            FreeUPNPUrls(&m_urls);
        m_haveIgd = false;
        m_urls = UPNPUrls{};
        m_data = IGDdatas{};
    }

    bool discoverIgd(Attempt& a)
    {
        forgetIgd();
        int error = 0;
        UPNPDev* devices = upnpDiscover(m_options.discoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices) {
            a.detail = QStringLiteral("UPnP: no router answered the discovery");
            return false;
        }
        const int igd = UPNP_GetValidIGD(devices, &m_urls, &m_data, m_lanAddress, sizeof m_lanAddress);
        freeUPNPDevlist(devices);
        if (igd == 0) {
            a.detail = QStringLiteral("UPnP: no gateway among the devices found");
            return false;
        }
        m_haveIgd = true;
        if (igd != 1) {
            a.detail = QStringLiteral("UPnP: the gateway says it is not connected");
            a.routerCannotForward = true;
            // What it says its outside address is, all the same: the line
            // must know whether it is one of a provider's.
            if (a.external.isNull())
                a.external = upnpExternal();
            forgetIgd();
            return false;
        }
        return true;
    }

    QHostAddress upnpExternal()
    {
        char ext[64] = {};
        if (UPNP_GetExternalIPAddress(m_urls.controlURL, m_data.first.servicetype, ext) == UPNPCOMMAND_SUCCESS)
            return QHostAddress(QString::fromLatin1(ext));
        return {};
    }

    // Adds our port at `external` outside; returns the UPnP error code.
    int upnpAddAt(const char* protocol, quint16 port, quint16 external)
    {
        const QByteArray p = QByteArray::number(port), e = QByteArray::number(external);
        const QByteArray desc = m_options.description.toUtf8();
        const QByteArray lease = QByteArray::number(m_upnpPermanent ? 0 : m_options.leaseSeconds);
        int rc = UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, e.constData(), p.constData(),
                                     m_lanAddress, desc.constData(), protocol, nullptr, lease.constData());
        if (rc == 725) { // OnlyPermanentLeasesSupported: we remove it ourselves
            m_upnpPermanent = true;
            rc = UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, e.constData(), p.constData(),
                                     m_lanAddress, desc.constData(), protocol, nullptr, "0");
        }
        return rc;
    }

    QString upnpError(int rc) const
    {
        return QStringLiteral("UPnP: %1 (%2)").arg(QString::fromUtf8(strupnperror(rc))).arg(rc);
    }

    // The TCP port, at the port we had outside, else ours, else (another
    // machine holds it there) one the router picks, else the next few.
    bool upnpAddTcp(QString& detail)
    {
        const quint16 wanted = m_extTcp ? m_extTcp : m_tcp;
        int rc = upnpAddAt("TCP", m_tcp, wanted);
        if (rc == UPNPCOMMAND_SUCCESS) {
            m_extTcp = wanted;
            return true;
        }
        if (rc == 718) { // ConflictInMappingEntry
            const QByteArray p = QByteArray::number(m_tcp), e = QByteArray::number(wanted);
            const QByteArray desc = m_options.description.toUtf8();
            const QByteArray lease = QByteArray::number(m_upnpPermanent ? 0 : m_options.leaseSeconds);
            char reserved[8] = {};
            const int any
                = UPNP_AddAnyPortMapping(m_urls.controlURL, m_data.first.servicetype, e.constData(), p.constData(),
                                         m_lanAddress, desc.constData(), "TCP", nullptr, lease.constData(), reserved);
            const int port = QByteArray(reserved).toInt();
            if (any == UPNPCOMMAND_SUCCESS && port > 0 && port <= 0xffff) {
                m_extTcp = quint16(port);
                return true;
            }
            // A first-generation gateway: try the ports that follow ours.
            for (int next = wanted + 1; next <= std::min(0xffff, wanted + kMaxPortTries) && rc == 718; ++next) {
                rc = upnpAddAt("TCP", m_tcp, quint16(next));
                if (rc == UPNPCOMMAND_SUCCESS) {
                    m_extTcp = quint16(next);
                    return true;
                }
            }
        }
        detail = upnpError(rc);
        return false;
    }

    // Whether the router still forwards our port to us. Marks a.restored
    // when it does not (or does not answer where it did).
    bool upnpStillThere(Attempt& a)
    {
        QElapsedTimer t;
        t.start();
        bool there = false;
        if (m_haveIgd && m_extTcp != 0) {
            const QByteArray e = QByteArray::number(m_extTcp);
            char client[64] = {}, port[8] = {}, desc[80] = {}, enabled[8] = {}, lease[16] = {};
            const int rc = UPNP_GetSpecificPortMappingEntry(m_urls.controlURL, m_data.first.servicetype, e.constData(),
                                                            "TCP", nullptr, client, port, desc, enabled, lease);
            if (rc == UPNPCOMMAND_SUCCESS) {
                there = qstrcmp(client, m_lanAddress) == 0 && QByteArray(port).toInt() == m_tcp;
                a.restored = !there;
                a.external = upnpExternal();
                there = there && !a.external.isNull();
            } else {
                // 714 NoSuchEntryInArray: it forgot us; anything else: it
                // stopped answering there (a restarted router listens on
                // another port), and is looked for afresh. Either way the
                // forward is added again.
                a.restored = true;
                if (rc != 714)
                    forgetIgd();
            }
        }
        a.upnpMs += t.elapsed();
        return there;
    }

    bool upnpMap(Attempt& a, bool discover)
    {
        QElapsedTimer t;
        t.start();
        bool ok = (m_haveIgd && !discover) || discoverIgd(a);
        if (ok) {
            a.external = upnpExternal();
            m_upnpPermanent = false;
            ok = upnpAddTcp(a.detail);
            // Only older players' searches need the UDP port; without it we still host.
            if (ok && m_udp != 0 && m_udp == m_tcp && m_extTcp == m_tcp)
                m_udpMapped = upnpAddAt("UDP", m_udp, m_udp) == UPNPCOMMAND_SUCCESS;
            if (!ok && !discover) {
                // The router we knew stopped answering; the caller looks afresh.
                forgetIgd();
            }
        }
        a.upnpMs += t.elapsed();
        if (ok) {
            a.ok = true;
            a.method = m_method = Method::Upnp;
            a.externalTcpPort = m_extTcp;
            a.leaseSeconds = m_upnpPermanent ? 0 : m_options.leaseSeconds;
            granted(a.leaseSeconds);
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
                natpmpRequest(n, NATPMP_PROTOCOL_TCP, m_tcp, 0, 0, r, ignored);
                if (m_udpMapped)
                    natpmpRequest(n, NATPMP_PROTOCOL_UDP, m_udp, 0, 0, r, ignored);
                closenatpmp(&n);
            }
        } else if (m_method == Method::Upnp && m_haveIgd) {
            const QByteArray tcp = QByteArray::number(m_extTcp), udp = QByteArray::number(m_udp);
            UPNP_DeletePortMapping(m_urls.controlURL, m_data.first.servicetype, tcp.constData(), "TCP", nullptr);
            if (m_udpMapped)
                UPNP_DeletePortMapping(m_urls.controlURL, m_data.first.servicetype, udp.constData(), "UDP", nullptr);
        }
        m_method = Method::None;
        m_extTcp = 0;
        m_udpMapped = false;
    }

    void report(quint64 generation, const Attempt& a)
    {
        QMutexLocker locker(&m_owner->lock);
        if (PortMapper* owner = m_owner->mapper)
            QMetaObject::invokeMethod(
                owner, [owner, generation, a] { owner->onAttempt(generation, a); }, Qt::QueuedConnection);
    }

    // Ports after ours tried on a gateway that cannot pick one itself.
    static constexpr int kMaxPortTries = 16;

    const Options m_options;
    std::shared_ptr<Owner> m_owner;
    QElapsedTimer m_clock;
    quint16 m_tcp = 0;
    quint16 m_udp = 0;
    quint16 m_extTcp = 0; // the TCP port outside, once granted
    bool m_udpMapped = false;
    Method m_method = Method::None;
    qint64 m_grantedAt = 0;
    qint64 m_leaseMs = 0; // 0: permanent
    bool m_epochKnown = false;
    std::uint32_t m_epoch = 0;
    qint64 m_epochAt = 0;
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
    m_tick = new QTimer(this);
    m_tick->setSingleShot(true);
    connect(m_tick, &QTimer::timeout, this, &PortMapper::checkTick);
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
    m_externalPort = 0;
    m_method = Method::None;
    m_last = Attempt{};
    m_everMapped = false;
    m_tick->stop();
    emit asked(tcpPort);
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
    m_tick->stop();
    const bool wasAsked = m_tcpPort != 0;
    m_tcpPort = m_udpPort = 0;
    m_state = State::Idle;
    m_external = QHostAddress();
    m_externalPort = 0;
    m_method = Method::None;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w] { w->unmap(); }, Qt::QueuedConnection);
    if (wasAsked)
        emit released();
}

void PortMapper::checkTick()
{
    if (m_shutDown || m_tcpPort == 0)
        return;
    const quint64 g = m_generation;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, g] { w->check(g); }, Qt::QueuedConnection);
}

void PortMapper::onAttempt(quint64 generation, const Attempt& a)
{
    if (generation != m_generation || m_tcpPort == 0)
        return; // the ports changed or went meanwhile
    m_last = a;
    emit attempted(a);
    const int checkMs = std::max(kMinCheckMs, m_options.checkSeconds * 1000);
    const int halfLeaseMs = a.leaseSeconds > 0 ? a.leaseSeconds * 500 : checkMs;
    if (a.ok) {
        const bool news = m_state != State::Mapped || a.external != m_external || a.externalTcpPort != m_externalPort;
        m_state = State::Mapped;
        m_everMapped = true;
        m_external = a.external;
        m_externalPort = a.externalTcpPort;
        m_method = a.method;
        m_tick->start(std::max(kMinCheckMs, std::min(checkMs, halfLeaseMs)));
        if (news)
            emit mapped(m_external, m_method, m_externalPort);
        return;
    }
    const bool news = m_state != State::Failed;
    m_state = State::Failed;
    m_external = QHostAddress();
    m_externalPort = 0;
    m_method = Method::None;
    // A forward that was there and went is looked for again soon (a router
    // restarting answers within seconds); one never granted, less often.
    const int retryMs = m_everMapped ? checkMs : kRetryMs;
    m_tick->start(std::max(kMinCheckMs, std::min(retryMs, m_options.leaseSeconds * 500)));
    if (news)
        emit failed(a.detail);
}

void PortMapper::shutdown(int maxMs)
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_tick->stop();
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
