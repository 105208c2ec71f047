// Transport figures, one "figure: value" line each. Starts its own helper
// processes (copies of itself) and uses loopback only.
//   bench_transport                  run everything
//   bench_transport --posix-echo P   (helper) blocking TCP echo to 127.0.0.1:P
//   bench_transport --qt-echo P      (helper) QTcpSocket echo to 127.0.0.1:P
//   bench_transport --echo P         (helper) join the session found on port P, echo to sender
//   bench_transport --host P         (helper) host a session on discovery port P and idle
//   bench_transport --enet-echo P    (helper) ENet reliable echo to 127.0.0.1:P (UDP)
//
// Besides round trips against plain sockets: a member-to-member round trip
// through the host's relay against the same pair's direct link, a message
// to all five others, and how long a killed or hung host takes to be
// replaced (the hung one is bounded below by the dead-link timeout).
//
// Round trips are measured in two placements, because on a small (virtual)
// machine where the scheduler puts the two processes decides the figure more
// than any code does: on one CPU a round trip is the CPU work of both ends
// plus two context switches, on two CPUs it is mostly the wake-up of an idle
// CPU. The unsuffixed figures are the one-CPU placement, the CPU cost we can
// act on; "_two_cpus" figures pin the helper to a second CPU. Every kind gets
// the same placement, and the kinds take turns in short blocks, so a busy
// neighbour weighs on all of them alike. ENet's reliable ping-pong is the
// baseline of a game transport library over UDP; it is linked into this
// benchmark only. Set QT_NO_GLIB=1 to measure Qt's
// own event dispatcher instead of glib's (the helpers inherit it).
#include "transport/transport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <enet/enet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pm::transport;

