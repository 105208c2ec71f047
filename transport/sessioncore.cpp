// The core's face: the game's calls, links as the core sees them, the
// dispatch of frames by link role, and time (the heartbeat and stalls).
// Joining is in handshake.cpp, data between players in delivery.cpp, the
// roster and the host's succession in roster.cpp.
#include "transport/sessioncore.h"

#include "transport/framebytes.h"

#include <algorithm>
#include <cstring>

namespace pm::transport {

using wire::Kind;

namespace session {

wire::Guid toGuid(const QUuid& u)
{
    const QByteArray b = u.toRfc4122();
    wire::Guid g{};
    std::memcpy(g.data(), b.constData(), g.size());
    return g;
}

QUuid fromGuid(const wire::Guid& g)
{
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(g.data()), qsizetype(g.size())));
}

std::u16string toU16(const QString& s)
{
    const QString c = s.left(kMaxNameLength);
    return std::u16string(reinterpret_cast<const char16_t*>(c.utf16()), std::size_t(c.size()));
}

QString fromU16(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

bool isMappedIpv4(const QHostAddress& a)
{
    bool ok = false;
    a.toIPv4Address(&ok);
    return ok;
}

bool isLocalOnly(const QHostAddress& a)
{
    if (a.isNull() || a.isLoopback() || a.isLinkLocal())
        return true;
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    if (v4) {
        const auto in = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
        return in(0x0a000000, 8) || in(0xac100000, 12) || in(0xc0a80000, 16) || in(0x64400000, 10)
            || in(0xa9fe0000, 16);
    }
    const Q_IPV6ADDR b = a.toIPv6Address();
    return (b[0] & 0xfe) == 0xfc;
}

wire::Ipv6 toWire6(const QHostAddress& a)
{
    wire::Ipv6 out{};
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR b = a.toIPv6Address();
        std::copy(b.c, b.c + 16, out.begin());
    }
    return out;
}

QHostAddress fromWire6(const wire::Ipv6& w)
{
    if (std::all_of(w.begin(), w.end(), [](std::uint8_t b) { return b == 0; }))
        return {};
    Q_IPV6ADDR b;
    std::copy(w.begin(), w.end(), b.c);
    return QHostAddress(b);
}

QHostAddress addressOf(const wire::Where& w)
{
    return w.ipv4 ? QHostAddress(w.ipv4) : fromWire6(w.ipv6);
}

// A line break in a name once put lines of its own into the chat.
bool isControl(QChar c)
{
    const auto cat = c.category();
    return cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

} // namespace session

using namespace session;

SessionCore::SessionCore(const Config& config, Io& io, std::function<quint64()> random)
    : m_config(config)
    , m_io(io)
    , m_random(std::move(random))
    , m_state(Closed{Result::Ok})
{
    m_config.maxNameLength = std::clamp(m_config.maxNameLength, 1, kMaxNameLength);
}

SessionCore::~SessionCore() = default;

// ---------------------------------------------------------------- state

// Every change of the session's state goes through here.
void SessionCore::setState(State state)
{
    m_state = std::move(state);
    reportOpen();
}

bool SessionCore::sessionOpen() const
{
    return !in<Closed>() && !in<Connecting>();
}

bool SessionCore::hosting() const
{
    return in<Host>() != nullptr;
}

// Before opened() reports, or before createPlayer() does.
bool SessionCore::joining() const
{
    return in<Connecting>() || in<Welcomed>() || in<Requested>();
}

bool SessionCore::handshaking() const
{
    return joining() || in<Linking>();
}

LinkId SessionCore::joinLink() const
{
    if (const auto* s = in<Connecting>())
        return s->hostLink;
    if (const auto* s = in<Welcomed>())
        return s->hostLink;
    if (const auto* s = in<Requested>())
        return s->hostLink;
    return 0;
}

qint64 SessionCore::joinStarted() const
{
    if (const auto* s = in<Connecting>())
        return s->startedAt;
    if (const auto* s = in<Welcomed>())
        return s->startedAt;
    if (const auto* s = in<Requested>())
        return s->startedAt;
    if (const auto* s = in<Linking>())
        return s->startedAt;
    return 0;
}

const char* SessionCore::stateName() const
{
    static const char* const names[]
        = {"Closed", "Connecting", "Welcomed", "Requested", "Linking", "Member", "BetweenHosts", "Host"};
    return names[m_state.index()];
}

bool SessionCore::accepting() const
{
    return hosting() && m_localId != 0 && !(m_desc.flags & kFlagJoinDisabled) && playerCount() < m_desc.maxPlayers;
}

int SessionCore::playerCount() const
{
    return (m_localId ? 1 : 0) + int(m_peers.size());
}

