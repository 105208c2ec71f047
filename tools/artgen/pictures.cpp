// Panel pictures, program icons, title buttons and the gun-sight cursor.
#include "artgen.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace artgen {
namespace {

// The panels' accent: the sight's red, warmed a little so it reads on the
// dark blue-grey of the background.
const QColor kAccent(196, 58, 40);
const QColor kMeshAccent(40, 150, 196);

bool save(const QImage& img, const QString& path)
{
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Dark vertical gradient with a faint brushed grain. The 73 px panels only
// show the top, so the lighter part of the ramp sits there.
QImage background()
{
    QImage img(150, 250, QImage::Format_RGB32);
    uint32_t seed = 0xBAC6u;
    for (int y = 0; y < img.height(); ++y) {
        const double t = y / 249.0;
        const QColor base = mix(QColor(44, 49, 60), QColor(16, 18, 24), std::pow(t, 0.8));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            // Grain mostly along rows, like brushed metal, at +-2 levels.
            const int grain = int((seed >> 16) % 5) - 2 + ((y % 2) ? 0 : 1);
            img.setPixel(x, y,
                         qRgb(std::clamp(base.red() + grain, 0, 255), std::clamp(base.green() + grain, 0, 255),
                              std::clamp(base.blue() + grain, 0, 255)));
        }
    }
    // A one pixel highlight and shadow so the panel edge reads as a bevel.
    for (int x = 0; x < img.width(); ++x) {
        img.setPixel(x, 0, qRgb(78, 86, 102));
    }
    for (int y = 0; y < img.height(); ++y) {
        img.setPixel(0, y, qRgb(70, 78, 94));
        img.setPixel(149, y, qRgb(10, 11, 14));
    }
    return img;
}

QImage heading()
{
    QImage img(87, 16, QImage::Format_RGB32);
    for (int x = 0; x < 87; ++x) {
        const double t = std::pow(x / 86.0, 1.4);
        for (int y = 0; y < 16; ++y) {
            QColor c = mix(QColor(28, 31, 40), kAccent, t);
            if (y == 0)
                c = c.lighter(135);
            else if (y == 15)
                c = c.darker(150);
            img.setPixel(x, y, c.rgb());
        }
    }
    return img;
}

// The sight itself, shared by the icons and the cursor: a ring with four
// ticks that stop short of the centre.
void drawSight(QPainter& p, QPointF c, double r, const QColor& ink, double width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, width, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(c, r, r);
    const double in = r * 0.35, out = r * 1.35;
    p.drawLine(QPointF(c.x() - out, c.y()), QPointF(c.x() - in, c.y()));
    p.drawLine(QPointF(c.x() + in, c.y()), QPointF(c.x() + out, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - out), QPointF(c.x(), c.y() - in));
    p.drawLine(QPointF(c.x(), c.y() + in), QPointF(c.x(), c.y() + out));
}

// Solo: the sight on a dark box. Mesh: the same sight in blue, with three
// linked nodes round it for the players on the network.
QImage icon(int size, bool mesh)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    const QColor accent = mesh ? kMeshAccent : kAccent;
    p.setPen(QPen(QColor(10, 12, 16), 2));
    p.setBrush(QColor(34, 38, 48));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    if (mesh) {
        const QPointF nodes[] = {{14, 16}, {50, 16}, {32, 52}};
        p.setPen(QPen(QColor(120, 170, 190), 3));
        for (int i = 0; i < 3; ++i)
            p.drawLine(nodes[i], nodes[(i + 1) % 3]);
        p.setPen(QPen(QColor(10, 12, 16), 2));
        p.setBrush(QColor(230, 236, 240));
        for (const QPointF& n : nodes)
            p.drawEllipse(n, 6, 6);
    }
    const QPointF c(32, mesh ? 30 : 32);
    drawSight(p, c, mesh ? 13 : 17, QColor(240, 240, 240), size < 32 ? 9 : 8);
    drawSight(p, c, mesh ? 13 : 17, accent, size < 32 ? 5 : 4);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(c, 3.5, 3.5);
    return img;
}

