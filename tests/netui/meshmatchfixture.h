#pragma once
// Players in a running match, all in one process: Anna hosts, the others
// join, the host starts. Each player has the real sniper window and
// attacker's view on the fakes, on a screen of its own size.

#include "meshfixture.h"

#include "net/netmatch.h"
#include "netui/chatlines.h"
#include "netui/frmgame.h"
#include "netui/netsniper.h"

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace pm::test {

inline constexpr int kWaitMs = 10000;

inline bool join(MeshFixture& f, const QString& name, const QString& hostName)
{
    if (!f.toBrowser(name))
        return false;
    // Players already in make the count differ; any line of the host's session.
    if (!QTest::qWaitFor(
            [&] {
                for (const QString& l : f.sessionLines())
                    if (l.startsWith(hostName + QStringLiteral(" (")))
                        return true;
                if (!f.ctx.net().busy())
                    f.browser()->cmdRefresh->click();
                return false;
            },
            kWaitMs))
        return false;
    const QStringList lines = f.sessionLines();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(hostName + QStringLiteral(" (")))
            f.browser()->lstSessions->setCurrentRow(i);
    f.browser()->cmdJoin->click();
    return QTest::qWaitFor([&] { return f.lobby() && f.lobby()->isVisible(); }, kWaitMs);
}

// A player: its fixture with the real windows, on a screen of its own size.
inline std::unique_ptr<MeshFixture> player(QSize screen)
{
    auto f = std::make_unique<MeshFixture>();
    f->ctx.realSniper = true;
    f->platform.screen = screen;
    f->start();
    return f;
}

// Anna hosts, the others join; before the start the host may change the
// lobby's settings.
struct Match {
    QStringList names;
    std::vector<std::unique_ptr<MeshFixture>> peers;
    bool ok = false;

    explicit Match(int players = 3, const std::function<void(netui::FrmServer&)>& settings = {})
    {
        static const QStringList base{"Anna", "Bert", "Cleo", "Dora", "Emil", "Fritz"};
        static const QList<QSize> screens{{1280, 1024}, {800, 600},   {1024, 768},
                                          {1280, 1024}, {1280, 1024}, {1280, 1024}};
        for (int i = 0; i < players; ++i) {
            names << (i == 0 ? uniqueName(base[i]) : base[i]);
            peers.push_back(player(screens[i]));
        }
        ok = peers[0]->host(names[0]);
        for (int i = 1; ok && i < players; ++i)
            ok = join(*peers[i], names[i], names[0]);
        ok = ok
            && QTest::qWaitFor(
                 [&] {
                     for (auto& p : peers)
                         if (p->players().size() != players)
                             return false;
                     return true;
                 },
                 kWaitMs);
        if (!ok)
            return;
        if (settings) {
            settings(*peers[0]->lobby());
            ok = sync();
        }
        peers[0]->lobby()->cmbStartGame->click();
        ok = QTest::qWaitFor(
            [&] {
                for (auto& p : peers)
                    if (!p->game() || !p->game()->isVisible())
                        return false;
                return true;
            },
            kWaitMs);
        // Time in the match passes as the test says: a bar filled is a
        // bar's time gone, on every machine.
        for (int i = 0; ok && i < players; ++i)
            rules(i).setClock([this] { return now; });
    }

    qint64 now = 0;

    MeshFixture& operator[](int i) { return *peers[i]; }
    netui::FrmGame& game(int i) { return *peers[i]->game(); }
    net::NetMatch& rules(int i) { return game(i).match(); }
    qint32 id(int i) { return peers[i]->ctx.net().lngMyPlayerId; }

    // The row that shows that player on that peer's panel.
    int row(int on, int of)
    {
        for (int r = 0; r < net::kMatchRows; ++r)
            if (game(on).lblName[r]->text() == names[of])
                return r;
        return -1;
    }
    // Until every peer has handled everything sent so far: a line from each
    // reaches every other.
    bool sync()
    {
        static int n = 0;
        bool all = true;
        for (std::size_t from = 0; from < peers.size(); ++from) {
            if (!peers[from])
                continue;
            const QString marker = QStringLiteral("sync %1").arg(++n);
            peers[from]->ctx.net().sendChat(marker);
            all = QTest::qWaitFor(
                      [&] {
                          for (std::size_t to = 0; to < peers.size(); ++to)
                              if (to != from && peers[to] && !chatOf(int(to)).contains(marker))
                                  return false;
                          return true;
                      },
                      kWaitMs)
                && all;
        }
        return all;
    }
    QString chatOf(int i)
    {
        MeshFixture& f = *peers[i];
        if (f.game())
            return f.game()->chatText();
        return f.lobby() ? f.lobby()->chatText() : QString();
    }
    QStringList chatLines(int i) { return chatOf(i).split(netui::kChatLineBreak); }
    void fill(int i)
    {
        net::NetMatch& m = rules(i);
        while (m.intEnergy() < net::kFullEnergy || m.tmrEnergy.isActive()) {
            m.tmrEnergy_Timer();
            now += m.energyIntervalMs();
        }
    }
    // Player `by` fills its bar and kills player `of`, whose sniper window
    // then runs to its end; true once it has.
    bool kill(int by, int of)
    {
        fill(by);
        game(by).cmbAttack[row(by, of)]->click();
        FrmSniper& w = peers[of]->ctx.encounter()->sniperWindow();
        if (!QTest::qWaitFor([&] { return w.isVisible(); }, kWaitMs))
            return false;
        w.tmrShoot_Timer();
        w.tmrCloseAgain_Timer();
        for (int i = 0; i < 11; ++i)
            w.tmrOpenClose_Timer();
        return !w.isVisible();
    }
};

} // namespace pm::test
