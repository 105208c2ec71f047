/*
 * Fetches the picture of the desktop that a sniper's door shows. ProgramCapture::start() picks a
 * route by platform: reading the X screen directly, asking the desktop portal, or doing without.
 * On the portal route a screen cast is tried first and single screenshots may follow if it cannot
 * start; settle() records which source won and signals it. CaptureDesktopRect() answers at once,
 * with a null picture when the route has none ready, while requestDesktopRect() hands its picture
 * to a callback, which runs later only when screenshots are the source.
 */
#include "desktopcapture.h"

#include "portalscreencast.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QtDebug>

#include <cmath>
#include <cstdlib>

#if defined(PM_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace pm {

// Calls done before returning, so the context has no time to disappear and need not be watched.
void DesktopCapture::requestDesktopRect(QRect rect, QObject* context, Done done)
{
    Q_UNUSED(context);
    done(CaptureDesktopRect(rect.x(), rect.y(), rect.width(), rect.height()));
}

QPixmap ScreenCapture::CaptureDesktopRect(int x, int y, int w, int h)
{
    QPixmap shot;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        shot = screen->grabWindow(0, x, y, w, h);
    // A failed grab still yields a picture of the size asked for, so callers on this route need no
    // fallback of their own.
    if (shot.isNull() || shot.width() <= 0 || shot.height() <= 0)
        return neutralDoorPicture(w, h);
    // Qt scales the rectangle to device pixels itself; make sure the ratio
    // travels with the picture so the door paints it at w x h logical pixels.
    if (w > 0 && shot.devicePixelRatio() == 1.0 && shot.width() > w)
        shot.setDevicePixelRatio(qreal(shot.width()) / w);
    return shot;
}

// Cuts rect, given in desktop coordinates, out of a monitor's frame, where logical is that
// monitor's place on the desktop. A frame 3840 wide for a monitor 1920 wide gives a scale of 2; if
// that monitor starts at x = 1920, a rect at x = 2000 is read from column 160. The scale is taken
// from the widths and used for both directions.
QPixmap PortalCapture::cut(const QImage& frame, QRect logical, QRect rect)
{
    if (frame.isNull() || logical.isEmpty() || rect.isEmpty())
        return {};
    // A HiDPI monitor casts device pixels; the door keeps them all.
    const qreal scale = qreal(frame.width()) / logical.width();
    const auto dev = [scale](int v) { return int(std::lround(v * scale)); };
    QImage out(dev(rect.width()), dev(rect.height()), QImage::Format_RGB32);
    out.fill(Qt::black);
    const QRect src(dev(rect.x() - logical.x()), dev(rect.y() - logical.y()), out.width(), out.height());
    // Only the part on this monitor is copied and the rest stays black. If src starts at -20, the
    // copy lands 20 pixels into the result, so the visible part keeps its place.
    const QRect inFrame = src & frame.rect();
    if (!inFrame.isEmpty()) {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(inFrame.topLeft() - src.topLeft(), frame, inFrame);
    }
    QPixmap pm = QPixmap::fromImage(out);
    if (scale != 1.0)
        pm.setDevicePixelRatio(scale);
    return pm;
}

QPixmap PortalCapture::CaptureDesktopRect(int x, int y, int w, int h)
{
    if (m_cast.state() != PortalScreenCast::State::Streaming)
        return {};
    const PortalScreenCast::Frame f = m_cast.latestFrame();
    return cut(f.image, f.logical, QRect(x, y, w, h));
}

// Decides from its two arguments alone. Any platform that is neither Wayland nor X under Xwayland
// takes the X11 route, including ones that have no X server.
CaptureRoute captureRouteFor(const QString& platformName, bool xwayland)
{
    if (platformName == QLatin1String("wayland"))
        return CaptureRoute::Neutral;
    if (platformName == QLatin1String("xcb") && xwayland)
        return CaptureRoute::Portal;
    return CaptureRoute::X11;
}

bool xServerIsXwayland()
{
    // Xwayland names its outputs XWAYLAND0, XWAYLAND1 …; newer ones also
    // announce an extension of that name.
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s->name().startsWith(QLatin1String("XWAYLAND")))
            return true;
    }
#if defined(PM_HAVE_XCB)
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    static const char kName[] = "XWAYLAND";
    // The length leaves out the terminating zero, since the protocol sends names by their count of
    // characters.
    const xcb_query_extension_cookie_t cookie = xcb_query_extension(c, sizeof kName - 1, kName);
    // Waits for the server's answer. The reply is null on an error and otherwise belongs to the
    // caller, hence the free() below; the connection itself stays Qt's.
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(c, cookie, nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
#else
    return false;
#endif
}

