#include "platform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <deque>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(PM_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace pm {

// sway and i3 float a window of fixed size, but sway puts every floating X
// window in the middle of the screen whatever place it asks for. Both take
// commands over their IPC socket (i3's protocol): the window is moved there
// by its X id once it is on screen. A command for a window the compositor
// has not mapped yet fails and is tried again a little later.
class TilingPlacement : public QObject {
public:
    static constexpr int kRetryMs = 40;
    static constexpr int kRetries = 25;

    explicit TilingPlacement(const QString& socketPath)
    {
        m_socket.connectToServer(socketPath);
        connect(&m_socket, &QLocalSocket::readyRead, this, &TilingPlacement::readReplies);
    }

    bool connected() const { return m_socket.state() != QLocalSocket::UnconnectedState; }

    void place(quint64 windowId, QPoint at, int triesLeft = kRetries)
    {
        if (m_socket.state() == QLocalSocket::UnconnectedState)
            return;
        const QByteArray command
            = QStringLiteral("[id=%1] move absolute position %2 %3").arg(windowId).arg(at.x()).arg(at.y()).toUtf8();
        QByteArray frame("i3-ipc");
        quint32 header[2] = {quint32(command.size()), 0}; // RUN_COMMAND
        frame.append(reinterpret_cast<const char*>(header), sizeof header);
        frame.append(command);
        m_socket.write(frame);
        m_sent.push_back({windowId, at, triesLeft});
    }

private:
    struct Sent {
        quint64 id;
        QPoint at;
        int triesLeft;
    };

    void readReplies()
    {
        m_buffer.append(m_socket.readAll());
        constexpr int kHeader = 6 + 8;
        while (m_buffer.size() >= kHeader) {
            quint32 length = 0;
            std::memcpy(&length, m_buffer.constData() + 6, sizeof length);
            if (length > (1u << 20)) { // not a reply of this protocol: give up on the socket
                m_socket.abort();
                m_buffer.clear();
                return;
            }
            if (m_buffer.size() < kHeader + int(length))
                return;
            const QByteArray payload = m_buffer.mid(kHeader, int(length));
            m_buffer.remove(0, kHeader + int(length));
            if (m_sent.empty())
                continue;
            const Sent sent = m_sent.front();
            m_sent.pop_front();
            // [{"success":false,"error":"No matching node."}] while unmapped.
            if (!payload.contains("\"success\":true") && !payload.contains("\"success\": true") && sent.triesLeft > 0)
                QTimer::singleShot(kRetryMs, this, [this, sent] { place(sent.id, sent.at, sent.triesLeft - 1); });
        }
    }

    QLocalSocket m_socket;
    QByteArray m_buffer;
    std::deque<Sent> m_sent;
};

Platform::Platform() = default;
Platform::~Platform() = default;

void Platform::placeWindow(QWidget* w, QPoint at) const
{
    if (!w)
        return;
    if (!w->isWindow() || !w->isVisible() || w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)
        || QGuiApplication::platformName() != QLatin1String("xcb")) {
        w->move(at);
        return;
    }
    if (!m_tilingLooked) {
        m_tilingLooked = true;
        QString socket = qEnvironmentVariable("SWAYSOCK");
        if (socket.isEmpty())
            socket = qEnvironmentVariable("I3SOCK");
        if (!socket.isEmpty())
            m_tiling = std::make_unique<TilingPlacement>(socket);
    }
    // There the compositor alone moves a window on screen: a move of the
    // toolkit's own would be put back in the middle of the screen.
    if (m_tiling && m_tiling->connected())
        m_tiling->place(quint64(w->winId()), at);
    else
        w->move(at);
}

QSize Platform::availableScreenSize() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().size() : screenSize();
}

QSize Platform::screenSize() const
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->size();
    return {1024, 768};
}

QPoint Platform::cursorPos() const
{
    return QCursor::pos();
}

qint64 Platform::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void flushWindowSystem()
{
#if defined(PM_HAVE_XCB)
    // Without a window manager a raise() only takes effect once the request
    // reaches the server; under Qt's event loop it would otherwise wait.
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* c = x11->connection())
            xcb_flush(c);
    }
#endif
}

void Platform::setTopmost(QWidget* w, bool on)
{
    if (!w)
        return;
    const Qt::WindowFlags flags = w->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) != on) {
        // QWidget::setWindowFlags would re-create the native window (it
        // flickers and may move); the window itself can change band in place.
        const Qt::WindowFlags wanted = on ? flags | Qt::WindowStaysOnTopHint : flags & ~Qt::WindowStaysOnTopHint;
        w->overrideWindowFlags(wanted);
        if (QWindow* handle = w->windowHandle())
            handle->setFlags(wanted);
    }
    if (on && w->isVisible()) {
        w->raise();
        flushWindowSystem();
    }
}

bool Platform::startProgram(const QString& path)
{
    return QProcess::startDetached(path, {});
}

void Platform::endProgram()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

void preferX11OnWayland()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

QPoint placeTwips(const Platform& p, const QWidget* w)
{
    const QPoint pos = w->pos();
    return {pos.x() * p.twipsPerPixelX(), pos.y() * p.twipsPerPixelY()};
}

void movePlaceTwips(const Platform& p, QWidget* w, qint64 leftTwips, qint64 topTwips)
{
    // Twips that fall inside a pixel belong to that pixel, so a place stored
    // just inside the right or bottom edge stays on the screen.
    const auto toPx
        = [](qint64 t, int perPixel) { return static_cast<int>(std::floor(static_cast<double>(t) / perPixel)); };
    p.placeWindow(w, QPoint(toPx(leftTwips, p.twipsPerPixelX()), toPx(topTwips, p.twipsPerPixelY())));
}

} // namespace pm
