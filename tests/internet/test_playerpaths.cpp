// The lobby's player list tells, per player, how we are linked to it: its
// own link ("Linked directly") or the host's relay ("Through the host"),
// nothing on our own entry, and the host's kick hint kept below. The log
// gets one line per player whose path changed, read by the Internet lab.
// Whole sessions in one process (the real session rules, no sockets).
#include "tests/netui/meshmatchfixture.h"

#include "netui/frmserver.h"
#include "netui/playerpaths.h"

#include <QtTest>

using namespace pm;
using namespace pm::test;

namespace {

QStringList g_pathLines;
QtMessageHandler g_previous = nullptr;

void keepPathLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("pm.net.paths"))
        g_pathLines << text;
    else if (g_previous)
        g_previous(type, context, text);
}

QString expectedTip(MeshFixture& f, qint32 id)
{
    switch (f.ctx.net().pathTo(id)) {
    case transport::PathKind::Direct:
        return netui::PlayerPaths::directText();
    case transport::PathKind::Relayed:
        return netui::PlayerPaths::relayedText();
    case transport::PathKind::Punched:
        return netui::PlayerPaths::punchedText();
    case transport::PathKind::None:
        break;
    }
    return {};
}

} // namespace

class TestPlayerPaths : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(keepPathLines); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void eachEntrySaysHowWeAreLinked()
    {
        g_pathLines.clear();
        MeshFixture anna, ben, cleo;
        const QString annaName = uniqueName(QStringLiteral("Anna"));
        QVERIFY(anna.host(annaName));
        QVERIFY(join(ben, uniqueName(QStringLiteral("Ben")), annaName));
        QVERIFY(join(cleo, uniqueName(QStringLiteral("Cleo")), annaName));
        for (MeshFixture* f : {&anna, &ben, &cleo})
            QTRY_COMPARE(f->players().size(), 3);

        const QString kick = QStringLiteral("Double click on a player to kick him or her from the game.");
        // Every entry as the list shows it now against the session's paths.
        const auto tipsTrue = [&](MeshFixture& f) {
            net::NetContext& n = f.ctx.net();
            QListWidget* list = f.lobby()->lstPlayers;
            for (int row = 0; row < list->count(); ++row) {
                const qint32 id = n.lngPlayerIds[row];
                const QString tip = list->item(row)->toolTip();
                const QString path = id == n.lngMyPlayerId ? QString() : expectedTip(f, id);
                if (id != n.lngMyPlayerId && path.isEmpty())
                    return false; // someone in the list we have no way to
                if (tip != (n.bIsHost && !path.isEmpty() ? path + QLatin1Char('\n') + kick : path))
                    return false;
                if (list->item(row)->data(Qt::AccessibleDescriptionRole).toString() != path)
                    return false;
            }
            return list->count() > 0;
        };
        for (MeshFixture* f : {&anna, &ben, &cleo})
            QTRY_VERIFY(tipsTrue(*f));
        // The host has a link of its own to everybody; the list still
        // carries the host's hint for the host's own entry.
        QCOMPARE(anna.ctx.net().pathTo(ben.ctx.net().lngMyPlayerId), transport::PathKind::Direct);
        QCOMPARE(anna.lobby()->lstPlayers->toolTip(), kick);
        QVERIFY(ben.lobby()->lstPlayers->toolTip().isEmpty());

        // One log line per player whose path changed, in the lab's words.
        const QString toBen = QStringLiteral("path to %1 (%2): direct")
                                  .arg(anna.ctx.net().playerName(ben.ctx.net().lngMyPlayerId))
                                  .arg(ben.ctx.net().lngMyPlayerId);
        QTRY_VERIFY2(g_pathLines.contains(toBen), qPrintable(g_pathLines.join(QLatin1Char('|'))));

        // A player who leaves takes its entry and its tip along.
        cleo.ctx.net().CloseSession();
        QTRY_COMPARE(anna.players().size(), 2);
        QTRY_COMPARE(ben.players().size(), 2);
        for (MeshFixture* f : {&anna, &ben}) {
            QTRY_VERIFY(tipsTrue(*f));
            QCOMPARE(f->ctx.paths().pathText(cleo.ctx.net().lngMyPlayerId), QString());
        }
        QCOMPARE(anna.ctx.paths().pathText(anna.ctx.net().lngMyPlayerId), QString());
    }
};

QTEST_MAIN(TestPlayerPaths)
#include "test_playerpaths.moc"
