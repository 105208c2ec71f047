#include "transport/inbox.h"

#include "transport/message.h"

#include <algorithm>

namespace pm::transport {

bool Inbox::pushData(qint32 sender, QByteArray payload)
{
    Share& s = m_shares[sender];
    if (s.messages + 1 > m_limits.messagesPerSender || s.bytes + payload.size() > m_limits.bytesPerSender)
        return false;
    ++s.messages;
    s.bytes += payload.size();
    addRef(sender);
    m_queue.push_back(Entry{sender, sender, 0, std::move(payload)});
    return true;
}

void Inbox::pushNote(qint32 kind, qint32 player, bool aboutPlayer)
{
    // The last resort against a storm the handshake limits did not stop: a
    // game that does not read for that long has lost track anyway. Roughly
    // a thousand joins and leaves; the session itself has room for six.
    if (m_notes >= m_limits.notifications)
        return;
    Message m;
    m.writeLong(kind);
    if (aboutPlayer) {
        m.writeLong(0);
        m.writeLong(player);
        addRef(player);
    }
    ++m_notes;
    m_queue.push_back(Entry{0, aboutPlayer ? player : 0, kind, m.bytes()});
}

bool Inbox::take(qint32& sender, QByteArray& bytes)
{
    if (m_queue.empty())
        return false;
    Entry& e = m_queue.front();
    sender = e.sender;
    bytes = std::move(e.bytes);
    if (e.sender != 0) {
        Share& s = m_shares[e.sender];
        s.messages = std::max(0, s.messages - 1);
        s.bytes = std::max<qint64>(0, s.bytes - bytes.size());
    } else {
        --m_notes;
    }
    const qint32 about = e.about;
    m_queue.pop_front();
    if (about != 0)
        release(about);
    return true;
}

void Inbox::dropFrom(qint32 sender)
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->sender != sender) {
            ++it;
            continue;
        }
        it = m_queue.erase(it);
        release(sender);
    }
    m_shares.erase(sender);
}

void Inbox::clear()
{
    m_queue.clear();
    m_shares.clear();
    m_refs.clear();
    m_departed.clear();
    m_notes = 0;
}

// Live players keep their (empty) entries, so that the hot path neither
// allocates nor frees; a departed one's go with the last of its messages.
void Inbox::playerDeparted(qint32 id, const QString& name)
{
    const auto it = m_refs.find(id);
    if (it != m_refs.end() && it->second > 0) {
        m_departed[id] = name;
        return;
    }
    m_refs.erase(id);
    m_shares.erase(id);
}

std::optional<QString> Inbox::departedName(qint32 id) const
{
    const auto it = m_departed.find(id);
    if (it == m_departed.end())
        return std::nullopt;
    return it->second;
}

int Inbox::queuedFrom(qint32 sender) const
{
    const auto it = m_shares.find(sender);
    return it == m_shares.end() ? 0 : it->second.messages;
}

void Inbox::addRef(qint32 id)
{
    ++m_refs[id];
}

void Inbox::release(qint32 id)
{
    const auto it = m_refs.find(id);
    if (it == m_refs.end())
        return;
    if (--it->second <= 0 && m_departed.erase(id)) {
        m_refs.erase(it);
        m_shares.erase(id);
    }
}

} // namespace pm::transport
