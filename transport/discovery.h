#pragma once
// Finding sessions: the host's responder and one search. The wire is in
// protocol.h (DISCOVERY).
#include "transport/frame.h"
#include "transport/network.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;
class QUdpSocket;
class QTimer;

namespace pm::transport {

// The responder's rules, without a socket: a reply goes once per
// (reply-to, nonce) and at most kRepliesPerSourcePerSecond a second to one
// source; a query is relayed once per (source, nonce). The simulator keeps
// them too.
class ReplyRules {
public:
    // IPv4 addresses as themselves (mapped ones too), IPv6 ones by a hash.
    static quint32 key(const QHostAddress& a);
    // Whether to answer this query now (and remember that we did).
    bool answer(quint32 replyKey, quint16 replyPort, quint32 nonce, qint64 now);
    // Whether to relay this query (and remember that we did).
    bool relay(quint32 sourceKey, quint16 sourcePort, quint32 nonce);

private:
    bool allowReply(quint32 key, qint64 now);
    static bool firstTime(std::deque<std::pair<quint64, quint32>>& seen, quint64 key, quint32 nonce);
    struct Budget {
        qint64 windowStart = 0;
        int replies = 0;
    };
    QHash<quint32, Budget> m_budgets;
    std::deque<std::pair<quint64, quint32>> m_relayed;  // (source, nonce)
    std::deque<std::pair<quint64, quint32>> m_answered; // (reply-to, nonce)
};

// A search's list, without a socket: anyone on the network may answer, and
// a hostile host once padded a list with dozens of look-alikes. The list
// keeps one entry per session and source address, at most
// kMaxSessionsPerSource per source address; when full, a reply from where
// our query went displaces one from elsewhere, and one from a source holding
// few displaces one of the source holding the most. Sources with fewer
// entries are listed first.
class SessionList {
public:
    explicit SessionList(const wire::Guid& app) : m_app(app) { }
    // `probed`: the answer of a connection to that port, which got through;
    // a datagram names the host's own session port, which its router may
    // forward under another number, so the probe's port wins either way.
    void add(const wire::SessionFields& s, const QHostAddress& from, quint16 tcpPort, bool asked,
             bool probed = false);
    QList<FoundSession> found() const;

private:
    wire::Guid m_app;
    QList<FoundSession> m_found;
};

// Answers queries for one hosted session.
class DiscoveryResponder : public QObject {
public:
    struct Answer {
        wire::SessionFields session;
        quint16 tcpPort = 0;
    };
    // Asked for every query of our application; nothing while not accepting.
    using AnswerFn = std::function<std::optional<Answer>(const wire::Guid&)>;

    DiscoveryResponder(quint16 port, AnswerFn answer, QObject* parent);
    bool start();

private:
    void readPending(QUdpSocket* socket);
    bool reachedUsByUnicast(const QHostAddress& destination);

    quint16 m_port;
    AnswerFn m_answer;
    QUdpSocket* m_socket = nullptr;
    QUdpSocket* m_socket6 = nullptr;
    QElapsedTimer m_clock;
    QElapsedTimer m_addressesRead;
    QList<QHostAddress> m_ownAddresses;
    ReplyRules m_rules;
};

// One search: sends its queries at once and reports when its time is up;
// the list is a SessionList.
class Search : public QObject {
public:
    Search(const wire::Guid& app, QObject* parent);
    // False when no query could be sent.
    bool send(const QList<QHostAddress>& targets, quint16 port, std::uint8_t flags);
    // Asks one host over TCP as well, on the session's own port: across a
    // router that forwards only that port (as the README tells hosts to do)
    // no datagram gets through. The question is the joiner's Hello; the
    // host's Welcome is the answer, and the probe leaves with Bye. Whichever
    // of the two answers first lists the session; the other is a duplicate.
    void probe(const QHostAddress& host, quint16 port);
    // The probe got through and its answer is still on the way.
    bool probeAnswering() const;
    QList<FoundSession> found() const { return m_list.found(); }

private:
    void readPending(QUdpSocket* socket);
    void readProbe();
    QTcpSocket* m_probe = nullptr;
    QByteArray m_probeIn;
    bool m_probeDone = false;
    quint16 m_probePort = 0;
    QUdpSocket* m_socket;
    QUdpSocket* m_socket6;
    wire::Guid m_app;
    std::uint32_t m_nonce = 0;
    bool m_broadcast = false;
    QList<QHostAddress> m_targets;
    SessionList m_list;
};

} // namespace pm::transport