// Whether we play in a session that takes newcomers (a full one included: a
// place may come free); reported when it changes.
void SessionCore::reportOpen()
{
    const bool open
        = (in<Member>() || in<BetweenHosts>() || in<Host>()) && m_localId != 0 && !(m_desc.flags & kFlagJoinDisabled);
    const bool host = open && hosting();
    if (open == m_reportedOpen && host == m_reportedHosting)
        return;
    m_reportedOpen = open;
    m_reportedHosting = host;
    m_io.openChanged(open, host);
}

QString SessionCore::nameFromWire(const std::u16string& name) const
{
    QString s = fromU16(name);
    s.removeIf(isControl);
    return s.left(m_config.maxNameLength);
}

// ---------------------------------------------------------------- calls

void SessionCore::open(Now now, const SessionDesc& desc, OpenMode mode)
{
    m_now = now;
    if (sessionOpen() || handshaking())
        return m_io.opened(Result::Failed);
    m_localId = 0;
    m_io.inbox().clear();

    if (mode == OpenMode::Create) {
        m_desc = desc;
        m_desc.name = desc.name.left(m_config.maxNameLength);
        m_desc.maxPlayers = desc.maxPlayers <= 0 ? kMaxPlayers : std::min(desc.maxPlayers, kMaxPlayers);
        m_desc.instance = 0;
        while (m_desc.instance == 0)
            m_desc.instance = m_random();
        m_nextId = 1;
        m_listenPort = m_io.listen();
        m_responding = m_listenPort != 0 && m_io.startResponder();
        if (!m_responding) {
            leaveSession(false);
            return m_io.opened(Result::Failed);
        }
        setState(Host{});
        replan();
        return m_io.opened(Result::Ok);
    }

    if (desc.hostAddress.isNull() || desc.hostPort == 0)
        return m_io.opened(Result::InvalidParam);
    m_listenPort = m_io.listen();
    if (m_listenPort == 0) {
        leaveSession(false);
        return m_io.opened(Result::Failed);
    }
    m_desc = desc;
    m_nextId = 1;
    m_dialled = wire::Where{};
    if (isMappedIpv4(desc.hostAddress))
        m_dialled.ipv4 = desc.hostAddress.toIPv4Address();
    else
        m_dialled.ipv6 = toWire6(desc.hostAddress);
    m_dialled.port = desc.hostPort;
    const LinkId link = m_io.connect(desc.hostAddress, desc.hostPort);
    newLink(link, Role::ToHost, desc.hostAddress);
    setState(Connecting{link, now.mono});
    replan();
}

void SessionCore::createPlayer(Now now, const QString& name)
{
    m_now = now;
    if (!sessionOpen()) {
        const Closed* c = in<Closed>();
        return m_io.playerCreated(c && c->joinError != Result::Ok ? c->joinError : Result::NoSession, 0);
    }
    if (m_localId != 0 || (!hosting() && !in<Welcomed>()))
        return m_io.playerCreated(Result::InvalidPlayer, 0);
    m_localName = name.left(m_config.maxNameLength);
    if (hosting()) {
        m_localId = qint32(m_nextId++);
        m_hostId = m_localId;
        m_io.playerCreated(Result::Ok, m_localId);
        // Only now: the ports are reported after the player is.
        return reportOpen();
    }
    const Welcomed w = *in<Welcomed>();
    wire::Frame req;
    req.kind = Kind::JoinRequest;
    req.name = toU16(m_localName);
    write(w.hostLink, frameBytes(req));
    setState(Requested{w.hostLink, w.startedAt});
    replan();
}

Result SessionCore::destroyPlayer(Now now, qint32 id)
{
    m_now = now;
    if (!sessionOpen())
        return Result::NoSession;
    if (id == 0 || id != m_localId)
        return Result::InvalidPlayer;
    leaveSession(true);
    return Result::Ok;
}

Result SessionCore::sessionDesc(SessionDesc& out) const
{
    if (!sessionOpen())
        return Result::NoSession;
    out = m_desc;
    out.currentPlayers = playerCount();
    return Result::Ok;
}

Result SessionCore::setSessionDesc(Now now, const SessionDesc& desc)
{
    m_now = now;
    if (!sessionOpen())
        return Result::NoSession;
    if (!hosting())
        return Result::Failed;
    m_desc.name = desc.name.left(m_config.maxNameLength);
    m_desc.flags = desc.flags;
    m_desc.maxPlayers = desc.maxPlayers <= 0 ? kMaxPlayers : std::min(desc.maxPlayers, kMaxPlayers);
    reportOpen();
    wire::Frame f;
    f.kind = Kind::Description;
    f.session = sessionFields();
    const QByteArray bytes = frameBytes(f);
    for (auto& p : m_peers)
        write(p->link, bytes);
    replan();
    return Result::Ok;
}

