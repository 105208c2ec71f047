/*
 * Runs a simulated network in which session cores talk through queued events on one simulated
 * clock, with delays, losses and blocks drawn from a seeded generator. A Node stands for one
 * process: it carries its core's writes and dials into Sim, takes frame bytes apart, and lets its
 * game read later. Sim keeps the connections as records with two ends and one byte direction per
 * side, and turns what a node does into later events at its peer. After each event, while checks
 * are on, it tests footprints and rosters; numbered messages and notices are judged as the game
 * reads them. The first failure stops the run.
 */
#include "tests/support/simnet.h"

#include "tests/support/simadversary.h"
#include "transport/framebytes.h"
#include "transport/message.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

namespace pm::sim {

using namespace pm::transport;
using wire::Kind;

namespace {

// First byte of the nine-byte test message: this tag, then the sender's id and the message number,
// four big-endian bytes each. sendNumbered() builds it and received() takes it apart.
constexpr char kNumbered = 'N';

const char* kindName(std::uint8_t k)
{
    // Indexed by the kind's numeric value, so the order must follow the values of the wire kinds;
    // a new kind goes at the place of its value.
    static const char* const names[]
        = {"?",           "Hello",   "Welcome", "Refuse",  "JoinRequest", "Admit", "Introduce", "PeerHello",
           "PeerWelcome", "Data",    "Ping",    "Bye",     "Description", "Left",  "Ack",       "LinkLost",
           "HostLost",    "NewHost", "Reach",   "Address", "Links",       "Pairs", "PunchPort", "PunchGo"};
    // The byte may come from a frame that failed to decode, so it can lie past the table and is
    // then shown as "?".
    return k < sizeof names / sizeof *names ? names[k] : "?";
}

} // namespace

// ---------------------------------------------------------------- Node

Node::Node(Sim& sim, int index, QString name, QHostAddress address)
    : m_sim(sim)
    , m_index(index)
    , m_name(std::move(name))
    , m_address(std::move(address))
    , m_inbox(Inbox::Limits{sim.config.maxQueuedMessages, sim.config.maxQueuedBytes, sim.config.maxQueuedNotifications})
{
    // There is no core yet, so this only builds the first one and sets the per-session state.
    renew(true);
}

Node::~Node() = default;

// Ends the present session and starts over with a fresh core. Raising the generation is what
// retires the reads, wake-ups and createPlayer calls already queued for the old core: each
// captured the old number and returns when it no longer matches. The old core leaves first, while
// it is still in place.
void Node::renew(bool quietly)
{
    if (m_core) {
        m_core->leave(!quietly);
        // The counters are reset below, so checkEnd() will not miss these calls; the trace is the
        // only record that they were dropped.
        if (m_pendingOpened + m_pendingPlayer > 0 && m_alive)
            m_sim.trace(QStringLiteral("%1 dropped its transport with a call under way").arg(m_name));
    }
    ++m_generation;
    m_inbox.clear();
    m_wakeAt = -1;
    m_readPending = false;
    m_pendingName.clear();
    m_pendingOpened = m_pendingPlayer = 0;
    joinResult.reset();
    // No event count reaches this value, so the next roster() call reads from the new core instead
    // of the cache.
    m_rosterAt = ~quint64(0);
    // The core draws its random numbers from the simulation's generator, so a run can be repeated
    // from its seed.
    m_core = std::make_unique<SessionCore>(m_sim.config, *this, [this] { return m_sim.rng().next(); });
}

// Gives two clocks: a monotonic one that stands still through a suspension, and the simulation's
// own. At 10000 ms, after 3000 ms suspended, they read 7000 and 10000.
Now Node::now() const
{
    return Now{m_sim.now() - m_monoLost, m_sim.now()};
}

// A negative m_stoppedUntil means stopped for good. At exactly m_stoppedUntil the process counts
// as running, which lets the resume() queued for that moment go through.
bool Node::stopped() const
{
    return m_stoppedUntil < 0 || m_sim.now() < m_stoppedUntil;
}

// Ends the process without telling its core. It counts as a departure by wish, so the checks
// accept that the others lose a player or even their host.
void Node::kill()
{
    if (!m_alive)
        return;
    m_sim.trace(QStringLiteral("%1 killed").arg(m_name));
    m_sim.disturbed(m_index);
    m_sim.leftByWish[m_index] = m_sim.now();
    // The kernel closes what the process held; its peers hear of it.
    std::vector<LinkId> links;
    // The ids are copied first because close() erases from conns, which must not happen under the
    // loop.
    for (const auto& [l, c] : conns)
        links.push_back(l);
    for (LinkId l : links)
        close(l);
    // From here on post() drops what is queued for this node, and with port 0 nodeAt() no longer
    // finds it.
    m_alive = false;
    m_port = 0;
    m_responding = false;
}

// Stops the process for a while; post() holds its events meanwhile and resume() runs them. With
// suspend the monotonic clock stands still too, otherwise it runs on.
void Node::stall(qint64 ms, bool suspend)
{
    m_sim.trace(QStringLiteral("%1 %2 for %3 ms").arg(m_name, suspend ? "suspended" : "stopped").arg(ms));
    m_sim.disturbed(m_index);
    if (m_stoppedUntil < 0)
        return; // hung for good already
    // Overlapping stops extend each other and never shorten. Stopped until 5000 and suspended at
    // 4000 for 3000 ms, the end moves to 7000 and the clock loses only 7000 - 5000 = 2000 ms, so
    // no time is lost twice. The resume() queued for 5000 then finds the node still stopped and
    // returns.
    const qint64 until = std::max(m_stoppedUntil, m_sim.now() + ms);
    if (suspend)
        m_monoLost += until - std::max(m_stoppedUntil, m_sim.now());
    m_stoppedUntil = until;
    m_sim.at(
        m_stoppedUntil, [this] { resume(); }, "continued");
}

// Runs what came while stopped, in order, unless stopped again meanwhile.
void Node::resume()
{
    if (stopped() || !m_alive)
        return;
    // Marked again at the end of the stop, so that the grace period runs from here and not from
    // when the stop began.
    m_sim.disturbed(m_index);
    // A process that runs again finds its sockets readable and reads each
    // one to the end before the next (in the order their first bytes came):
    // what waited in one link's buffers is not interleaved with another's.
    while (!m_held.empty() && !stopped() && m_alive) {
        Held h = std::move(m_held.front());
        m_held.pop_front();
        h.fn();
        // A negative stream means the event belongs to no byte stream, so nothing has to be
        // gathered behind it.
        if (h.stream < 0)
            continue;
        // Runs the rest of the same stream at once: held A1, B1, A2 run as A1, A2, B1. After an
        // erase the next event has moved into place i, so i stays. A handler may stop or kill the
        // node, hence the checks on each round.
        for (std::size_t i = 0; i < m_held.size() && !stopped() && m_alive;) {
            if (m_held[i].stream != h.stream) {
                ++i;
                continue;
            }
            auto fn = std::move(m_held[i].fn);
            m_held.erase(m_held.begin() + std::ptrdiff_t(i));
            fn();
        }
    }
}

// Stops the process for good: no resume() is queued, and a later stall() changes nothing.
void Node::hang()
{
    m_sim.trace(QStringLiteral("%1 hangs").arg(m_name));
    m_sim.disturbed(m_index);
    m_stoppedUntil = -1;
}

// Opens a session of its own and, if the core hosts as soon as open() returns, asks for the player
// in the same call. m_pendingName stays empty, so opened() does not ask for a second one.
void Node::host(const QString& name, int maxPlayers)
{
    SessionDesc d;
    d.appGuid = kSimApp;
    d.name = name;
    d.flags = kFlagMigrateHost;
    d.maxPlayers = maxPlayers;
    // Counted before the call because the core may report from inside open(). Counted afterwards,
    // such a report would take the counter to -1, which reported() treats as a double report.
    ++m_pendingOpened;
    m_core->open(now(), d, OpenMode::Create);
    if (m_core->hosting()) {
        ++m_pendingPlayer;
        m_core->createPlayer(now(), name);
    }
    scheduleWake();
}

// Starts a join that finishes in steps: open() here, then opened(), which queues createPlayer,
// then playerCreated(). joinResult stays empty until one of the last two sets it.
void Node::join(const SessionDesc& entry, const QString& name)
{
    joinResult.reset();
    // Kept so that reported() can look up whether this session was full lately if the join is
    // refused.
    joiningInstance = entry.instance;
    m_pendingName = name;
    ++m_pendingOpened;
    m_sim.trace(QStringLiteral("%1 joins %2:%3").arg(m_name, entry.hostAddress.toString()).arg(entry.hostPort));
    m_core->open(now(), entry, OpenMode::Join);
    scheduleWake();
}

// The wish is recorded before the core leaves, so the checks already know of it when the others
// are told.
void Node::leave()
{
    m_sim.trace(QStringLiteral("%1 leaves").arg(m_name));
    m_sim.leftByWish[m_index] = m_sim.now();
    renew(false);
}

SessionDesc Node::entry() const
{
    SessionDesc d;
    m_core->sessionDesc(d);
    d.hostAddress = m_address;
    d.hostPort = m_port;
    return d;
}

// The reference points into the cache, which a call during a later event may refill. Whoever needs
// the list for longer must copy it.
const std::vector<qint32>& Node::roster()
{
    // The core's roster changes only through events; the cache is kept per event.
    if (m_rosterAt != m_sim.m_events) {
        m_core->playerIds(m_roster);
        m_rosterAt = m_sim.m_events;
    }
    return m_roster;
}

// ---- Io

void Node::write(LinkId link, const QByteArray& frame)
{
    // The outgoing hook, if set, sees the frame first and swallows it by returning false. A dead
    // process writes nothing, and a frame for an unknown link is dropped below.
    if (!m_alive || (outgoing && !outgoing(link, frame)))
        return;
    const auto it = conns.find(link);
    if (it == conns.end())
        return;
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 L%2 -> %3").arg(m_name).arg(link).arg(m_sim.describe(frame)));
    m_sim.send(it->second, m_sim.sideOf(it->second, m_index, link), frame);
}

// Closes our end and lets the peer hear of it through closeEnd(). Our own core is not told, so a
// caller acting outside the core must call linkDown() itself, as deliver() does for a broken
// frame.
void Node::close(LinkId link)
{
    // A reserved link that was never dialled exists only here, not in conns, and ends with this
    // line.
    m_reserved.erase(link);
    const auto it = conns.find(link);
    if (it == conns.end())
        return;
    const int c = it->second;
    conns.erase(it);
    m_buffers.erase(link);
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 L%2 closed").arg(m_name).arg(link));
    m_sim.closeEnd(c, m_sim.sideOf(c, m_index, link));
}

// Returns before anything is decided. The outcome comes later as linkUp() or peerClosed(), or not
// at all when the way is blocked; then the caller has to give up by itself.
LinkId Node::connect(const QHostAddress& address, quint16 port)
{
    const LinkId id = newLinkId();
    conns.emplace(id, m_sim.connect(m_index, id, m_address, address, port));
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 L%2 connects to %3").arg(m_name).arg(id).arg(address.toString()));
    return id;
}

// Sets a port aside without dialling, so that it can be told to the other side first.
// connectReserved() uses it up.
LinkId Node::reserve(quint16& port)
{
    const LinkId id = newLinkId();
    port = ++m_lastReserved;
    m_reserved.emplace(id, port);
    return id;
}

// A reservation serves one dial: a second call, or one after close(), finds nothing and does
// nothing.
void Node::connectReserved(LinkId link, const QHostAddress& address, quint16 port)
{
    const auto it = m_reserved.find(link);
    if (it == m_reserved.end())
        return;
    const quint16 from = it->second;
    m_reserved.erase(it);
    conns.emplace(link, m_sim.connect(m_index, link, m_address, address, port, from));
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 L%2 dials %3:%4 from port %5")
                        .arg(m_name)
                        .arg(link)
                        .arg(address.toString())
                        .arg(port)
                        .arg(from));
}

