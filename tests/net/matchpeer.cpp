// One player of a network match as a process of its own, for the match lab
// (match_lab.sh): the game's own session context and match rules over the
// real transport, the sniper window played by a stand-in that clicks like a
// quick human, and every line the player would see printed on stdout. Or,
// as "forger", a member that speaks our wire but not our rules: it joins
// with the game's own context, never runs a match or reads its pump, and
// sends exactly what the script tells it.
//   matchpeer host <port> <name>
//   matchpeer join <port> <name>
//   matchpeer forger <port> <name>
// Environment: PM_REACT_MS, how long after the sniper shows the player
//   clicks it (-1: never, the sniper fires; default 500); PM_INTERVAL,
//   PM_SCORE_LIMIT, PM_TIME_LIMIT, the host's settings (levels as stored).
// Lines out: READY id | JOINED id | ROSTER name,name,... (as shown, join
//   order) | MATCH | FULL (an attack is possible) | SNIPER attackerId |
//   SCORES id=score ... (as computed here, by id) | CHAT text [bold: a|b] |
//   OVER | MISMATCH n | GOT senderId messageId (forger) | BYE
// Lines in (stdin), a player: start (the host starts the match) |
//   attack <id> | hold <ms> (the pump held, as by a box) | quit
// A forger: attack <id> | answer <attackerId> killed|survived |
//   refuse <attackerId> <event 3..6> | score <n> | end | pause | return |
//   chat <text> | onattack survived|killed|silent (how it answers an attack
//   the moment it reads it; silent by default) | quit
#include "net/gamemessages.h"
#include "net/netcontext.h"
#include "net/netmatch.h"
#include "shell/random.h"
#include "shell/settings.h"
#include "transport/transport.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

using namespace pm;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString describe(const net::ChatLine& line)
{
    QStringList bold;
    for (const auto& [start, length] : line.names)
        bold << line.text.mid(start, length);
    return line.text + QStringLiteral(" [bold: ") + bold.join(QLatin1Char('|')) + QStringLiteral("]");
}

// Everything around the session and the match, as plain as the lab needs.
class Player : public QObject,
               public net::LobbyPort,
               public net::MatchPort,
               public net::ChatPort,
               public net::EncounterPort,
               public net::UiPort,
               public net::MatchEffects {
public:
    Player(net::NetContext& ctx, bool forger) : m_ctx(ctx), m_forger(forger), m_match(ctx, ctx, m_random)
    {
        m_random.reseed();
        m_match.setChat(this);
        m_match.setEffects(this);
        connect(&m_match, &net::NetMatch::changed, this, [this] { report(); });
        connect(&m_match, &net::NetMatch::ended, this, [] { say(QStringLiteral("OVER")); });
        m_roster.setInterval(100);
        connect(&m_roster, &QTimer::timeout, this, [this] { UpdateWaiting(); });
        // The forger reads what reaches it without ever running the pump.
        m_read.setInterval(20);
        connect(&m_read, &QTimer::timeout, this, [this] { readAsForger(); });
    }

    void joined()
    {
        m_roster.start();
        if (m_forger)
            m_read.start();
    }

    // ---- LobbyPort ----
    bool lobbyVisible() const override { return !m_inMatch; }
    void updateScoreLimit() override { }
    void updateTimeLimit() override { }
    void updateDifficulty() override { }
    void updateInterval() override { }
    void UpdateWaiting() override
    {
        const QString roster = QStringLiteral("ROSTER ") + m_ctx.refreshRoster().join(QLatin1Char(','));
        if (roster != m_lastRoster)
            say(roster);
        m_lastRoster = roster;
    }
    QString playerEntry(int index) const override { return m_lastRoster.mid(7).split(QLatin1Char(',')).value(index); }

    // ---- MatchPort ----
    bool matchVisible() const override { return m_inMatch; }
    void takeLobbyPlace() override
    {
        if (m_inMatch || m_forger)
            return;
        m_inMatch = true;
        m_roster.stop();
        m_match.start();
        say(QStringLiteral("MATCH"));
    }
    bool panelMinimized() const override { return false; }

    // ---- ChatPort ----
    void AddChatLine(const QString& line) override { say(QStringLiteral("CHAT ") + line); }
    void AddChatLine(const net::ChatLine& line) override { say(QStringLiteral("CHAT ") + describe(line)); }

    // ---- EncounterPort: a quick human at the sniper window ----
    void Init(std::int16_t, qint32 attackerId, const QString&, qint32, qint32) override
    {
        say(QStringLiteral("SNIPER %1").arg(attackerId));
        const int react = qEnvironmentVariableIsSet("PM_REACT_MS") ? qEnvironmentVariableIntValue("PM_REACT_MS") : 500;
        const bool hits = react >= 0 && react < m_match.shootTimeMs();
        QTimer::singleShot(hits ? react : m_match.shootTimeMs(), Qt::PreciseTimer, this,
                           [this, hits] { m_match.outcomeAsVictim(!hits); });
        QTimer::singleShot(int(net::kWindowGoneMs), Qt::PreciseTimer, this, [this] { m_match.encounterEnded(); });
    }
    bool attackerViewVisible() const override { return false; }
    void killed() override { }
    void gotKilled() override { }

    // ---- UiPort ----
    void messageBox(const QString& text) override { say(QStringLiteral("BOX ") + text); }
    bool modalOpen() const override { return m_forger || m_held; }
    void returnToSetupPanel() override { say(QStringLiteral("SETUP")); }

    // ---- MatchEffects ----
    void PlaySound(const QString&) override { }
    void setShootTime(int) override { }
    void showAttackerView(qint32, qint32) override { }
    void prepareAttackerView() override { }
    void putPanelOnTop() override { }
    void minimizePanel() override { }

    void command(const QString& line)
    {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty())
            return;
        if (m_forger)
            return forgerCommand(w, line);
        if (w[0] == QLatin1String("start")) {
            m_ctx.sendStartGame();
            takeLobbyPlace();
        } else if (w[0] == QLatin1String("attack") && w.size() > 1) {
            for (int r = 0; r < net::kMatchRows; ++r)
                if (m_match.rows()[r].id == w[1].toInt())
                    m_match.attack(r);
        } else if (w[0] == QLatin1String("hold") && w.size() > 1) {
            m_held = true;
            QTimer::singleShot(w[1].toInt(), this, [this] {
                m_held = false;
                m_ctx.modalClosed();
            });
        }
    }

