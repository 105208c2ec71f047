#pragma once
// The network over Qt's sockets: TCP links (link.h) on a listening port
// over IPv4 and, on the same port where the machine has it, IPv6; the UDP
// responder and searches of discovery.h. The wire is in protocol.h.
#include "transport/discovery.h"
#include "transport/link.h"
#include "transport/network.h"

#include <QHostAddress>
#include <QObject>

#include <optional>
#include <unordered_map>

class QTcpServer;

namespace pm::transport {

class SocketNetwork : public QObject, public Network {
public:
    explicit SocketNetwork(qint64 maxUnsentBytes);
    ~SocketNetwork() override;

    quint16 listen(quint16 preferred) override;
    void stopListening() override;
    LinkId connect(const QHostAddress& address, quint16 port) override;
    LinkId reserve(quint16& port) override;
    void connectReserved(LinkId link, const QHostAddress& address, quint16 port) override;
    void write(LinkId link, const QByteArray& frame) override;
    void close(LinkId link) override;
    qint64 unsent(LinkId link) const override;
    bool startResponder(quint16 port, AnswerFn answer) override;
    void stopResponder() override;
    bool search(const SearchRequest& request, SearchDone done) override;
    void cancelSearch() override;

    void freeze() override;
    void setPaused(bool paused) override;
    void silence(LinkId link) override;
    bool writeRaw(LinkId link, const QByteArray& bytes) override;
    quint64 readWakeups() const override { return m_readWakeups; }

private:
    Link* add(QTcpSocket* socket);
    Link* find(LinkId id) const;
    void onNewConnection();
    void runSearch(const QHostAddress& host);
    void finishSearch(Result r);

    qint64 m_maxUnsent;
    Link::Handlers m_handlers;
    LinkId m_lastId = 0;
    std::unordered_map<LinkId, Link*> m_links;
    QTcpServer* m_server = nullptr;
    QTcpServer* m_server6 = nullptr; // the same port over IPv6, where the machine has it
    DiscoveryResponder* m_responder = nullptr;
    Search* m_search = nullptr;
    SearchRequest m_request;
    SearchDone m_done;
    std::optional<QHostAddress> m_resolved; // the host text, once looked up
    QString m_resolvedText;
    bool m_frozen = false;
    quint64 m_readWakeups = 0;
};

} // namespace pm::transport