qint64 Node::unsent(LinkId link) const
{
    const auto it = conns.find(link);
    return it == conns.end() ? 0 : m_sim.unsent(it->second, m_sim.sideOf(it->second, m_index, link));
}

// Nodes may all use the same port because nodeAt() compares the address as well.
quint16 Node::listen()
{
    m_port = kDefaultPort;
    return m_port;
}

void Node::stopListening()
{
    m_port = 0;
}

bool Node::startResponder()
{
    m_responding = true;
    return true;
}

void Node::stopResponder()
{
    m_responding = false;
}

// Queues one read readDelayMs from now. If 1500 is due and a shorter delay now gives 1200, the
// read at 1200 is queued too, and the event at 1500 finds m_readDue changed and returns.
void Node::waiting()
{
    // A game that reads sooner than it last meant to (its delay shortened)
    // reads then; the later read finds the queue as it is.
    const qint64 due = m_sim.now() + readDelayMs;
    if (m_readPending && m_readDue <= due)
        return;
    m_readPending = true;
    m_readDue = due;
    const int gen = m_generation;
    m_sim.post(
        due, m_index,
        [this, gen, due] {
            if (gen != m_generation || due != m_readDue)
                return;
            m_readPending = false;
            read();
        },
        "read");
}

void Node::read()
{
    qint32 sender = 0;
    QByteArray bytes;
    const int gen = m_generation;
    int n = 0;
    // received() calls the onNote hook, which may make this node leave. The inbox then belongs to
    // a new session, so the generation is checked before each message.
    while (gen == m_generation && m_inbox.take(sender, bytes)) {
        ++n;
        m_sim.received(*this, sender, bytes);
    }
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1's game reads %2").arg(m_name).arg(n));
}

// The core's answer to open(). A failure ends the join here; success only queues the createPlayer
// call, so joinResult is not set to Ok before the player exists.
void Node::opened(Result r)
{
    --m_pendingOpened;
    m_sim.reported(*this, "opened", r, m_pendingOpened);
    if (r != Result::Ok) {
        joinResult = r;
        m_pendingName.clear();
        return;
    }
    if (m_pendingName.isEmpty())
        return;
    // The game asks for its player from the signal, later.
    const QString name = m_pendingName;
    // Cleared at once, so that the name serves a single createPlayer; the queued event keeps its
    // own copy.
    m_pendingName.clear();
    const int gen = m_generation;
    m_sim.post(
        m_sim.now(), m_index,
        [this, gen, name] {
            if (gen != m_generation)
                return;
            ++m_pendingPlayer;
            m_core->createPlayer(now(), name);
            scheduleWake();
        },
        "createPlayer");
}

// Sets joinResult for success as well as failure. An Ok in it therefore means a player in the
// session, which received() relies on to tell whether the adversary is a member.
void Node::playerCreated(Result r, qint32 id)
{
    --m_pendingPlayer;
    m_sim.trace(QStringLiteral("%1 is player %2").arg(m_name).arg(id));
    joinResult = r;
    m_sim.reported(*this, "playerCreated", r, m_pendingPlayer);
}

void Node::openChanged(bool open, bool hosting)
{
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 open=%2 hosting=%3").arg(m_name).arg(open).arg(hosting));
}

// ---- the network's side

