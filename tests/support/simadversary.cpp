/*
 * Plays a hostile machine in the simulated network, to test how honest nodes stand up to it. It
 * has two kinds of link: those of the Node it derives from, on which it can be a real member of
 * the session, and raw links it dials itself, whose frames bypass the core. The outsider attacks
 * open raw links and mostly run as timed steps through repeat; the member attacks put forged
 * frames on the core's own links through forge. randomAttacks draws from both sets at random
 * times. Everything runs on simulated time and takes its chances from the simulator's generator.
 */
#include "tests/support/simadversary.h"

#include "transport/framebytes.h"

#include <QtEndian>

namespace pm::sim {

using namespace pm::transport;
using wire::Kind;

Adversary::Adversary(Sim& sim, int index)
    : Node(sim, index, QStringLiteral("Evil"), QHostAddress(QStringLiteral("10.66.0.1")))
{
    // The hook's result decides the frame's fate: true lets it go out unchanged, false drops it.
    // The kind is the byte after the four-byte length, hence the size check before frame[4] is
    // read.
    outgoing = [this](LinkId link, const QByteArray& frame) {
        // Reads everything and acknowledges nothing; a Ping goes instead, so
        // the link never looks quiet.
        if (!(neverAck && frame.size() > 4 && Kind(frame[4]) == Kind::Ack))
            return true;
        const auto it = conns.find(link);
        if (it != conns.end())
            m_sim.send(it->second, m_sim.sideOf(it->second, m_index, link), simpleFrame(Kind::Ping));
        return false;
    };
}

QList<QHostAddress> Adversary::ipv4Addresses(int n) const
{
    QList<QHostAddress> out;
    for (int i = 0; i < n; ++i)
        out << QHostAddress(quint32(0x0A420000u + 2 + quint32(i))); // 10.66.x.y
    return out;
}

// Each prefix number p fills the third and fourth groups and so makes a /64 of its own, with
// perPrefix hosts in it. For p = 3 and i = 9 the address is 2001:db8:0:3::a.
QList<QHostAddress> Adversary::ipv6Addresses(int prefixes, int perPrefix) const
{
    QList<QHostAddress> out;
    for (int p = 0; p < prefixes; ++p)
        for (int i = 0; i < perPrefix; ++i)
            out << QHostAddress(
                QStringLiteral("2001:db8:%1:%2::%3").arg(p / 65536, 0, 16).arg(p % 65536, 0, 16).arg(i + 1, 0, 16));
    return out;
}

// ---------------------------------------------------------------- raw links

LinkId Adversary::rawConnect(const QHostAddress& from, const QHostAddress& to, quint16 port)
{
    // Raw links have ids above kRawBase; deliver, peerClosed and linkUp tell them from the core's
    // links by that alone. The source address is free to choose, which is how one node appears as
    // many machines.
    const LinkId id = ++m_lastRaw;
    conns.emplace(id, m_sim.connect(index(), id, from, to, port));
    m_raw[id].from = from;
    return id;
}

// Hands the bytes to the simulator without framing or checking them, so they may be anything. A
// link that has closed in the meantime is no longer in conns and the call does nothing, which lets
// delayed attack steps fire without asking first.
void Adversary::rawSend(LinkId link, const QByteArray& bytes)
{
    const auto it = conns.find(link);
    if (it == conns.end())
        return;
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("Evil raw L%1 -> %2").arg(link).arg(m_sim.describe(bytes)));
    m_sim.send(it->second, m_sim.sideOf(it->second, index(), link), bytes);
}

void Adversary::rawSend(LinkId link, const wire::Frame& f)
{
    rawSend(link, frameBytes(f));
}

void Adversary::rawClose(LinkId link)
{
    Node::close(link);
    // The entry stays in m_raw after closing, so that its counts and frames can still be read and
    // the attack loops see that the slot needs a new link.
    m_raw[link].closed = true;
}

