#pragma once
// What the victim's sniper window and the attacker's view are both made of:
// the avatar strips cut into their cells, the picture and click elements,
// the one-pixel frame, the door pictures copied from the desktop, the
// window set-up that keeps them borderless, on top and out of the taskbar,
// and the sums that turn a share of the free screen range into a place.
//
// Both windows build from these pieces, so a change of artwork layout, of
// frame colour or of window behaviour reaches both at once.

#include <QColor>
#include <QPixmap>
#include <QVector>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QPaintEvent;

namespace pm {

class DesktopCapture;

// Side of either window, and of its door, in logical pixels.
inline constexpr int kSniperWindowSize = 104;
// The colour of the one-pixel frame around either window.
inline const QColor kSniperFrameColour{0x30, 0x30, 0x30};

// The eleven avatars, each a 1100 x 200 strip of 2 rows x 11 cells of
// 100 x 100 pixels, cells numbered row by row from 0. Cut once when a strip
// is set, so an encounter only picks cells. Copies share the cut cells
// (QPixmap is implicitly shared): a second window holding the same strips
// costs no memory.
class AvatarStrips {
public:
    static constexpr int kAvatarCount = 11;
    static constexpr int kCellsPerAvatar = 22;
    static constexpr int kCellsPerRow = 11;
    static constexpr int kCellSize = 100;

    AvatarStrips();

    // The game's own strips, from the compiled-in pictures.
    static AvatarStrips gameStrips();

    // Replaces one avatar's strip; an index outside 0..10 is ignored, a null
    // strip leaves the avatar without cells.
    void setStrip(int avatar, const QPixmap& strip);
    // One cell; a black cell for an unknown avatar, a missing strip or a cell
    // outside 0..21, so an encounter still runs.
    QPixmap cell(int avatar, int cell) const;
    bool hasStrip(int avatar) const;

private:
    QVector<QVector<QPixmap>> m_cells;
    QPixmap m_blankCell;
};

// A picture filling its element; a HiDPI picture (device pixel ratio > 1)
// keeps all its pixels.
class PictureBox : public QWidget {
public:
    using QWidget::QWidget;
    void setPicture(QPixmap picture);
    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_picture;
};

// An element that reacts to the press of the left button: in a reflex game
// the press is the shot, not the release. With a frame it is the window's
// border: transparent but for the one-pixel frame around it.
class ClickArea : public QWidget {
public:
    ClickArea(QWidget* parent, std::function<void()> onPress, bool frame);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::function<void()> m_onPress;
    bool m_frame;
};

// Window flags of both windows. Override-redirect: no window manager
// decoration, no taskbar entry, never takes the keyboard from what the player
// is doing, and kept on the always-on-top band.
Qt::WindowFlags sniperWindowFlags();
// The rest of the set-up, for a window made with sniperWindowFlags(): no
// focus, fixed 104 x 104, black behind the picture.
void prepareSniperWindow(QWidget& window);
// Makes the native window now, hidden, so the first pop-up comes as fast as
// every later one.
void makeSniperWindowNative(QWidget& window);

// A door picture: the desktop patch at (x, y), or a neutral door when the
// platform hands back nothing.
QPixmap captureDoorPicture(DesktopCapture& capture, int x, int y, int w, int h);

// A share in thousandths of a free range, in whole twips, rounded to the
// nearest twip with halves to even. The same share gives the same relative
// place on screens of any size.
qint64 perMilleTwips(qint64 freeRangeTwips, qint32 perMille);
// Twips to the nearest whole pixel.
int twipsToPixels(qint64 twips, int twipsPerPixel);

} // namespace pm
