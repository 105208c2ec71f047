/*
 * Cuts avatar strips into cells, draws pictures and click areas, sets up small windows that stay
 * on top without taking focus, and converts twips. AvatarStrips does its cutting once in
 * setStrip(), so cell() is a mere lookup that falls back to a black cell.
 */
#include "snipershared.h"

#include "desktopcapture.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace pm {

AvatarStrips::AvatarStrips() : m_cells(kAvatarCount), m_blankCell(kCellSize, kCellSize)
{
    m_blankCell.fill(Qt::black);
}

AvatarStrips AvatarStrips::gameStrips()
{
    AvatarStrips strips;
    for (int a = 0; a < kAvatarCount; ++a)
        strips.setStrip(a, QPixmap(QStringLiteral(":/avatars/avatar%1.png").arg(a, 2, 10, QLatin1Char('0'))));
    return strips;
}

// A null strip leaves the avatar without cells: hasStrip() then says no and cell() gives black.
// The same happens when gameStrips() finds no image.
void AvatarStrips::setStrip(int avatar, const QPixmap& strip)
{
    if (avatar < 0 || avatar >= kAvatarCount)
        return;
    QVector<QPixmap>& cells = m_cells[avatar];
    cells.clear();
    if (strip.isNull())
        return;
    cells.reserve(kCellsPerAvatar);
    for (int cell = 0; cell < kCellsPerAvatar; ++cell) {
        // Cells are numbered row by row: with rows of 4, cell 6 would be column 2 of row 1.
        const int col = cell % kCellsPerRow, row = cell / kCellsPerRow;
        cells.append(strip.copy(col * kCellSize, row * kCellSize, kCellSize, kCellSize));
    }
}

QPixmap AvatarStrips::cell(int avatar, int cell) const
{
    if (avatar < 0 || avatar >= m_cells.size() || cell < 0 || cell >= m_cells[avatar].size())
        return m_blankCell;
    return m_cells[avatar][cell];
}

bool AvatarStrips::hasStrip(int avatar) const
{
    return avatar >= 0 && avatar < m_cells.size() && !m_cells[avatar].isEmpty();
}

void PictureBox::setPicture(QPixmap picture)
{
    m_picture = std::move(picture);
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(rect(), m_picture);
}

ClickArea::ClickArea(QWidget* parent, std::function<void()> onPress, bool frame)
    : QWidget(parent)
    , m_onPress(std::move(onPress))
    , m_frame(frame)
{
}

void ClickArea::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        e->accept();
        if (m_onPress)
            m_onPress();
    } else {
        // An ignored press travels on to the parent widget.
        e->ignore();
    }
}

void ClickArea::paintEvent(QPaintEvent*)
{
    if (!m_frame)
        return;
    QPainter p(this);
    p.setPen(kSniperFrameColour);
    // The outline reaches one pixel beyond the size given, so the full width and height would put
    // two sides outside the widget.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

Qt::WindowFlags sniperWindowFlags()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
        | Qt::WindowDoesNotAcceptFocus;
}

void prepareSniperWindow(QWidget& window)
{
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window.setFocusPolicy(Qt::NoFocus);
    window.setFixedSize(kSniperWindowSize, kSniperWindowSize);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::black);
    window.setPalette(pal);
    window.setAutoFillBackground(true);
}

void makeSniperWindowNative(QWidget& window)
{
    window.ensurePolished();
    // Asking for the id makes Qt create the native window now, without showing it.
    window.winId();
}

QPixmap captureDoorPicture(DesktopCapture& capture, int x, int y, int w, int h)
{
    QPixmap door = capture.CaptureDesktopRect(x, y, w, h);
    if (door.isNull() || door.width() <= 0 || door.height() <= 0)
        door = neutralDoorPicture(w, h);
    return door;
}

qint64 perMilleTwips(qint64 freeRangeTwips, qint32 perMille)
{
    // Exact in whole numbers: a double would turn some halves into
    // not-quite-halves and round them the wrong way.
    const qint64 n = freeRangeTwips * perMille;
    qint64 q = n / 1000;
    qint64 r = n % 1000;
    if (r < 0) { // floor, also for a range below zero (a tiny screen)
        r += 1000;
        --q;
    }
    // Halves go to the even number: n = 2500 gives 2 and 3500 gives 4. Below zero, -1500 has
    // become q = -2 with r = 500 and stays -2.
    if (r > 500 || (r == 500 && (q % 2) != 0))
        ++q;
    return q;
}

int twipsToPixels(qint64 twips, int twipsPerPixel)
{
    // Halves go away from zero here, unlike in perMilleTwips(): 18 twips at 12 per pixel give 2.
    // twipsPerPixel must not be 0.
    return int(std::lround(double(twips) / twipsPerPixel));
}

} // namespace pm
