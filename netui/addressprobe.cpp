/*
 * Races one TCP connection attempt against a single-shot timer and reports whichever ends first.
 * start() arms both; the socket's signals and tmrProbe_Timer() lead to finish(), which tears down
 * through cancel() and then emits. Once m_answer has left Pending, further outcomes are ignored
 * until the next start().
 */
#include "addressprobe.h"

#include <QTcpSocket>

namespace pm::netui {

AddressProbe::AddressProbe(QObject* parent) : QObject(parent)
{
    tmrProbe.setSingleShot(true);
    tmrProbe.setInterval(kProbeMs);
    connect(&tmrProbe, &QTimer::timeout, this, &AddressProbe::tmrProbe_Timer);
}

AddressProbe::~AddressProbe()
{
    cancel();
}

void AddressProbe::cancel()
{
    tmrProbe.stop();
    if (m_socket) {
        // Disconnected first, so nothing abort() signals reaches finish(). Deletion is deferred
        // because cancel() can run inside one of the socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void AddressProbe::start(const QString& host, quint16 port)
{
    cancel();
    m_host = host;
    m_port = port;
    m_answer = Answer::Pending;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] { finish(Answer::Listening); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
            return finish(Answer::Refused);
        case QAbstractSocket::HostNotFoundError:
            return finish(Answer::UnknownName);
        default:
            return finish(Answer::NoAnswer);
        }
    });
    tmrProbe.start();
    m_socket->connectToHost(host, port);
}

void AddressProbe::tmrProbe_Timer()
{
    if (m_answer == Answer::Pending && m_socket)
        finish(Answer::NoAnswer);
}

void AddressProbe::finish(Answer a)
{
    if (m_answer != Answer::Pending)
        return;
    cancel(); // the connection has said all it can
    // Stored before the signal, so a slot that calls answer() reads the result.
    m_answer = a;
    emit answered(a);
}

} // namespace pm::netui