Result SessionCore::send(Now now, qint32 from, qint32 to, const QByteArray& payload)
{
    m_now = now;
    if (!sessionOpen() || m_localId == 0)
        return Result::NoSession;
    if (from != m_localId || to == m_localId)
        return Result::InvalidPlayer;
    if (payload.size() > qsizetype(wire::kMaxPayload))
        return Result::InvalidParam;
    if (to == 0) {
        // A player that acknowledges nothing may be removed on the way.
        qint32 ids[wire::kMaxPlayers];
        std::size_t n = 0;
        for (const auto& p : m_peers)
            ids[n++] = p->id;
        for (std::size_t i = 0; i < n; ++i)
            if (Peer* p = findPeer(ids[i]))
                sendData(*p, payload);
    } else {
        Peer* p = findPeer(to);
        if (!p)
            return Result::InvalidPlayer;
        sendData(*p, payload);
    }
    replan();
    return Result::Ok;
}

QList<PlayerInfo> SessionCore::players() const
{
    std::vector<qint32> ids;
    playerIds(ids);
    QList<PlayerInfo> out;
    out.reserve(qsizetype(ids.size()));
    for (qint32 id : ids)
        out << PlayerInfo{id, playerName(id).value_or(QString())};
    return out;
}

void SessionCore::playerIds(std::vector<qint32>& out) const
{
    out.clear();
    if (!sessionOpen())
        return;
    bool localDone = m_localId == 0;
    for (const auto& p : m_peers) {
        if (!localDone && m_localId < p->id) {
            out.push_back(m_localId);
            localDone = true;
        }
        out.push_back(p->id);
    }
    if (!localDone)
        out.push_back(m_localId);
}

std::optional<QString> SessionCore::playerName(qint32 id) const
{
    if (id != 0 && id == m_localId)
        return m_localName;
    if (const Peer* p = findPeer(id))
        return p->name;
    return std::nullopt;
}

void SessionCore::leave(bool orderly)
{
    leaveSession(orderly);
}

std::optional<wire::SessionFields> SessionCore::answer(const wire::Guid& app) const
{
    if (app != toGuid(m_desc.appGuid) || !accepting())
        return std::nullopt;
    return sessionFields();
}

wire::SessionFields SessionCore::sessionFields() const
{
    wire::SessionFields s;
    s.app = toGuid(m_desc.appGuid);
    s.instance = m_desc.instance;
    s.flags = m_desc.flags;
    s.maxPlayers = quint8(m_desc.maxPlayers);
    s.current = quint8(std::min(playerCount(), m_desc.maxPlayers));
    s.nextId = m_nextId;
    s.name = toU16(m_desc.name);
    return s;
}

SessionCore::Footprint SessionCore::footprint() const
{
    Footprint f;
    f.links = int(m_links.size());
    f.halfOpen = halfOpen();
    f.budgets = int(m_admissions.size());
    for (const auto& p : m_peers)
        f.maxUnackedBytes = std::max(f.maxUnackedBytes, p->unackedBytes);
    for (const auto& [key, path] : m_relayPaths)
        f.maxRelayPathBytes = std::max(f.maxRelayPathBytes, path.bytes);
    f.relayPaths = int(m_relayPaths.size());
    return f;
}

LinkId SessionCore::linkTo(qint32 id) const
{
    const Peer* p = findPeer(id);
    return p ? p->link : 0;
}

void SessionCore::setReach(Now now, const Reach& reach)
{
    if (!enter(now))
        return;
    m_reach = reach;
    replan();
}

PathKind SessionCore::pathTo(qint32 id) const
{
    const Peer* p = findPeer(id);
    if (!p || id == m_localId)
        return PathKind::None;
    return p->link   ? (p->punched ? PathKind::Punched : PathKind::Direct)
        : p->relayed ? PathKind::Relayed
                     : PathKind::None;
}

bool SessionCore::relayedTo(qint32 id) const
{
    const Peer* p = findPeer(id);
    return p && !p->link && p->relayed;
}

void SessionCore::cutLink(Now now, qint32 id)
{
    if (!enter(now))
        return;
    if (Peer* p = findPeer(id); p && p->link)
        onLinkDown(p->link);
    replan();
}

// ---------------------------------------------------------------- links

SessionCore::Link* SessionCore::findLink(LinkId id)
{
    if (id == 0)
        return nullptr;
    for (auto& l : m_links)
        if (l->id == id)
            return l.get();
    return nullptr;
}

const SessionCore::Link* SessionCore::findLink(LinkId id) const
{
    if (id == 0)
        return nullptr;
    for (const auto& l : m_links)
        if (l->id == id)
            return l.get();
    return nullptr;
}

SessionCore::Link& SessionCore::newLink(LinkId id, Role role, const QHostAddress& address)
{
    auto l = std::make_unique<Link>();
    l->id = id;
    l->role = role;
    l->created = l->lastRx = l->lastTx = m_now.mono;
    l->address = address;
    m_links.push_back(std::move(l));
    return *m_links.back();
}