const Adversary::Raw* Adversary::raw(LinkId link) const
{
    // Null for an id that was never dialled, such as the 0 in a fresh slot; the loops take that as
    // a reason to connect.
    const auto it = m_raw.find(link);
    return it == m_raw.end() ? nullptr : &it->second;
}

int Adversary::rawOpen() const
{
    int n = 0;
    for (const auto& [id, r] : m_raw)
        n += r.closed ? 0 : 1;
    return n;
}

void Adversary::seen(LinkId, const wire::Frame& f)
{
    if (f.kind == Kind::Introduce)
        introduced.push_back(f);
}

void Adversary::deliver(LinkId link, const QByteArray& bytes)
{
    // The core's links go on to Node. On a raw link nothing is answered: Welcome and Refuse are
    // counted, and the last callback closes the link.
    if (link <= kRawBase)
        return Node::deliver(link, bytes);
    Raw& r = m_raw[link];
    decode(
        link, bytes,
        [&](const wire::Frame& f) {
            if (f.kind == Kind::Welcome)
                ++r.welcomes;
            if (f.kind == Kind::Refuse)
                ++r.refusals;
            // Only the first 16 frames are kept, so a long attack does not pile them up; the
            // counts above go on past that.
            if (r.frames.size() < 16)
                r.frames.push_back(f);
        },
        [](quint32, quint32, QByteArray) {}, [&] { rawClose(link); });
}

void Adversary::peerClosed(LinkId link)
{
    if (link <= kRawBase)
        return Node::peerClosed(link);
    // The connection goes but the Raw entry stays, marked closed, and holdSilent, squat and
    // parkPeerHellos dial a replacement on their next step.
    conns.erase(link);
    m_raw[link].closed = true;
}

void Adversary::linkUp(LinkId link)
{
    if (link <= kRawBase)
        return Node::linkUp(link);
    m_raw[link].up = true;
}

// Runs step at once and then every everyMs, until the time is up, the adversary is no longer alive
// or step returns false. The first run is posted, not made inside this call. With everyMs 100 and
// until 250 ms away, it runs at 0, 100 and 200. Each post copies the function and step with it, so
// anything a step changes must sit behind a shared pointer or in the object; a captured value
// would be lost with the copy.
void Adversary::repeat(qint64 everyMs, qint64 until, std::function<bool()> step)
{
    auto loop = std::make_shared<std::function<void()>>();
    *loop = [this, everyMs, until, step = std::move(step), loop] {
        if (m_sim.now() >= until || !alive())
            return;
        if (!step())
            return;
        m_sim.post(m_sim.now() + everyMs, index(), *loop, "attack");
    };
    m_sim.post(m_sim.now(), index(), *loop, "attack");
}

wire::Frame Adversary::helloFrame() const
{
    wire::Frame f;
    f.kind = Kind::Hello;
    f.app = session::toGuid(kSimApp);
    f.port = 29999;
    return f;
}

// ---------------------------------------------------------------- outsider

void Adversary::holdSilent(const Node& target, const QList<QHostAddress>& sources, int perSource, qint64 until)
{
    m_sim.trace(
        QStringLiteral("Evil holds %1 silent connections on %2").arg(sources.size() * perSource).arg(target.name()));
    auto held = std::make_shared<std::vector<LinkId>>(std::size_t(sources.size() * perSource), 0);
    const QHostAddress to = target.address();
    repeat(100, until, [this, held, sources, perSource, to] {
        for (std::size_t i = 0; i < held->size(); ++i) {
            const Raw* r = raw((*held)[i]);
            if (!r || r->closed)
                (*held)[i] = rawConnect(sources[int(i) / perSource], to, kDefaultPort);
        }
        return true;
    });
}