// At 16 px the scaled drawing blurs into a smudge, so the small icons are
// laid out on the pixel grid by hand: same plate, sight and nodes.
QImage icon16(bool mesh)
{
    QImage img = blank(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor accent = mesh ? kMeshAccent.lighter(115) : QColor(224, 60, 40);
    p.setPen(QColor(10, 12, 16));
    p.setBrush(QColor(34, 38, 48));
    p.drawRoundedRect(QRect(0, 0, 15, 15), 3, 3);
    p.setPen(Qt::NoPen);
    if (mesh) {
        p.setBrush(QColor(120, 170, 190));
        p.drawRect(3, 3, 10, 1);
        p.setBrush(QColor(235, 240, 244));
        for (const QPoint& n : {QPoint(1, 2), QPoint(12, 2), QPoint(7, 12)})
            p.drawRect(n.x(), n.y(), 3, 3);
    }
    const int cy = mesh ? 7 : 7;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent, 1));
    p.drawEllipse(QRect(3, cy - 4, 9, 9));
    p.drawEllipse(QRect(4, cy - 3, 7, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 245));
    p.drawRect(7, cy - 6, 1, 4);
    p.drawRect(7, cy + 3, 1, mesh ? 2 : 4);
    p.drawRect(1, cy, 4, 1);
    p.drawRect(11, cy, 4, 1);
    p.setBrush(accent);
    p.drawRect(7, cy, 1, 1);
    return img;
}

// Title strip buttons: a small dark plate with a light glyph. The pressed
// look sinks the plate and moves the glyph one pixel down and right.
QImage button(void (*glyph)(QPainter&), bool pressed = false, QColor plate = QColor(52, 58, 72))
{
    QImage img = blank(16, 16);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? plate.darker(140) : plate);
    p.drawRect(1, 1, 14, 14);
    p.setBrush(pressed ? QColor(20, 22, 28) : plate.lighter(150));
    p.drawRect(1, 1, 14, 1);
    p.drawRect(1, 1, 1, 14);
    p.setBrush(pressed ? plate.lighter(150) : QColor(20, 22, 28));
    p.drawRect(1, 15, 15, 1);
    p.drawRect(15, 1, 1, 15);
    if (pressed)
        p.translate(1, 1);
    glyph(p);
    return img;
}

void glyphMinimize(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 232, 236));
    p.drawRect(4, 10, 8, 2);
}

