// The shell around the session's rules: the game's calls go to the core
// with the time, the network's events too; the core's effects go to the
// network, the game's queue and the signals; one timer follows the core's
// next wake-up. Nothing here decides anything about the session.
#include "transport/transport.h"

#include "transport/socketnetwork.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace pm::transport {

const char* pathKindName(PathKind k)
{
    switch (k) {
    case PathKind::None:
        return "none";
    case PathKind::Direct:
        return "direct";
    case PathKind::Relayed:
        return "relayed";
    }
    // Reached only by a value outside the enum. Without a default label the compiler can warn when
    // a new kind has no case.
    return "?";
}

const char* resultName(Result r)
{
    switch (r) {
    case Result::Ok:
        return "Ok";
    case Result::Failed:
        return "Failed";
    case Result::AlreadyInitialised:
        return "AlreadyInitialised";
    case Result::NotInitialised:
        return "NotInitialised";
    case Result::InvalidParam:
        return "InvalidParam";
    case Result::InvalidPlayer:
        return "InvalidPlayer";
    case Result::NoSession:
        return "NoSession";
    case Result::SessionGone:
        return "SessionGone";
    case Result::SessionFull:
        return "SessionFull";
    case Result::SessionBusy:
        return "SessionBusy";
    case Result::SessionClosed:
        return "SessionClosed";
    case Result::WrongApplication:
        return "WrongApplication";
    case Result::Timeout:
        return "Timeout";
    }
    return "?";
}

// The core's Io and the network's events, one way in and one way out.
class Transport::Shell : public SessionCore::Io, public NetworkEvents {
public:
    explicit Shell(Transport& t) : m_t(t) { }

    // ---- Io
    void write(LinkId link, const QByteArray& frame) override
    {
        // Frames written while frozen are dropped, not kept for later.
        if (!m_t.m_frozen)
            m_t.m_network->write(link, frame);
    }
    void close(LinkId link) override { m_t.m_network->close(link); }
    LinkId connect(const QHostAddress& address, quint16 port) override { return m_t.m_network->connect(address, port); }
    qint64 unsent(LinkId link) const override { return m_t.m_network->unsent(link); }
    // A sessionPort of 0 in the options means the port of the address given to
    // initialiseConnection().
    quint16 listen() override
    {
        // One well-known port is what a host forwards on its router.
        return m_t.m_network->listen(m_t.m_options.sessionPort ? m_t.m_options.sessionPort : m_t.m_address.port);
    }
    void stopListening() override { m_t.m_network->stopListening(); }
    bool startResponder() override
    {
        // The responder keeps this bare pointer, so it must be stopped before the core goes.
        SessionCore* core = m_t.m_core.get();
        return m_t.m_network->startResponder(m_t.m_address.port,
                                             [core](const wire::Guid& app) { return core->answer(app); });
    }
    void stopResponder() override { m_t.m_network->stopResponder(); }
    Inbox& inbox() override { return m_t.m_inbox; }
    void waiting() override { m_t.inboxChanged(); }
    void opened(Result r) override
    {
        m_t.later([t = &m_t, r] { emit t->opened(r); });
    }
    void playerCreated(Result r, qint32 id) override
    {
        m_t.later([t = &m_t, r, id] { emit t->playerCreated(r, id); });
    }
    void openChanged(bool open, bool hosting) override
    {
        // Fields that do not apply are forced to false or 0, so that the comparison below sees
        // real changes only. A member who does not host gets its link port and a search port of 0.
        OpenPorts p;
        p.open = open;
        p.hosting = open && hosting;
        p.linkPort = open ? m_t.m_core->listenPort() : 0;
        p.searchPort = p.hosting ? m_t.m_address.port : 0;
        if (p == m_t.m_openPorts)
            return;
        m_t.m_openPorts = p;
        // The ports travel by value: each signal tells the state at its own change, even if
        // another change follows before it is delivered.
        m_t.later([t = &m_t, p] { emit t->openPortsChanged(p); });
    }

