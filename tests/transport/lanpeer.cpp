// A small player for the LAN test: hosts or joins and prints one line per
// event on stdout for the script to read.
//   lanpeer host <port> <name>
//   lanpeer join <port> <name> [host text]   (no host text: a broadcast search)
// Every player greets everybody when it arrives and whenever someone joins,
// and numbers a message to all every 100 ms, stamped with the wall clock (the
// same clock in every namespace of one machine); a receiver reports any
// number that does not follow the last one from that sender (lost or
// reordered) and, each second, the worst delay it saw in that second.
// A search prints every entry it found before joining the first.
// LANPEER_PAD=<bytes> makes every numbered message that much longer.
#include "transport/transport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

using namespace pm::transport;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// This player may wait for its own steps; the transport never does.
template <class Pred> bool waitUntil(Pred done, int ms)
{
    // Waits for real (the overload of processEvents taking a time spins);
    // the timer only bounds the wait.
    QTimer wake;
    wake.start(50);
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] != "host" && args[1] != "join")) {
        say("usage: lanpeer host|join <port> <name> [host text]");
        return 2;
    }
    const bool hosting = args[1] == "host";
    const quint16 port = quint16(args[2].toUInt());
    const QString name = args[3];
    const QString hostText = args.size() > 4 ? args[4] : QString();
    const QUuid appGuid("{6b0f3c1e-2a57-4c4e-9d3b-5e1f00a1c0de}");

    auto t = Transport::create();
    if (t->initialiseConnection(Transport::makeAddress(hostText, port)) != Result::Ok)
        return 3;
    qint32 me = 0;
    std::optional<Result> opened, created;
    QObject::connect(t.get(), &Transport::opened, [&](Result r) { opened = r; });
    QObject::connect(t.get(), &Transport::playerCreated, [&](Result r, qint32 id) {
        created = r;
        me = id;
    });
    if (hosting) {
        SessionDesc d;
        d.appGuid = appGuid;
        d.name = name;
        d.flags = kFlagMigrateHost;
        t->open(d, OpenMode::Create);
        if (!waitUntil([&] { return opened.has_value(); }, 5000) || *opened != Result::Ok)
            return 4;
        t->createPlayer(name, "Player 1 (Host)");
        if (!waitUntil([&] { return created.has_value(); }, 5000) || *created != Result::Ok)
            return 5;
        say(QString("READY %1").arg(me));
    } else {
        QList<SessionDesc> list;
        bool searched = false;
        QObject::connect(t.get(), &Transport::sessionsEnumerated, [&](Result, const QList<SessionDesc>& l) {
            list = l;
            searched = true;
        });
        for (int tries = 0; tries < 10 && list.isEmpty(); ++tries) {
            searched = false;
            // The hostile-peer test shortens searches to keep its many rows quick.
            t->startEnumeration(appGuid, qEnvironmentVariableIntValue("LANPEER_SEARCH_MS"));
            waitUntil([&] { return searched; }, 20000);
        }
        if (list.isEmpty()) {
            say("NOTFOUND");
            return 6;
        }
        for (const SessionDesc& e : list)
            say(QString("ENTRY %1 %2 %3").arg(e.hostAddress.toString()).arg(e.hostPort).arg(e.name));
        say(QString("FOUND %1 %2/%3 at %4")
                .arg(list[0].name)
                .arg(list[0].currentPlayers)
                .arg(list[0].maxPlayers)
                .arg(list[0].hostAddress.toString()));
        t->open(list[0], OpenMode::Join);
        waitUntil([&] { return opened.has_value(); }, 20000);
        if (opened != Result::Ok) {
            say(QString("OPENFAIL %1").arg(resultName(opened.value_or(Result::Timeout))));
            return 7;
        }
        t->createPlayer(name, "Player");
        waitUntil([&] { return created.has_value(); }, 20000);
        if (created != Result::Ok)
            return 8;
        say(QString("JOINED %1").arg(me));
    }
    auto greet = [&] {
        Message m;
        m.writeString("hello from " + name);
        t->send(me, 0, m);
    };
    greet();

    QString lastRoster;
    std::set<qint32> relayed;
    auto report = [&] {
        QStringList ids;
        for (const PlayerInfo& p : t->players()) {
            ids << QString::number(p.id);
            if (t->relayedForTest(p.id) && relayed.insert(p.id).second)
                say(QString("RELAY %1").arg(p.id));
        }
        const QString roster = QString("ROSTER %1 host=%2").arg(ids.join(',')).arg(t->hostId());
        if (!ids.isEmpty() && roster != lastRoster)
            say(roster);
        lastRoster = roster;
    };

    std::map<qint32, int> lastSeq;
    qint64 worstDelay = -1;
    auto pump = [&] {
        while (t->messageCount(me) > 0) {
            qint32 from = 0;
            Message m;
            t->receive(from, m);
            if (from != 0) {
                const QString text = m.readString();
                if (text.startsWith("n ")) {
                    const QStringList parts = text.split(' ');
                    const int n = parts.value(1).toInt();
                    if (parts.size() > 2)
                        worstDelay = std::max(worstDelay, QDateTime::currentMSecsSinceEpoch() - parts[2].toLongLong());
                    auto it = lastSeq.find(from);
                    if (it != lastSeq.end() && n != it->second + 1)
                        say(QString("GAP from %1 expected %2 got %3").arg(from).arg(it->second + 1).arg(n));
                    lastSeq[from] = n;
                    if (n % 10 == 0)
                        say(QString("SEQ %1 %2").arg(from).arg(n));
                    continue;
                }
                say(QString("MSG %1 %2").arg(from).arg(text));
                continue;
            }
            const qint32 kind = m.readLong();
            if (kind == kNotifyBecameHost) {
                say("HOST");
                continue;
            }
            if (kind == kNotifySessionLost) {
                say("LOST");
                continue;
            }
            if (kind == kNotifyNoSuccessor) {
                say("NOSUCCESSOR");
                continue;
            }
            m.readLong();
            const qint32 id = m.readLong();
            if (kind == kNotifyPlayerJoined) {
                say(QString("JOIN %1").arg(id));
                greet();
            } else if (kind == kNotifyPlayerLeft) {
                say(QString("LEFT %1").arg(id));
            }
        }
        report();
    };
    QObject::connect(t.get(), &Transport::messagesWaiting, pump);
    pump();

    int seq = 0;
    // LANPEER_PAD bytes more in every numbered message: a player that sends a lot.
    const QByteArray pad(qEnvironmentVariableIntValue("LANPEER_PAD"), 'p');
    QTimer numbered;
    QObject::connect(&numbered, &QTimer::timeout, [&] {
        Message m;
        m.writeString(QString("n %1 %2").arg(seq++).arg(QDateTime::currentMSecsSinceEpoch()));
        if (!pad.isEmpty())
            m.writeString(QString::fromLatin1(pad));
        t->send(me, 0, m);
        report();
    });
    numbered.start(100);
    QTimer delays;
    QObject::connect(&delays, &QTimer::timeout, [&] {
        if (worstDelay >= 0)
            say(QString("LAT %1 %2").arg(QDateTime::currentMSecsSinceEpoch()).arg(worstDelay));
        worstDelay = -1;
    });
    delays.start(1000);
    QTimer::singleShot(110000, &app, &QCoreApplication::quit);
    return app.exec();
}