private:
    void report()
    {
        if (!m_inMatch)
            return;
        QStringList scores;
        std::map<qint32, int> byId;
        for (const net::PlayerData& d : m_match.lngPlayerData())
            if (d.id != 0)
                byId[d.id] = m_match.scoreOf(d.id);
        for (const auto& [id, score] : byId)
            scores << QStringLiteral("%1=%2").arg(id).arg(score);
        const QString line = QStringLiteral("SCORES ") + scores.join(QLatin1Char(' '));
        if (line != m_lastScores)
            say(line);
        m_lastScores = line;
        const bool full = !m_match.inactiveIconShown();
        if (full && !m_full)
            say(QStringLiteral("FULL"));
        m_full = full;
        if (m_match.scoreMismatches() != m_mismatches)
            say(QStringLiteral("MISMATCH %1").arg(m_match.scoreMismatches()));
        m_mismatches = m_match.scoreMismatches();
    }

    void sendRaw(qint32 to, const net::GameMessage& m)
    {
        if (transport::Transport* t = m_ctx.objDirectPlay())
            t->send(m_ctx.lngMyPlayerId, to, net::encode(m));
    }
    QList<qint32> others() const
    {
        QList<qint32> ids;
        for (qint32 id : m_ctx.lngPlayerIds)
            if (id != 0 && id != m_ctx.lngMyPlayerId)
                ids << id;
        return ids;
    }
    void newsToAllBut(qint32 except, net::EncounterEvent what, qint32 player)
    {
        for (qint32 id : others())
            if (id != except)
                sendRaw(id, net::MsgEncounterNews{quint8(what), player});
    }

    void forgerCommand(const QStringList& w, const QString& line)
    {
        const QString verb = w[0];
        const qint32 who = w.value(1).toInt();
        if (verb == QLatin1String("attack")) {
            sendRaw(who, net::MsgAttack{0, 500, 500});
            newsToAllBut(who, net::EncounterEvent::Attacks, who);
        } else if (verb == QLatin1String("answer")) {
            const bool killed = w.value(2) == QLatin1String("killed");
            if (killed)
                sendRaw(who, net::MsgVictimKilled{m_ctx.strPlayerName});
            else
                sendRaw(who, net::MsgVictimSurvived{m_ctx.strPlayerName});
            newsToAllBut(who, killed ? net::EncounterEvent::Killed : net::EncounterEvent::Survived, who);
        } else if (verb == QLatin1String("refuse")) {
            sendRaw(who, net::MsgAttackCancelled{});
            sendRaw(0, net::MsgEncounterNews{quint8(w.value(2).toInt()), who});
        } else if (verb == QLatin1String("score")) {
            sendRaw(0, net::MsgScore{who});
        } else if (verb == QLatin1String("end")) {
            sendRaw(0, net::MsgEndGame{});
        } else if (verb == QLatin1String("pause")) {
            sendRaw(0, net::MsgPaused{});
        } else if (verb == QLatin1String("return")) {
            sendRaw(0, net::MsgReturned{});
        } else if (verb == QLatin1String("chat")) {
            sendRaw(0, net::MsgChat{line.mid(5)});
        } else if (verb == QLatin1String("onattack")) {
            m_onAttack = w.value(1);
        }
    }

    void readAsForger()
    {
        transport::Transport* t = m_ctx.objDirectPlay();
        while (t && t->messageCount(m_ctx.lngMyPlayerId) > 0) {
            qint32 from = 0;
            transport::Message m;
            if (t->receive(from, m) != transport::Result::Ok)
                break;
            if (from == 0)
                continue;
            const net::DecodeResult r = net::decode(m);
            say(QStringLiteral("GOT %1 %2").arg(from).arg(r.rawId));
            if (r.rawId == qint32(net::MsgId::MsgAttack) && m_onAttack != QLatin1String("silent"))
                forgerCommand({QStringLiteral("answer"), QString::number(from), m_onAttack}, {});
        }
    }

    net::NetContext& m_ctx;
    bool m_forger;
    RandomSource m_random;
    net::NetMatch m_match;
    QTimer m_roster;
    QTimer m_read;
    bool m_inMatch = false;
    bool m_held = false;
    bool m_full = false;
    int m_mismatches = 0;
    QString m_lastRoster;
    QString m_lastScores;
    QString m_onAttack = QStringLiteral("silent");
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] != "host" && args[1] != "join" && args[1] != "forger")) {
        say("usage: matchpeer host|join|forger <port> <name>");
        return 2;
    }
    const bool hosting = args[1] == "host";
    const quint16 port = quint16(args[2].toUInt());
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    const auto makeTransport = [] {
        transport::Transport::Options options;
        options.maxNameLength = 13;
        options.enumTimeoutMs = 400;
        return transport::Transport::create(options);
    };
    net::NetContext ctx(settings, makeTransport, port);
    ctx.strPlayerName = args[3];
    if (hosting) {
        ctx.bytInterval = qEnvironmentVariableIsSet("PM_INTERVAL") ? qEnvironmentVariableIntValue("PM_INTERVAL") : 3;
        ctx.bytScoreLimit
            = qEnvironmentVariableIsSet("PM_SCORE_LIMIT") ? qEnvironmentVariableIntValue("PM_SCORE_LIMIT") : 50;
        ctx.bytTimeLimit = qEnvironmentVariableIsSet("PM_TIME_LIMIT") ? qEnvironmentVariableIntValue("PM_TIME_LIMIT") : 0;
    }
    Player player(ctx, args[1] == "forger");
    ctx.setLobby(&player);
    ctx.setMatch(&player);
    ctx.setChat(&player);
    ctx.setEncounter(&player);
    ctx.setUi(&player);

    QObject::connect(&ctx, &net::NetContext::created, [&](net::SessionOutcome o) {
        if (o != net::SessionOutcome::Ok)
            return app.exit(4);
        say(QString("READY %1").arg(ctx.lngMyPlayerId));
        player.joined();
    });
    QObject::connect(&ctx, &net::NetContext::joined, [&](net::SessionOutcome o) {
        if (o != net::SessionOutcome::Ok)
            return app.exit(7);
        say(QString("JOINED %1").arg(ctx.lngMyPlayerId));
        player.joined();
    });
    int tries = 0;
    QObject::connect(&ctx, &net::NetContext::sessionsListed, [&](net::SessionOutcome o) {
        if (o == net::SessionOutcome::Ok && !ctx.objSessions().isEmpty())
            return ctx.JoinSession(0);
        if (++tries >= 30)
            return app.exit(6);
        QTimer::singleShot(200, [&] { ctx.listSessions(); });
    });
    if (!ctx.InitDirectPlay())
        return 3;
    ctx.InitConnection(QString());
    if (hosting)
        ctx.createSession();
    else
        ctx.listSessions();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending += QByteArray(buf, int(n));
        for (int nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            const QString cmd = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            if (cmd == QLatin1String("quit")) {
                ctx.CloseSession();
                say("BYE");
                std::fflush(nullptr);
                std::_Exit(0);
            }
            player.command(cmd);
        }
    });
    return app.exec();
}
