#include "net/encounterlog.h"

#include <algorithm>

namespace pm::net {

namespace {
// Answers waiting for their attack, per victim: a few are an honest slow
// link; more is somebody answering attacks nobody made.
constexpr int kMostHeldPerVictim = 8;
// How long an answer waits for its attack: the attack may come by a link
// that slow, and the answer by one that quick.
constexpr qint64 kHoldMs = 2 * kLinkDelayMs;
// How far back a judgement looks: a refusal judged at its attack's deadline
// looks for an attack that kept the victim busy a window and two links
// before it.
constexpr qint64 kLookBackMs = kDoorClosesMs + kWindowGoneMs + 6 * kLinkDelayMs;
qint64 pairKey(qint32 attacker, qint32 victim)
{
    return (qint64(attacker) << 32) | quint32(victim);
}
} // namespace

void EncounterLog::begin(qint64 startMs, const QList<qint32>& players, const LogRules& rules)
{
    *this = EncounterLog();
    m_start = startMs;
    m_rules = rules;
    for (qint32 id : players)
        if (id != 0)
            m_players.insert(id);
}

std::vector<LogEvent> EncounterLog::takeEvents()
{
    std::vector<LogEvent> out;
    out.swap(m_events);
    return out;
}

// The attacker's meter, replayed over its attacks that count (all but the
// void ones): the bound is the earliest its last attack can have left it
// empty, so the next needs a bar after that. An attack's arrival less the
// room for a slow link is as early as it can have been sent; an honest
// attacker's sends are a bar apart at least, so the bound never passes its
// real send time and its next attack is never refused. From the start, a
// meter at its fullest (40) is as if emptied 39 steps before.
qint64 EncounterLog::nextBound(qint64 bound, qint64 seen, qint64 room, qint64 bar)
{
    return std::max(seen - room, bound + bar);
}

EncounterLog::Meter& EncounterLog::meter(qint32 attacker)
{
    auto it = m_meters.find(attacker);
    if (it == m_meters.end()) {
        Meter m;
        const qint64 start = m_start - qint64(kMostStartSteps) * m_rules.stepMs;
        m.bound = m.checkpoint = start - kLinkDelayMs;
        m.strictBound = m.strictCheckpoint = start;
        it = m_meters.insert(attacker, m);
    }
    return *it;
}

// An attack that counted turned void: the meter is replayed without it.
void EncounterLog::recount(qint32 attacker)
{
    Meter& m = meter(attacker);
    const qint64 bar = m_rules.barMs();
    m.bound = m.checkpoint;
    m.strictBound = m.strictCheckpoint;
    QList<qint64> still;
    for (qint64 id : std::as_const(m.counted)) {
        auto it = m_kept.find(id);
        if (it == m_kept.end() || it->second.state == Encounter::State::Void)
            continue;
        still.append(id);
        m.bound = nextBound(m.bound, it->second.seenEarliest, kLinkDelayMs, bar);
        m.strictBound = nextBound(m.strictBound, it->second.seenLatest, 0, bar);
    }
    m.counted = still;
}

std::optional<Breach> EncounterLog::attack(qint32 attacker, qint32 victim, qint64 earliest, qint64 latest)
{
    if (!known(attacker) || !known(victim) || attacker == victim || m_left.contains(victim))
        return std::nullopt;
    prune(latest);
    Encounter e;
    e.attacker = attacker;
    e.victim = victim;
    e.seenEarliest = std::min(earliest, latest);
    e.seenLatest = latest;
    Meter& m = meter(attacker);
    const qint64 bar = m_rules.barMs();
    if (paused(attacker))
        e.breach = Breach::Paused;
    else if (latest < m.bound + bar)
        e.breach = Breach::TooSoon;
    if (e.breach != Breach::None) {
        // Void at once, on every screen alike; nothing to keep but that its
        // victim's refusal is to come. The victim's link may be the quicker
        // one: a refusal held for this pair already answers it, and must
        // not wait on to be taken for the answer to a later attack.
        const auto early = std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) {
            return h.victim == victim && h.attacker == attacker && !h.isOutcome && h.why == Refusal::Rules
                && h.latest + kHoldMs >= e.seenEarliest;
        });
        if (early != m_held.end()) {
            m_held.erase(early);
            e.state = Encounter::State::Void;
            m_events.push_back({LogEvent::Kind::Attack, e});
            return e.breach;
        }
        VoidAttacks& v = m_voidAwaiting[pairKey(attacker, victim)];
        ++v.count;
        v.last = latest;
        e.state = Encounter::State::Void;
        m_events.push_back({LogEvent::Kind::Attack, e});
        return e.breach;
    }
    const qint64 id = m_nextId++;
    m.bound = nextBound(m.bound, e.seenEarliest, kLinkDelayMs, bar);
    m.strictBound = nextBound(m.strictBound, e.seenLatest, 0, bar);
    m.counted.append(id);
    m_kept.emplace(id, e);
    m_open.insert(id);
    m_events.push_back({LogEvent::Kind::Attack, e});
    releaseHeld(id);
    return Breach::None;
}

