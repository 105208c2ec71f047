/*
 * Compares the current link to each other player with the set kept from the last refresh, logs
 * every new or changed one, and emits changed() at most once per pass. The context's
 * pathsChanged() drives refresh(); pathText() does not read the kept set but asks the context when
 * called.
 */
#include "playerpaths.h"

#include "net/gamemessages.h"
#include "net/netcontext.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaths, "pm.net.paths")

namespace pm::netui {

PlayerPaths::PlayerPaths(net::NetContext& net, QObject* parent) : QObject(parent), m_net(net)
{
    connect(&net, &net::NetContext::pathsChanged, this, &PlayerPaths::refresh);
}

QString PlayerPaths::directText()
{
    return tr("Linked directly");
}

QString PlayerPaths::relayedText()
{
    return tr("Through the host");
}

// Neither of us could be dialled; both dialled at once through our routers.
QString PlayerPaths::punchedText()
{
    return tr("Linked directly, through both routers");
}

QString PlayerPaths::pathText(qint32 id) const
{
    if (id == m_net.lngMyPlayerId)
        return {};
    switch (m_net.pathTo(id)) {
    case transport::PathKind::Direct:
        return directText();
    case transport::PathKind::Relayed:
        return relayedText();
    case transport::PathKind::Punched:
        return punchedText();
    case transport::PathKind::None:
        break;
    }
    return {};
}

void PlayerPaths::refresh()
{
    QHash<qint32, transport::PathKind> now;
    // Without a transport the table stays empty, so the next refresh after a session has gone
    // forgets everybody.
    if (const transport::Transport* t = m_net.objDirectPlay()) {
        for (const transport::PlayerInfo& p : t->players()) {
            const transport::PathKind k = t->pathTo(p.id);
            if (p.id != m_net.lngMyPlayerId && k != transport::PathKind::None)
                now.insert(p.id, k);
        }
    }
    // The loop below sees only players who are there now, so a departure shows in the size alone.
    // If one leaves as another comes, the sizes agree, but the newcomer differs from None.
    bool any = now.size() != m_known.size();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_known.value(it.key(), transport::PathKind::None) == it.value())
            continue;
        any = true;
        // The name is a peer's text: one line, so no line of the log is forged.
        qCInfo(lcPaths).noquote() << QStringLiteral("path to %1 (%2): %3")
                                         .arg(net::peerName(m_net.playerName(it.key())))
                                         .arg(it.key())
                                         .arg(QLatin1String(transport::pathKindName(it.value())));
    }
    // Stored before the signal, so a slot that calls refresh() again finds nothing new.
    m_known = std::move(now);
    if (any)
        emit changed();
}

} // namespace pm::netui