void glyphSlim(QPainter& p)
{
    // A wide panel squeezed to a strip: outline with the lower part shaded.
    p.setPen(QPen(QColor(230, 232, 236), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(3, 4, 9, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 232, 236));
    p.drawRect(3, 4, 10, 2);
    p.setBrush(QColor(150, 156, 168));
    p.drawRect(5, 8, 6, 1);
}

void glyphExit(QPainter& p)
{
    p.setPen(QPen(QColor(245, 240, 240), 2, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(5, 5), QPointF(10, 10));
    p.drawLine(QPointF(10, 5), QPointF(5, 10));
}

// The steppers are drawn on the masked grey with hard edges only, so no
// pixel of the arrow comes near the mask colour. The left one is the right
// one mirrored, so the pair rasterise identically.
QImage arrow(bool right)
{
    if (!right)
        return arrow(true).mirrored(true, false);
    QImage img(22, 22, QImage::Format_RGB32);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon tri;
    if (right)
        tri << QPoint(7, 3) << QPoint(16, 11) << QPoint(16, 11) << QPoint(7, 19);
    else
        tri << QPoint(14, 3) << QPoint(5, 11) << QPoint(5, 11) << QPoint(14, 19);
    p.setPen(QPen(QColor(24, 26, 32), 1));
    p.setBrush(QColor(228, 230, 236));
    p.drawPolygon(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    if (right)
        p.drawPolygon(QPolygon() << QPoint(9, 8) << QPoint(13, 11) << QPoint(9, 14));
    else
        p.drawPolygon(QPolygon() << QPoint(12, 8) << QPoint(8, 11) << QPoint(12, 14));
    p.end();
    return img;
}

QImage info()
{
    QImage img = blank(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(12, 10), 20);
    g.setColorAt(0, QColor(110, 170, 240));
    g.setColorAt(1, QColor(24, 84, 170));
    p.setPen(QPen(QColor(14, 46, 100), 1.5));
    p.setBrush(g);
    p.drawEllipse(QPointF(16, 16), 14.2, 14.2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 9), 2.6, 2.6);
    QPainterPath stem;
    stem.addRoundedRect(QRectF(13.6, 13, 4.8, 12.5), 1.2, 1.2);
    p.drawPath(stem);
    p.drawRect(QRectF(11.5, 23.5, 9, 2.2));
    p.drawRect(QRectF(11.5, 13, 4, 2));
    return img;
}

// The pointer: white outline under a red sight, so it shows on snow and on
// night alike. The hotspot is the centre pixel, (16,16).
QImage crosshair()
{
    QImage img = blank(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto sight = [&](const QColor& c, int grow) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Arms: from the edge of the ring outwards and short of the centre.
        p.drawRect(16 - grow, 2 - grow, 1 + 2 * grow, 10 + 2 * grow);
        p.drawRect(16 - grow, 21 - grow, 1 + 2 * grow, 10 + 2 * grow);
        p.drawRect(2 - grow, 16 - grow, 10 + 2 * grow, 1 + 2 * grow);
        p.drawRect(21 - grow, 16 - grow, 10 + 2 * grow, 1 + 2 * grow);
        p.drawRect(16 - grow, 16 - grow, 1 + 2 * grow, 1 + 2 * grow);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 1 + 2 * grow));
        p.drawEllipse(QPoint(16, 16), 9, 9);
    };
    sight(QColor(255, 255, 255), 1);
    sight(QColor(210, 20, 20), 0);
    return img;
}

} // namespace

bool writePictures(const QString& pictureDir, const QString& cursorDir)
{
    const QDir pics(pictureDir), cursors(cursorDir);
    return save(background(), pics.filePath("background.png")) && save(heading(), pics.filePath("heading.png"))
        && save(icon16(false), pics.filePath("icon-pelterbox.png"))
        && save(icon16(true), pics.filePath("icon-peltermesh.png"))
        && save(icon(64, false), pics.filePath("icon-pelterbox-64.png"))
        && save(icon(64, true), pics.filePath("icon-peltermesh-64.png"))
        && save(button(glyphMinimize), pics.filePath("btn-minimize.png"))
        && save(button(glyphSlim), pics.filePath("btn-slim.png"))
        && save(button(glyphSlim, true), pics.filePath("btn-slim-pressed.png"))
        && save(button(glyphExit, false, QColor(120, 40, 36)), pics.filePath("btn-exit.png"))
        && save(arrow(false), pics.filePath("arrow-left.png")) && save(arrow(true), pics.filePath("arrow-right.png"))
        && save(info(), pics.filePath("info.png")) && save(crosshair(), cursors.filePath("crosshair.png"));
}

bool writeThemeIcons(const QString& dir)
{
    // The sizes menus, launchers and software centres ask for; 16 px is the
    // hand-laid one, the rest the scaled drawing.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString apps = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (!QDir(dir).mkpath(apps)) {
            std::fprintf(stderr, "artgen: cannot create %s\n", qPrintable(apps));
            return false;
        }
        const QDir out(QDir(dir).filePath(apps));
        for (const bool mesh : {false, true}) {
            const QImage img = size == 16 ? icon16(mesh) : icon(size, mesh);
            if (!save(img, out.filePath(mesh ? "peltermesh.png" : "pelterbox.png")))
                return false;
        }
    }
    return true;
}

} // namespace artgen