void SessionCore::write(LinkId id, const QByteArray& bytes)
{
    if (id == 0)
        return;
    Link* l = findLink(id);
    if (!l)
        return;
    l->lastTx = m_now.mono;
    m_io.write(id, bytes);
}

void SessionCore::closeLink(LinkId id)
{
    const auto it = std::find_if(m_links.begin(), m_links.end(), [id](const auto& l) { return l->id == id; });
    if (it == m_links.end())
        return;
    m_links.erase(it);
    m_io.close(id);
}

// Every event starts here: the time, and whether we were stopped so long
// that the others gave up on us. False: the event is not to be handled.
bool SessionCore::enter(Now now)
{
    m_now = now;
    return !handleStall();
}

void SessionCore::accepted(Now now, LinkId id, const QHostAddress& from, const QHostAddress& local)
{
    if (!enter(now)) {
        m_io.close(id);
        return replan();
    }
    const quint64 source = sourceOf(from);
    const bool room = makeRoomForHandshake(source);
    Link& l = newLink(id, Role::Incoming, from);
    l.local = local;
    l.source = source;
    if (!room)
        refuseAndClose(id, wire::RefuseReason::Busy);
    replan();
}

void SessionCore::connected(Now now, LinkId id)
{
    if (!enter(now))
        return replan();
    Link* l = findLink(id);
    if (!l)
        return replan();
    if (l->role == Role::ToHost) {
        wire::Frame hello;
        hello.kind = Kind::Hello;
        hello.app = toGuid(m_desc.appGuid);
        hello.port = m_listenPort;
        hello.where = m_dialled;
        write(id, frameBytes(hello));
    } else if (l->role == Role::Outgoing) {
        const Peer* p = findPeer(l->peerId);
        if (!p)
            return replan();
        l->up = true;
        if (p->link) { // its own dial got through first
            closeLink(id);
            return replan();
        }
        // Dialled by both at once, one connection: the earlier joiner says
        // hello, the other answers.
        if (l->punched && m_localId > p->id)
            return replan();
        wire::Frame hello;
        hello.kind = Kind::PeerHello;
        hello.app = toGuid(m_desc.appGuid);
        hello.instance = m_desc.instance;
        hello.id = std::uint32_t(m_localId);
        hello.token = secret(*p);
        hello.port = m_listenPort;
        write(id, frameBytes(hello));
    }
    replan();
}

void SessionCore::linkDown(Now now, LinkId id)
{
    if (!findLink(id) || !enter(now))
        return replan();
    onLinkDown(id);
    if (in<BetweenHosts>())
        trySuccession();
    replan();
}

void SessionCore::drained(Now now, LinkId id)
{
    m_now = now;
    if (hosting() || id == 0 || id != hostLink())
        return;
    for (auto& p : m_peers)
        if (p->relayed && !p->link)
            pump(*p);
}

// Budgets are kept per IPv4 address and per IPv6 /64, which one subscriber
// gets whole; a link-local address counts alone, as a whole link shares
// fe80::/64.
quint64 SessionCore::sourceOf(const QHostAddress& a)
{
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    if (v4)
        return quint64(ip4);
    const Q_IPV6ADDR ip6 = a.toIPv6Address();
    quint64 prefix = 0;
    for (int i = 0; i < 8; ++i)
        prefix = prefix << 8 | ip6[i];
    if (ip6[0] == 0xfe && (ip6[1] & 0xc0) == 0x80)
        prefix ^= qHash(a) * 0x9e3779b97f4a7c15ull;
    return prefix | (1ull << 32); // never an IPv4 key
}

bool SessionCore::unfinished(const Link& l) const
{
    return l.role == Role::Incoming || l.role == Role::Candidate;
}

int SessionCore::halfOpenFrom(quint64 source) const
{
    int n = 0;
    for (const auto& l : m_links)
        if (unfinished(*l) && l->source == source)
            ++n;
    return n;
}

int SessionCore::halfOpen() const
{
    int n = 0;
    for (const auto& l : m_links)
        if (unfinished(*l))
            ++n;
    return n;
}

// The unfinished handshake of a source that makes way first: one that has
// sent nothing, then a parked PeerHello, then a candidate idle past the
// first-frame time, then a fresh candidate; older before newer. A real
// joiner speaks at once and asks at once, so it is never the oldest for long.
// The one that has said nothing for longest makes way first: a connection
// that never spoke, a candidate sitting on its Welcome, a PeerHello parked
// for a player nobody introduced. A real joiner speaks at once and answers
// at once, so it is silent for a round trip at most.
bool SessionCore::yieldsBefore(const Link& a, const Link& b) const
{
    return a.lastRx < b.lastRx || (a.lastRx == b.lastRx && a.created < b.created);
}