    void pathsChanged() override
    {
        // Several changes in one turn of the loop make one signal. The flag is cleared before the
        // emit, so a change caused by a slot posts a new one.
        if (m_pathsPosted)
            return;
        m_pathsPosted = true;
        m_t.later([this] {
            m_pathsPosted = false;
            emit m_t.pathsChanged();
        });
    }

    void outsideJoinerArrived(const QHostAddress& at, quint16 port) override
    {
        m_t.later([t = &m_t, at, port] { emit t->outsideJoinerArrived(at, port); });
    }

    // ---- NetworkEvents
    void accepted(LinkId link, const QHostAddress& from, const QHostAddress& local) override
    {
        // This and the next four events share one pattern: the core gets the event with the time,
        // then rearm() follows, since the event may have moved the core's next deadline.
        m_t.m_core->accepted(m_t.now(), link, from, local);
        m_t.rearm();
    }
    void connected(LinkId link) override
    {
        m_t.m_core->connected(m_t.now(), link);
        m_t.rearm();
    }
    void frame(LinkId link, const wire::Frame& frame) override
    {
        m_t.m_core->frame(m_t.now(), link, frame);
        m_t.rearm();
    }
    void data(LinkId link, quint32 peer, quint32 seq, QByteArray payload) override
    {
        m_t.m_core->data(m_t.now(), link, peer, seq, std::move(payload));
        m_t.rearm();
    }
    void down(LinkId link) override
    {
        m_t.m_core->linkDown(m_t.now(), link);
        m_t.rearm();
    }
    // The timer is not rearmed here, so what the core does on this event must not bring its next
    // wake-up forward.
    void drained(LinkId link) override { m_t.m_core->drained(m_t.now(), link); }

private:
    Transport& m_t;
    bool m_pathsPosted = false;
};

// Runs f from the event loop, in the order posted, once the current call has returned. Signals
// sent this way cannot let a slot call back into a core that is still in the middle of its work.
template <class F> void Transport::later(F f)
{
    // Bound to this object: a transport destroyed meanwhile reports nothing.
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

std::unique_ptr<Transport> Transport::create(const Options& options)
{
    return create(options, std::make_unique<SocketNetwork>(options.maxUnsentBytes));
}

std::unique_ptr<Transport> Transport::create(const Options& options, std::unique_ptr<Network> network)
{
    return std::unique_ptr<Transport>(new Transport(options, std::move(network)));
}

// Tidies what a player typed: " [::1] " is trimmed to five characters, of which the middle three,
// "::1", remain. A port of 0 becomes the default port.
Address Transport::makeAddress(const QString& host, quint16 port)
{
    QString h = host.trimmed();
    // An IPv6 address as URLs write it.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    return Address{h, port == 0 ? kDefaultPort : port};
}

namespace {

// Copies field by field, so a new option reaches the core only once it is added here.
SessionCore::Config coreConfig(const Transport::Options& o)
{
    SessionCore::Config c;
    c.maxNameLength = o.maxNameLength;
    c.quietMs = o.quietMs;
    c.deadMs = o.deadMs;
    c.handshakeMs = o.handshakeMs;
    c.firstFrameMs = o.firstFrameMs;
    c.silentPairMs = o.silentPairMs;
    c.maxQueuedMessages = o.maxQueuedMessages;
    c.maxQueuedBytes = o.maxQueuedBytes;
    c.maxQueuedNotifications = o.maxQueuedNotifications;
    c.maxUnsentBytes = o.maxUnsentBytes;
    c.maxUnackedBytes = o.maxUnackedBytes;
    c.maxHalfOpenPerAddress = o.maxHalfOpenPerAddress;
    c.maxHalfOpen = o.maxHalfOpen;
    c.admissionsPerSource = o.admissionsPerSource;
    c.admissionRefillMs = o.admissionRefillMs;
    return c;
}

} // namespace

Transport::Transport(const Options& options, std::unique_ptr<Network> network)
    : m_options(options)
    , m_inbox(Inbox::Limits{options.maxQueuedMessages, options.maxQueuedBytes, options.maxQueuedNotifications})
    , m_shell(std::make_unique<Shell>(*this))
    , m_network(std::move(network))
{
    // Must come before coreConfig() so that the core gets the limited value: 0 becomes 1, and
    // anything above the cap becomes the cap.
    m_options.maxNameLength = std::clamp(m_options.maxNameLength, 1, kMaxNameLength);
    // Events go on to m_core, which is made just below; the network must report nothing in
    // between.
    m_network->setEvents(m_shell.get());
    m_core = std::make_unique<SessionCore>(coreConfig(m_options), *m_shell,
                                           [] { return QRandomGenerator::system()->generate64(); });
    m_tick = new QTimer(this);
    // Each shot is set for one due time, and rearm() sets the next, so an idle core costs no
    // regular ticks.
    m_tick->setSingleShot(true);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &Transport::onTick);
}

