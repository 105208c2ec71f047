#pragma once
// How this player is linked to each other player of the session: its own
// link ("Linked directly") or through the host's relay ("Through the
// host"). The lobby's list shows it as each entry's tool tip; the program's
// log gets one line whenever a player's path changes ("path to Ann (3):
// direct"), which is also how the Internet lab reads who is linked to whom.
//
// Widget-free: it follows the session context's pathsChanged() and answers
// for any player id; the panel only asks.
#include "transport/sessiontypes.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace pm::net {
class NetContext;
}

namespace pm::netui {

class PlayerPaths : public QObject {
    Q_OBJECT
public:
    explicit PlayerPaths(net::NetContext& net, QObject* parent = nullptr);

    // The entry's tool tip for that player; empty for ourselves and for
    // anyone we have no path to.
    QString pathText(qint32 id) const;
    static QString directText();
    static QString relayedText();
    static QString punchedText();

    // Reads every player's path again, logs what changed and reports
    // changed() if anything did (the context's pathsChanged() calls it).
    void refresh();

signals:
    void changed();

private:
    net::NetContext& m_net;
    QHash<qint32, transport::PathKind> m_known;
};

} // namespace pm::netui