// Unlike holdSilent, sends one valid Hello on each link and goes no further, so the target has a
// candidate that never asks to join. A link is dropped and redialled once it is refreshMs old.
// Ages are checked every 50 ms, so a refreshMs of 320 acts at 350.
void Adversary::squat(const Node& target, const QList<QHostAddress>& sources, int perSource, qint64 refreshMs,
                      qint64 until)
{
    m_sim.trace(QStringLiteral("Evil squats %1 candidates on %2").arg(sources.size() * perSource).arg(target.name()));
    struct Slot {
        LinkId link = 0;
        qint64 opened = 0;
        bool said = false;
    };
    auto held = std::make_shared<std::vector<Slot>>(std::size_t(sources.size() * perSource));
    const QHostAddress to = target.address();
    // Spread the refreshes so that hellos come at an even rate.
    for (std::size_t i = 0; i < held->size(); ++i)
        (*held)[i].opened = m_sim.now() - refreshMs + qint64(i) * refreshMs / qint64(held->size());
    repeat(50, until, [this, held, sources, perSource, to, refreshMs] {
        for (std::size_t i = 0; i < held->size(); ++i) {
            Slot& s = (*held)[i];
            const Raw* r = raw(s.link);
            // A Hello has to wait for linkUp, and said keeps it to one for each link; the new Slot
            // made on redialling clears it.
            if (r && !r->closed && r->up && !s.said) {
                rawSend(s.link, helloFrame());
                s.said = true;
            }
            if (!r || r->closed || m_sim.now() - s.opened >= refreshMs) {
                if (r && !r->closed)
                    rawClose(s.link);
                s = Slot{rawConnect(sources[int(i) / perSource], to, kDefaultPort), m_sim.now(), false};
            }
        }
        return true;
    });
}

// The same slot cycle as squat, but with a PeerHello, the greeting between members. The member is
// held by pointer and its core read at each sending, so it must outlive the loop.
void Adversary::parkPeerHellos(const Node& member, const QList<QHostAddress>& sources, int perSource, qint64 refreshMs,
                               qint64 until)
{
    m_sim.trace(QStringLiteral("Evil parks PeerHellos on %1").arg(member.name()));
    struct Slot {
        LinkId link = 0;
        qint64 opened = 0;
        bool said = false;
    };
    auto held = std::make_shared<std::vector<Slot>>(std::size_t(sources.size() * perSource));
    const QHostAddress to = member.address();
    const Node* m = &member;
    repeat(50, until, [this, held, sources, perSource, to, refreshMs, m] {
        for (std::size_t i = 0; i < held->size(); ++i) {
            Slot& s = (*held)[i];
            const Raw* r = raw(s.link);
            if (r && !r->closed && r->up && !s.said) {
                // A player that does not exist yet, with the session's public instance.
                wire::Frame h;
                h.kind = Kind::PeerHello;
                h.app = session::toGuid(kSimApp);
                h.instance = m->core().instance();
                // Read at the time of sending, so the ids stay ahead of the session as players
                // join. Slots share four of them: with nextId 5, slots 0 to 7 claim 5, 6, 7, 8, 5,
                // 6, 7, 8.
                h.id = m->core().nextId() + quint32(i % 4);
                // Setting the lowest bit means the token is never 0.
                h.token = m_sim.rng().next() | 1;
                h.port = 29999;
                rawSend(s.link, h);
                s.said = true;
            }
            if (!r || r->closed || m_sim.now() - s.opened >= refreshMs) {
                if (r && !r->closed)
                    rawClose(s.link);
                s = Slot{rawConnect(sources[int(i) / perSource], to, kDefaultPort), m_sim.now(), false};
            }
        }
        return true;
    });
}