// As Link::readAvailable takes the byte stream apart.
void Node::decode(LinkId link, const QByteArray& bytes, const std::function<void(const wire::Frame&)>& frame,
                  const std::function<void(quint32, quint32, QByteArray)>& data, const std::function<void()>& bad)
{
    // Holds what earlier deliveries left of an unfinished frame; frames need not line up with the
    // chunks that arrive.
    QByteArray& buffer = m_buffers[link];
    buffer += bytes;
    qsizetype pos = 0;
    const int gen = m_generation;
    // A callback may close the link or renew the node, and close() erases the buffer. The
    // condition is tested before the buffer is touched again, as the reference would be dangling
    // by then.
    while (gen == m_generation && conns.count(link)) {
        const qsizetype left = buffer.size() - pos;
        if (left < qsizetype(wire::kHeaderBytes))
            break;
        std::uint32_t length = 0;
        if (wire::frameLength(reinterpret_cast<const std::uint8_t*>(buffer.constData() + pos), length)
            != wire::DecodeError::None) {
            // Without a valid length the start of the next frame cannot be found, so the rest of
            // the buffer is given up along with the link.
            m_buffers.erase(link);
            return bad();
        }
        if (left < qsizetype(wire::kHeaderBytes + length))
            break;
        const char* body = buffer.constData() + pos + wire::kHeaderBytes;
        pos += qsizetype(wire::kHeaderBytes + length);
        // Data frames are taken apart here without decodeFrame(): the kind at byte 0, the peer at
        // 1 to 4, the sequence number at 5 to 8, then the payload, which may be empty. One too
        // short for its fields goes on to decodeFrame().
        if (Kind(body[0]) == Kind::Data && length >= 1 + wire::kDataFieldBytes) {
            const quint32 peer = qFromBigEndian<quint32>(body + 1);
            const quint32 seq = qFromBigEndian<quint32>(body + 5);
            // The payload is a copy of its own, since the buffer may be gone once the callback has
            // run.
            data(peer, seq,
                 QByteArray(body + 1 + wire::kDataFieldBytes, qsizetype(length - 1 - wire::kDataFieldBytes)));
            continue;
        }
        wire::Frame f;
        if (wire::decodeFrame(reinterpret_cast<const std::uint8_t*>(body), length, f) != wire::DecodeError::None) {
            m_buffers.erase(link);
            return bad();
        }
        frame(f);
    }
    // Looked up again because a callback may have erased the buffer. The bytes of all finished
    // frames are cut off together here, and an incomplete one stays for the next delivery.
    const auto it = m_buffers.find(link);
    if (it != m_buffers.end()) {
        if (pos >= it->second.size())
            it->second.clear();
        else
            it->second.remove(0, pos);
    }
}

// Takes in bytes that have arrived on a link. Bytes still under way when this side closed the link
// are dropped.
void Node::deliver(LinkId link, const QByteArray& bytes)
{
    if (!conns.count(link))
        return;
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 L%2 <- %3").arg(m_name).arg(link).arg(m_sim.describe(bytes)));
    decode(
        link, bytes,
        [&](const wire::Frame& f) {
            // Comes before the core, so an override sees the frame before the core has acted on
            // it.
            seen(link, f);
            m_core->frame(now(), link, f);
        },
        [&](quint32 peer, quint32 seq, QByteArray payload) {
            m_core->data(now(), link, peer, seq, std::move(payload));
        },
        [&] {
            // A broken frame costs the link, as Link does it.
            close(link);
            // close() tells only the network, so the core has to hear of the loss here.
            m_core->linkDown(now(), link);
        });
    scheduleWake();
}

// The other side ended the link, or it was refused or reset. Sim has already marked our end
// closed, so closeEnd() is not needed, but the core is told. If the link is gone from conns we
// closed it first, and the core hears nothing more.
void Node::peerClosed(LinkId link)
{
    if (!conns.erase(link))
        return;
    m_buffers.erase(link);
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 L%2 went down").arg(m_name).arg(link));
    m_core->linkDown(now(), link);
    scheduleWake();
}

void Node::linkUp(LinkId link)
{
    if (!conns.count(link))
        return;
    m_core->connected(now(), link);
    scheduleWake();
}

// Called when bytes written beyond the window have been taken in far enough to fit it again, so
// that the core can go on writing.
void Node::drained(LinkId link)
{
    if (!conns.count(link))
        return;
    m_core->drained(now(), link);
    scheduleWake();
}

// Gives a connection from outside its link id. Sim stores the id in the connection's end after
// this returns, so while accepted() runs that end still has link 0; sideOf() copes with that.
LinkId Node::accept(const QHostAddress& from, const QHostAddress& local, int conn)
{
    const LinkId id = newLinkId();
    conns.emplace(id, conn);
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("%1 L%2 accepted from %3").arg(m_name).arg(id).arg(from.toString()));
    m_core->accepted(now(), id, from, local);
    scheduleWake();
    return id;
}

// Matches kind and id together. received() stores id 0 for notices other than a player joining or
// leaving, so those are counted with id 0.
int Node::notesOf(qint32 kind, qint32 id) const
{
    return int(std::count(notes.begin(), notes.end(), std::make_pair(kind, id)));
}

// While reading is off, arrive() parks arrivals in m_unread. Turned on again, they run in order,
// each passing through arrive() once more; handling one may turn reading off, so it is checked
// each time.
void Node::setReading(bool reading)
{
    m_reading = reading;
    while (m_reading && !m_unread.empty() && m_alive) {
        auto fn = std::move(m_unread.front());
        m_unread.pop_front();
        fn();
    }
}

// Lets the core do what is due and plans the next wake-up. If the core still names a time that has
// come already, the run fails.
void Node::wake()
{
    ++wakes;
    m_core->tick(now());
    // A wake-up that leaves something due at once would spin the real timer.
    const qint64 due = m_core->nextWake();
    if (due >= 0 && due <= now().mono)
        m_sim.fail(QStringLiteral("%1 asks to be woken again at once (%2, for %3)")
                       .arg(m_name, m_core->stateName(), m_core->dueReason()));
    scheduleWake();
}

// Has to follow each call that may change when the core next wants to run. A due time of 7200 on
// the monotonic clock with 3000 ms lost to suspension is 10200 on the queue's clock; a time
// already past becomes now.
void Node::scheduleWake()
{
    if (!m_alive)
        return;
    const qint64 due = m_core->nextWake();
    if (due < 0)
        return;
    // The core counts on the monotonic clock, the queue on the simulation's.
    const qint64 at = std::max(m_sim.now(), due + m_monoLost);
    // A pending wake-up that is early enough will do, as it plans the next one itself. For an
    // earlier time m_wakeAt is overwritten, and the event queued for the old time sees the
    // difference and returns.
    if (m_wakeAt >= m_sim.now() && m_wakeAt <= at)
        return;
    m_wakeAt = at;
    const int gen = m_generation;
    m_sim.post(
        at, m_index,
        [this, gen, at] {
            if (gen != m_generation || m_wakeAt != at)
                return;
            m_wakeAt = -1;
            wake();
        },
        "wake");
}

// ---------------------------------------------------------------- Sim

Sim::Sim(std::uint64_t seed, SessionCore::Config cfg) : config(cfg), m_seed(seed), m_rng(seed)
{
    // The trace is on for any value that is neither empty nor "0".
    if (const QByteArray t = qgetenv("PM_SIM_TRACE"); !t.isEmpty() && t != "0")
        tracing = true;
}

Sim::~Sim() = default;

// A node's index is its place in m_nodes and is used as such throughout, so nodes must stay where
// they are; a killed one keeps its place. Being held by pointer, a node does not move when the
// list grows.
Node& Sim::addNode(const QString& name, const QHostAddress& address)
{
    m_nodes.push_back(std::make_unique<Node>(*this, int(m_nodes.size()), name, address));
    return *m_nodes.back();
}

// Made on first use. Until then m_adversaryIndex is negative, so honest() holds for all nodes. The
// cast is sound because that index is given to an Adversary alone.
Adversary& Sim::adversary()
{
    if (m_adversaryIndex < 0) {
        m_adversaryIndex = int(m_nodes.size());
        m_nodes.push_back(std::make_unique<Adversary>(*this, m_adversaryIndex));
    }
    return static_cast<Adversary&>(*m_nodes[std::size_t(m_adversaryIndex)]);
}

bool Sim::honest(int node) const
{
    return node != m_adversaryIndex;
}

// Port 0 marks a node that does not listen, so it must not match a dial to port 0.
Node* Sim::nodeAt(const QHostAddress& address, quint16 port)
{
    if (port == 0)
        return nullptr;
    for (auto& n : m_nodes)
        if (n->alive() && n->port() == port && n->address() == address)
            return n.get();
    return nullptr;
}

// Leaves out the adversary, so a null for a host's id can mean a hostile host; the roster checks
// use it that way. Killed nodes are found too, and callers that mind must ask alive().
Node* Sim::byId(quint64 instance, qint32 id)
{
    for (auto& n : m_nodes)
        if (honest(n->index()) && n->core().localId() == id && n->core().instance() == instance)
            return n.get();
    return nullptr;
}

void Sim::at(qint64 when, std::function<void()> fn, const char* what)
{
    // A time in the past becomes now, so the clock never runs backwards. The rising sequence
    // number tells events of the same time apart.
    m_queue.push(Event{std::max(when, m_now), m_seq++, std::move(fn), what});
}

