#pragma once
// Known pictures on a real X server, and the screen read back: what the
// capture tests compare the sniper windows' doors with.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace pm::test {

// Pixels that differ from one place to the next, so a shifted, scaled or
// swapped copy cannot pass.
inline QImage desktopPattern(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 7 + y * 13) & 0xff));
    return img;
}

// A window that shows one picture 1:1, placed without a window manager's say.
class PictureWindow : public QWidget {
public:
    PictureWindow(const QImage& img, QPoint at, bool topmost = false)
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                      | (topmost ? Qt::WindowStaysOnTopHint : Qt::Widget))
        , m_img(img)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(QRect(at, img.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_img); }

private:
    QImage m_img;
};

// A picture's pixels as plain RGB, counted in device pixels.
inline QImage rgb(const QPixmap& pm)
{
    QImage img = pm.toImage().convertToFormat(QImage::Format_RGB32);
    img.setDevicePixelRatio(1);
    return img;
}

inline QImage screenRect(QRect r)
{
    return rgb(QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()));
}

} // namespace pm::test
