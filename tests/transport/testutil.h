/*
 * Turns the transport's signal-based operations into calls a test can write one after another. The
 * free helpers start an operation and run the event loop until its signal arrives, and Lan chains
 * them to create a session and to join it through an entry built straight from the host. Received
 * traffic is drained from each transport's queue and sorted into notifications and player
 * messages, kept per transport. Lan owns the transports; everything else holds plain pointers,
 * valid until Lan drops the transport or is destroyed.
 */
#pragma once
// A few transports on loopback in one process. Every test uses a fresh
// application GUID, so a suite sharing the discovery port never sees our
// sessions nor we theirs.
#include "transport/transport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace pm::test {

using namespace pm::transport;

struct Received {
    qint32 sender = 0;
    Message message;
};

struct Note {
    qint32 kind = 0;
    qint32 id = 0;
    bool operator==(const Note&) const = default;
};

// The transport never waits; a test may. Each helper starts one operation
// and waits for its single report.
inline Result openSession(Transport* t, const SessionDesc& d, OpenMode mode)
{
    std::optional<Result> r;
    // Connected before open(), so a report emitted from inside that call is caught too. The lambda
    // writes to the local r by reference, so the connection has to be cut before this function
    // returns.
    const auto c = QObject::connect(t, &Transport::opened, [&](Result x) { r = x; });
    t->open(d, mode);
    static_cast<void>(QTest::qWaitFor([&] { return r.has_value(); }, 20000));
    QObject::disconnect(c);
    // Silence for 20 s also reads as Timeout, so callers cannot tell it from a Timeout the
    // transport reported itself.
    return r.value_or(Result::Timeout);
}

inline Result createPlayer(Transport* t, const QString& name, const QString& formal = QStringLiteral("Player"))
{
    std::optional<Result> r;
    const auto c = QObject::connect(t, &Transport::playerCreated, [&](Result x, qint32) { r = x; });
    t->createPlayer(name, formal);
    static_cast<void>(QTest::qWaitFor([&] { return r.has_value(); }, 20000));
    QObject::disconnect(c);
    return r.value_or(Result::Timeout);
}

inline Result search(Transport* t, const QUuid& app, QList<SessionDesc>& out, int timeoutMs = 0)
{
    std::optional<Result> r;
    const auto c = QObject::connect(t, &Transport::sessionsEnumerated, [&](Result x, const QList<SessionDesc>& l) {
        r = x;
        // out is replaced only when a report arrives; after a silent wait it still holds the
        // caller's old contents.
        out = l;
    });
    t->startEnumeration(app, timeoutMs);
    static_cast<void>(QTest::qWaitFor([&] { return r.has_value(); }, 20000));
    QObject::disconnect(c);
    return r.value_or(Result::Timeout);
}

inline quint16 testPort()
{
    // Away from the default port and the ephemeral range, different per process.
    return quint16(20000 + (::getpid() % 4000));
}

class Lan {
public:
    explicit Lan(Transport::Options options = {}) : options_(options)
    {
        // Any value other than the default is kept, so a test can pick its own; passing the
        // default explicitly still ends up as 400.
        if (options_.enumTimeoutMs == wire::kEnumTimeoutMs)
            options_.enumTimeoutMs = 400;
    }

    Transport* make(const QString& hostText = QStringLiteral("127.0.0.1"))
    {
        // Stored before it is initialised, so a transport that fails below stays owned here
        // although the caller gets null. Raw pointers survive growth of the vector, because only
        // the unique_ptrs move.
        all_.push_back(Transport::create(options_));
        Transport* t = all_.back().get();
        if (t->initialiseConnection(Transport::makeAddress(hostText, port)) != Result::Ok)
            return nullptr;
        return t;
    }

    Transport* host(const QString& name, quint32 flags = kFlagMigrateHost, int maxPlayers = kMaxPlayers,
                    QUuid guid = {})
    {
        Transport* t = make();
        SessionDesc d;
        // A null guid selects this Lan's own application; passing another puts a foreign session
        // on the same port.
        d.appGuid = guid.isNull() ? app : guid;
        d.name = name;
        d.flags = flags;
        d.maxPlayers = maxPlayers;
        if (openSession(t, d, OpenMode::Create) != Result::Ok)
            return nullptr;
        if (createPlayer(t, name, QStringLiteral("Player 1 (Host)")) != Result::Ok)
            return nullptr;
        return t;
    }

    // The entry a search would list for `host`, without the search.
    static SessionDesc entryFor(Transport* host)
    {
        SessionDesc d;
        host->sessionDesc(d);
        d.hostAddress = QHostAddress(QHostAddress::LocalHost);
        d.hostPort = host->sessionPort();
        return d;
    }

    // out is set before the join is attempted, so the caller can still reach a transport that was
    // refused. The result is that of the first step to fail.
    Result tryJoin(const SessionDesc& entry, const QString& name, Transport*& out)
    {
        out = make();
        const Result r = openSession(out, entry, OpenMode::Join);
        if (r != Result::Ok)
            return r;
        return createPlayer(out, name);
    }

    Transport* join(Transport* host, const QString& name)
    {
        Transport* t = nullptr;
        return tryJoin(entryFor(host), name, t) == Result::Ok ? t : nullptr;
    }

    void drop(Transport* t)
    {
        for (auto it = all_.begin(); it != all_.end(); ++it)
            if (it->get() == t) {
                // Erasing destroys the transport, so every other copy of t dangles from here on.
                // The iterator is invalid as well, hence the immediate return.
                all_.erase(it);
                return;
            }
    }

    quint16 port = testPort();
    QUuid app = QUuid::createUuid();

private:
    Transport::Options options_;
    std::vector<std::unique_ptr<Transport>> all_;
};

inline std::vector<Received> drain(Transport* t)
{
    std::vector<Received> out;
    // The count is read once, which bounds the loop. A failed receive ends it early but keeps what
    // was already taken.
    const int n = t->messageCount(t->localPlayerId());
    for (int i = 0; i < n; ++i) {
        Received r;
        if (t->receive(r.sender, r.message) != Result::Ok)
            break;
        out.push_back(std::move(r));
    }
    return out;
}

inline Note noteOf(Message m)
{
    Note n;
    n.kind = m.readLong();
    // A became-host notification is read as its kind alone, so id stays 0. For other kinds the
    // second number is skipped and the third is the id: k, 9, 42 becomes {k, 42}.
    if (n.kind != kNotifyBecameHost) {
        m.readLong();
        n.id = m.readLong();
    }
    return n;
}

// Collects the notifications of several transports while the loop runs.
class Collector {
public:
    void take(Transport* t)
    {
        // Sender 0 is treated as a notification and reduced to a Note; other messages are kept
        // whole. Both piles only grow, so predicates and counts cover everything taken so far.
        for (Received& r : drain(t)) {
            if (r.sender == 0)
                notes[t].push_back(noteOf(r.message));
            else
                messages[t].push_back(std::move(r));
        }
    }
    // Drains, tests done, and only then looks at the deadline, so arrivals from the last pass
    // still count and ms = 0 still gives one check. Only the transports in ts are drained; a
    // predicate about another one sees just what was taken earlier.
    template <class Pred> bool waitFor(std::initializer_list<Transport*> ts, Pred done, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (true) {
            for (Transport* t : ts)
                take(t);
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    }
    int count(Transport* t, Note n) const
    {
        auto it = notes.find(t);
        if (it == notes.end())
            return 0;
        return int(std::count(it->second.begin(), it->second.end(), n));
    }
    std::map<Transport*, std::vector<Note>> notes;
    std::map<Transport*, std::vector<Received>> messages;
};

} // namespace pm::test
