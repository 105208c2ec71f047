#pragma once
// Network peers in one test process: each a session context with its own
// settings file and in-process transports, and fakes of every panel port
// writing into the peer's own event log; a peer with the real match rules;
// and the one set-up of three peers (host and two) that most tests share,
// optionally with a fourth member that speaks our wire but not our rules
// (a scripted forger: its pump never runs, it sends what the test says).

#include "net/netcontext.h"
#include "net/netmatch.h"
#include "tests/support/fakes.h"
#include "tests/support/inprocess.h"

#include <QTest>
#include <QUuid>

#include <array>
#include <memory>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace pm::test {

// Away from the default port and the ephemeral range, different per process.
inline quint16 netTestPort()
{
    return quint16(24000 + (::getpid() % 4000));
}

struct NetPeer : net::LobbyPort, net::MatchPort, net::ChatPort, net::EncounterPort, net::UiPort {
    QTemporaryDir dir;
    EventLog log;
    LoggingSettings settings{dir, &log};
    net::NetContext ctx{settings,
                        [] {
                            transport::Transport::Options o;
                            o.loopbackOnly = true;
                            o.enumTimeoutMs = 300;
                            o.maxNameLength = 13;
                            // The real session rules without sockets: nothing waits on the network.
                            return inProcessNet().transport(o);
                        },
                        netTestPort()};

    QStringList chat;
    QStringList boxes;
    QStringList roster;
    bool modal = false;
    bool lobbyShown = true;
    bool matchShown = false;
    bool minimized = false;
    bool attackerView = false;

    explicit NetPeer(const QString& name)
    {
        ctx.strPlayerName = name;
        ctx.setLobby(this);
        ctx.setMatch(this);
        ctx.setChat(this);
        ctx.setEncounter(this);
        ctx.setUi(this);
    }
    virtual ~NetPeer() = default;

    // LobbyPort
    bool lobbyVisible() const override { return lobbyShown; }
    void updateScoreLimit() override { log.add(QStringLiteral("lobby score %1").arg(ctx.bytScoreLimit)); }
    void updateTimeLimit() override { log.add(QStringLiteral("lobby time %1").arg(ctx.bytTimeLimit)); }
    void updateDifficulty() override { log.add(QStringLiteral("lobby difficulty %1").arg(ctx.bytDifficulty)); }
    void updateInterval() override { log.add(QStringLiteral("lobby interval %1").arg(ctx.bytInterval)); }
    void UpdateWaiting() override
    {
        roster = ctx.refreshRoster();
        log.add(QStringLiteral("roster ") + roster.join(QLatin1Char(',')));
    }
    QString playerEntry(int index) const override { return roster.value(index); }

    // MatchPort
    bool matchVisible() const override { return matchShown; }
    void takeLobbyPlace() override
    {
        lobbyShown = false;
        matchShown = true;
        log.add(QStringLiteral("match takes the lobby's place"));
    }
    bool panelMinimized() const override { return minimized; }

    // ChatPort: the text, and the lines with their names
    QList<net::ChatLine> lines;
    void AddChatLine(const QString& line) override
    {
        chat << line;
        lines << net::ChatLine(line);
    }
    void AddChatLine(const net::ChatLine& line) override
    {
        chat << line.text;
        lines << line;
    }

    // EncounterPort
    void Init(std::int16_t avatar, qint32 attacker, const QString& name, qint32 left, qint32 top) override
    {
        log.add(QStringLiteral("sniper %1 from %2 %3 at %4,%5").arg(avatar).arg(attacker).arg(name).arg(left).arg(top));
    }
    bool attackerViewVisible() const override { return attackerView; }
    void killed() override { log.add(QStringLiteral("view killed")); }
    void gotKilled() override { log.add(QStringLiteral("view got killed")); }

    // UiPort
    void messageBox(const QString& text) override { boxes << text; }
    bool modalOpen() const override { return modal; }
    void returnToSetupPanel() override { log.add(QStringLiteral("set-up panel")); }

    qint32 id() const { return ctx.lngMyPlayerId; }
    bool has(const QString& event) const { return log.events.contains(event); }
    int count(const QString& event) const { return log.events.count(event); }
    QStringList snipers() const { return log.events.filter(QStringLiteral("sniper ")); }

    // Hosts a session of its own.
    bool host()
    {
        std::optional<net::SessionOutcome> r;
        auto c = QObject::connect(&ctx, &net::NetContext::created, [&](net::SessionOutcome o) { r = o; });
        if (!ctx.InitDirectPlay())
            return false;
        ctx.InitConnection(QString());
        ctx.createSession();
        const bool done = QTest::qWaitFor([&] { return r.has_value(); }, 10000);
        QObject::disconnect(c);
        if (!done || *r != net::SessionOutcome::Ok)
            return false;
        UpdateWaiting();
        return true;
    }