// Queues work that belongs to a process, where at() queues work of the simulation itself. Whether
// the process is dead or stopped is decided when the event comes up, not when it is queued.
void Sim::post(qint64 when, int node, std::function<void()> fn, const char* what, qint64 stream)
{
    at(
        when,
        [this, node, fn = std::move(fn), what, stream]() mutable {
            Node& n = *m_nodes[std::size_t(node)];
            if (!n.alive())
                return;
            // Held events count even if the stop has just ended: an event at the same moment as
            // resume() but ahead of it must wait behind the older ones.
            if (n.stopped() || !n.m_held.empty()) {
                // Held until the process runs again, in the order it came.
                n.m_held.push_back(Node::Held{std::move(fn), what, stream});
                return;
            }
            fn();
        },
        what);
}

// Runs events up to and including `until`. Without a failure the clock then moves to `until`, even
// if the queue ran dry; after one it stays at the failing event.
bool Sim::runUntil(qint64 until)
{
    while (!failed() && !m_queue.empty() && m_queue.top().at <= until) {
        // Moved out and removed before it runs, because running it queues new events. top() gives
        // a const reference, hence the cast.
        Event e = std::move(const_cast<Event&>(m_queue.top()));
        m_queue.pop();
        m_now = e.at;
        ++m_events;
        e.fn();
        if (checksOn && !failed())
            check();
    }
    if (!failed())
        m_now = std::max(m_now, until);
    return !failed();
}

bool Sim::runUntilTrue(const std::function<bool()>& pred, qint64 ms)
{
    const qint64 until = m_now + ms;
    while (!failed() && !pred()) {
        // With nothing left before the deadline the clock jumps there and the condition is asked
        // once more, since it may depend on the time.
        if (m_queue.empty() || m_queue.top().at > until) {
            m_now = std::max(m_now, until);
            return pred();
        }
        Event e = std::move(const_cast<Event&>(m_queue.top()));
        m_queue.pop();
        m_now = e.at;
        ++m_events;
        e.fn();
        if (checksOn && !failed())
            check();
    }
    return !failed() && pred();
}

// ---------------------------------------------------------------- links

int Sim::sideOf(int conn, int node, LinkId link) const
{
    // Falls back to side 1 without comparing it, because the accepting end still has link 0 while
    // its node's accept() runs. Both node and link are compared, in case a node dials itself.
    const Conn& c = m_conns[std::size_t(conn)];
    return c.ends[0].node == node && c.ends[0].link == link ? 0 : 1;
}

// Makes the connection's record at once, with the dialling end open, and lets the SYN land later.
// A listener gets accept() and the dialler linkUp(); without a listener the dialler gets
// peerClosed(); on a blocked way neither hears a thing.
int Sim::connect(int node, LinkId link, const QHostAddress& from, const QHostAddress& to, quint16 port,
                 quint16 fromPort)
{
    const int index = int(m_conns.size());
    Conn c;
    c.ends[0] = End{node, link, true};
    c.ends[1].open = false; // until accepted
    // A source port of 0 means an ordinary dial; any other marks one that must meet a dial from
    // the far side.
    c.punch = fromPort != 0;
    c.to = to;
    c.fromPort = fromPort;
    c.toPort = port;
    m_conns.push_back(std::move(c));
    // A lost SYN is sent again a second later, as TCP does, and again.
    qint64 delay = m_rng.range(faults.minDelayMs, faults.maxDelayMs);
    // Two losses add 1000 + 2000 = 3000 ms, and four, the most counted, 15000 ms. From the second
    // loss on the node counts as disturbed.
    for (qint64 retry = 1000; m_rng.chance(faults.connectLoss) && retry <= 8000; retry *= 2) {
        delay += retry;
        if (retry >= 2000)
            disturbed(node); // a join may not survive this many losses in a row
    }
    at(
        m_now + delay,
        [this, index, node, from, to, port] {
            // The dialler may have closed while the SYN was under way.
            if (!m_conns[std::size_t(index)].ends[0].open)
                return;
            if (m_conns[std::size_t(index)].punch)
                return meetPunch(index, node, from);
            // Looked up on arrival, so a node that began to listen in the meantime is found and
            // one that stopped is not.
            Node* target = nodeAt(to, port);
            if (target
                && (blocked(node, target->index()) || blocked(target->index(), node) || unreachable(target->index())))
                return; // the attempt went nowhere: the connecting side's deadline ends it
            if (!target) {
                post(
                    m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), node,
                    [this, index] {
                        End& e = m_conns[std::size_t(index)].ends[0];
                        if (!e.open)
                            return;
                        e.open = false;
                        m_nodes[std::size_t(e.node)]->peerClosed(e.link);
                    },
                    "refused");
                return;
            }
            Conn& c = m_conns[std::size_t(index)];
            // Link 0 marks an end its process has not accepted yet. The node is set already, so
            // the dialler can write, and the reader's accept event is queued ahead of any frame.
            c.ends[1] = End{target->index(), 0, true};
            // The kernel accepts for a stopped process too; it hears of it when it runs.
            post(
                m_now, target->index(),
                [this, index, from, to] {
                    End& e = m_conns[std::size_t(index)].ends[1];
                    // The dialler may have closed or been reset before the process got to accept,
                    // and then it never sees the connection.
                    if (e.open && e.link == 0)
                        e.link = m_nodes[std::size_t(e.node)]->accept(from, to, index);
                },
                "accept");
            post(
                m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), node,
                [this, index] {
                    const End& e = m_conns[std::size_t(index)].ends[0];
                    if (e.open)
                        m_nodes[std::size_t(e.node)]->linkUp(e.link);
                },
                "connected");
        },
        "connect");
    return index;
}

// Our dial from a port of our own reaches the other's address: if the
// other is dialling us from the port we dial, to the port we dial from,
// the two are one connection (each router takes the other's dial for the
// answer to its own); if not yet, ours waits (a router drops what nobody
// asked for, and the SYN is sent again) until its deadline.
void Sim::meetPunch(int index, int node, const QHostAddress& from)
{
    // Needs only the other dial's record, not its arrival. A dials B from port 101 to 202 and B
    // dials A from 202 to 101: the addresses and ports mirror each other, so they match. The dial
    // that lands first joins the two; when the other lands it finds no open partner left and does
    // nothing.
    Conn& mine = m_conns[std::size_t(index)];
    for (std::size_t i = 0; i < m_conns.size(); ++i) {
        Conn& other = m_conns[i];
        // Leaves out ordinary dials, dials given up, and those already joined to a partner.
        if (int(i) == index || !other.punch || !other.ends[0].open || other.ends[1].open || other.ends[1].node >= 0)
            continue;
        const int theirs = other.ends[0].node;
        if (theirs == node || other.to != from || other.toPort != mine.fromPort || other.fromPort != mine.toPort
            || m_nodes[std::size_t(theirs)]->address() != mine.to)
            continue;
        // Both dials stay open and unanswered, so each side ends its own at its deadline.
        if (blocked(node, theirs) || blocked(theirs, node) || unpunchable(node) || unpunchable(theirs))
            return;
        // One connection: theirs, with our link as its second end.
        other.ends[1] = End{node, mine.ends[0].link, true};
        // Our record is done with, and our link is pointed at theirs below, so later writes and
        // closes go to the connection that lives on.
        mine.ends[0].open = false;
        Node& me = *m_nodes[std::size_t(node)];
        me.conns[mine.ends[0].link] = int(i);
        const LinkId ourLink = mine.ends[0].link, theirLink = other.ends[0].link;
        post(
            m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), node,
            [this, node, ourLink] { m_nodes[std::size_t(node)]->linkUp(ourLink); }, "punched");
        post(
            m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), theirs,
            [this, theirs, theirLink] { m_nodes[std::size_t(theirs)]->linkUp(theirLink); }, "punched");
        return;
    }
}