Transport::~Transport()
{
    // Done while core, shell and network all still exist, because leaving the session may call on
    // each of them.
    release();
    m_network->cancelSearch();
}

Now Transport::now() const
{
    // Both clocks are read together for the core; rearm() reckons with the monotonic one alone.
    return Now{m_clock.monotonicMs(), m_clock.boottimeMs()};
}

// Sets the timer to the core's next due time. It must follow each call that may change that time,
// or the core wakes late.
void Transport::rearm()
{
    if (m_frozen)
        return;
    const qint64 due = m_core->nextWake();
    // A negative time means that the core has nothing planned.
    if (due < 0) {
        m_tick->stop();
        m_tickDue = -1;
        return;
    }
    // Most calls leave the due time as it was, and a running timer is then left alone.
    if (due == m_tickDue && m_tick->isActive())
        return;
    m_tickDue = due;
    // Due at 5000 with the clock at 4800 waits 200 ms; due at 4700 waits 0 and fires on the next
    // turn of the loop. A wait too long for an int is cut, and the early tick simply arms the
    // timer again.
    const qint64 wait = std::max<qint64>(0, due - m_clock.monotonicMs());
    m_tick->start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

void Transport::onTick()
{
    if (m_frozen)
        return;
    ++m_stats.timerWakeups;
    // This shot is spent, so its due time no longer describes a running timer.
    m_tickDue = -1;
    m_core->tick(now());
    rearm();
}

Stats Transport::stats() const
{
    // Only the timer wake-ups are counted here; the other numbers are fetched from the network and
    // the core on each call.
    Stats s = m_stats;
    s.socketWakeups = m_network->readWakeups();
    const SessionCore::Counts& c = m_core->counts();
    s.refusedClaims = c.refusedClaims;
    s.relayCuts = c.relayCuts;
    s.evictedHandshakes = c.evictedHandshakes;
    s.stalls = c.stalls;
    return s;
}

void Transport::inboxChanged()
{
    // At most one signal is on its way at a time, however many messages arrive meanwhile.
    if (m_inbox.empty() || m_waitingPosted)
        return;
    // A game that polls pays nothing for the signal: posting it wakes the
    // event loop once more for every message of a quick exchange.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Transport::messagesWaiting);
    if (!isSignalConnected(signal))
        return;
    m_waitingPosted = true;
    later([this] {
        // Cleared before the emit, so a message that arrives during the slot posts a new signal.
        // The inbox is checked again because the game may have emptied it by polling.
        m_waitingPosted = false;
        if (!m_inbox.empty())
            emit messagesWaiting();
    });
}

// Whoever connects late still hears of what already waits.
void Transport::connectNotify(const QMetaMethod& signal)
{
    // Needed because inboxChanged() posts nothing while no one is connected, and the messages
    // already waiting would raise no signal by themselves.
    if (signal == QMetaMethod::fromSignal(&Transport::messagesWaiting) && !m_inbox.empty())
        inboxChanged();
}

Result Transport::initialiseConnection(const Address& address)
{
    // The address is set once for the life of the transport; release() does not undo it.
    if (m_initialised)
        return Result::AlreadyInitialised;
    m_initialised = true;
    m_address = address;
    // A caller may fill in an Address without makeAddress(), so the zero port is handled here as
    // well.
    if (m_address.port == 0)
        m_address.port = kDefaultPort;
    return Result::Ok;
}

void Transport::startEnumeration(const QUuid& appGuid, int timeoutMs)
{
    // Failures too arrive by signal, with an empty list, and after this call has returned.
    const auto fail = [this](Result r) { later([this, r] { emit sessionsEnumerated(r, {}); }); };
    if (!m_initialised)
        return fail(Result::NotInitialised);
    if (m_searching)
        return fail(Result::Failed);
    Network::SearchRequest request;
    request.app = session::toGuid(appGuid);
    request.hostText = m_address.host;
    request.port = m_address.port;
    request.loopbackOnly = m_options.loopbackOnly;
    request.timeoutMs = timeoutMs > 0 ? timeoutMs : m_options.enumTimeoutMs;
    const bool started = m_network->search(request, [this](Result r, const QList<FoundSession>& found) {
        // Cleared before the signal goes out, so a slot may start the next search at once.
        m_searching = false;
        QList<SessionDesc> list;
        for (const FoundSession& f : found) {
            SessionDesc e;
            e.appGuid = session::fromGuid(f.session.app);
            QString name = session::fromU16(f.session.name);
            // The name comes from another machine. Control characters go before the cut so that
            // they use up no room: with a cap of 4, "a", a newline and "bcde" give "abcd".
            name.removeIf(session::isControl);
            e.name = name.left(m_options.maxNameLength);
            e.maxPlayers = f.session.maxPlayers;
            e.currentPlayers = f.session.current;
            e.flags = f.session.flags;
            e.hostAddress = f.host;
            e.hostPort = f.tcpPort;
            e.instance = f.session.instance;
            list << e;
        }
        emit sessionsEnumerated(r, list);
    });
    if (!started)
        return fail(Result::Failed);
    // Set only after search() has accepted, which relies on the network not calling back before it
    // returns.
    m_searching = true;
}

void Transport::open(const SessionDesc& desc, OpenMode mode)
{
    const auto fail = [this](Result r) { later([this, r] { emit opened(r); }); };
    if (!m_initialised)
        return fail(Result::NotInitialised);
    // A name with control characters is refused here, whereas one found by a search is stripped of
    // them.
    if (std::any_of(desc.name.begin(), desc.name.end(), session::isControl))
        return fail(Result::InvalidParam);
    m_core->open(now(), desc, mode);
    rearm();
}

void Transport::createPlayer(const QString& friendlyName, const QString&)
{
    if (std::any_of(friendlyName.begin(), friendlyName.end(), session::isControl)) {
        // Id 0 stands for no player. The refusal comes by signal, as the core's own answer does.
        later([this] { emit playerCreated(Result::InvalidParam, 0); });
        return;
    }
    m_core->createPlayer(now(), friendlyName);
    rearm();
}

Result Transport::destroyPlayer(qint32 id)
{
    const Result r = m_core->destroyPlayer(now(), id);
    rearm();
    return r;
}

Result Transport::sessionDesc(SessionDesc& out) const
{
    return m_core->sessionDesc(out);
}

Result Transport::setSessionDesc(const SessionDesc& desc)
{
    // Checked first, so a bad name without a session is reported as NoSession.
    if (!m_core->sessionOpen())
        return Result::NoSession;
    if (std::any_of(desc.name.begin(), desc.name.end(), session::isControl))
        return Result::InvalidParam;
    const Result r = m_core->setSessionDesc(now(), desc);
    rearm();
    return r;
}

Result Transport::send(qint32 from, qint32 to, const Message& message)
{
    const Result r = m_core->send(now(), from, to, message.bytes());
    rearm();
    return r;
}

int Transport::messageCount(qint32 playerId) const
{
    // The inbox belongs to the local player, so any other id counts 0. The test for 0 keeps an id
    // of 0 from matching a localId() of 0.
    return playerId != 0 && playerId == m_core->localId() ? m_inbox.size() : 0;
}

Result Transport::receive(qint32& senderId, Message& message)
{
    QByteArray bytes;
    // Takes the message out of the inbox. Failed means that none was waiting, and message is then
    // left as it was.
    if (!m_inbox.take(senderId, bytes))
        return Result::Failed;
    message = Message::fromBytes(std::move(bytes));
    return Result::Ok;
}

Result Transport::playerName(qint32 id, QString& name) const
{
    if (const auto live = m_core->playerName(id)) {
        name = *live;
        return Result::Ok;
    }
    // Messages from a player who has left may still be waiting; the inbox keeps the name so that
    // the game can tell who sent them.
    if (const auto departed = m_inbox.departedName(id)) {
        name = *departed;
        return Result::Ok;
    }
    return Result::InvalidPlayer;
}

QList<PlayerInfo> Transport::players() const
{
    return m_core->players();
}

quint16 Transport::sessionPort() const
{
    return m_core->listenPort();
}

void Transport::release()
{
    // Leaving comes before the clearing, so whatever it still puts into the inbox is thrown away
    // too. Signals already posted are still delivered.
    m_core->leave(true);
    m_inbox.clear();
    m_network->cancelSearch();
    // Reset by hand: a cancelled search does not run its callback, and sessionsEnumerated() is not
    // emitted for it.
    m_searching = false;
    m_tick->stop();
    m_tickDue = -1;
}

// ---------------------------------------------------------------- test seams

void Transport::crash()
{
    // Passes false where release() passes true, and leaves the inbox and a running search alone.
    m_core->leave(false);
    rearm();
}

void Transport::freeze()
{
    // Stopping the timer is not enough, since the next game call would rearm it; the flag holds
    // back rearm(), onTick() and outgoing frames.
    m_frozen = true;
    m_tick->stop();
    m_tickDue = -1;
    m_network->freeze();
}

void Transport::stallForTest(int ms)
{
    // The timer is left running: a tick that falls into the stall returns from onTick() without
    // reaching the core.
    m_frozen = true;
    m_network->setPaused(true);
    QTimer::singleShot(ms, this, [this] {
        // Must come before the network resumes: setPaused(false) reads the waiting bytes at once,
        // and the core's replies would be dropped while the flag is set.
        m_frozen = false;
        m_network->setPaused(false);
        // The heartbeat runs now, late: the core sees how late.
        m_tick->start(0);
    });
}

bool Transport::sendRawForTest(qint32 to, const QByteArray& bytes)
{
    const LinkId l = m_core->linkTo(to);
    return l && m_network->writeRaw(l, bytes);
}

qint64 Transport::unsentBytesForTest(qint32 to) const
{
    // -1 means no such player or ourselves; 0 means that nothing is waiting, or that we have no
    // link of our own to that player.
    if (!m_core->playerName(to) || to == m_core->localId())
        return -1;
    const LinkId l = m_core->linkTo(to);
    return l ? m_network->unsent(l) : 0;
}

void Transport::setReachable(const Reach& reach)
{
    m_core->setReach(now(), reach);
    rearm();
}

PathKind Transport::pathTo(qint32 id) const
{
    return m_core->pathTo(id);
}

bool Transport::relayedForTest(qint32 to) const
{
    return m_core->relayedTo(to);
}

void Transport::cutLinkForTest(qint32 to)
{
    const LinkId l = m_core->linkTo(to);
    if (!l)
        return;
    m_core->cutLink(now(), to);
    rearm();
}

} // namespace pm::transport
