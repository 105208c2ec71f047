#pragma once
// The seams between the game's rules and the machine: screen geometry, the
// cursor, keeping windows on top, starting and ending programs. Tests replace
// Platform with a fake; the game uses the Qt-backed one.

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace pm {

class TilingPlacement;

class Platform {
public:
    Platform();
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Primary screen size in logical pixels.
    virtual QSize screenSize() const;
    // What of it windows may take (without panels and docks), in logical
    // pixels: where dialogs must fit.
    virtual QSize availableScreenSize() const;
    // Window places are stored in twips; one logical pixel is 15 twips (the
    // 96-dpi convention every place in the settings store was written with).
    virtual int twipsPerPixelX() const { return 15; }
    virtual int twipsPerPixelY() const { return 15; }
    // The cursor in screen pixels.
    virtual QPoint cursorPos() const;
    // A clock that only runs forward, in milliseconds from an arbitrary
    // start: for measuring how long something took on this machine.
    virtual qint64 monotonicMs() const;
    // Puts the window on or off the always-on-top band without moving it.
    virtual void setTopmost(QWidget* window, bool on);
    // Puts a window's top-left corner at a screen point (logical pixels).
    // Under a tiling compositor (sway, i3) that places floating windows
    // itself, the compositor is asked too, once the window is on screen.
    virtual void placeWindow(QWidget* window, QPoint at) const;
    // Starts a program detached; false when it could not be started.
    virtual bool startProgram(const QString& path);
    // Ends the program at once: no close handling runs. (A test double
    // returns instead, and the caller then simply returns too.)
    virtual void endProgram();

    // Screen size in twips.
    int screenWidthTwips() const { return screenSize().width() * twipsPerPixelX(); }
    int screenHeightTwips() const { return screenSize().height() * twipsPerPixelY(); }

private:
    mutable std::unique_ptr<TilingPlacement> m_tiling;
    mutable bool m_tilingLooked = false;
};

// Under a Wayland session a client can neither place its windows nor keep
// them on top, nor read the screen; the game runs through XWayland there.
// Call before the application object is made.
void preferX11OnWayland();

// A window's place in twips, read from and written to a widget.
QPoint placeTwips(const Platform& p, const QWidget* w);
void movePlaceTwips(const Platform& p, QWidget* w, qint64 leftTwips, qint64 topTwips);

} // namespace pm