// Feeds a valid Hello one byte every 400 ms on each link and never finishes it. The links are
// dialled once, before the loop, and not replaced when the target closes them.
void Adversary::slowloris(const Node& target, int connections, qint64 until)
{
    const QByteArray hello = frameBytes(helloFrame());
    auto links = std::make_shared<std::vector<std::pair<LinkId, int>>>();
    for (int i = 0; i < connections; ++i)
        links->push_back({rawConnect(address(), target.address(), kDefaultPort), 0});
    repeat(400, until, [this, links, hello] {
        for (auto& [link, sent] : *links) {
            const Raw* r = raw(link);
            // Stops one byte short: of a 10-byte frame, bytes 0 to 8 go out and the last is held
            // back, so the target is left waiting for the rest.
            if (r && r->up && !r->closed && sent + 1 < hello.size())
                rawSend(link, hello.mid(sent++, 1));
        }
        return true;
    });
}

// Sends each broken byte sequence on a connection of its own, so that a target closing one link
// still gets to see the other cases.
void Adversary::malformed(const Node& target)
{
    const auto header = [](std::uint32_t length) {
        QByteArray h(4, Qt::Uninitialized);
        qToBigEndian(length, h.data());
        return h;
    };
    wire::Frame data;
    data.kind = Kind::Data;
    data.payload = {1, 2, 3};
    QByteArray truncated = frameBytes(helloFrame());
    // The length is lowered along with the body, so the framing still agrees and only the fields
    // inside come up short. The trailing case is the reverse: an honest length with two bytes too
    // many. Patching the last length byte alone works while the change needs no borrow or carry.
    truncated[3] = char(truncated[3] - 3);
    truncated.chop(3);
    QByteArray trailing = frameBytes(helloFrame());
    trailing[3] = char(trailing[3] + 2);
    trailing.append(2, '\0');
    // In order: a length of nearly 2 GiB with little behind it, one byte over the limit, an empty
    // body without even a kind, a lone kind byte 99, Data before any greeting, the two altered
    // Hellos, and 512 bytes of 0xff, whose length field reads as 0xffffffff.
    const QList<QByteArray> cases{
        header(0x7fffffff) + QByteArray(4096, 'x'),
        header(std::uint32_t(wire::kMaxFrameBody + 1)) + QByteArray(64, 'x'),
        header(0),
        header(1) + QByteArray(1, char(99)),
        frameBytes(data),
        truncated,
        trailing,
        QByteArray(512, char(0xff)),
    };
    for (const QByteArray& bytes : cases) {
        const LinkId l = rawConnect(address(), target.address(), kDefaultPort);
        // rawSend does not check that the link is up, so the bytes wait three times the longest
        // delay to give the connection time to be made.
        m_sim.post(
            m_sim.now() + m_sim.faults.maxDelayMs * 3, index(), [this, l, bytes] { rawSend(l, bytes); }, "attack");
    }
}

// Claims the player number id towards member, with the session's real instance but a freshly drawn
// token. Each try has its own connection, so a refusal of one does not end the others.
void Adversary::impersonate(const Node& member, qint32 id, int tries)
{
    for (int i = 0; i < tries; ++i) {
        const LinkId l = rawConnect(address(), member.address(), kDefaultPort);
        const Node* m = &member;
        m_sim.post(
            m_sim.now() + m_sim.faults.maxDelayMs * 3, index(),
            [this, l, id, m] {
                wire::Frame h;
                h.kind = Kind::PeerHello;
                h.app = session::toGuid(kSimApp);
                h.instance = m->core().instance();
                h.id = std::uint32_t(id);
                h.token = m_sim.rng().next() | 1;
                h.port = 29999;
                rawSend(l, h);
            },
            "attack");
    }
}

