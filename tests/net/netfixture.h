#pragma once
// Network peers in one test process: each a session context with its own
// settings file and loopback transports, and fakes of every panel port
// writing into the peer's own event log.

#include "net/netcontext.h"
#include "net/netmatch.h"
#include "tests/support/fakes.h"

#include <QTest>
#include <QUuid>

#include <memory>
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
                            return transport::Transport::create(o);
                        },
                        netTestPort()};

    QStringList chat;
    QStringList boxes;
    QStringList roster;
    bool modal = false;
    bool lobbyShown = true;
    bool matchShown = false;
    bool flagUnderAttack = false, flagPaused = false, flagGameOver = false;
    bool attackerView = false;
    bool started = true;

    explicit NetPeer(const QString& name)
    {
        ctx.strPlayerName = name;
        ctx.setLobby(this);
        ctx.setMatch(this);
        ctx.setChat(this);
        ctx.setEncounter(this);
        ctx.setUi(this);
    }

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
    void EndGame() override { log.add(QStringLiteral("end game")); }
    void updateScores() override { log.add(QStringLiteral("scores")); }
    bool underAttack() const override { return flagUnderAttack; }
    bool amPaused() const override { return flagPaused; }
    bool gameOver() const override { return flagGameOver; }
    QString nameLabel(int index) const override { return roster.value(index); }
    void refillEnergy() override { log.add(QStringLiteral("energy full")); }
    bool matchStarted() const override { return started; }

    // ChatPort
    void AddChatLine(const QString& line) override { chat << line; }
    void SetPlayerPaused(qint32 id, bool returned, const QString& name) override
    {
        log.add(QStringLiteral("%1 %2 %3").arg(returned ? "returned" : "paused").arg(id).arg(name));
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
    // game's senders (a hostile or buggy peer).
    void sendRaw(qint32 to, const transport::Message& m) { ctx.objDirectPlay()->send(ctx.lngMyPlayerId, to, m); }
};

// A peer whose match port forwards to real match rules, as the match panel
// does; the effects are the test's own.
struct RulesPeer : NetPeer {
    ScriptedRandom random;
    net::NetMatch match{ctx, random};

    explicit RulesPeer(const QString& name) : NetPeer(name) { match.setChat(this); }

    void UpdateWaiting() override
    {
        if (lobbyShown)
            NetPeer::UpdateWaiting();
        else
            match.UpdateWaiting();
    }
    void EndGame() override
    {
        log.add(QStringLiteral("end game"));
        match.EndGame();
    }
    void updateScores() override { match.updateScores(); }
    bool underAttack() const override { return match.bUnderAttack; }
    bool amPaused() const override { return match.bAmPaused; }
    bool gameOver() const override { return match.bGameOver; }
    QString nameLabel(int i) const override { return match.rows[i].name; }
    void refillEnergy() override
    {
        log.add(QStringLiteral("energy full"));
        match.refillEnergy();
    }
    void SetPlayerPaused(qint32 id, bool returned, const QString& name) override
    {
        match.SetPlayerPaused(id, returned, name);
    }
};

// Host names must be told apart by the other tests' sessions on this
// machine: a per-run suffix keeps them unique.
inline QString uniqueName(const QString& base)
{
    return base + QString::number(::getpid() % 100);
}

} // namespace pm::test