    // Searches this machine; the lines as listed, or nothing on failure.
    std::optional<QStringList> list()
    {
        std::optional<net::SessionOutcome> r;
        auto c = QObject::connect(&ctx, &net::NetContext::sessionsListed, [&](net::SessionOutcome o) { r = o; });
        if (!ctx.objDirectPlay()) {
            ctx.InitDirectPlay();
            ctx.InitConnection(QStringLiteral("127.0.0.1"));
        }
        ctx.listSessions();
        const bool done = QTest::qWaitFor([&] { return r.has_value(); }, 10000);
        QObject::disconnect(c);
        if (!done || *r != net::SessionOutcome::Ok)
            return std::nullopt;
        return ctx.sessionLines();
    }

    // Lists and joins the session whose line starts with the host's name.
    bool join(const QString& hostName)
    {
        const auto lines = list();
        if (!lines)
            return false;
        int index = -1;
        for (int i = 0; i < lines->size(); ++i)
            if (lines->at(i).startsWith(hostName + QStringLiteral(" (")))
                index = i;
        if (index < 0)
            return false;
        std::optional<net::SessionOutcome> r;
        auto c = QObject::connect(&ctx, &net::NetContext::joined, [&](net::SessionOutcome o) { r = o; });
        ctx.JoinSession(index);
        const bool done = QTest::qWaitFor([&] { return r.has_value(); }, 10000);
        QObject::disconnect(c);
        if (!done || *r != net::SessionOutcome::Ok)
            return false;
        UpdateWaiting();
        return true;
    }

    // Sends a message straight through this peer's transport, bypassing the
    // game's senders and rules (a hostile or buggy peer).
    void sendRaw(qint32 to, const transport::Message& m) { ctx.objDirectPlay()->send(ctx.lngMyPlayerId, to, m); }
    void sendRaw(qint32 to, const net::GameMessage& m) { sendRaw(to, net::encode(m)); }
};

// A peer with the real match rules; the effects land in its log. Its match
// runs on a clock the test moves (in ms; ThreePeers gives all three one).
struct RulesPeer : NetPeer, net::MatchEffects {
    ScriptedRandom random;
    qint64 ownClock = 0;
    qint64* clock = &ownClock;
    net::NetMatch match{ctx, ctx, random};

    explicit RulesPeer(const QString& name) : NetPeer(name)
    {
        match.setChat(this);
        match.setEffects(this);
        match.setClock([this] { return *clock; });
        // The session times how long messages wait on the same clock.
        ctx.setClock([this] { return *clock; });
    }

    // MatchEffects
    void PlaySound(const QString& cue) override { log.add(QStringLiteral("sound ") + cue); }
    void setShootTime(int ms) override { log.add(QStringLiteral("shoot time %1").arg(ms)); }
    void showAttackerView(qint32 l, qint32 t) override { log.add(QStringLiteral("view at %1,%2").arg(l).arg(t)); }
    void prepareAttackerView() override { }
    void putPanelOnTop() override { }
    void minimizePanel() override { log.add(QStringLiteral("minimized")); }

    // The row that shows that player here, -1 if none.
    int row(qint32 id) const
    {
        for (int i = 0; i < net::kMatchRows; ++i)
            if (match.rows()[i].id == id)
                return i;
        return -1;
    }
    qint32 scoreShownFor(qint32 id) const
    {
        const int r = row(id);
        return r < 0 ? -1 : match.rows()[r].score;
    }
    // The score kept for a player, shown or not (a player who left has no
    // row any more, but keeps the data).
    qint32 scoreKeptFor(qint32 id) const
    {
        const net::PlayerData* d = match.dataFor(id);
        return d ? d->score : -1;
    }
    int sounds(const QString& cue) const { return count(QStringLiteral("sound ") + cue); }
    // The score this screen computes for a player.
    int scoreOf(qint32 id) const { return match.scoreOf(id); }
    // Ticks the energy clock until the bar is full and the buttons lit; the
    // time that takes passes.
    void fill()
    {
        while (match.intEnergy() < net::kFullEnergy || match.tmrEnergy.isActive()) {
            match.tmrEnergy_Timer();
            *clock += match.energyIntervalMs();
        }
    }
    // The same with the time standing still: the test says how much passed
    // (a bar's worth or not), and no other encounter runs past its deadline
    // meanwhile.
    void fillAtOnce()
    {
        while (match.intEnergy() < net::kFullEnergy || match.tmrEnergy.isActive())
            match.tmrEnergy_Timer();
    }
};

// Host names must be told apart by the other tests' sessions on this
// machine: a per-run suffix keeps them unique.
inline QString uniqueName(const QString& base)
{
    return base + QString::number(::getpid() % 100);
}

// A member that speaks our wire but not our rules: it never runs a match
// (its pump is held for good) and sends exactly what the test scripts,
// through the real transport, so the others' contexts take it as they
// would take any peer's.
struct ScriptedMember : NetPeer {
    using NetPeer::NetPeer;
    std::vector<qint32> others; // everybody else in the session