// Plays whole visits, from Hello and JoinRequest to Bye, one starting every everyMs and the
// sources taking turns. Visits overlap when everyMs is shorter than the ten delays each one lasts.
void Adversary::joinStorm(const Node& host, const QList<QHostAddress>& sources, int joins, qint64 everyMs)
{
    auto left = std::make_shared<int>(joins);
    auto n = std::make_shared<int>(0);
    const QHostAddress to = host.address();
    // The counter ends the loop; the time limit, four times what the joins need, is only a
    // backstop.
    repeat(everyMs, m_sim.now() + everyMs * joins * 4, [this, left, n, sources, to] {
        if ((*left)-- <= 0)
            return false;
        const LinkId l = rawConnect(sources[(*n)++ % sources.size()], to, kDefaultPort);
        const qint64 d = m_sim.faults.maxDelayMs;
        // The steps are timed at 3, 6 and 10 times the longest delay, so each gap is longer than
        // one delay and the frames keep their order. With a delay of 50 ms they go at 150, 300 and
        // 500.
        m_sim.post(
            m_sim.now() + 3 * d, index(), [this, l] { rawSend(l, helloFrame()); }, "attack");
        m_sim.post(
            m_sim.now() + 6 * d, index(),
            [this, l] {
                wire::Frame j;
                j.kind = Kind::JoinRequest;
                j.name = u"Storm";
                rawSend(l, j);
            },
            "attack");
        m_sim.post(
            m_sim.now() + 10 * d, index(),
            [this, l] {
                rawSend(l, simpleFrame(Kind::Bye));
                rawClose(l);
            },
            "attack");
        return true;
    });
}

// Asks the responder about its session count times, with a new random nonce each time, and counts
// the answers in repliesSeen. No connection is opened.
void Adversary::queryFlood(const Node& responder, int count, qint64 everyMs)
{
    auto left = std::make_shared<int>(count);
    const int r = responder.index();
    repeat(everyMs, m_sim.now() + everyMs * count + 1, [this, left, r] {
        if ((*left)-- <= 0)
            return false;
        m_sim.query(r, address(), std::uint32_t(m_sim.rng().next()), [this] { ++repliesSeen; });
        return true;
    });
}

void Adversary::fakeReplies(const Node& like, const QList<QHostAddress>& sources, int perSource, qint64 until)
{
    const Node* real = &like;
    // Takes the simulator's onQuery hook for itself and leaves it installed; after until it just
    // returns. The node behind real has to live as long as the hook.
    m_sim.onQuery = [this, real, sources, perSource, until](int searcher, std::uint32_t nonce) {
        if (m_sim.now() >= until)
            return;
        wire::SessionFields s;
        const std::optional<wire::SessionFields> r = real->core().answer(session::toGuid(kSimApp));
        s = r ? *r : wire::SessionFields{};
        s.app = session::toGuid(kSimApp);
        if (s.maxPlayers == 0)
            s.maxPlayers = 6;
        for (const QHostAddress& from : sources)
            for (int i = 0; i < perSource; ++i) {
                // A new instance for each reply makes it look like a separate session, though the
                // rest is copied from the real one. Three sources with five each turn a single
                // query into 15 extra sessions.
                s.instance = m_sim.rng().next();
                m_sim.reply(searcher, nonce, from, s, kDefaultPort);
            }
    };
}

// ---------------------------------------------------------------- member

bool Adversary::forge(qint32 to, const wire::Frame& f)
{
    const LinkId l = m_core->linkTo(to);
    const auto it = conns.find(l);
    if (!l || it == conns.end())
        return false;
    const QByteArray bytes = frameBytes(f);
    if (m_sim.tracing)
        m_sim.trace(QStringLiteral("Evil forges to %1: %2").arg(to).arg(m_sim.describe(bytes)));
    m_sim.send(it->second, m_sim.sideOf(it->second, index(), l), bytes);
    return true;
}

void Adversary::forgeToAll(const wire::Frame& f)
{
    for (const PlayerInfo& p : m_core->players())
        if (p.id != m_core->localId())
            forge(p.id, f);
}

// Tells every player it has a link to that host is gone, with a next player id of the caller's
// choosing.
void Adversary::hostLost(qint32 host, quint32 nextId)
{
    wire::Frame f;
    f.kind = Kind::HostLost;
    f.id = std::uint32_t(host);
    f.nextId = nextId;
    forgeToAll(f);
}