LinkId SessionCore::oldestUnfinished(quint64 source) const
{
    const Link* best = nullptr;
    for (const auto& lp : m_links) {
        const Link& l = *lp;
        if (unfinished(l) && l.source == source && (!best || yieldsBefore(l, *best)))
            best = &l;
    }
    return best ? best->id : 0;
}

// Room for one more unfinished handshake from `source`. Idle connections and
// fresh candidates from many addresses once locked a session: now a source
// over its share makes way for itself, and when the total is reached the
// source holding the most does, so a newcomer from anywhere else always
// gets in.
bool SessionCore::makeRoomForHandshake(quint64 source)
{
    const auto evict = [&](quint64 from) {
        const LinkId victim = oldestUnfinished(from);
        if (!victim)
            return false;
        ++m_counts.evictedHandshakes;
        refuseAndClose(victim, wire::RefuseReason::Busy);
        return true;
    };
    if (halfOpenFrom(source) >= m_config.maxHalfOpenPerAddress && !evict(source))
        return false;
    if (halfOpen() < m_config.maxHalfOpen)
        return true;
    // The source that would hold the most with the newcomer makes way: from
    // fewer sources than the total cap, a stranger can never push out a
    // joiner's only handshake. Between equals, whoever has been silent longest.
    std::unordered_map<quint64, int> held{{source, 1}};
    for (const auto& l : m_links)
        if (unfinished(*l))
            ++held[l->source];
    int most = 0;
    for (const auto& [src, n] : held)
        most = std::max(most, n);
    const Link* victim = nullptr;
    for (const auto& lp : m_links) {
        const Link& l = *lp;
        if (unfinished(l) && held[l.source] == most && (!victim || yieldsBefore(l, *victim)))
            victim = &l;
    }
    return victim && evict(victim->source);
}

// The host admits a burst of joins from one source, then one per refill
// time: a join storm from one address is bounded, one player a session is not.
bool SessionCore::admissionAllowed(quint64 source)
{
    const qint64 t = m_now.mono;
    const auto refill = [&](Budget& b) {
        const qint64 gained = m_config.admissionRefillMs > 0 ? (t - b.tokensAt) / m_config.admissionRefillMs : 0;
        if (gained > 0) {
            b.tokens = int(std::min<qint64>(m_config.admissionsPerSource, b.tokens + gained));
            b.tokensAt += gained * m_config.admissionRefillMs;
        }
        if (b.tokens >= m_config.admissionsPerSource)
            b.tokensAt = t;
    };
    auto it = m_admissions.find(source);
    if (it == m_admissions.end()) {
        if (int(m_admissions.size()) >= wire::kMaxSourcesTracked) {
            // Forget the sources whose budget is whole again; failing that,
            // the one that used it longest ago.
            for (auto i = m_admissions.begin(); i != m_admissions.end();) {
                refill(i->second);
                i = i->second.tokens >= m_config.admissionsPerSource ? m_admissions.erase(i) : std::next(i);
            }
            if (int(m_admissions.size()) >= wire::kMaxSourcesTracked)
                m_admissions.erase(
                    std::min_element(m_admissions.begin(), m_admissions.end(), [](const auto& a, const auto& b) {
                        return a.second.tokensAt < b.second.tokensAt;
                    }));
        }
        it = m_admissions.emplace(source, Budget{t, m_config.admissionsPerSource}).first;
    }
    refill(it->second);
    if (it->second.tokens <= 0)
        return false;
    if (it->second.tokens-- >= m_config.admissionsPerSource)
        it->second.tokensAt = t;
    return true;
}

void SessionCore::refuseAndClose(LinkId id, wire::RefuseReason reason)
{
    wire::Frame r;
    r.kind = Kind::Refuse;
    r.reason = reason;
    write(id, frameBytes(r));
    closeLink(id);
}

void SessionCore::onLinkDown(LinkId id)
{
    Link* l = findLink(id);
    if (!l)
        return;
    const qint32 pid = l->peerId;
    const Role role = l->role;
    const int endpoint = l->endpoint;
    const bool wasJoinLink = id == joinLink();
    closeLink(id);
    if (wasJoinLink)
        return failJoin(Result::SessionGone);
    Peer* p = pid ? findPeer(pid) : nullptr;
    if (!p)
        return;
    if (role == Role::Outgoing) {
        // We could not link to it. Its own dial may have got through
        // meanwhile; if not, play on through the host (which hears so the
        // first time, and tells it: it dials us), and try its next address.
        takeParkedHellos(pid);
        p = findPeer(pid);
        if (p && !p->link) {
            if (!p->relayed)
                switchToRelay(*p, true);
            // Its other address; with none left, a dial by both at once.
            if (!dialing(pid) && !dial(*p, endpoint + 1))
                offerPunch(*p);
        }
        return checkJoinComplete();
    }
    if (role != Role::Peer || p->link != id)
        return;
    p->link = 0;
    if (in<Linking>() && pid == m_hostId)
        return failJoin(Result::SessionGone);
    if (hosting())
        return removePeer(pid); // the host's own link: its word
    if (pid == m_hostId)
        return hostGone();
    if (in<BetweenHosts>()) {
        // No host to relay through: whoever hosts next settles the roster.
        removePeer(pid);
        return trySuccession();
    }
    switchToRelay(*p, true);
}

