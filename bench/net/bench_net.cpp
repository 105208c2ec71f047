// Peltermesh in a lobby, measured from outside: three player processes on
// loopback, each the program's own context and panels on an X server of the
// benchmark's own (Xvfb; the offscreen platform when there is none), driven
// through their panels by lines on stdin instead of a mouse.
//
//   idle CPU of each player while the lobby is quiet, and of a process that
//     spins processEvents() without waiting, for scale;
//   a chat line from the Return key on one player to the start of the
//     repaint of the chat box that shows it on the others (all processes
//     read the same monotonic clock), median and worst of 30 lines;
//   a flood of 1,000 chat lines from one player: how many arrive, how long
//     they take, and the longest the receivers' event loops went without a
//     pass meanwhile (a 0-ms timer counts the passes);
//   then the host starts the match and attacks the two others in turn: from
//     the press of the attack button to the victim's sniper window exposed
//     on the X server (its expose event), from the victim's click on the
//     sniper to the attacker's own score label painted with the new score,
//     and from that click until every screen (attacker, victim, bystander)
//     has painted both new scores, the attacker's and the victim's; medians
//     and worst of the attacks. The bench fills the attacker's meter before
//     each press instead of waiting for it, moves every player's match
//     clock on by a bar first (so that the rules take the attack for one an
//     honest bar allows), and attacks a victim again only once its last
//     encounter has ended.
//
// Usage: bench_net            the whole run, one "figure: value" line each
//        bench_net --player   one player (the run starts these itself)
//        bench_net --spin S   the spinning baseline, for S seconds

#include "netui/dlgserver.h"
#include "netui/frmconnect.h"
#include "netui/frmgame.h"
#include "netui/frmmain.h"
#include "netui/frmserver.h"
#include "netui/meshcontext.h"
#include "netui/netsniper.h"
#include "sniper/desktopcapture.h"
#include "transport/transport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
// Xlib's event name would hide Qt's.
#undef Expose