// Declares itself the new host to all, listing only the players in roster; whoever is left out is
// not in the session it claims.
void Adversary::claim(const std::vector<qint32>& roster)
{
    wire::Frame f;
    f.kind = Kind::NewHost;
    f.nextId = m_core->nextId();
    for (qint32 id : roster)
        f.ids.push_back(std::uint32_t(id));
    forgeToAll(f);
}

void Adversary::reportUnreachable(qint32 victim, qint64 everyMs, qint64 until)
{
    // The host is looked up at each step, so the reports follow the session when another player
    // takes over hosting. A failed forge is ignored and the next step tries again.
    repeat(everyMs, until, [this, victim] {
        wire::Frame f;
        f.kind = Kind::LinkLost;
        f.id = std::uint32_t(victim);
        forge(m_core->hostId(), f);
        return true;
    });
}

void Adversary::reachLies(qint32 victim, qint64 everyMs, qint64 until)
{
    repeat(everyMs, until, [this, victim] {
        Rng& rng = m_sim.rng();
        const qint32 host = m_core->hostId();
        wire::Frame f;
        // A new lie is drawn at each step, and all of them go to the host. Both ends of range are
        // included, so default stands for 2.
        switch (rng.range(0, 2)) {
        case 0: // a new address every time: the others dial it
            f.kind = Kind::Reach;
            f.where.extPort = quint16(rng.range(1, 65535));
            if (rng.chance(0.5))
                f.where.ipv6[0] = 0x20;
            break;
        case 1: // linked to everyone, or to nobody
            f.kind = Kind::Links;
            if (rng.chance(0.5))
                for (const PlayerInfo& p : m_core->players())
                    if (p.id != m_core->localId() && p.id != host)
                        f.ids.push_back(std::uint32_t(p.id));
            break;
        default:
            f.kind = Kind::PunchPort;
            f.id = std::uint32_t(victim);
            f.port = quint16(rng.range(1, 65535));
            break;
        }
        forge(host, f);
        return true;
    });
}

void Adversary::relayFlood(qint32 victim, int bytes, qint64 everyMs, qint64 until, bool inSequence)
{
    repeat(everyMs, until, [this, victim, bytes, inSequence] {
        // Two ways to flood. In sequence, the data goes through the core, which numbers it as
        // normal traffic, and the node's wake-up is set again because the core was used from
        // outside its usual path. Otherwise frames go straight onto the host link, addressed to
        // the victim and numbered by m_floodSeq, which the core knows nothing of.
        if (inSequence) {
            m_core->send(now(), id(), victim, QByteArray(bytes, 'f'));
            scheduleWake();
            return true;
        }
        const qint32 host = m_core->hostId();
        const LinkId l = m_core->linkTo(host);
        const auto it = conns.find(l);
        if (!l || it == conns.end())
            return false;
        m_sim.send(it->second, m_sim.sideOf(it->second, index(), l),
                   dataFrame(quint32(victim), m_floodSeq++, QByteArray(bytes, 'f')));
        return true;
    });
}

void Adversary::replay(qint32 victim)
{
    // The numbers cover a normal start, a repeat of 1, a step back to 0, a gap up to 5 and the
    // largest value. Each is sent as Data and as Ack to the victim, then as an Ack to the host
    // that names the victim.
    for (quint32 seq : {1u, 2u, 1u, 0u, 5u, 0xffffffffu}) {
        wire::Frame d;
        d.kind = Kind::Data;
        d.seq = seq;
        d.payload = {'N', 0, 0, 0, 1, 0, 0, 0, 1};
        forge(victim, d);
        wire::Frame a;
        a.kind = Kind::Ack;
        a.seq = seq;
        forge(victim, a);
        a.id = std::uint32_t(victim);
        forge(m_core->hostId(), a);
    }
}

// ---------------------------------------------------------------- the sweep

