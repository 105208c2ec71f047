#pragma once
// After a search at an address found no game: did anything answer there at
// all? One TCP connection to the address and port, closed as soon as it is
// made; the answer distinguishes a machine that is not there (or a router
// that forwards nothing) from one that refuses the port, and from a port
// where something listens but no game takes players.
//
// No call waits: start() returns at once (a name is looked up without
// blocking), answered() reports once, later, at the latest when the time is
// up (tmrProbe_Timer, which a test may call).
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace pm::netui {

class AddressProbe : public QObject {
    Q_OBJECT
public:
    enum class Answer {
        Pending,     // asked, not answered yet
        Listening,   // something accepted the connection on that port
        Refused,     // the machine answered: nothing listens on that port
        NoAnswer,    // nothing answered in time (or no route there)
        UnknownName, // the name is not known
    };
    static constexpr int kProbeMs = 3000;

    explicit AddressProbe(QObject* parent = nullptr);
    ~AddressProbe() override;

    // Starts anew, cancelling one under way.
    void start(const QString& host, quint16 port);
    void cancel();
    Answer answer() const { return m_answer; }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    QTimer tmrProbe;
    void tmrProbe_Timer();

signals:
    void answered(pm::netui::AddressProbe::Answer answer);

private:
    void finish(Answer a);

    QTcpSocket* m_socket = nullptr;
    QString m_host;
    quint16 m_port = 0;
    Answer m_answer = Answer::Pending;
};

} // namespace pm::netui