// The oldest attack of that attacker on that victim still waiting for its
// victim's answer: answers come in the order the attacks reached the victim,
// which is the order the attacker sent them.
qint64 EncounterLog::openEncounter(qint32 attacker, qint32 victim) const
{
    qint64 found = -1;
    for (qint64 id : m_open) {
        const Encounter& e = m_kept.at(id);
        if (e.attacker == attacker && e.victim == victim && !e.refused && (found < 0 || id < found))
            found = id;
    }
    return found;
}

void EncounterLog::hold(const Held& h)
{
    int mine = 0;
    for (const Held& x : m_held)
        mine += x.victim == h.victim;
    if (mine >= kMostHeldPerVictim)
        return;
    m_held.push_back(h);
}

void EncounterLog::releaseHeld(qint64 id)
{
    const Encounter& e = m_kept.at(id);
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        // Only an answer that came shortly before its attack: an older one
        // belongs to an attack that was settled or never seen.
        if (it->victim != e.victim || it->attacker != e.attacker || it->latest + kHoldMs < e.seenEarliest)
            continue;
        const Held h = *it;
        m_held.erase(it);
        if (h.isOutcome)
            applyOutcome(id, h.killed, h.earliest, h.latest);
        else
            applyRefusal(id, h.why, h.earliest, h.latest);
        return;
    }
}

void EncounterLog::refusal(qint32 victim, qint32 attacker, Refusal why, qint64 earliest, qint64 latest)
{
    if (!known(attacker) || !known(victim))
        return;
    if (why == Refusal::Rules) {
        const auto it = m_voidAwaiting.find(pairKey(attacker, victim));
        if (it != m_voidAwaiting.end() && it->count > 0) {
            if (--it->count == 0)
                m_voidAwaiting.erase(it);
            return; // the answer to an attack void here too
        }
    }
    const qint64 id = openEncounter(attacker, victim);
    if (id < 0)
        return hold({victim, attacker, false, false, why, std::min(earliest, latest), latest});
    applyRefusal(id, why, std::min(earliest, latest), latest);
}

void EncounterLog::outcome(qint32 victim, qint32 attacker, bool killed, qint64 earliest, qint64 latest)
{
    if (!known(attacker) || !known(victim))
        return;
    const qint64 id = openEncounter(attacker, victim);
    if (id < 0)
        return hold({victim, attacker, true, killed, Refusal::Rules, std::min(earliest, latest), latest});
    applyOutcome(id, killed, std::min(earliest, latest), latest);
}

// A refusal is the victim's word that it never showed the sniper. It holds
// when this log shows why the victim could not take the attack: paused,
// its window still up for an attack it took (room for the links both came
// by), the match over (or about to be by the clock), or the attack against
// the attacker's rules even with no room for slow links.
bool EncounterLog::refusalBelievable(const Encounter& e, qint64 id) const
{
    switch (e.refusal) {
    case Refusal::Paused:
        return paused(e.victim);
    case Refusal::Over:
        return m_over
            || (m_rules.timeLimitMs > 0 && e.refusedLatest >= m_start + m_rules.timeLimitMs - 2 * kLinkDelayMs);
    case Refusal::Rules: {
        // The meter as it stood before this attack, with no room at all.
        const auto mit = m_meters.find(e.attacker);
        if (mit == m_meters.end())
            return false;
        qint64 bound = mit->strictCheckpoint;
        for (qint64 other : mit->counted) {
            if (other >= id)
                break;
            const auto it = m_kept.find(other);
            if (it != m_kept.end() && it->second.state != Encounter::State::Void)
                bound = nextBound(bound, it->second.seenLatest, 0, m_rules.barMs());
        }
        return e.seenLatest < bound + m_rules.barMs();
    }
    case Refusal::UnderAttack:
        for (const auto& [otherId, o] : m_kept) {
            if (otherId == id || o.victim != e.victim || o.state == Encounter::State::Void || o.refused)
                continue;
            if (o.seenLatest >= e.refusedEarliest - kWindowGoneMs - 2 * kLinkDelayMs
                && o.seenEarliest <= e.refusedLatest + kLinkDelayMs)
                return true;
        }
        return false;
    }
    return false;
}

void EncounterLog::makeVoid(qint64 id)
{
    auto it = m_kept.find(id);
    if (it == m_kept.end())
        return;
    it->second.state = Encounter::State::Void;
    m_open.remove(id);
    const qint32 attacker = it->second.attacker;
    m_kept.erase(it);
    recount(attacker);
}