// ---------------------------------------------------------------- frames

void SessionCore::frame(Now now, LinkId id, const wire::Frame& f)
{
    Link* l = findLink(id);
    if (!l || !enter(now))
        return replan();
    l->lastRx = now.mono;
    dispatch(*l, f);
    // A link made or a claim heard may let the succession go on.
    if (in<BetweenHosts>())
        trySuccession();
    // A frame may have started something with a deadline of its own.
    replan();
}

// Who may send what on which link; each case is one handler, and anything
// else is out of protocol and costs the sender that link.
void SessionCore::dispatch(Link& l, const wire::Frame& f)
{
    if (f.kind == Kind::Ping)
        return; // only refreshes lastRx, on any link
    const bool fromHost = l.role == Role::Peer && !hosting() && l.peerId == m_hostId;
    const bool toHost = l.role == Role::ToHost;
    switch (f.kind) {
    case Kind::Hello:
        if (l.role == Role::Incoming)
            return handleHello(l, f);
        break;
    case Kind::PeerHello:
        if (l.role == Role::Incoming || (l.role == Role::Outgoing && l.punched && l.peerId < m_localId))
            return handlePeerHello(l, f);
        break;
    case Kind::JoinRequest:
        if (l.role == Role::Candidate)
            return handleJoinRequest(l, f);
        break;
    case Kind::Welcome:
        if (toHost && in<Connecting>())
            return handleWelcome(l, f);
        break;
    case Kind::Refuse:
        if (toHost)
            return refuseReply(l, f);
        break;
    case Kind::Admit:
        if (toHost && in<Requested>())
            return handleAdmit(l, f);
        break;
    case Kind::PeerWelcome:
        if (l.role == Role::Outgoing)
            return handlePeerWelcome(l, f);
        break;
    case Kind::Data: // normally taken by the hot path
        return onData(l, f.id, f.seq, toBytes(f.payload));
    case Kind::Ack:
        if (l.role == Role::Peer)
            return relayAck(l, f);
        break;
    case Kind::Bye:
        if (l.role == Role::Candidate)
            return closeLink(l.id);
        if (l.role == Role::Peer)
            return onLinkDown(l.id);
        break;
    case Kind::Introduce:
        if (fromHost)
            return handleIntroduce(l, f);
        break;
    case Kind::Description:
        if (fromHost)
            return handleDescription(l, f);
        break;
    case Kind::Left:
        if (fromHost)
            return handleLeft(f);
        break;
    case Kind::LinkLost:
        if (l.role == Role::Peer && (hosting() || fromHost))
            return handleLinkLost(l, f);
        break;
    case Kind::HostLost:
        if (l.role == Role::Peer && !fromHost)
            return handleHostLost(l, f);
        break;
    case Kind::NewHost:
        if (l.role == Role::Peer && !fromHost)
            return handleNewHost(l, f);
        break;
    case Kind::Reach:
        if (l.role == Role::Peer && hosting())
            return handleReach(l, f);
        break;
    case Kind::Links:
        if (l.role == Role::Peer && hosting())
            return handleLinks(l, f);
        break;
    case Kind::PunchPort:
        if (l.role == Role::Peer && hosting())
            return handlePunchPort(l, f);
        break;
    case Kind::PunchGo:
        if (fromHost)
            return handlePunchGo(f);
        if (l.role == Role::Peer && in<BetweenHosts>())
            return;
        break;
    case Kind::Address:
    case Kind::Pairs:
        // From a claimant we have not followed yet: the host's word once we do.
        if (!fromHost && l.role == Role::Peer && in<BetweenHosts>())
            return;
        if (fromHost)
            return f.kind == Kind::Address ? handleAddress(f) : handlePairs(f);
        break;
    default:
        break;
    }
    onLinkDown(l.id);
}

void SessionCore::refuseReply(Link& l, const wire::Frame& f)
{
    Result why = Result::SessionGone;
    switch (f.reason) {
    case wire::RefuseReason::Full:
        why = Result::SessionFull;
        break;
    case wire::RefuseReason::Closed:
        why = Result::SessionClosed;
        break;
    case wire::RefuseReason::WrongApplication:
        why = Result::WrongApplication;
        break;
    case wire::RefuseReason::NotHost:
        why = Result::SessionGone;
        break;
    case wire::RefuseReason::Busy:
        why = Result::SessionBusy;
        break;
    }
    closeLink(l.id);
    failJoin(why);
}