// `side` is the writer's. Bytes written before the far end exists are dropped. inFlight counts
// what the reader has not taken, including what a block holds back.
void Sim::send(int conn, int side, const QByteArray& bytes)
{
    Conn& c = m_conns[std::size_t(conn)];
    if (!c.ends[side].open || c.ends[1].node < 0)
        return;
    Dir& d = c.dirs[side];
    d.inFlight += bytes.size();
    // With a window of 1000 and 1500 bytes in flight, 500 wait at the writer. Only this part
    // counts against maxUnsentBytes.
    const qint64 waiting = d.inFlight - faults.window;
    if (waiting > config.maxUnsentBytes) {
        // As Link::write: a reader that lets this much pile up is not
        // reading; the link goes down at the writer on the next turn.
        const End e = c.ends[side];
        // Queued because this runs inside the writer's own write, where closing would call back
        // into the core. Several writes may each queue one; the later ones find the end closed.
        post(
            m_now, e.node,
            [this, conn, side] {
                End& end = m_conns[std::size_t(conn)].ends[side];
                if (!end.open)
                    return;
                const LinkId link = end.link;
                Node& n = *m_nodes[std::size_t(end.node)];
                n.close(link);
                n.m_core->linkDown(n.now(), link);
                n.scheduleWake();
            },
            "choked");
        // This frame is not sent, so it must not stay in the count.
        d.inFlight -= bytes.size();
        return;
    }
    // Remembered so that arrive() reports drained() once when the count is back within the window.
    if (waiting > 0)
        d.over = true;
    const int to = c.ends[1 - side].node;
    // Once something is held, what follows must queue behind it, or it would overtake and break
    // the stream's order.
    if (!d.held.empty() || blocked(c.ends[side].node, to)) {
        d.held.push_back(bytes);
        return;
    }
    schedule(conn, side, bytes);
}

void Sim::schedule(int conn, int side, const QByteArray& bytes)
{
    Conn& c = m_conns[std::size_t(conn)];
    Dir& d = c.dirs[side];
    // Never before the previous arrival, as random delays must not reorder a stream. A frame sent
    // at 0 with 80 ms arrives at 80; one sent at 10 with 20 ms would arrive at 30 and is put back
    // to 80.
    const qint64 arrival = std::max(m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), d.lastArrival);
    d.lastArrival = arrival;
    const qint64 size = bytes.size();
    // The last argument names the stream, one per connection and direction: connection 7, side 1
    // gives 15. resume() groups held events by it.
    post(
        arrival, c.ends[1 - side].node, [this, conn, side, size, bytes] { arrive(conn, 1 - side, size, bytes); },
        "frame", qint64(conn) * 2 + side);
}

// Hands bytes to the reading side and frees their place in the writer's window. `toSide` is the
// reader's side, so the direction concerned is that of the other one.
void Sim::arrive(int conn, int toSide, qint64 size, const QByteArray& bytes)
{
    Conn& c = m_conns[std::size_t(conn)];
    Node& reader = *m_nodes[std::size_t(c.ends[toSide].node)];
    if (!reader.m_reading && c.ends[toSide].open) {
        // Not read: it stays in the kernel's buffers and counts as in flight.
        reader.m_unread.push_back([this, conn, toSide, size, bytes] { arrive(conn, toSide, size, bytes); });
        return;
    }
    Dir& d = c.dirs[1 - toSide];
    // Counted off even if the reader has closed; only the delivery below depends on the end being
    // open and accepted.
    d.inFlight -= size;
    if (d.over && d.inFlight <= faults.window) {
        d.over = false;
        const End w = c.ends[1 - toSide];
        if (w.open)
            post(
                m_now, w.node,
                [this, conn, toSide] {
                    const End& e = m_conns[std::size_t(conn)].ends[1 - toSide];
                    if (e.open)
                        m_nodes[std::size_t(e.node)]->drained(e.link);
                },
                "drained");
    }
    const End& e = c.ends[toSide];
    if (e.open && e.link != 0)
        m_nodes[std::size_t(e.node)]->deliver(e.link, bytes);
}

// Closes one end now and lets the other hear of it later. A second close of the same end does
// nothing, and a dial nobody has accepted has no one to tell.
void Sim::closeEnd(int conn, int side)
{
    Conn& c = m_conns[std::size_t(conn)];
    if (!c.ends[side].open)
        return;
    c.ends[side].open = false;
    const int other = 1 - side;
    if (!c.ends[other].open || c.ends[other].node < 0)
        return;
    Dir& d = c.dirs[side];
    // The close must not overtake held bytes or cross a block. flush() plays it out when the block
    // is lifted.
    if (!d.held.empty() || blocked(c.ends[side].node, c.ends[other].node)) {
        d.closeHeld = true;
        return;
    }
    // The close follows what was written before it.
    const qint64 when = std::max(m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), d.lastArrival);
    post(
        when, c.ends[other].node,
        [this, conn, other] {
            End& e = m_conns[std::size_t(conn)].ends[other];
            if (!e.open)
                return;
            e.open = false;
            if (e.link != 0)
                m_nodes[std::size_t(e.node)]->peerClosed(e.link);
        },
        "closed", qint64(conn) * 2 + side);
}

// The part beyond the window, which is what the writer's own queue would hold; 0 while everything
// fits.
qint64 Sim::unsent(int conn, int side) const
{
    return std::max<qint64>(0, m_conns[std::size_t(conn)].dirs[side].inFlight - faults.window);
}

// Blocks one direction. On existing connections bytes and closes are held and delivered after the
// block; new dials and searches are lost in the meantime.
void Sim::block(int from, int to, bool on)
{
    trace(QStringLiteral("%1 %2 -> %3").arg(on ? "block" : "unblock", node(from).name(), node(to).name()));
    disturbed(from);
    disturbed(to);
    if (on) {
        m_blocked.insert({from, to});
        return;
    }
    // Taken out before flush(), because closeEnd() asks blocked() again and would hold the close
    // once more.
    m_blocked.erase({from, to});
    for (int i = 0; i < int(m_conns.size()); ++i) {
        Conn& c = m_conns[std::size_t(i)];
        for (int side : {0, 1})
            if (c.ends[side].node == from && c.ends[1 - side].node == to)
                flush(i, side);
    }
}

void Sim::flush(int conn, int side)
{
    Conn& c = m_conns[std::size_t(conn)];
    Dir& d = c.dirs[side];
    // The queue is emptied first, since closeEnd() below holds the close for as long as it finds
    // bytes there.
    std::deque<QByteArray> held = std::move(d.held);
    d.held.clear();
    for (const QByteArray& b : held)
        schedule(conn, side, b);
    if (d.closeHeld) {
        d.closeHeld = false;
        c.ends[side].open = true; // closeEnd closes it again, after the data
        closeEnd(conn, side);
    }
}

// Ends every connection between the two without a goodbye. Both ends close at once and held bytes
// are lost; those under way find the end closed in arrive(). Each side hears of it after a delay
// of its own.
void Sim::resetLinks(int a, int b)
{
    trace(QStringLiteral("links between %1 and %2 reset").arg(node(a).name(), node(b).name()));
    disturbed(a);
    disturbed(b);
    for (int i = 0; i < int(m_conns.size()); ++i) {
        Conn& c = m_conns[std::size_t(i)];
        const bool between
            = (c.ends[0].node == a && c.ends[1].node == b) || (c.ends[0].node == b && c.ends[1].node == a);
        if (!between)
            continue;
        for (int side : {0, 1}) {
            End& e = c.ends[side];
            if (!e.open)
                continue;
            e.open = false;
            c.dirs[side].held.clear();
            // The process never accepted this one, so there is no link to report.
            if (e.link == 0)
                continue;
            post(
                m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), e.node,
                [this, node = e.node, link = e.link] { m_nodes[std::size_t(node)]->peerClosed(link); }, "reset");
        }
    }
}

// ---------------------------------------------------------------- searches