    void toAll(const net::GameMessage& m) { sendRaw(0, m); }
    // An attack as our senders make it: the victim's message, the others'
    // news.
    void attack(qint32 victim)
    {
        sendRaw(victim, net::MsgAttack{0, 500, 500});
        news(net::EncounterEvent::Attacks, victim, victim);
    }
    // An answer to an attacker, as a victim's senders make it.
    void answer(qint32 attacker, bool killed)
    {
        if (killed)
            sendRaw(attacker, net::MsgVictimKilled{ctx.strPlayerName});
        else
            sendRaw(attacker, net::MsgVictimSurvived{ctx.strPlayerName});
        news(killed ? net::EncounterEvent::Killed : net::EncounterEvent::Survived, attacker, attacker);
    }
    void refuse(qint32 attacker, net::EncounterEvent why)
    {
        sendRaw(attacker, net::MsgAttackCancelled{});
        sendRaw(0, net::MsgEncounterNews{quint8(why), attacker});
    }
    // The news to everybody but `except`.
    void news(net::EncounterEvent what, qint32 player, qint32 except)
    {
        for (qint32 id : others)
            if (id != except)
                sendRaw(id, net::MsgEncounterNews{quint8(what), player});
    }
    // Takes what reached it so far: sender and message, in order.
    QList<std::pair<qint32, net::GameMessage>> drain()
    {
        QList<std::pair<qint32, net::GameMessage>> got;
        transport::Transport* t = ctx.objDirectPlay();
        while (t && t->messageCount(id()) > 0) {
            qint32 from = 0;
            transport::Message m;
            if (t->receive(from, m) != transport::Result::Ok)
                break;
            const net::DecodeResult r = net::decode(m);
            if (from != 0 && r.message)
                got.append({from, *r.message});
        }
        return got;
    }
    // How many refusals reached it (each refilling its meter), by sender.
    int refusalsFrom(qint32 victim)
    {
        int n = 0;
        for (const auto& [from, m] : drain())
            n += from == victim && std::holds_alternative<net::MsgAttackCancelled>(m);
        return n;
    }
};

// Anna hosts, Bert and Cleo join; all three see each other and the host's
// settings. startMatch() then starts the match everywhere, with the
// emptiest meter a start can give (2) and the logs cleared. With a forger,
// Mallory (a ScriptedMember) joins last, before the start.
template <class Peer> struct ThreePeers {
    Peer anna{uniqueName(QStringLiteral("Anna"))};
    Peer bert{QStringLiteral("Bert")};
    Peer cleo{QStringLiteral("Cleo")};
    std::unique_ptr<ScriptedMember> forger;
    std::array<Peer*, 3> all{&anna, &bert, &cleo};
    bool ok = false;

    explicit ThreePeers(int scoreLimit = 50, int timeLimitLevel = 0, bool withForger = false,
                        int intervalLevel = 3)
    {
        anna.ctx.bytScoreLimit = scoreLimit;
        anna.ctx.bytTimeLimit = timeLimitLevel;
        anna.ctx.bytInterval = intervalLevel;
        const int players = withForger ? 4 : 3;
        ok = anna.host() && bert.join(anna.ctx.strPlayerName) && cleo.join(anna.ctx.strPlayerName);
        if (ok && withForger) {
            forger = std::make_unique<ScriptedMember>(QStringLiteral("Mallory"));
            ok = forger->join(anna.ctx.strPlayerName);
            forger->modal = true; // its pump never runs
        }
        ok = ok
            && QTest::qWaitFor(
                 [&] {
                     for (Peer* p : all) {
                         p->UpdateWaiting();
                         if (p->roster.size() != players)
                             return false;
                     }
                     return cleo.has(QStringLiteral("lobby interval %1").arg(intervalLevel))
                         && cleo.ctx.bytScoreLimit == scoreLimit && bert.ctx.bytTimeLimit == timeLimitLevel;
                 },
                 10000);
        if (forger)
            for (Peer* p : all)
                forger->others.push_back(p->id());
        settle();
        clearLogs();
    }

    ScriptedMember& mallory() { return *forger; }

    qint64 now = 0; // the match clock of all three

    bool startMatch()
    {
        if constexpr (std::is_base_of_v<RulesPeer, Peer>)
            for (Peer* p : all)
                p->clock = &now;
        if (!ok || !anna.ctx.sendStartGame())
            return false;
        anna.lobbyShown = false;
        anna.matchShown = true;
        if (!QTest::qWaitFor([&] { return bert.matchShown && cleo.matchShown; }, 10000))
            return false;
        for (Peer* p : all) {
            p->random.script = {0.0, 0.0};
            p->match.start();
        }
        settle();
        clearLogs();
        return true;
    }

    // Until nothing is in flight any more (to the three; the forger's queue
    // is never read).
    void settle()
    {
        for (int quiet = 0; quiet < 3;) {
            QTest::qWait(20);
            bool idle = true;
            for (Peer* p : all)
                if (!p->modal && p->ctx.objDirectPlay() && p->ctx.objDirectPlay()->messageCount(p->id()) > 0)
                    idle = false;
            quiet = idle ? quiet + 1 : 0;
        }
    }
    void clearLogs()
    {
        for (Peer* p : all) {
            p->log.events.clear();
            p->chat.clear();
        }
    }
    // Moves the match clock on.
    void advance(qint64 ms) { now += ms; }
};

} // namespace pm::test