void SessionCore::handleDescription(Link& l, const wire::Frame& f)
{
    if (f.session.app != toGuid(m_desc.appGuid) || f.session.instance != m_desc.instance)
        return onLinkDown(l.id);
    adoptSession(f.session);
    reportOpen(); // the host may have closed the session to newcomers
}

void SessionCore::handleLeft(const wire::Frame& f)
{
    const qint32 id = qint32(f.id);
    if (!findPeer(id) || id == m_hostId)
        return;
    removePeer(id);
}

void SessionCore::handlePeerWelcome(Link& l, const wire::Frame& f)
{
    Peer* p = f.id == std::uint32_t(l.peerId) ? findPeer(l.peerId) : nullptr;
    if (!p)
        return onLinkDown(l.id);
    // Its dial came through too: the pair keeps the earlier joiner's.
    if (p->link && p->link != l.id && !preferred(l))
        return closeLink(l.id);
    adoptLink(*p, l);
    checkJoinComplete();
}

// ---------------------------------------------------------------- time

// After every event: when the core must hear the time next. A later wake-up
// than the one already asked for keeps the earlier one, so that a late tick
// still shows how late it is.
void SessionCore::replan()
{
    afterEvent();
    if (!sessionOpen() && !handshaking()) {
        m_wake.due = -1;
        return;
    }
    const qint64 due = std::max(nextDue(), m_now.mono);
    if (m_wake.due >= 0 && m_wake.due > m_now.mono && m_wake.due <= due)
        return;
    m_wake.due = due;
    m_wake.armedMono = m_now.mono;
    m_wake.armedBoot = m_now.boot;
}

// True when we were stopped past the dead-link time since the wake-up was
// asked for; the session is then lost here.
bool SessionCore::stalled() const
{
    if (m_wake.due < 0)
        return false;
    const qint64 asked = m_wake.due - m_wake.armedMono;
    const qint64 waited = std::max(m_now.mono - m_wake.armedMono, m_now.boot - m_wake.armedBoot);
    return waited - asked > m_config.deadMs;
}

// Stopped for longer than the others wait for a silent player, this process
// is the one they have given up on, not the other way round: the session is
// over here, as for a member cut off from its host.
bool SessionCore::handleStall()
{
    if (!stalled())
        return false;
    if (m_peers.empty() && !handshaking()) {
        // Alone, nobody gave up on us: carry on.
        m_wake.due = -1;
        return false;
    }
    ++m_counts.stalls;
    m_wake.due = -1;
    if (sessionOpen() && !handshaking() && m_localId != 0)
        sessionLost();
    else if (handshaking())
        failJoin(Result::Timeout);
    return true;
}

// The earliest moment something is due: a ping, a dead link, a handshake's
// end, an acknowledgement, a succession's deadline. A deadline is passed one
// millisecond after it, as tick() tests it.
qint64 SessionCore::nextDue(QString* why) const
{
    const qint64 t = m_now.mono;
    qint64 due = t + 60000;
    const char* reason = "nothing";
    const auto atFor = [&](qint64 when, const char* what) {
        if (when < due) {
            due = when;
            reason = what;
        }
    };
    const auto at = [&](qint64 when) { atFor(when, "a ping or an acknowledgement"); };
    const auto after = [&](qint64 deadline) { atFor(deadline + 1, "a deadline"); };
    if (joining())
        after(joinStarted() + m_config.handshakeMs);
    for (const auto& lp : m_links) {
        const Link& l = *lp;
        if (l.role != Role::Peer) {
            after(l.created + m_config.handshakeMs);
            if (l.role == Role::Incoming && !l.waitsForOurDial)
                after(l.created + m_config.firstFrameMs);
            continue;
        }
        after(l.lastRx + m_config.deadMs);
        at(l.lastTx + m_config.quietMs);
    }
    // Silent pairs are judged only while the host still answers (checkSilentPairs).
    const Link* hostLinkNow = findLink(hostLink());
    const Peer* host = hostLinkNow && t - hostLinkNow->lastRx <= m_config.silentPairMs ? findPeer(m_hostId) : nullptr;
    for (const auto& p : m_peers) {
        if (!p->link && !p->relayed)
            after(p->introducedAt + m_config.handshakeMs);
        if (p->delivered != p->ackedTo)
            at(t + wire::kAckDelayMs);
        if (!p->link && p->relayed && p->relinkAt >= 0 && in<Member>())
            atFor(p->relinkAt, "a relayed pair's new try");
        if (p->reachPending && hosting())
            atFor(p->reachAppliedAt + wire::kReachEveryMs, "a member's new address");
        if (p->link && host && p.get() != host) {
            const Link* l = findLink(p->link);
            if (l && p->silentReportedAt < l->lastRx)
                after(l->lastRx + m_config.silentPairMs);
        }
    }
    for (const Offer& o : m_offers)
        after(o.at + 2 * qint64(m_config.handshakeMs));
    if (const auto* b = in<BetweenHosts>()) {
        const qint32 next = successor();
        after(b->lostAt + m_config.handshakeMs + (next == m_localId || next == 0 ? 0 : m_config.deadMs));
    }
    if (why)
        *why = QString::fromLatin1(reason);
    return due;
}

