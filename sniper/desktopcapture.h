#pragma once
// The door of a sniper window is a copy of the desktop patch it is about to
// cover. The copy goes through this seam so tests can hand in known pictures.

#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace pm {

class PortalScreenCast;
class PortalScreenshot;
class SettingsStore;

class DesktopCapture {
public:
    virtual ~DesktopCapture() = default;
    // The screen pixels of the rectangle (logical pixels of the primary
    // screen) as they are now, other programs' and topmost windows included.
    // A null picture when there is no desktop to copy: the caller shows the
    // neutral door then, never a made-up desktop.
    virtual QPixmap CaptureDesktopRect(int x, int y, int w, int h) = 0;

    // The same picture for a window about to appear, where it may take a
    // moment to come (a portal's screenshot): done runs exactly once, at
    // once or later on this thread, and not at all once context has gone.
    // Here: at once, with CaptureDesktopRect.
    using Done = std::function<void(QPixmap)>;
    virtual void requestDesktopRect(QRect rect, QObject* context, Done done);
};

// Reads the primary screen through Qt. On a HiDPI screen the picture holds
// device pixels and carries the screen's device pixel ratio, so it still
// covers w x h logical pixels. Where the platform hands back nothing (Wayland
// without XWayland, a broken display) the result is neutralDoorPicture().
class ScreenCapture : public DesktopCapture {
public:
    QPixmap CaptureDesktopRect(int x, int y, int w, int h) override;
};

// The rectangle cut out of a screen cast's latest frame. Frames come only
// when the desktop changes, so the latest one is the desktop as it is now,
// give or take one frame of the cast. Null before the first frame and once
// the cast has failed.
class PortalCapture : public DesktopCapture {
public:
    explicit PortalCapture(const PortalScreenCast& cast) : m_cast(cast) { }
    QPixmap CaptureDesktopRect(int x, int y, int w, int h) override;

    // The cut itself: the part of rect (logical pixels) that lies in a frame
    // showing `logical` of the desktop; outside it the picture is black.
    static QPixmap cut(const QImage& frame, QRect logical, QRect rect);

private:
    const PortalScreenCast& m_cast;
};

// Where the door's picture can come from on this desktop, decided once at
// start: an X server whose root window shows the screen; Xwayland, whose
// root shows nothing (black, or an error), so the picture comes through the
// desktop portal; or a Wayland desktop without Xwayland, where the program
// cannot place its windows and the door stays neutral.
enum class CaptureRoute { X11, Portal, Neutral };
// platformName: Qt's platform plugin ("xcb", "wayland", "offscreen" …);
// xwayland: the X server says it is Xwayland.
CaptureRoute captureRouteFor(const QString& platformName, bool xwayland);
// Asks the running X server (xcb only).
bool xServerIsXwayland();

// The program's capture: follows the route found at start, and says once,
// in the log and in the rules ("How to play…"), what the player gets when
// the door cannot show the desktop.
class ProgramCapture : public QObject, public DesktopCapture {
    Q_OBJECT
public:
    // tokenKey: where the screen cast's consent token is kept.
    ProgramCapture(SettingsStore& settings, QString tokenKey, QObject* parent = nullptr);
    ~ProgramCapture() override;

    // Finds the route and, for the portal, asks for the screen cast.
    void start(CaptureRoute route);
    void start();
    CaptureRoute route() const { return m_route; }
    QPixmap CaptureDesktopRect(int x, int y, int w, int h) override;
    void requestDesktopRect(QRect rect, QObject* context, Done done) override;
    // On the portal route: where the pictures come from once settled.
    enum class PortalSource { Asking, ScreenCast, Screenshot, Unavailable };
    PortalSource portalSource() const { return m_source; }
    // A sentence for the player when the door cannot show the desktop (or
    // not yet), else empty.
    QString note() const { return m_note; }
    PortalScreenCast* screenCast() const { return m_cast.get(); }

signals:
    void noteChanged(const QString& note);
    void portalSettled();

private:
    void setNote(const QString& note);
    void tryScreenshots(const QString& castFailure);
    void settle(PortalSource source);

    SettingsStore& m_settings;
    QString m_tokenKey;
    CaptureRoute m_route = CaptureRoute::X11;
    ScreenCapture m_screen;
    std::unique_ptr<PortalScreenCast> m_cast;
    std::unique_ptr<PortalCapture> m_portal;
    std::unique_ptr<PortalScreenshot> m_shot;
    PortalSource m_source = PortalSource::Asking;
    QString m_note;
};

// What a door shows when there is no desktop to copy: a plain, quiet grey
// panel, so the encounter still reads as a door opening.
QPixmap neutralDoorPicture(int w, int h);

} // namespace pm
