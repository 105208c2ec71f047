#pragma once
// What arrived for the local player and waits for the game: messages of other
// players and the transport's own notifications, in one queue, in arrival
// order. Each sender gets a bounded share; nothing here knows about sockets.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>
#include <unordered_map>

namespace pm::transport {

class Inbox {
public:
    struct Limits {
        int messagesPerSender = 0;
        qint64 bytesPerSender = 0;
        int notifications = 0;
    };
    explicit Inbox(Limits limits) : m_limits(limits) { }

    bool empty() const { return m_queue.empty(); }
    int size() const { return int(m_queue.size()); }

    // False when the message would take the sender over its share; the
    // caller then cuts that sender (dropFrom). Nobody else is charged.
    bool pushData(qint32 sender, QByteArray payload);
    // A notification about a player (joined, left) or not (became host,
    // session lost). Beyond the cap, new ones are dropped.
    void pushNote(qint32 kind, qint32 player, bool aboutPlayer);
    bool take(qint32& sender, QByteArray& bytes);
    void dropFrom(qint32 sender);
    void clear();

    // A player that left stays nameable while anything of it is queued.
    void playerDeparted(qint32 id, const QString& name);
    std::optional<QString> departedName(qint32 id) const;

    int queuedFrom(qint32 sender) const;
    int notifications() const { return m_notes; }

private:
    struct Entry {
        qint32 sender; // 0: a notification
        qint32 about;  // the player a message is from or a notification is about
        qint32 kind;   // notifications only
        QByteArray bytes;
    };
    struct Share {
        int messages = 0;
        qint64 bytes = 0;
    };
    void addRef(qint32 id);
    void release(qint32 id);

    Limits m_limits;
    std::deque<Entry> m_queue;
    std::unordered_map<qint32, Share> m_shares;
    std::unordered_map<qint32, int> m_refs; // entries from or about a player
    std::unordered_map<qint32, QString> m_departed;
    int m_notes = 0;
};

} // namespace pm::transport