void Sim::search(int searcher, qint64 timeoutMs, std::function<void(QList<FoundSession>)> done)
{
    // The nonce ties replies to this search. A new search by the same node replaces the old entry;
    // the old one's replies and its ending then find another nonce and do nothing, so its `done`
    // is not called.
    const std::uint32_t nonce = std::uint32_t(m_rng.next());
    auto list = std::make_shared<SessionList>(session::toGuid(kSimApp));
    m_searches[searcher] = SearchState{nonce, list};
    for (auto& n : m_nodes) {
        const int r = n->index();
        // The loss drawn here is that of the query; reply() draws again for the way back.
        if (r == searcher || !n->responding() || blocked(searcher, r) || m_rng.chance(faults.datagramLoss))
            continue;
        const QHostAddress from = node(searcher).address();
        post(
            m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), r,
            [this, r, searcher, from, nonce] {
                Node& resp = node(r);
                const std::optional<wire::SessionFields> s = resp.core().answer(session::toGuid(kSimApp));
                if (!s || !resp.replyRules.answer(ReplyRules::key(from), 0, nonce, m_now))
                    return;
                reply(searcher, nonce, resp.address(), *s, resp.port());
            },
            "query");
    }
    // Passes the nonce on, so that a test can answer this search with replies of its own.
    if (onQuery)
        onQuery(searcher, nonce);
    post(
        m_now + timeoutMs, searcher,
        [this, searcher, nonce, list, done = std::move(done)] {
            const auto it = m_searches.find(searcher);
            if (it == m_searches.end() || it->second.nonce != nonce)
                return;
            m_searches.erase(it);
            done(list->found());
        },
        "search over");
}

void Sim::reply(int searcher, std::uint32_t nonce, const QHostAddress& from, const wire::SessionFields& s,
                quint16 tcpPort)
{
    // The address may belong to no node, as with a forged reply. Then no block can apply, only the
    // loss.
    const Node* sender = nullptr;
    for (auto& n : m_nodes)
        if (n->address() == from)
            sender = n.get();
    if ((sender && blocked(sender->index(), searcher)) || m_rng.chance(faults.datagramLoss))
        return;
    post(
        m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), searcher,
        [this, searcher, nonce, from, s, tcpPort] {
            // A reply that comes after the search is over, or that carries another search's nonce,
            // is dropped.
            const auto it = m_searches.find(searcher);
            if (it == m_searches.end() || it->second.nonce != nonce)
                return;
            it->second.list->add(s, from, tcpPort, true);
        },
        "reply");
}

// A single query from any address, whether a node has it or not, with no block or loss applied.
// `answered` runs only if the responder has a session to tell of and its reply rules allow it.
void Sim::query(int responder, const QHostAddress& from, std::uint32_t nonce, std::function<void()> answered)
{
    post(
        m_now + m_rng.range(faults.minDelayMs, faults.maxDelayMs), responder,
        [this, responder, from, nonce, answered = std::move(answered)] {
            Node& resp = node(responder);
            if (!resp.responding())
                return;
            const std::optional<wire::SessionFields> s = resp.core().answer(session::toGuid(kSimApp));
            if (s && resp.replyRules.answer(ReplyRules::key(from), 0, nonce, m_now))
                answered();
        },
        "query");
}

// ---------------------------------------------------------------- faults

void Sim::disturbed(int node)
{
    // Only the latest time is kept, which is enough because the questions are all of the form
    // "since when".
    m_disturbed[node] = m_now;
}

bool Sim::disturbedSince(int node, qint64 since) const
{
    const auto it = m_disturbed.find(node);
    return it != m_disturbed.end() && it->second >= since;
}

bool Sim::anyDisturbedSince(qint64 since) const
{
    // The adversary's own disturbances do not count, so they excuse nothing that happens to the
    // others.
    for (const auto& [n, t] : m_disturbed)
        if (t >= since && honest(n))
            return true;
    return false;
}

// ---------------------------------------------------------------- traffic

void Sim::sendNumbered(Node& from, qint32 to)
{
    // Sends a numbered message and notes it in the stream of each player meant to get it, where
    // received() will expect it. `to` 0 means everyone in the sender's roster.
    if (!from.alive() || from.stopped() || !from.inSession())
        return;
    // One counter serves all streams, so the numbers in one stream rise but have gaps. Order is
    // therefore checked against the list of what was sent.
    const quint32 n = m_nextNumber++;
    QByteArray b(9, Qt::Uninitialized);
    b[0] = kNumbered;
    qToBigEndian(quint32(from.id()), b.data() + 1);
    qToBigEndian(n, b.data() + 5);
    const quint64 instance = from.core().instance();
    // Copied before the send, so the recipients are those the sender knew at that moment.
    const std::vector<qint32> roster = from.roster();
    if (from.core().send(from.now(), from.id(), to, b) != Result::Ok)
        return;
    for (qint32 r : roster) {
        if (r == from.id() || (to != 0 && r != to))
            continue;
        Stream& s = m_streams[{instance, from.id(), r}];
        // Lets received() tell whether the sender was honest even after it has left the session.
        s.from = from.index();
        s.sent.push_back(n);
    }
    from.scheduleWake();
}

void Sim::chatter(qint64 everyMs, qint64 until)
{
    // Gives each honest node an event that queues itself again until `until`. It uses at(), so it
    // keeps going while the node is stopped and merely sends nothing then.
    for (auto& np : m_nodes) {
        Node* n = np.get();
        if (!honest(n->index()))
            continue;
        auto step = std::make_shared<std::function<void()>>();
        *step = [this, n, everyMs, until, step] {
            if (m_now >= until)
                return;
            if (n->alive() && !n->stopped() && n->inSession()) {
                const std::vector<qint32>& roster = n->roster();
                qint32 to = 0;
                // About three times in ten the message is meant for one player; if the draw falls
                // on the sender itself, it goes to everyone after all.
                if (roster.size() > 1 && m_rng.chance(0.3)) {
                    to = roster[std::size_t(m_rng.range(0, qint64(roster.size()) - 1))];
                    if (to == n->id())
                        to = 0;
                }
                sendNumbered(*n, to);
            }
            // With everyMs at 100 the next one comes 50 to 150 ms later, so the nodes do not fall
            // into step.
            at(m_now + m_rng.range(everyMs / 2, everyMs * 3 / 2), *step, "chatter");
        };
        at(m_now + m_rng.range(0, everyMs), *step, "chatter");
    }
}

void Sim::received(Node& at, qint32 sender, const QByteArray& bytes)
{
    // Sender 0 marks a notice of the session itself; anything else is a player's message. Notices
    // are counted and judged first, and numbered messages are checked further down.
    if (sender == 0) {
        Message m = Message::fromBytes(bytes);
        const qint32 kind = m.readLong();
        qint32 about = 0;
        if (kind == kNotifyPlayerJoined || kind == kNotifyPlayerLeft) {
            // Read through a copy, so that the position in `m` stays just after the kind for the
            // player-left case below.
            Message copy = m;
            copy.readLong();
            about = copy.readLong();
        }
        at.notes.emplace_back(kind, about);
        if (onNote)
            onNote(at, kind, about);
        if (kind == kNotifyBecameHost) {
            ++at.hostNotes;
        } else if (kind == kNotifySessionLost) {
            ++at.lostNotes;
            if (honest(at.index()) && !anyDisturbedSince(m_now - grace()) && !leftByWishSince(m_now - grace()))
                fail(QStringLiteral("%1 was told the session is lost, and no honest player was disturbed")
                         .arg(at.name()));
        } else if (kind == kNotifyNoSuccessor) {
            ++at.noSuccessorNotes;
            // Where every player can be dialled, every pair links: someone
            // always links to all the others. (A hostile member can deny
            // its pairs, and so rule everyone out: it cannot take over, but
            // it can end the session when the host goes.)
            const bool hostileMember = m_adversaryIndex >= 0 && m_nodes[std::size_t(m_adversaryIndex)]->joinResult
                && *m_nodes[std::size_t(m_adversaryIndex)]->joinResult == Result::Ok;
            if (honest(at.index()) && m_unreachable.empty() && m_blocked.empty() && !hostileMember
                && !anyDisturbedSince(m_now - grace()))
                fail(QStringLiteral("%1 was told nobody could take over, and everyone can be reached").arg(at.name()));
        } else if (kind == kNotifyPlayerLeft) {
            m.readLong();
            leftNote(at, m.readLong());
        }
        return;
    }
    // What the adversary receives is not judged, and other payloads than the numbered ones are
    // ignored.
    if (!honest(at.index()) || bytes.size() != 9 || bytes[0] != kNumbered)
        return;
    if (sender == at.id())
        return fail(QStringLiteral("%1 got its own message back").arg(at.name()));
    // Whatever the adversary sends in its own name is its business. The
    // sender may have left since: its last messages still count.
    const auto it = m_streams.find({at.core().instance(), sender, at.id()});
    if (it == m_streams.end() || !honest(it->second.from))
        return;
    const qint32 from = qint32(qFromBigEndian<quint32>(bytes.constData() + 1));
    const quint32 n = qFromBigEndian<quint32>(bytes.constData() + 5);
    if (from != sender)
        return fail(QStringLiteral("%1 got a message of %2 as from %3").arg(at.name()).arg(from).arg(sender));
    Stream& s = it->second;
    // `arrived` is the index of the one number that may come next. With 4, 9 and 12 sent and one
    // arrived, only 9 passes: 12 would mean 9 was lost, 4 that it came twice.
    if (s.arrived >= s.sent.size() || s.sent[s.arrived] != n)
        return fail(QStringLiteral("%1 got number %2 from %3, expected %4 (%5 of %6 arrived): lost, doubled or "
                                   "out of order")
                        .arg(at.name())
                        .arg(n)
                        .arg(node(s.from).name())
                        .arg(s.arrived < s.sent.size() ? qint64(s.sent[s.arrived]) : -1)
                        .arg(s.arrived)
                        .arg(s.sent.size()));
    ++s.arrived;
}