ProgramCapture::ProgramCapture(SettingsStore& settings, QString tokenKey, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_tokenKey(std::move(tokenKey))
{
}

ProgramCapture::~ProgramCapture() = default;

void ProgramCapture::start()
{
    const QString platform = QGuiApplication::platformName();
    CaptureRoute route = captureRouteFor(platform, platform == QLatin1String("xcb") && xServerIsXwayland());
    // An X server whose root window cannot be read at all (an error, not
    // a picture) is no source of doors either.
    if (route == CaptureRoute::X11 && platform == QLatin1String("xcb")) {
        QScreen* screen = QGuiApplication::primaryScreen();
        // One pixel is enough to tell whether reading works at all.
        if (screen && screen->grabWindow(0, 0, 0, 1, 1).isNull())
            route = CaptureRoute::Portal;
    }
    start(route);
}

void ProgramCapture::setNote(const QString& note)
{
    // Repeating a note neither logs nor signals it again. An empty note clears the old one and is
    // signalled but not logged.
    if (note == m_note)
        return;
    m_note = note;
    if (!note.isEmpty())
        qInfo().noquote() << note;
    emit noteChanged(note);
}

void ProgramCapture::start(CaptureRoute route)
{
    m_route = route;
    if (route == CaptureRoute::Neutral) {
        setNote(tr("This Wayland desktop runs the game without Xwayland: snipers cannot choose their "
                   "place or stay above other windows, and the door shows a plain grey picture instead "
                   "of the desktop beneath. Install Xwayland for the whole game."));
        return;
    }
    if (route != CaptureRoute::Portal)
        return;
    // Xwayland's root window shows nothing: the desktop comes through the
    // portal's screen cast, asked for now so the first sniper finds it.
    m_cast = std::make_unique<PortalScreenCast>(m_settings, m_tokenKey);
    // Holds a reference to the cast, so the cast has to be made first and outlive it.
    m_portal = std::make_unique<PortalCapture>(*m_cast);
    connect(m_cast.get(), &PortalScreenCast::ready, this, [this] {
        qInfo().noquote() << "The door shows the desktop through the desktop portal's screen cast.";
        settle(PortalSource::ScreenCast);
    });
    connect(m_cast.get(), &PortalScreenCast::failed, this, [this](const QString& why) {
        // Screenshots are tried only if the cast failed while still being asked for, and not
        // because it was refused. A cast that breaks off after it was running ends here as
        // unavailable.
        if (m_source == PortalSource::Asking && why != PortalScreenCast::refusal()) {
            tryScreenshots(why);
            return;
        }
        settle(PortalSource::Unavailable);
        setNote(tr("The door shows a plain grey picture instead of the desktop beneath: %1. The game "
                   "asks again at its next start.")
                    .arg(why));
    });
    // Started only after both handlers are connected, so no outcome can be missed.
    m_cast->start();
}

// Clears the note once a source works. With none, the caller sets the note afterwards, so
// listeners to portalSettled run before the new note is in place.
void ProgramCapture::settle(PortalSource source)
{
    m_source = source;
    if (source != PortalSource::Unavailable)
        setNote(QString());
    emit portalSettled();
}

void ProgramCapture::tryScreenshots(const QString& castFailure)
{
    // A cast that cannot start (no GPU buffers on a wlroots desktop, say)
    // may still leave the portal's screenshots: one is taken now to know.
    m_shot = std::make_unique<PortalScreenshot>();
    // The source stays as it was until this answers. The one-pixel picture is thrown away, but
    // m_shot is kept and serves the later requests. If it fails too, the note gives the cast's
    // reason, not the screenshot's.
    m_shot->take(QRect(0, 0, 1, 1), [this, castFailure](QPixmap p) {
        if (!p.isNull()) {
            qInfo().noquote() << "The door shows the desktop through the desktop portal's screenshots (the screen "
                                 "cast could not start:"
                              << castFailure + QStringLiteral(").");
            settle(PortalSource::Screenshot);
            return;
        }
        settle(PortalSource::Unavailable);
        setNote(tr("The door shows a plain grey picture instead of the desktop beneath: %1. The game "
                   "asks again at its next start.")
                    .arg(castFailure));
    }, PortalScreenshot::kFirstWaitMs);
}

QPixmap ProgramCapture::CaptureDesktopRect(int x, int y, int w, int h)
{
    switch (m_route) {
    case CaptureRoute::X11:
        return m_screen.CaptureDesktopRect(x, y, w, h);
    case CaptureRoute::Portal:
        // A screenshot takes its time: only the request below waits for one.
        return m_source == PortalSource::ScreenCast ? m_portal->CaptureDesktopRect(x, y, w, h) : QPixmap();
    case CaptureRoute::Neutral:
        break;
    }
    return {};
}

void ProgramCapture::requestDesktopRect(QRect rect, QObject* context, Done done)
{
    // Everything but the screenshot source is answered at once, which can mean a null picture
    // while the portal is still being asked.
    if (m_route != CaptureRoute::Portal || m_source != PortalSource::Screenshot) {
        DesktopCapture::requestDesktopRect(rect, context, std::move(done));
        return;
    }
    // Clears itself if the context is destroyed before the screenshot arrives, and done is then
    // dropped. A null context looks the same, so callers must pass a real object to get an answer.
    QPointer<QObject> alive(context);
    m_shot->take(rect, [alive, done = std::move(done)](QPixmap p) {
        if (alive)
            done(std::move(p));
    });
}

QPixmap neutralDoorPicture(int w, int h)
{
    // At least one pixel each way, because a pixmap without area is null and cannot be painted on.
    QPixmap pm(qMax(w, 1), qMax(h, 1));
    pm.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&pm);
    p.setPen(QColor(0x8c, 0x8c, 0x8c));
    // Slightly lighter lines on rows 3, 7, 11 and so on give the grey a faint texture.
    for (int y = 3; y < pm.height(); y += 4)
        p.drawLine(0, y, pm.width() - 1, y);
    return pm;
}

} // namespace pm