namespace {

const QUuid kApp("{0c2d8e55-7f1a-4b9e-a6d2-3b5c9e7f1a20}");
constexpr int kBlocks = 50;
constexpr int kRoundsPerBlock = 200; // per kind and block
constexpr int kWarmup = 300;
constexpr int kMessageBytes = 24;

void figure(const char* name, const std::string& value)
{
    std::printf("%s: %s\n", name, value.c_str());
    std::fflush(stdout);
}

std::string fmt(double v, const char* unit)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.1f %s", v, unit);
    return b;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// -1: any CPU this process was allowed at start.
void pinTo(pid_t pid, int cpu, const cpu_set_t& allowed)
{
    cpu_set_t set;
    if (cpu < 0) {
        set = allowed;
    } else {
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
    }
    sched_setaffinity(pid, sizeof set, &set);
}

pid_t spawn(const char* mode, int port, int cpu = -1)
{
    const std::string p = std::to_string(port);
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    const pid_t pid = fork();
    if (pid == 0) {
        pinTo(0, cpu, allowed);
        execl("/proc/self/exe", "bench_transport", mode, p.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void reap(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool readAll(int fd, char* buf, size_t n)
{
    while (n) {
        const ssize_t r = read(fd, buf, n);
        if (r <= 0)
            return false;
        buf += r;
        n -= size_t(r);
    }
    return true;
}

// ---------------------------------------------------------------- helpers

int posixEcho(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return 1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[kMessageBytes];
    while (readAll(fd, buf, sizeof buf))
        if (write(fd, buf, sizeof buf) != ssize_t(sizeof buf))
            break;
    return 0;
}

// ENet's usual shape: one host per side, one reliable channel, every packet
// flushed at once. Echoes until the other side disconnects or goes away.
int enetEcho(int port)
{
    if (enet_initialize() != 0)
        return 1;
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!client)
        return 1;
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = quint16(port);
    ENetPeer* server = enet_host_connect(client, &a, 1, 0);
    ENetEvent ev;
    int quiet = 0;
    while (server && quiet < 30) {
        const int r = enet_host_service(client, &ev, 1000);
        if (r < 0)
            break;
        if (r == 0) {
            ++quiet;
            continue;
        }
        quiet = 0;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            ENetPacket* back = enet_packet_create(ev.packet->data, ev.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
            enet_packet_destroy(ev.packet);
            enet_peer_send(ev.peer, 0, back);
            enet_host_flush(client);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            break;
        }
    }
    enet_host_destroy(client);
    enet_deinitialize();
    return 0;
}

// The bench may wait; the transport never does.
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

QList<SessionDesc> searchFor(Transport* t, int timeoutMs = 0)
{
    QList<SessionDesc> out;
    bool done = false;
    auto c = QObject::connect(t, &Transport::sessionsEnumerated, [&](Result, const QList<SessionDesc>& l) {
        out = l;
        done = true;
    });
    t->startEnumeration(kApp, timeoutMs);
    waitUntil([&] { return done; }, 20000);
    QObject::disconnect(c);
    return out;
}

Result openWait(Transport* t, const SessionDesc& d, OpenMode mode)
{
    Result r = Result::Timeout;
    bool done = false;
    auto c = QObject::connect(t, &Transport::opened, [&](Result x) {
        r = x;
        done = true;
    });
    t->open(d, mode);
    waitUntil([&] { return done; }, 20000);
    QObject::disconnect(c);
    return r;
}

Result playerWait(Transport* t, const QString& name, const QString& formal)
{
    Result r = Result::Timeout;
    bool done = false;
    auto c = QObject::connect(t, &Transport::playerCreated, [&](Result x, qint32) {
        r = x;
        done = true;
    });
    t->createPlayer(name, formal);
    waitUntil([&] { return done; }, 20000);
    QObject::disconnect(c);
    return r;
}

std::unique_ptr<Transport> joinLocal(int port)
{
    auto t = Transport::create();
    t->initialiseConnection(Transport::makeAddress("127.0.0.1", quint16(port)));
    for (int tries = 0; tries < 20; ++tries) {
        const QList<SessionDesc> list = searchFor(t.get(), 300);
        if (list.isEmpty())
            continue;
        if (openWait(t.get(), list[0], OpenMode::Join) == Result::Ok
            && playerWait(t.get(), "bench", "Player") == Result::Ok)
            return t;
        return nullptr;
    }
    return nullptr;
}

std::unique_ptr<Transport> hostLocal(int port)
{
    auto t = Transport::create();
    t->initialiseConnection(Transport::makeAddress("127.0.0.1", quint16(port)));
    SessionDesc d;
    d.appGuid = kApp;
    d.name = "bench";
    d.flags = kFlagMigrateHost;
    if (openWait(t.get(), d, OpenMode::Create) != Result::Ok
        || playerWait(t.get(), "host", "Player 1 (Host)") != Result::Ok)
        return nullptr;
    return t;
}

int transportEcho(int port)
{
    auto t = joinLocal(port);
    if (!t)
        return 1;
    const qint32 me = t->localPlayerId();
    SessionDesc session;
    while (t->sessionDesc(session) == Result::Ok) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while (t->messageCount(me) > 0) {
            qint32 from = 0;
            Message m;
            t->receive(from, m);
            if (from != 0)
                t->send(me, from, m);
        }
    }
    return 0;
}

int idleHost(int port)
{
    auto t = hostLocal(port);
    if (!t)
        return 1;
    return QCoreApplication::exec();
}

// ---------------------------------------------------------------- figures

struct PosixPair {
    int fd = -1;
    pid_t child = 0;
};

PosixPair posixConnect(int cpu)
{
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lfd, 1);
    socklen_t len = sizeof a;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    PosixPair p;
    p.child = spawn("--posix-echo", ntohs(a.sin_port), cpu);
    p.fd = accept(lfd, nullptr, nullptr);
    close(lfd);
    const int one = 1;
    setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return p;
}

void posixRounds(int fd, int rounds, std::vector<double>& samples)
{
    char buf[kMessageBytes] = {};
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        if (write(fd, buf, sizeof buf) != ssize_t(sizeof buf) || !readAll(fd, buf, sizeof buf))
            return;
        samples.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
}

// Plain QTcpSocket in an event loop on both sides, written the usual way
// (write, flush): what a Qt program gets without looking closer.
int qtEcho(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!s.waitForConnected(5000))
        return 1;
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(&s, &QTcpSocket::readyRead, [&] {
        while (s.bytesAvailable() >= kMessageBytes) {
            s.write(s.read(kMessageBytes));
            s.flush();
        }
    });
    QObject::connect(&s, &QTcpSocket::disconnected, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

void qtRounds(QTcpSocket* s, int rounds, std::vector<double>& samples)
{
    const QByteArray msg(kMessageBytes, 'x');
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        s->write(msg);
        s->flush();
        while (s->bytesAvailable() < kMessageBytes)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        s->read(kMessageBytes);
        samples.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
}

struct EnetPair {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    pid_t child = 0;
};

EnetPair enetConnect(int port, int cpu)
{
    EnetPair p;
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = quint16(port);
    p.host = enet_host_create(&a, 1, 1, 0, 0);
    if (!p.host)
        return p;
    p.child = spawn("--enet-echo", port, cpu);
    ENetEvent ev;
    QElapsedTimer wait;
    wait.start();
    while (!p.peer && wait.elapsed() < 10000)
        if (enet_host_service(p.host, &ev, 100) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
            p.peer = ev.peer;
    return p;
}

void enetClose(EnetPair& p)
{
    if (p.peer)
        enet_peer_disconnect_now(p.peer, 0);
    if (p.host)
        enet_host_destroy(p.host);
    if (p.child)
        reap(p.child);
    p = {};
}

void enetRounds(const EnetPair& p, int rounds, std::vector<double>& samples)
{
    char buf[kMessageBytes] = {};
    QElapsedTimer clock;
    ENetEvent ev;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        enet_peer_send(p.peer, 0, enet_packet_create(buf, sizeof buf, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(p.host);
        bool back = false;
        while (!back) {
            const int r = enet_host_service(p.host, &ev, 1000);
            if (r < 0)
                return;
            if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
                back = true;
            } else if (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                return;
            }
        }
        samples.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
}

void transportRounds(Transport* host, qint32 to, int rounds, std::vector<double>& samples)
{
    const qint32 me = host->localPlayerId();
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        Message m; // shaped like a game message: four Longs
        m.writeLong(9);
        m.writeLong(i);
        m.writeLong(320);
        m.writeLong(200);
        clock.start();
        host->send(me, to, m);
        while (host->messageCount(me) == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        qint32 from = 0;
        while (host->messageCount(me) > 0)
            host->receive(from, m);
        samples.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
}

double cpuSeconds()
{
    std::ifstream f("/proc/self/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream in(s.substr(s.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string ratioText(double v);

// Times a process went to sleep and was woken since it started, all its
// threads together: an idle process should hardly ever be woken.
long long wakeups(pid_t pid)
{
    long long n = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream f(dir + "/" + e->d_name + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                n += std::stoll(line.substr(line.find(':') + 1));
    }
    closedir(d);
    return n;
}

// A session of three idle processes (a host and two members, nobody
// sending): how often each is woken, counted by the kernel.
bool idleWakeups(int port)
{
    const pid_t hostPid = spawn("--host", port);
    const pid_t a = spawn("--echo", port);
    const pid_t b = spawn("--echo", port);
    const auto cleanup = [&] {
        reap(a);
        reap(b);
        reap(hostPid);
    };
    // Wait until a search sees three players, then let the joins settle.
    auto searcher = Transport::create();
    searcher->initialiseConnection(Transport::makeAddress("127.0.0.1", quint16(port)));
    bool three = false;
    for (int tries = 0; tries < 40 && !three; ++tries) {
        const QList<SessionDesc> list = searchFor(searcher.get(), 250);
        three = !list.isEmpty() && list[0].currentPlayers == 3;
    }
    searcher.reset();
    if (!three) {
        cleanup();
        figure("error", "the idle session of three did not form");
        return false;
    }
    usleep(1500 * 1000);
    const std::vector<pid_t> pids{hostPid, a, b};
    std::vector<long long> before;
    for (pid_t p : pids)
        before.push_back(wakeups(p));
    constexpr double kSeconds = 5;
    usleep(useconds_t(kSeconds * 1e6));
    std::vector<double> rates;
    for (std::size_t i = 0; i < pids.size(); ++i)
        rates.push_back(double(wakeups(pids[i]) - before[i]) / kSeconds);
    cleanup();
    const double mean = (rates[0] + rates[1] + rates[2]) / 3;
    figure("idle_wakeups_per_second",
           ratioText(mean) + " per process (host " + ratioText(rates[0]) + ", members " + ratioText(rates[1]) + " and "
               + ratioText(rates[2]) + "; voluntary context switches over " + fmt(kSeconds, "s") + ")");
    return true;
}

// Joins a helper-hosted session, stops the host with `sig` and times how
// long until this player has seen it leave and become host itself.
double takeOverMs(int port, int sig)
{
    const pid_t child = spawn("--host", port);
    auto t = joinLocal(port);
    if (!t) {
        reap(child);
        return -1;
    }
    const qint32 me = t->localPlayerId();
    QElapsedTimer clock;
    clock.start();
    kill(child, sig);
    bool left = false, host = false;
    while (!(left && host) && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        while (t->messageCount(me) > 0) {
            qint32 from = 0;
            Message m;
            t->receive(from, m);
            const qint32 kind = from == 0 ? m.readLong() : 0;
            left |= kind == kNotifyPlayerLeft;
            host |= kind == kNotifyBecameHost;
        }
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    reap(child);
    return left && host ? ms : -1;
}

// Waits for the echo helper to join `host`; its player id, or 0.
qint32 waitForJoin(Transport* host)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 15000) {
        // Waits for real: the overload taking a time spins. The transport's
        // heartbeat timer wakes us now and then.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        qint32 from = 0;
        Message m;
        while (host->messageCount(host->localPlayerId()) > 0) {
            host->receive(from, m);
            if (from == 0 && m.readLong() == kNotifyPlayerJoined) {
                m.readLong();
                return m.readLong();
            }
        }
    }
    return 0;
}

std::string ratioText(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// One placement: this process on mainCpu, every echo helper on helperCpu.
bool roundTrips(Transport* host, int base, int mainCpu, int helperCpu, const std::string& suffix,
                const cpu_set_t& allowed)
{
    pinTo(0, mainCpu, allowed);
    const pid_t echo = spawn("--echo", base, helperCpu);
    const qint32 peer = waitForJoin(host);
    if (peer == 0) {
        figure("error", "echo helper did not join");
        reap(echo);
        return false;
    }
    PosixPair posixPair = posixConnect(helperCpu);
    QTcpServer qtServer;
    qtServer.listen(QHostAddress::LocalHost, 0);
    const pid_t qtChild = spawn("--qt-echo", qtServer.serverPort(), helperCpu);
    qtServer.waitForNewConnection(5000);
    QTcpSocket* qtSocket = qtServer.nextPendingConnection();
    if (!qtSocket) {
        figure("error", "qt echo helper did not connect");
        reap(echo);
        reap(qtChild);
        return false;
    }
    qtSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    EnetPair enetPair = enetConnect(base + 5, helperCpu);
    if (!enetPair.peer) {
        figure("error", "enet echo helper did not connect");
        enetClose(enetPair);
        delete qtSocket;
        reap(qtChild);
        reap(echo);
        return false;
    }

    std::vector<double> posixSamples, qtSamples, oursSamples, enetSamples, scratch, blockRatios, blockRatiosQt;
    posixRounds(posixPair.fd, kWarmup, scratch);
    qtRounds(qtSocket, kWarmup, scratch);
    enetRounds(enetPair, kWarmup, scratch);
    transportRounds(host, peer, kWarmup, scratch);
    for (int block = 0; block < kBlocks; ++block) {
        std::vector<double> p, q, o, e;
        // Rotate who goes first, so none always runs right after another.
        for (int turn = 0; turn < 4; ++turn) {
            switch ((block + turn) % 4) {
            case 0:
                posixRounds(posixPair.fd, kRoundsPerBlock, p);
                break;
            case 1:
                qtRounds(qtSocket, kRoundsPerBlock, q);
                break;
            case 2:
                transportRounds(host, peer, kRoundsPerBlock, o);
                break;
            case 3:
                enetRounds(enetPair, kRoundsPerBlock, e);
                break;
            }
        }
        blockRatios.push_back(median(o) / median(p));
        blockRatiosQt.push_back(median(o) / median(q));
        posixSamples.insert(posixSamples.end(), p.begin(), p.end());
        qtSamples.insert(qtSamples.end(), q.begin(), q.end());
        oursSamples.insert(oursSamples.end(), o.begin(), o.end());
        enetSamples.insert(enetSamples.end(), e.begin(), e.end());
    }
    enetClose(enetPair);
    close(posixPair.fd);
    reap(posixPair.child);
    delete qtSocket;
    reap(qtChild);
    reap(echo);
    pinTo(0, -1, allowed);

    const double posix = median(posixSamples);
    const double qt = median(qtSamples);
    const double ours = median(oursSamples);
    const double enet = median(enetSamples);
    figure(("posix_tcp_round_trip_median" + suffix).c_str(), fmt(posix, "us"));
    figure(("enet_reliable_round_trip_median" + suffix).c_str(), fmt(enet, "us"));
    figure(("qt_tcp_round_trip_median" + suffix).c_str(), fmt(qt, "us"));
    figure(("transport_round_trip_median" + suffix).c_str(), fmt(ours, "us"));
    figure(("transport_round_trip_p90" + suffix).c_str(),
           fmt(quantile(oursSamples, 0.9), "us") + " (posix " + fmt(quantile(posixSamples, 0.9), "us") + ")");
    figure(("round_trip_ratio_vs_posix" + suffix).c_str(), ratioText(ours / posix));
    figure(("round_trip_ratio_vs_plain_qt" + suffix).c_str(), ratioText(ours / qt));
    figure(("round_trip_ratio_vs_enet" + (suffix.empty() ? std::string("_one_cpu") : suffix)).c_str(),
           ratioText(ours / enet));
    // The same ratio per block of turns: how steady it was through the run.
    figure(("round_trip_ratio_vs_posix_blocks" + suffix).c_str(),
           "median " + ratioText(median(blockRatios)) + ", 10% " + ratioText(quantile(blockRatios, 0.1)) + ", 90% "
               + ratioText(quantile(blockRatios, 0.9)) + " over " + std::to_string(kBlocks) + " blocks of "
               + std::to_string(kRoundsPerBlock) + " per kind");
    return true;
}

// Round trips between two members of a session hosted by a third process,
// first over their direct link, then with that link cut so that both go
// through the host's relay. The same pair, the same run.
bool relayAgainstDirect(int port, int cpu, const cpu_set_t& allowed)
{
    // All three on one CPU, like the unsuffixed round trips: what is
    // measured is the work of the extra hop, not where the scheduler put it.
    pinTo(0, cpu, allowed);
    const pid_t hostPid = spawn("--host", port, cpu);
    auto me = joinLocal(port);
    if (!me) {
        reap(hostPid);
        pinTo(0, -1, allowed);
        figure("error", "could not join the relay host");
        return false;
    }
    const pid_t echo = spawn("--echo", port, cpu);
    const qint32 peer = waitForJoin(me.get());
    if (peer == 0) {
        reap(echo);
        reap(hostPid);
        pinTo(0, -1, allowed);
        figure("error", "echo helper did not join the relay host");
        return false;
    }
    constexpr int kRounds = 3000;
    std::vector<double> scratch, direct, relayed;
    transportRounds(me.get(), peer, kWarmup, scratch);
    transportRounds(me.get(), peer, kRounds, direct);
    me->cutLinkForTest(peer);
    waitUntil([&] { return me->relayedForTest(peer); }, 5000);
    transportRounds(me.get(), peer, kWarmup, scratch);
    transportRounds(me.get(), peer, kRounds, relayed);
    reap(echo);
    reap(hostPid);
    pinTo(0, -1, allowed);
    figure("member_round_trip_direct_median", fmt(median(direct), "us"));
    figure("member_round_trip_relayed_median", fmt(median(relayed), "us"));
    figure("relay_vs_direct_round_trip_ratio", ratioText(median(relayed) / median(direct)));
    return true;
}

// A message to all five others: the time until the last of them has it,
// measured as the time until the fifth echo is back, against a round trip
// to one of them in the same run.
bool toAllFive(int port, int cpu, const cpu_set_t& allowed)
{
    // All six on one CPU: the figure is the work of five receivers, not
    // how many CPUs happened to be idle.
    pinTo(0, cpu, allowed);
    auto host = hostLocal(port);
    if (!host) {
        pinTo(0, -1, allowed);
        figure("error", "could not host for five");
        return false;
    }
    std::vector<pid_t> echoes;
    std::vector<qint32> peers;
    for (int i = 0; i < 5; ++i) {
        echoes.push_back(spawn("--echo", port, cpu));
        const qint32 id = waitForJoin(host.get());
        if (id == 0)
            break;
        peers.push_back(id);
    }
    const auto cleanup = [&] {
        for (pid_t e : echoes)
            reap(e);
        pinTo(0, -1, allowed);
    };
    if (peers.size() != 5) {
        cleanup();
        figure("error", "not all five echo helpers joined");
        return false;
    }
    const qint32 me = host->localPlayerId();
    std::vector<double> one, all, scratch;
    transportRounds(host.get(), peers[0], kWarmup, scratch);
    QElapsedTimer clock;
    for (int block = 0; block < 20; ++block) {
        transportRounds(host.get(), peers[0], 100, one);
        for (int i = 0; i < 100; ++i) {
            Message m;
            m.writeLong(9);
            m.writeLong(i);
            clock.start();
            host->send(me, 0, m);
            int echoed = 0;
            while (echoed < 5) {
                while (host->messageCount(me) == 0)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                qint32 from = 0;
                while (host->messageCount(me) > 0) {
                    host->receive(from, m);
                    echoed += from != 0 ? 1 : 0;
                }
            }
            all.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
    }
    cleanup();
    figure("to_all_five_last_echo_median", fmt(median(all), "us"));
    figure("to_all_five_last_echo_p90", fmt(quantile(all, 0.9), "us"));
    figure("to_all_five_vs_round_trip_to_one_ratio", ratioText(median(all) / median(one)));
    return true;
}

int runAll()
{
    if (enet_initialize() != 0) {
        figure("error", "enet_initialize failed");
        return 1;
    }
    const int base = 24000 + int(getpid() % 4000) * 2; // below the ephemeral range
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    auto* dispatcher = QAbstractEventDispatcher::instance();
    figure("event_dispatcher", dispatcher ? dispatcher->metaObject()->className() : "none");
    figure("round_trip_message", std::to_string(kMessageBytes) + " bytes (posix, qt); four Longs (transport)");

    auto host = hostLocal(base);
    if (!host) {
        figure("error", "could not host");
        return 1;
    }
    if (!roundTrips(host.get(), base, cpus[0], cpus[0], "", allowed))
        return 1;
    if (cpus.size() > 1 && !roundTrips(host.get(), base, cpus[0], cpus[1], "_two_cpus", allowed))
        return 1;

    auto searcher = Transport::create();
    searcher->initialiseConnection(Transport::makeAddress("127.0.0.1", quint16(base)));
    QElapsedTimer clock;
    clock.start();
    const QList<SessionDesc> list = searchFor(searcher.get());
    figure("enumeration_default_timeout",
           fmt(double(clock.nsecsElapsed()) / 1e6, "ms") + " (" + std::to_string(list.size()) + " session found)");

    // Idle in a session: the event loop waits, heartbeats tick twice a second.
    const double before = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuSeconds() - before;
    figure("idle_cpu_in_session",
           fmt(100.0 * cpu / (double(idle.elapsed()) / 1000.0), "%") + " (" + fmt(cpu * 1000, "ms") + " CPU over 3 s)");
    host.reset();

    if (!idleWakeups(base + 4))
        return 1;
    if (!relayAgainstDirect(base + 2, cpus[0], allowed) || !toAllFive(base + 3, cpus[0], allowed))
        return 1;

    figure("host_killed_detect_and_migrate", fmt(takeOverMs(base + 1, SIGKILL), "ms"));
    const double hung = takeOverMs(base + 1, SIGSTOP);
    figure("host_hung_detect_and_migrate", fmt(hung, "ms"));
    figure("host_hung_detect_vs_dead_link_timeout_ratio", ratioText(hung / double(wire::kDeadMs)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    if (argc == 3) {
        const int port = std::atoi(argv[2]);
        if (!std::strcmp(argv[1], "--posix-echo"))
            return posixEcho(port);
        if (!std::strcmp(argv[1], "--echo"))
            return transportEcho(port);
        if (!std::strcmp(argv[1], "--qt-echo"))
            return qtEcho(port);
        if (!std::strcmp(argv[1], "--host"))
            return idleHost(port);
        if (!std::strcmp(argv[1], "--enet-echo"))
            return enetEcho(port);
    }
    return runAll();
}
