#pragma once
// The door of a sniper window is a copy of the desktop patch it is about to
// cover. The copy goes through this seam so tests can hand in known pictures.

#include <QPixmap>

namespace pm {

class DesktopCapture {
public:
    virtual ~DesktopCapture() = default;
    // The screen pixels of the rectangle (logical pixels of the primary
    // screen) as they are now, other programs' and topmost windows included.
    virtual QPixmap CaptureDesktopRect(int x, int y, int w, int h) = 0;
};

// Reads the primary screen through Qt. On a HiDPI screen the picture holds
// device pixels and carries the screen's device pixel ratio, so it still
// covers w x h logical pixels. Where the platform hands back nothing (Wayland
// without XWayland, a broken display) the result is neutralDoorPicture().
class ScreenCapture : public DesktopCapture {
public:
    QPixmap CaptureDesktopRect(int x, int y, int w, int h) override;
};

// What a door shows when there is no desktop to copy: a plain, quiet grey
// panel, so the encounter still reads as a door opening.
QPixmap neutralDoorPicture(int w, int h);

} // namespace pm