// Whoever left or was killed may have left the others without a host.
bool Sim::leftByWishSince(qint64 since) const
{
    for (const auto& [n, t] : leftByWish)
        if (t >= since)
            return true;
    return false;
}

// A player leaves only by its own wish, the host's word on its own evidence,
// or a dead link: an honest player nothing disturbed stays.
void Sim::leftNote(Node& at, qint32 id)
{
    // Fails the run for a departure that has no excuse; each return below is one excuse. Notices
    // to the adversary, and departures of players byId() does not find, are not judged.
    if (!honest(at.index()))
        return;
    Node* gone = byId(at.core().instance(), id);
    // There is no time limit on the wish: a node that has left or been killed once is excused for
    // the rest of the run.
    if (!gone || gone == &at || leftByWish.count(gone->index()) || !gone->alive())
        return;
    // The same player only if it was in the same session as we are (after a
    // split, two hosts may hand out the same id).
    const std::vector<qint32>& theirs = gone->roster();
    if (std::find(theirs.begin(), theirs.end(), at.id()) == theirs.end())
        return;
    // Either was touched by a fault: the one who saw it may itself be the
    // one leaving the session.
    if (disturbedSince(gone->index(), m_now - grace()) || disturbedSince(at.index(), m_now - grace()))
        return;
    // The host's word is the roster's: an adversary that hosts (it joined
    // earliest and succeeded) may drop whom it likes, and a host that was
    // itself stopped drops whom it lost meanwhile.
    const Node* host = byId(at.core().instance(), at.core().hostId());
    // No honest host by that id means the adversary hosts or the host is gone, and then nothing
    // can be held against anyone.
    if (!host || disturbedSince(host->index(), m_now - grace()))
        return;
    // A migration drops members the successor could not reach (relayed, or
    // still linking to it as they join); a fault of someone or a host that
    // left by its own wish starts one.
    const bool migration = anyDisturbedSince(m_now - grace()) || leftByWishSince(m_now - grace());
    if (migration && (gone->core().relayedTo(at.id()) || !gone->core().linkTo(at.id())))
        return;
    fail(QStringLiteral("%1 saw %2 leave, though %2 neither wished it nor was disturbed").arg(at.name(), gone->name()));
}

void Sim::reported(Node& n, const char* what, Result r, int pendingAfter)
{
    trace(QStringLiteral("%1 %2: %3").arg(n.name(), what, resultName(r)));
    if (pendingAfter < 0)
        return fail(QStringLiteral("%1: %2 reported twice for one call").arg(n.name(), what));
    // Only nodes named through mustJoin() are held to a successful join; for others a refusal is
    // an allowed outcome.
    if (!honest(n.index()) || r == Result::Ok || !m_mustJoin.count(n.index()))
        return;
    if (anyDisturbedSince(m_now - grace()) || leftByWishSince(m_now - grace()))
        return;
    // Full is the truth when the host had every place taken lately (a
    // place taken and given back by a join storm was taken all the same).
    if (r == Result::SessionFull) {
        // check() notes the time whenever it sees a host with all its places taken.
        const auto it = m_fullAt.find(n.joiningInstance);
        if (it != m_fullAt.end() && it->second >= m_now - grace())
            return;
    }
    fail(QStringLiteral("%1's join was refused (%2) with nothing disturbed").arg(n.name(), resultName(r)));
}

void Sim::mustJoin(int node, bool on)
{
    if (on)
        m_mustJoin.insert(node);
    else
        m_mustJoin.erase(node);
}

// ---------------------------------------------------------------- invariants

void Sim::fail(const QString& why)
{
    // Keeps the first failure, since later ones may only follow from it. The run loops stop on it.
    if (!m_failure.empty())
        return;
    m_failure = QStringLiteral("t=%1 ms: %2").arg(m_now).arg(why).toStdString();
    trace(QStringLiteral("FAILED: ") + why);
}

// Runs after every event while checks are on. Footprints are checked for all living nodes, the
// adversary's own core included; the rosters only for honest ones.
void Sim::check()
{
    for (auto& n : m_nodes) {
        if (!n->alive())
            continue;
        checkFootprint(*n);
        if (n->core().hosting()) {
            SessionDesc d;
            n->core().sessionDesc(d);
            if (d.currentPlayers >= d.maxPlayers)
                m_fullAt[d.instance] = m_now;
        }
    }
    checkRosters();
}

void Sim::checkFootprint(Node& n)
{
    // Reads the core's own counts and holds them to fixed bounds, so that a flood cannot make it
    // grow without limit.
    const SessionCore::Footprint f = n.core().footprint();
    // With, say, 32 half-open links allowed and 16 players, this gives 32 + 64 + 4 = 100.
    const int maxLinks = config.maxHalfOpen + 4 * int(kMaxPlayers) + 4;
    if (f.links > maxLinks)
        return fail(QStringLiteral("%1 holds %2 links").arg(n.name()).arg(f.links));
    if (f.halfOpen > config.maxHalfOpen)
        return fail(QStringLiteral("%1 holds %2 unfinished handshakes").arg(n.name()).arg(f.halfOpen));
    if (f.budgets > 4096)
        return fail(QStringLiteral("%1 keeps %2 budgets").arg(n.name()).arg(f.budgets));
    if (f.maxUnackedBytes > config.maxUnackedBytes)
        return fail(
            QStringLiteral("%1 keeps %2 bytes unacknowledged for one player").arg(n.name()).arg(f.maxUnackedBytes));
    // One path may hold an eighth of the unsent limit plus one largest payload, so a single
    // message may reach past the eighth.
    if (f.maxRelayPathBytes > config.maxUnsentBytes / 8 + qint64(wire::kMaxPayload))
        return fail(QStringLiteral("%1 relays %2 bytes on one path").arg(n.name()).arg(f.maxRelayPathBytes));
}