QString SessionCore::dueReason() const
{
    QString why;
    nextDue(&why);
    return why;
}

void SessionCore::tick(Now now)
{
    if (!enter(now))
        return replan();
    m_wake.due = -1;
    const qint64 t = now.mono;
    if (joining() && t - joinStarted() > m_config.handshakeMs) {
        failJoin(Result::Timeout);
        return replan();
    }
    const QByteArray ping = simpleFrame(Kind::Ping);
    std::vector<LinkId> ids;
    ids.reserve(m_links.size());
    for (const auto& l : m_links)
        ids.push_back(l->id);
    for (LinkId id : ids) {
        const Link* l = findLink(id);
        if (!l)
            continue;
        if (l->role != Role::Peer) {
            // The whole handshake has one deadline, whatever is sent
            // meanwhile; a connection that says nothing at all goes sooner.
            if (t - l->created > m_config.handshakeMs)
                onLinkDown(id);
            else if (l->role == Role::Incoming && !l->waitsForOurDial && t - l->created > m_config.firstFrameMs)
                refuseAndClose(id, wire::RefuseReason::Busy); // silent, or its Introduce never came
            continue;
        }
        if (t - l->lastRx > m_config.deadMs) {
            onLinkDown(id);
            continue;
        }
        // Links that will be due soon go now too, so that one wake-up serves
        // them all.
        if (t - l->lastTx >= m_config.quietMs / 2)
            write(id, ping);
    }
    if (sessionOpen()) {
        // A player the host introduced that never linked with us plays through the host.
        for (auto& p : m_peers)
            if (!p->link && !p->relayed && t - p->introducedAt > m_config.handshakeMs)
                switchToRelay(*p, true);
        for (auto& p : m_peers)
            if (p->delivered != p->ackedTo)
                sendAck(*p);
        if (hosting())
            for (auto& p : m_peers)
                if (p->reachPending && t - p->reachAppliedAt >= wire::kReachEveryMs)
                    applyReach(*p);
        // Ports held for a dial by both that the host never called.
        std::erase_if(m_offers, [&](const Offer& o) {
            if (t - o.at <= 2 * qint64(m_config.handshakeMs))
                return false;
            m_io.close(o.link);
            return true;
        });
        checkSilentPairs();
        checkJoinComplete();
        trySuccession();
        relink();
    }
    replan();
}

// Relayed pairs whose time to try the direct link again has come.
void SessionCore::relink()
{
    if (!in<Member>())
        return;
    for (auto& p : m_peers) {
        if (p->link || !p->relayed || p->relinkAt < 0 || m_now.mono < p->relinkAt)
            continue;
        const bool dialing = std::any_of(m_links.begin(), m_links.end(), [&](const auto& l) {
            return l->role == Role::Outgoing && l->peerId == p->id;
        });
        p->relinkAt = -1; // the attempt's failure sets the next one
        if (!dialing)
            dial(*p, 0);
    }
}

// A member pair whose direct link went silent while both still answer the
// host asks the host to relay it; the host agrees only if the other one still
// answers it. The pair keeps its sequence numbers, so nothing is lost, and a
// player is still declared dead only after the dead-link time.
void SessionCore::checkSilentPairs()
{
    const qint64 t = m_now.mono;
    const Link* host = findLink(hostLink());
    if (!host || t - host->lastRx > m_config.silentPairMs)
        return;
    const LinkId hostId = host->id;
    for (auto& p : m_peers) {
        const Link* l = findLink(p->link);
        if (!l || l->id == hostId || t - l->lastRx <= m_config.silentPairMs || p->silentReportedAt >= l->lastRx)
            continue;
        p->silentReportedAt = t;
        write(hostId, idFrame(Kind::LinkLost, quint32(p->id)));
    }
}

SessionCore::Peer* SessionCore::findPeer(qint32 id)
{
    for (auto& p : m_peers)
        if (p->id == id)
            return p.get();
    return nullptr;
}

const SessionCore::Peer* SessionCore::findPeer(qint32 id) const
{
    for (const auto& p : m_peers)
        if (p->id == id)
            return p.get();
    return nullptr;
}

} // namespace pm::transport
