// A small player for the LAN test: hosts or joins (by a broadcast search)
// and prints one line per event on stdout for the script to read.
//   lanpeer host <port> <name>
//   lanpeer join <port> <name>
// Every player greets everybody when it arrives and whenever someone joins.
#include "transport/transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <optional>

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
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != "host" && args[1] != "join")) {
        say("usage: lanpeer host|join <port> <name>");
        return 2;
    }
    const bool hosting = args[1] == "host";
    const quint16 port = quint16(args[2].toUInt());
    const QString name = args[3];
    const QUuid appGuid("{6b0f3c1e-2a57-4c4e-9d3b-5e1f00a1c0de}");

    auto t = Transport::create();
    if (t->initialiseConnection(Transport::makeAddress(QString(), port)) != Result::Ok)
        return 3;
    qint32 me = 0;
    if (hosting) {
        SessionDesc d;
        d.appGuid = appGuid;
        d.name = name;
        d.flags = kFlagMigrateHost;
        Result r = Result::Timeout;
        QObject::connect(t.get(), &Transport::opened, [&](Result x) { r = x; });
        t->open(d, OpenMode::Create);
        if (!waitUntil([&] { return r == Result::Ok; }, 5000))
            return 4;
        r = Result::Timeout;
        QObject::connect(t.get(), &Transport::playerCreated, [&](Result x, qint32 id) {
            r = x;
            me = id;
        });
        t->createPlayer(name, "Player 1 (Host)");
        if (!waitUntil([&] { return r == Result::Ok; }, 5000))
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
            t->startEnumeration(appGuid);
            waitUntil([&] { return searched; }, 20000);
        }
        if (list.isEmpty()) {
            say("NOTFOUND");
            return 6;
        }
        say(QString("FOUND %1 %2/%3 at %4")
                .arg(list[0].name)
                .arg(list[0].currentPlayers)
                .arg(list[0].maxPlayers)
                .arg(list[0].hostAddress.toString()));
        std::optional<Result> r;
        QObject::connect(t.get(), &Transport::opened, [&](Result x) { r = x; });
        t->open(list[0], OpenMode::Join);
        waitUntil([&] { return r.has_value(); }, 20000);
        if (r != Result::Ok) {
            say(QString("OPENFAIL %1").arg(resultName(r.value_or(Result::Timeout))));
            return 7;
        }
        r.reset();
        QObject::connect(t.get(), &Transport::playerCreated, [&](Result x, qint32 id) {
            r = x;
            me = id;
        });
        t->createPlayer(name, "Player");
        waitUntil([&] { return r.has_value(); }, 20000);
        if (r != Result::Ok)
            return 8;
        say(QString("JOINED %1").arg(me));
    }
    auto greet = [&] {
        Message m;
        m.writeString("hello from " + name);
        t->send(me, 0, m);
    };
    greet();

    // The game polls; a peer that only waits needs no more than a short timer.
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        while (t->messageCount(me) > 0) {
            qint32 from = 0;
            Message m;
            t->receive(from, m);
            if (from != 0) {
                say(QString("MSG %1 %2").arg(from).arg(m.readString()));
                continue;
            }
            const qint32 kind = m.readLong();
            if (kind == kNotifyBecameHost) {
                say("HOST");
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
    });
    pump.start(5);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