namespace {

qint64 nowNs()
{
    // steady_clock is CLOCK_MONOTONIC: one clock for every process here.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// ---------------------------------------------------------------- a player

// The program's context with the chat lines and their repaints watched.
class WatchedContext : public pm::netui::MeshContext {
public:
    using MeshContext::MeshContext;
    int linesIn = 0;
    qint64 lastLineNs = 0;
    QString lastLine;
    using MeshContext::AddChatLine;
    void AddChatLine(const pm::net::ChatLine& line) override
    {
        ++linesIn;
        lastLineNs = nowNs();
        lastLine = line.text;
        MeshContext::AddChatLine(line);
    }
};

class Player : public QObject {
public:
    explicit Player(WatchedContext& ctx) : m_ctx(ctx)
    {
        m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_stdin, &QSocketNotifier::activated, this, [this] { readCommands(); });
        m_passes.setInterval(0);
        connect(&m_passes, &QTimer::timeout, this, [this] {
            const qint64 t = nowNs();
            m_maxGapNs = std::max(m_maxGapNs, t - m_lastPassNs);
            m_lastPassNs = t;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_sniperWindow && e->type() == QEvent::Expose && m_sniperWindow->isExposed() && !m_mapped)
            sniperMapped();
        if (watched == m_ownScore && e->type() == QEvent::Paint && m_ownScore->text() != m_scoreShown) {
            m_scoreShown = m_ownScore->text();
            say(QStringLiteral("SCORE %1 %2").arg(m_scoreShown).arg(nowNs()));
        }
        // Every row's score as painted: "PAINTED name score time".
        if (e->type() == QEvent::Paint && matchPanel()) {
            pm::netui::FrmGame* g = matchPanel();
            for (int i = 0; i < pm::net::kMatchRows; ++i)
                if (watched == g->lblScore[i] && g->lblScore[i]->text() != m_painted[i]) {
                    m_painted[i] = g->lblScore[i]->text();
                    say(QStringLiteral("PAINTED %1 %2 %3").arg(g->lblName[i]->text(), m_painted[i]).arg(nowNs()));
                }
        }
        // A line counts as shown when the chat box paints after it came.
        if (watched == m_chatViewport && e->type() == QEvent::Paint && m_ctx.linesIn != m_linesPainted) {
            m_linesPainted = m_ctx.linesIn;
            const QString line = m_ctx.lastLine;
            const int at = line.indexOf(QStringLiteral("probe "));
            if (at >= 0)
                say(QStringLiteral("SHOWN %1 %2").arg(line.mid(at + 6).trimmed()).arg(nowNs()));
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void readCommands()
    {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_pending += QByteArray(buf, int(n));
        int nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(nl));
            m_pending.remove(0, nl + 1);
            command(line);
        }
    }

    pm::netui::FrmServer* lobby() { return m_ctx.frmServer(); }
    pm::netui::FrmGame* matchPanel() { return m_ctx.frmGame(); }

    // The match panel shows: watch the own score label and the sniper
    // window's X window.
    void watchMatch()
    {
        pm::netui::FrmGame* g = matchPanel();
        const qint32 me = m_ctx.net().lngMyPlayerId;
        for (int i = 0; i < pm::net::kMatchRows; ++i)
            if (g->match().rows()[i].id == me && !g->match().rows()[i].name.isEmpty())
                m_ownScore = g->lblScore[i];
        if (!m_ownScore)
            return say(QStringLiteral("ERROR no row of my own"));
        // The bench fills meters at once; the run moves every player's
        // match clock on by a bar before each attack ("skip").
        g->match().setClock([this] { return nowNs() / 1000000 + m_skipMs; });
        m_scoreShown = m_ownScore->text();
        m_ownScore->installEventFilter(this);
        for (int i = 0; i < pm::net::kMatchRows; ++i) {
            m_painted[i] = g->lblScore[i]->text();
            if (g->lblScore[i] != m_ownScore)
                g->lblScore[i]->installEventFilter(this);
        }
        pm::FrmSniper& sniper = m_ctx.encounter()->sniperWindow();
        sniper.winId(); // the X window exists before its first show
        m_sniperWindow = sniper.windowHandle();
        m_sniperWindow->installEventFilter(this);
        connect(&sniper, &pm::FrmSniper::encounterFinished, this, [this] {
            m_mapped = false;
            say(QStringLiteral("ENDED"));
        });
        say(QStringLiteral("MATCH"));
    }

    // The victim's side: the sniper is on the screen; the player shoots it
    // through the open door (550 ms), long before it fires (1000 ms or more).
    void sniperMapped()
    {
        m_mapped = true;
        say(QStringLiteral("MAPPED %1").arg(nowNs()));
        QTimer::singleShot(700, this, [this] {
            QWidget* body = m_ctx.encounter()->sniperWindow().hotspotWidget();
            if (!body->isVisible())
                return say(QStringLiteral("ERROR the sniper's body is not uncovered"));
            const qint64 t = nowNs();
            QTest::mouseClick(body, Qt::LeftButton, {}, body->rect().center());
            say(QStringLiteral("HIT %1").arg(t));
        });
    }

    void whenTrue(std::function<bool()> done, std::function<void()> then, int triesLeft = 400)
    {
        if (done())
            return then();
        if (triesLeft == 0)
            return say(QStringLiteral("ERROR gave up waiting"));
        QTimer::singleShot(25, this, [=, this] { whenTrue(done, then, triesLeft - 1); });
    }

    void command(const QString& line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString arg = line.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("host") || verb == QLatin1String("join")) {
            const bool host = verb == QLatin1String("host");
            const QString hostName = arg.section(QLatin1Char(' '), 0, 0);
            const QString myName = host ? hostName : arg.section(QLatin1Char(' '), 1, 1);
            pm::netui::FrmMain& setup = *m_ctx.frmMain();
            setup.txtPlayerName->setText(myName);
            setup.cmbJoinGame->click();
            pm::netui::DlgServer& dlg = m_ctx.dlgServer();
            dlg.txtServer->setText(QStringLiteral("127.0.0.1"));
            dlg.cmdOK->click();
            whenTrue([this] { return m_ctx.frmConnect() && m_ctx.frmConnect()->isVisible(); },
                     [this, host, hostName] {
                         pm::netui::FrmConnect* b = m_ctx.frmConnect();
                         if (host) {
                             b->cmbCreate->click();
                         } else {
                             const auto found
                                 = b->lstSessions->findItems(hostName + QStringLiteral(" ("), Qt::MatchStartsWith);
                             if (found.isEmpty())
                                 return say(QStringLiteral("ERROR the session is not listed"));
                             b->lstSessions->setCurrentItem(found.first());
                             b->cmdJoin->click();
                         }
                         whenTrue([this] { return lobby() && lobby()->isVisible(); },
                                  [this] {
                                      m_chatViewport = lobby()->txtChat->viewport();
                                      m_chatViewport->installEventFilter(this);
                                      say(QStringLiteral("LOBBY"));
                                  });
                     });
        } else if (verb == QLatin1String("players")) {
            say(QStringLiteral("PLAYERS %1").arg(lobby() ? lobby()->lstPlayers->count() : 0));
        } else if (verb == QLatin1String("chat")) {
            // Typed, then timed from the Return key that sends it.
            pm::netui::FrmServer* l = lobby();
            l->txtChatInput->setText(QStringLiteral("probe ") + arg);
            const qint64 t = nowNs();
            QTest::keyClick(l->txtChatInput, Qt::Key_Return);
            say(QStringLiteral("SENT %1 %2").arg(arg).arg(t));
        } else if (verb == QLatin1String("flood")) {
            // As fast as one pass of the loop can send them.
            pm::netui::FrmServer* l = lobby();
            const int count = arg.toInt();
            for (int i = 0; i < count; ++i) {
                l->txtChatInput->setText(QStringLiteral("flood line %1").arg(i));
                QTest::keyClick(l->txtChatInput, Qt::Key_Return);
            }
            say(QStringLiteral("FLOODED %1").arg(count));
        } else if (verb == QLatin1String("watch")) {
            m_linesAtWatch = m_ctx.linesIn;
            m_maxGapNs = 0;
            m_lastPassNs = nowNs();
            m_passes.start();
            say(QStringLiteral("WATCHING"));
        } else if (verb == QLatin1String("lines")) {
            say(QStringLiteral("LINES %1 %2").arg(m_ctx.linesIn - m_linesAtWatch).arg(m_ctx.lastLineNs));
        } else if (verb == QLatin1String("gaps")) {
            m_passes.stop();
            say(QStringLiteral("GAP %1").arg(m_maxGapNs));
        } else if (verb == QLatin1String("start") || verb == QLatin1String("match")) {
            if (verb == QLatin1String("start"))
                lobby()->cmbStartGame->click();
            whenTrue([this] { return matchPanel() && matchPanel()->isVisible(); }, [this] { watchMatch(); });
        } else if (verb == QLatin1String("attack")) {
            // The meter filled at once; then the press, timed.
            pm::netui::FrmGame* g = matchPanel();
            pm::net::NetMatch& m = g->match();
            int row = -1;
            for (int i = 0; i < pm::net::kMatchRows; ++i)
                if (m.rows()[i].name == arg)
                    row = i;
            if (row < 0)
                return say(QStringLiteral("ERROR no row for ") + arg);
            while (m.intEnergy() < pm::net::kFullEnergy || m.tmrEnergy.isActive())
                m.tmrEnergy_Timer();
            if (!g->cmbAttack[row]->isEnabled())
                return say(QStringLiteral("ERROR the attack button is disabled"));
            const qint64 t = nowNs();
            g->cmbAttack[row]->click();
            say(QStringLiteral("ATTACK %1").arg(t));
        } else if (verb == QLatin1String("skip")) {
            m_skipMs += arg.toLongLong();
            say(QStringLiteral("SKIPPED"));
        } else if (verb == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    }

    WatchedContext& m_ctx;
    QSocketNotifier* m_stdin;
    QObject* m_chatViewport = nullptr;
    QLabel* m_ownScore = nullptr;
    QString m_scoreShown;
    std::array<QString, pm::net::kMatchRows> m_painted;
    qint64 m_skipMs = 0;
    QWindow* m_sniperWindow = nullptr;
    bool m_mapped = false;
    QByteArray m_pending;
    int m_linesPainted = 0;
    int m_linesAtWatch = 0;
    QTimer m_passes;
    qint64 m_lastPassNs = 0;
    qint64 m_maxGapNs = 0;
};

int runPlayer(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Peltermesh"));
    app.setQuitOnLastWindowClosed(false);
    pm::SettingsStore settings;
    pm::Platform platform;
    pm::RandomSource random;
    random.reseed();
    pm::ScreenCapture capture;
    const quint16 port = quint16(qEnvironmentVariableIntValue("PM_BENCH_PORT"));
    WatchedContext ctx(
        settings, platform, random, capture,
        [] {
            pm::transport::Transport::Options options;
            options.maxNameLength = 13;
            options.loopbackOnly = true;
            return pm::transport::Transport::create(options);
        },
        port);
    ctx.startProgram();
    Player player(ctx);
    say(QStringLiteral("READY"));
    return app.exec();
}

int runSpin(int argc, char** argv)
{
    QApplication app(argc, argv);
    const qint64 end = nowNs() + qint64(QByteArray(argv[2]).toDouble() * 1e9);
    while (nowNs() < end)
        QCoreApplication::processEvents();
    return 0;
}

// ---------------------------------------------------------------- the run

qint64 cpuTicks(qint64 pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    std::getline(f, s);
    // Fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the line.
    const auto close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    qint64 utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

// Percent of one core each process used over the same few seconds.
std::vector<double> cpuPercent(const std::vector<qint64>& pids, double seconds)
{
    std::vector<qint64> before;
    for (qint64 p : pids)
        before.push_back(cpuTicks(p));
    const qint64 t0 = nowNs();
    QThread::msleep(ulong(seconds * 1000));
    const double wall = double(nowNs() - t0) / 1e9;
    const double hz = double(::sysconf(_SC_CLK_TCK));
    std::vector<double> out;
    for (size_t i = 0; i < pids.size(); ++i)
        out.push_back(100.0 * double(cpuTicks(pids[i]) - before[i]) / hz / wall);
    return out;
}

struct Peer {
    QString name;
    QProcess* proc = nullptr;
    QTemporaryDir config;
    QByteArray buffered;
    // Lines passed over that a later step still reads: the scores painted
    // and the encounters ended, each read once.
    QStringList kept;

    // The next line starting with prefix, within the time; earlier lines
    // are passed over (they belong to steps already done), except those
    // kept.
    QString expect(const QString& prefix, int ms = 15000)
    {
        for (int i = 0; i < kept.size(); ++i)
            if (kept[i].startsWith(prefix))
                return kept.takeAt(i);
        const qint64 end = nowNs() + qint64(ms) * 1000000;
        for (;;) {
            int nl;
            while ((nl = buffered.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(buffered.left(nl));
                buffered.remove(0, nl + 1);
                if (line.startsWith(QStringLiteral("ERROR")))
                    qFatal("%s: %s", qPrintable(name), qPrintable(line));
                if (line.startsWith(prefix))
                    return line;
                if (line.startsWith(QStringLiteral("PAINTED ")) || line == QLatin1String("ENDED"))
                    kept << line;
            }
            const qint64 left = (end - nowNs()) / 1000000;
            if (left <= 0)
                qFatal("%s: no \"%s\" in time", qPrintable(name), qPrintable(prefix));
            if (proc->state() == QProcess::NotRunning)
                qFatal("%s ended", qPrintable(name));
            proc->waitForReadyRead(int(std::min<qint64>(left, 500)));
            buffered += proc->readAllStandardOutput();
        }
    }
    void send(const QString& line)
    {
        proc->write((line + QLatin1Char('\n')).toUtf8());
        proc->waitForBytesWritten(1000);
    }
};

// An X server of our own, or none (the offscreen platform then). A server
// that reported its number but takes no client (seen on this shared
// machine while other runs started and stopped theirs) is replaced.
struct OwnXServer {
    pid_t pid = -1;
    QString display;
    OwnXServer()
    {
        for (int attempt = 0; attempt < 3 && display.isEmpty(); ++attempt) {
            start();
            if (!display.isEmpty() && !takesClients()) {
                stop();
                display.clear();
            }
        }
    }
    ~OwnXServer() { stop(); }

private:
    void start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            // Goes with us, however we end.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-ac", "-noreset", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[32] = {};
        const ssize_t n = pid > 0 ? ::read(fds[0], buf, sizeof buf - 1) : 0;
        ::close(fds[0]);
        if (n > 0)
            display = QStringLiteral(":") + QString::fromLatin1(buf).trimmed();
    }
    bool takesClients() const
    {
        for (int i = 0; i < 20; ++i) {
            if (Display* d = XOpenDisplay(qPrintable(display))) {
                XCloseDisplay(d);
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }
    void stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void figure(const char* name, double value, int decimals = 2)
{
    std::printf("%s: %.*f\n", name, decimals, value);
    std::fflush(stdout);
}

int runAll(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    OwnXServer x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!x.display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        std::printf("players on Xvfb %s\n", qPrintable(x.display));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        std::printf("no Xvfb: players on the offscreen platform\n");
    }
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    // Away from the default port and the tests' ranges, different per run.
    env.insert(QStringLiteral("PM_BENCH_PORT"), QString::number(21000 + ::getpid() % 2000));

    const QString self = QCoreApplication::applicationFilePath();
    const QString suffix = QString::number(::getpid() % 1000);
    std::vector<Peer*> peers;
    for (const char* n : {"Host", "Ann", "Bo"}) {
        auto* p = new Peer;
        p->name = QString::fromLatin1(n) + suffix;
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), p->config.path());
        p->proc = new QProcess;
        p->proc->setProcessEnvironment(e);
        p->proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->proc->start(self, {QStringLiteral("--player")});
        peers.push_back(p);
    }
    const auto stopAll = [&] {
        for (Peer* p : peers) {
            p->send(QStringLiteral("quit"));
            if (!p->proc->waitForFinished(3000))
                p->proc->kill();
            p->proc->waitForFinished(1000);
            delete p->proc;
            delete p;
        }
    };
    for (Peer* p : peers)
        p->expect(QStringLiteral("READY"));

    Peer& host = *peers[0];
    host.send(QStringLiteral("host ") + host.name);
    host.expect(QStringLiteral("LOBBY"));
    for (int i = 1; i < 3; ++i) {
        peers[i]->send(QStringLiteral("join %1 %2").arg(host.name, peers[i]->name));
        peers[i]->expect(QStringLiteral("LOBBY"));
    }
    QThread::msleep(500);
    for (Peer* p : peers) {
        p->send(QStringLiteral("players"));
        if (p->expect(QStringLiteral("PLAYERS")) != QLatin1String("PLAYERS 3"))
            qFatal("%s does not list three players", qPrintable(p->name));
    }
    std::printf("three players in the lobby\n");

    // Idle: the lobby after its greetings have settled.
    QThread::msleep(1000);
    const auto idle = cpuPercent({host.proc->processId(), peers[1]->proc->processId(), peers[2]->proc->processId()}, 5);
    figure("idle_cpu_lobby_host_percent", idle[0]);
    figure("idle_cpu_lobby_player_percent", std::max(idle[1], idle[2]));
    {
        QProcess spin;
        spin.setProcessEnvironment(env);
        spin.start(self, {QStringLiteral("--spin"), QStringLiteral("7")});
        spin.waitForStarted();
        QThread::msleep(1000);
        const auto spinning = cpuPercent({spin.processId()}, 5);
        spin.waitForFinished(5000);
        figure("spinning_loop_cpu_percent", spinning[0]);
        figure("idle_lobby_to_spinning_cpu_ratio", std::max({idle[0], idle[1], idle[2]}) / std::max(spinning[0], 1e-9),
               4);
    }

    // Chat: Ann types, the host and Bo see it.
    std::vector<double> toHost, toPeer;
    Peer& ann = *peers[1];
    for (int i = 0; i < 30; ++i) {
        ann.send(QStringLiteral("chat %1").arg(i));
        const qint64 sent = ann.expect(QStringLiteral("SENT %1 ").arg(i)).section(QLatin1Char(' '), 2).toLongLong();
        const qint64 atHost
            = host.expect(QStringLiteral("SHOWN %1 ").arg(i), 5000).section(QLatin1Char(' '), 2).toLongLong();
        const qint64 atBo
            = peers[2]->expect(QStringLiteral("SHOWN %1 ").arg(i), 5000).section(QLatin1Char(' '), 2).toLongLong();
        toHost.push_back(double(atHost - sent) / 1e6);
        toPeer.push_back(double(atBo - sent) / 1e6);
        QThread::msleep(60);
    }
    figure("chat_keypress_to_shown_host_median_ms", median(toHost), 3);
    figure("chat_keypress_to_shown_host_worst_ms", *std::max_element(toHost.begin(), toHost.end()), 3);
    figure("chat_keypress_to_shown_player_median_ms", median(toPeer), 3);
    figure("chat_keypress_to_shown_player_worst_ms", *std::max_element(toPeer.begin(), toPeer.end()), 3);

    // Flood: Ann sends 1,000 lines at once; the others keep counting passes.
    const int floodLines = 1000;
    for (int i : {0, 2}) {
        peers[i]->send(QStringLiteral("watch"));
        peers[i]->expect(QStringLiteral("WATCHING"));
    }
    const qint64 floodStart = nowNs();
    ann.send(QStringLiteral("flood %1").arg(floodLines));
    ann.expect(QStringLiteral("FLOODED"), 60000);
    figure("flood_send_ms", double(nowNs() - floodStart) / 1e6, 1);
    // Until every line is in, or two quiet seconds pass.
    for (int i : {0, 2}) {
        int last = -1;
        qint64 lastLineNs = 0, lastChange = nowNs();
        for (int round = 0; round < 600; ++round) {
            peers[i]->send(QStringLiteral("lines"));
            const QString reply = peers[i]->expect(QStringLiteral("LINES"));
            const int got = reply.section(QLatin1Char(' '), 1, 1).toInt();
            lastLineNs = reply.section(QLatin1Char(' '), 2).toLongLong();
            if (got != last) {
                last = got;
                lastChange = nowNs();
            }
            if (got >= floodLines || nowNs() - lastChange > 2000000000LL)
                break;
            QThread::msleep(50);
        }
        peers[i]->send(QStringLiteral("gaps"));
        const double gapMs = peers[i]->expect(QStringLiteral("GAP")).section(QLatin1Char(' '), 1).toDouble() / 1e6;
        const bool isHost = i == 0;
        figure(isHost ? "flood_lines_received_host" : "flood_lines_received_player", last, 0);
        figure(isHost ? "flood_last_line_after_ms_host" : "flood_last_line_after_ms_player",
               double(lastLineNs - floodStart) / 1e6, 1);
        figure(isHost ? "flood_longest_ui_gap_ms_host" : "flood_longest_ui_gap_ms_player", gapMs, 2);
    }

    // The match: the host attacks Ann and Bo in turn; each shoots the sniper.
    host.send(QStringLiteral("start"));
    for (int i = 1; i < 3; ++i)
        peers[i]->send(QStringLiteral("match"));
    for (Peer* p : peers)
        p->expect(QStringLiteral("MATCH"));
    QThread::msleep(500);
    const int attacks = 16;
    // A bar of the default interval ("Interval: Medium", 87 steps of 1 s)
    // and some: every attack is one an honest meter allows.
    const qint64 barMs = 90000;
    std::vector<double> toMapped, toScore, toEveryScreen, toBystander, attackerOnBystander;
    bool underAttack[2] = {false, false};
    std::map<QString, int> score{{host.name, 50}, {peers[1]->name, 50}, {peers[2]->name, 50}};
    // When that peer painted that player's row with that score.
    const auto paintedAt = [](Peer& on, const QString& of, int value) {
        return on.expect(QStringLiteral("PAINTED %1 %2 ").arg(of).arg(value), 10000)
            .section(QLatin1Char(' '), 3)
            .toLongLong();
    };
    for (int k = 0; k < attacks; ++k) {
        Peer& victim = *peers[1 + k % 2];
        Peer& bystander = *peers[1 + (k + 1) % 2];
        if (underAttack[k % 2])
            victim.expect(QStringLiteral("ENDED"), 10000);
        for (Peer* p : peers) {
            p->send(QStringLiteral("skip %1").arg(barMs));
            p->expect(QStringLiteral("SKIPPED"));
        }
        host.send(QStringLiteral("attack ") + victim.name);
        const qint64 pressed = host.expect(QStringLiteral("ATTACK ")).section(QLatin1Char(' '), 1).toLongLong();
        const qint64 mapped = victim.expect(QStringLiteral("MAPPED "), 5000).section(QLatin1Char(' '), 1).toLongLong();
        const qint64 hit = victim.expect(QStringLiteral("HIT "), 5000).section(QLatin1Char(' '), 1).toLongLong();
        const qint64 scored = host.expect(QStringLiteral("SCORE "), 5000).section(QLatin1Char(' '), 2).toLongLong();
        underAttack[k % 2] = true;
        // The hit: the attacker loses a point, the victim gains one.
        score[host.name] -= 1;
        score[victim.name] += 1;
        qint64 everyScreen = 0, onBystander = 0, attackerThere = 0;
        for (Peer* p : peers)
            for (const QString& of : {host.name, victim.name}) {
                const qint64 at = paintedAt(*p, of, score[of]);
                everyScreen = std::max(everyScreen, at);
                if (p == &bystander)
                    onBystander = std::max(onBystander, at);
                if (p == &bystander && of == host.name)
                    attackerThere = at;
            }
        toMapped.push_back(double(mapped - pressed) / 1e6);
        toScore.push_back(double(scored - hit) / 1e6);
        toEveryScreen.push_back(double(everyScreen - hit) / 1e6);
        toBystander.push_back(double(onBystander - hit) / 1e6);
        attackerOnBystander.push_back(double(attackerThere - hit) / 1e6);
    }
    figure("match_attacks_measured", attacks, 0);
    figure("attack_press_to_sniper_exposed_median_ms", median(toMapped), 3);
    figure("attack_press_to_sniper_exposed_worst_ms", *std::max_element(toMapped.begin(), toMapped.end()), 3);
    figure("victim_hit_to_attacker_score_shown_median_ms", median(toScore), 3);
    figure("victim_hit_to_attacker_score_shown_worst_ms", *std::max_element(toScore.begin(), toScore.end()), 3);
    figure("victim_hit_to_attacker_score_on_bystander_median_ms", median(attackerOnBystander), 3);
    figure("victim_hit_to_attacker_score_on_bystander_worst_ms",
           *std::max_element(attackerOnBystander.begin(), attackerOnBystander.end()), 3);
    figure("victim_hit_to_bystander_scores_shown_median_ms", median(toBystander), 3);
    figure("victim_hit_to_bystander_scores_shown_worst_ms", *std::max_element(toBystander.begin(), toBystander.end()),
           3);
    figure("victim_hit_to_every_screen_scores_shown_median_ms", median(toEveryScreen), 3);
    figure("victim_hit_to_every_screen_scores_shown_worst_ms",
           *std::max_element(toEveryScreen.begin(), toEveryScreen.end()), 3);
    figure("frame_60hz_ms", 1000.0 / 60, 3);
    stopAll();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--player")
        return runPlayer(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--spin")
        return runSpin(argc, argv);
    return runAll(argc, argv);
}