void Adversary::randomAttacks(qint64 from, qint64 until)
{
    Rng& rng = m_sim.rng();
    const int count = int(rng.range(1, 4));
    for (int k = 0; k < count; ++k) {
        const qint64 t = rng.range(from, until);
        // Has to match the cases of the switch below: a new attack needs the upper end raised, or
        // it will never be drawn.
        const int what = int(rng.range(0, 14));
        m_sim.at(
            t,
            [this, what, until] {
                Rng& rng = m_sim.rng();
                std::vector<Node*> honest;
                for (int i = 0; i < m_sim.nodeCount(); ++i)
                    if (m_sim.honest(i) && m_sim.node(i).alive() && m_sim.node(i).inSession())
                        honest.push_back(&m_sim.node(i));
                // Only nodes that are alive and in a session count; with none, the attack is
                // skipped and not entered in plan.
                if (honest.empty())
                    return;
                Node& victim = *honest[std::size_t(rng.range(0, qint64(honest.size()) - 1))];
                Node* host = nullptr;
                for (Node* n : honest)
                    if (n->core().hosting())
                        host = n;
                // Lasts 0.5 to 8 seconds but not past until. Cases 7 and 8 do not use it and stop
                // by their own counts.
                const qint64 end = std::min(until, m_sim.now() + rng.range(500, 8000));
                const bool member = inSession();
                // Noted before the switch, so plan also lists member attacks that do nothing
                // because the adversary is not in the session.
                plan << QStringLiteral("t=%1 attack %2 on %3").arg(m_sim.now()).arg(what).arg(victim.name());
                m_sim.trace(plan.back());
                switch (what) {
                case 0:
                    holdSilent(host ? *host : victim, ipv4Addresses(int(rng.range(1, 16))), int(rng.range(1, 4)), end);
                    break;
                case 1:
                    squat(host ? *host : victim, ipv4Addresses(int(rng.range(1, 24))), 1, rng.range(300, 2000), end);
                    break;
                case 2:
                    squat(host ? *host : victim, ipv6Addresses(int(rng.range(1, 4)), int(rng.range(4, 64))), 1,
                          rng.range(300, 2000), end);
                    break;
                case 3:
                    parkPeerHellos(victim, ipv4Addresses(int(rng.range(1, 8))), int(rng.range(1, 3)),
                                   rng.range(200, 1500), end);
                    break;
                case 4:
                    slowloris(host ? *host : victim, int(rng.range(1, 6)), end);
                    break;
                case 5:
                    malformed(victim);
                    break;
                case 6:
                    impersonate(victim, qint32(rng.range(1, 12)), int(rng.range(1, 4)));
                    break;
                case 7:
                    if (host)
                        joinStorm(*host, ipv4Addresses(int(rng.range(1, 16))), int(rng.range(2, 20)),
                                  rng.range(100, 600));
                    break;
                case 8:
                    queryFlood(host ? *host : victim, int(rng.range(10, 300)), rng.range(5, 50));
                    break;
                case 9:
                    if (member)
                        hostLost(rng.chance(0.5) ? m_core->hostId() : qint32(rng.range(1, 8)),
                                 rng.chance(0.5) ? 0x7fffffffu : quint32(rng.range(0, 1u << 31)));
                    break;
                case 10:
                    if (member) {
                        std::vector<qint32> roster{m_core->localId()};
                        if (rng.chance(0.5))
                            roster.push_back(victim.id());
                        claim(roster);
                    }
                    break;
                case 11:
                    if (member)
                        reportUnreachable(victim.id(), rng.range(50, 500), end);
                    break;
                case 12:
                    if (member)
                        relayFlood(victim.id(), int(rng.range(100, 20000)), rng.range(5, 100), end);
                    break;
                case 13:
                    if (member) {
                        if (rng.chance(0.5))
                            replay(victim.id());
                        else
                            neverAck = true;
                    }
                    break;
                case 14:
                    if (member)
                        reachLies(victim.id(), rng.range(5, 300), end);
                    break;
                }
            },
            "attack");
    }
}

} // namespace pm::sim
