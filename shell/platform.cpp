#include "platform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#if defined(PM_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace pm {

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
    w->move(toPx(leftTwips, p.twipsPerPixelX()), toPx(topTwips, p.twipsPerPixelY()));
}

} // namespace pm