void EncounterLog::applyRefusal(qint64 id, Refusal why, qint64 earliest, qint64 latest)
{
    Encounter& e = m_kept.at(id);
    e.refused = true;
    e.refusal = why;
    e.refusedEarliest = earliest;
    e.refusedLatest = latest;
    // Believed now: void at once. Otherwise it waits for its deadline, by
    // which an attack that kept the victim busy has reached here too.
    const bool believed = refusalBelievable(e, id);
    if (believed)
        e.state = Encounter::State::Void;
    m_events.push_back({LogEvent::Kind::Refused, e});
    if (believed)
        makeVoid(id);
}

void EncounterLog::applyOutcome(qint64 id, bool killed, qint64 earliest, qint64 latest)
{
    const Encounter& e = m_kept.at(id);
    if (earliest > e.deadline())
        return; // settled (or about to be) as the sniper's shot
    if (killed)
        return settle(id, Encounter::State::Killed, Cause::Reported);
    // The widest gap the times allow for the earliest hit, the narrowest
    // for the latest: an honest victim is never judged by the queue.
    if (latest - e.seenEarliest < kDoorFirstTickMs + kHumanFloorMs)
        return settle(id, Encounter::State::Killed, Cause::HitTooEarly);
    if (earliest - e.seenLatest > m_rules.shootMs + 2 * kLinkDelayMs)
        return settle(id, Encounter::State::Killed, Cause::HitTooLate);
    settle(id, Encounter::State::Survived, Cause::Reported);
}

void EncounterLog::settle(qint64 id, Encounter::State state, Cause cause)
{
    Encounter& e = m_kept.at(id);
    e.state = state;
    e.cause = cause;
    m_open.remove(id);
    const bool kill = state == Encounter::State::Killed;
    m_points[e.attacker] += kill ? kLogKillPoints : -kLogHitPoints;
    m_points[e.victim] += kill ? -kLogKillPoints : kLogHitPoints;
    m_events.push_back({LogEvent::Kind::Settled, e});
}

void EncounterLog::setPaused(qint32 player, bool paused)
{
    if (paused)
        m_paused.insert(player);
    else
        m_paused.remove(player);
}

void EncounterLog::playerLeft(qint32 player)
{
    m_left.insert(player);
}

void EncounterLog::tick(qint64 now)
{
    // In the order the attacks came, so that the notices read in order.
    QList<qint64> due;
    for (qint64 id : m_open)
        if (m_kept.at(id).deadline() <= now)
            due.append(id);
    std::sort(due.begin(), due.end());
    for (qint64 id : due) {
        Encounter& e = m_kept.at(id);
        if (e.refused) {
            if (refusalBelievable(e, id))
                makeVoid(id);
            else
                settle(id, Encounter::State::Killed, Cause::FalseRefusal);
        } else if (m_left.contains(e.victim)) {
            // Gone before it answered: nobody was there to shoot.
            makeVoid(id);
        } else {
            settle(id, Encounter::State::Killed, Cause::NoAnswer);
        }
    }
    std::erase_if(m_held, [now](const Held& h) { return h.latest + kHoldMs <= now; });
    for (auto it = m_voidAwaiting.begin(); it != m_voidAwaiting.end();)
        it = it->last + 2 * kHoldMs <= now ? m_voidAwaiting.erase(it) : std::next(it);
    prune(now);
}

// Settled encounters older than any judgement looks back go; the meters
// keep what they counted of them.
void EncounterLog::prune(qint64 now)
{
    while (!m_kept.empty()) {
        const auto it = m_kept.begin();
        const Encounter& e = it->second;
        if (m_open.contains(it->first) || e.seenLatest >= now - kLookBackMs)
            break;
        Meter& m = meter(e.attacker);
        if (!m.counted.isEmpty() && m.counted.first() == it->first) {
            m.counted.removeFirst();
            m.checkpoint = nextBound(m.checkpoint, e.seenEarliest, kLinkDelayMs, m_rules.barMs());
            m.strictCheckpoint = nextBound(m.strictCheckpoint, e.seenLatest, 0, m_rules.barMs());
        }
        m_kept.erase(it);
    }
}

void EncounterLog::shift(qint64 by)
{
    m_start += by;
    for (auto& [id, e] : m_kept) {
        e.seenEarliest += by;
        e.seenLatest += by;
        e.refusedEarliest += by;
        e.refusedLatest += by;
    }
    for (Meter& m : m_meters) {
        m.bound += by;
        m.strictBound += by;
        m.checkpoint += by;
        m.strictCheckpoint += by;
    }
    for (Held& h : m_held) {
        h.earliest += by;
        h.latest += by;
    }
}

qint64 EncounterLog::nextDue() const
{
    qint64 next = kNever;
    for (qint64 id : m_open)
        next = std::min(next, m_kept.at(id).deadline());
    for (const Held& h : m_held)
        next = std::min(next, h.latest + kHoldMs);
    return next;
}

} // namespace pm::net