// At most one host among players that count each other in; players of one
// session that count each other in agree on the roster within the grace.
void Sim::checkRosters()
{
    // Looks at each pair once. Stopped nodes are left out, as they cannot have heard the latest
    // changes.
    const int count = int(m_nodes.size());
    for (int i = 0; i < count; ++i) {
        Node& a = *m_nodes[std::size_t(i)];
        if (!honest(i) || !a.alive() || a.stopped() || !a.inSession())
            continue;
        for (int j = i + 1; j < count; ++j) {
            Node& b = *m_nodes[std::size_t(j)];
            // One id in two places: a split session (both halves keep the
            // instance) gave it out twice; they are not one session.
            if (!honest(j) || !b.alive() || b.stopped() || !b.inSession() || a.core().instance() != b.core().instance()
                || a.id() == b.id())
                continue;
            const std::vector<qint32>& ra = a.roster();
            const std::vector<qint32>& rb = b.roster();
            const bool aHasB = std::find(ra.begin(), ra.end(), b.id()) != ra.end();
            const bool bHasA = std::find(rb.begin(), rb.end(), a.id()) != rb.end();
            // If only one lists the other, a join or a departure is still spreading, or they have
            // parted; neither is judged here.
            if (!aHasB || !bHasA)
                continue;
            if (a.core().hosting() && b.core().hosting())
                return fail(QStringLiteral("two hosts in one group: %1 and %2").arg(a.name(), b.name()));
            const auto key = std::make_pair(i, j);
            // Under a hostile host (it joined earliest and succeeded) the
            // roster is whatever it says to each.
            const bool honestHost = byId(a.core().instance(), a.core().hostId()) != nullptr;
            // The lists are compared in order, not as sets. Agreement wipes the time noted for the
            // pair, so a later quarrel gets the full grace again.
            if ((ra == rb && a.core().hostId() == b.core().hostId()) || !honestHost) {
                m_disagree.erase(key);
                continue;
            }
            // emplace() leaves an existing entry alone, so the time is that of the first
            // disagreement. With a grace of 5000 and a quarrel since 10000, the run fails after
            // 15000, unless something was disturbed or someone left at 5000 or later.
            m_disagree.emplace(key, m_now);
            const qint64 since = m_disagree[key];
            if (m_now - since > grace() && !anyDisturbedSince(since - grace()) && !leftByWishSince(since - grace())) {
                const auto list = [](const std::vector<qint32>& r) {
                    QStringList ids;
                    for (qint32 id : r)
                        ids << QString::number(id);
                    return ids.join(QLatin1Char(','));
                };
                return fail(QStringLiteral("%1 (%2, host %3) and %4 (%5, host %6) disagree on the roster for %7 ms")
                                .arg(a.name(), list(ra))
                                .arg(a.core().hostId())
                                .arg(b.name(), list(rb))
                                .arg(b.core().hostId())
                                .arg(m_now - since));
            }
        }
    }
}

std::pair<std::size_t, std::size_t> Sim::stream(quint64 instance, qint32 from, qint32 to) const
{
    // Gives the numbers sent and arrived; a stream that never carried anything counts as 0 and 0.
    const auto it = m_streams.find({instance, from, to});
    return it == m_streams.end() ? std::pair<std::size_t, std::size_t>{0, 0}
                                 : std::pair<std::size_t, std::size_t>{it->second.sent.size(), it->second.arrived};
}

std::pair<std::size_t, std::size_t> Sim::numbered() const
{
    // A message to everyone counts once for each recipient, as each has a stream of its own.
    std::size_t sent = 0, arrived = 0;
    for (const auto& [key, s] : m_streams) {
        sent += s.sent.size();
        arrived += s.arrived;
    }
    return {sent, arrived};
}

// To be called when traffic has come to rest: a message still under way, or lying unread, counts
// as missing.
void Sim::checkEnd()
{
    if (failed())
        return;
    for (auto& n : m_nodes) {
        if (!honest(n->index()) || !n->alive() || n->stopped())
            continue;
        if (n->m_pendingOpened > 0 || n->m_pendingPlayer > 0)
            return fail(QStringLiteral("%1: a call never reported").arg(n->name()));
    }
    // Judges only pairs that are both alive, running and still list each other; for the rest a gap
    // is the price of leaving.
    for (const auto& [key, s] : m_streams) {
        const auto& [instance, fromId, toId] = key;
        Node* from = byId(instance, fromId);
        Node* to = byId(instance, toId);
        if (!from || !to || !from->alive() || !to->alive() || from->stopped() || to->stopped() || !from->inSession()
            || !to->inSession())
            continue;
        const std::vector<qint32>& rf = from->roster();
        const std::vector<qint32>& rt = to->roster();
        if (std::find(rf.begin(), rf.end(), toId) == rf.end() || std::find(rt.begin(), rt.end(), fromId) == rt.end())
            continue;
        // received() has checked the order already, so comparing the counts is enough here.
        if (s.arrived != s.sent.size())
            return fail(QStringLiteral("%1 got %2 of the %3 messages %4 sent it")
                            .arg(to->name())
                            .arg(s.arrived)
                            .arg(s.sent.size())
                            .arg(from->name()));
    }
}

// ---------------------------------------------------------------- trace

void Sim::trace(const QString& line)
{
    // Does nothing when tracing is off. Callers that run often ask `tracing` themselves first,
    // which saves building the line.
    if (!tracing)
        return;
    traceLines << QStringLiteral("%1 %2").arg(m_now, 7).arg(line);
    // Keeps the latest lines; in a long run the oldest go first.
    if (traceLines.size() > 400000)
        traceLines.removeFirst();
}

// Describes the first frame in the bytes for the trace and changes nothing. Input that is short,
// has a bad length or does not decode gets a line of its own.
QString Sim::describe(const QByteArray& bytes) const
{
    if (bytes.size() < qsizetype(wire::kHeaderBytes + 1))
        return QStringLiteral("%1 raw bytes").arg(bytes.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    std::uint32_t length = 0;
    if (wire::frameLength(p, length) != wire::DecodeError::None)
        return QStringLiteral("bad length %1").arg(length);
    if (bytes.size() < qsizetype(wire::kHeaderBytes + length))
        return QStringLiteral("%1 of a %2-byte frame").arg(bytes.size()).arg(length);
    wire::Frame f;
    if (wire::decodeFrame(p + wire::kHeaderBytes, length, f) != wire::DecodeError::None)
        return QStringLiteral("broken %1").arg(QString::fromLatin1(kindName(p[4])));
    QString s = QString::fromLatin1(kindName(std::uint8_t(f.kind)));
    switch (f.kind) {
    case Kind::Data:
        return s + QStringLiteral("(peer %1 seq %2, %3 bytes)").arg(f.id).arg(f.seq).arg(f.payload.size());
    case Kind::Ack:
        return s + QStringLiteral("(peer %1 seq %2)").arg(f.id).arg(f.seq);
    case Kind::HostLost:
        return s + QStringLiteral("(host %1 next %2)").arg(f.id).arg(f.nextId);
    case Kind::Links:
    case Kind::Pairs:
    case Kind::NewHost: {
        if (f.kind != Kind::NewHost) {
            QStringList ids;
            // Pairs come as one flat list, two ids each. 1, 2, 3, 4 becomes "1-,2,3-,4" when
            // joined, and the replace below turns it into "1-2,3-4".
            for (std::size_t i = 0; i < f.ids.size(); ++i)
                ids << QString::number(f.ids[i])
                        + (f.kind == Kind::Pairs && i % 2 == 0 ? QStringLiteral("-") : QString());
            return s + QStringLiteral("(%1)").arg(ids.join(',').replace(QStringLiteral("-,"), QStringLiteral("-")));
        }
        QStringList ids;
        for (auto id : f.ids)
            ids << QString::number(id);
        return s + QStringLiteral("(next %1 roster %2)").arg(f.nextId).arg(ids.join(','));
    }
    case Kind::Admit:
        return s + QStringLiteral("(id %1, %2 listed)").arg(f.id).arg(f.roster.size());
    case Kind::Address:
        return s
            + QStringLiteral("(%1 at %2:%3/%4)")
                  .arg(f.id)
                  .arg(QHostAddress(f.where.ipv4).toString())
                  .arg(f.where.port)
                  .arg(f.where.extPort);
    case Kind::Reach:
        return s + QStringLiteral("(port %1)").arg(f.where.extPort);
    case Kind::Introduce:
    case Kind::PeerHello:
    case Kind::PeerWelcome:
    case Kind::Left:
    case Kind::LinkLost:
        return s + QStringLiteral("(%1)").arg(f.id);
    case Kind::Refuse:
        return s + QStringLiteral("(reason %1)").arg(int(f.reason));
    case Kind::Welcome:
    case Kind::Description:
        return s
            + QStringLiteral("(next %1, %2 of %3)")
                  .arg(f.session.nextId)
                  .arg(f.session.current)
                  .arg(f.session.maxPlayers);
    default:
        return s;
    }
}

// Gives nothing if the variable is unset or is not a plain decimal number, so the caller can
// choose seeds of its own.
std::optional<std::uint64_t> replaySeed()
{
    bool ok = false;
    const quint64 s = qEnvironmentVariable("PM_SIM_SEED").toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(s) : std::nullopt;
}

QString replayCommand(const QString& testFunction, std::uint64_t seed)
{
    return QStringLiteral("PM_SIM_SEED=%1 PM_SIM_TRACE=1 build/tests/test_transport_sim %2")
        .arg(seed)
        .arg(testFunction);
}

} // namespace pm::sim
