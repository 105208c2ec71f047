#include "desktopcapture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace pm {

QPixmap ScreenCapture::CaptureDesktopRect(int x, int y, int w, int h)
{
    QPixmap shot;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        shot = screen->grabWindow(0, x, y, w, h);
    if (shot.isNull() || shot.width() <= 0 || shot.height() <= 0)
        return neutralDoorPicture(w, h);
    // Qt scales the rectangle to device pixels itself; make sure the ratio
    // travels with the picture so the door paints it at w x h logical pixels.
    if (w > 0 && shot.devicePixelRatio() == 1.0 && shot.width() > w)
        shot.setDevicePixelRatio(qreal(shot.width()) / w);
    return shot;
}

QPixmap neutralDoorPicture(int w, int h)
{
    QPixmap pm(qMax(w, 1), qMax(h, 1));
    pm.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&pm);
    p.setPen(QColor(0x8c, 0x8c, 0x8c));
    for (int y = 3; y < pm.height(); y += 4)
        p.drawLine(0, y, pm.width() - 1, y);
    return pm;
}

} // namespace pm
