/*
 * Gives panels and dialogs their shared look through free functions that keep no state. Style
 * sheets are handed out as text, and the helpers set up single widgets to match them, partly
 * through object names: makePictureButton() gives a button the name that panelStyleSheet() selects
 * by. Stepper arrows pass from greyMasked() through a crop to makePictureButton(). showValue() and
 * fitButtonText() measure a text at falling font sizes against the widget's current width, so that
 * width has to be set before they are called.
 */
#include "style.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

namespace pm::style {

// The size given counts only for the empty picture; one that loads keeps its own. The fill is
// needed because a new pixmap's pixels start out undefined.
QPixmap picture(const QString& name, int w, int h)
{
    QPixmap pm(QStringLiteral(":/pictures/") + name);
    if (pm.isNull()) {
        pm = QPixmap(w, h);
        pm.fill(Qt::transparent);
    }
    return pm;
}

QPixmap greyMasked(const QString& name, int w, int h)
{
    QImage img(QStringLiteral(":/pictures/") + name);
    if (img.isNull()) {
        QPixmap pm(w, h);
        pm.fill(Qt::transparent);
        return pm;
    }
    // The loop below reads each pixel as one 32-bit value, which holds only in a format like this,
    // whatever the file was stored in.
    img = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb grey = qRgb(128, 128, 128);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The comparison leaves out alpha and is exact: (128, 128, 128) becomes fully transparent,
        // while (129, 128, 128) stays as it is.
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0x00ffffff) == (grey & 0x00ffffff))
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

QString panelStyleSheet()
{
    // The selectors depend on object names and on the "framed" property, so renaming a widget
    // silently drops its look. Hover and pressed rules change only backgrounds and the focus rules
    // only borders, so a button can show both at once.
    return QStringLiteral("QWidget { font-size: 11px; }"
                          "QLabel { color: #dfe6ee; background: transparent; }"
                          "QLabel#heading { font-weight: bold; color: #ffffff; }"
                          "QLabel#lblTopBackground { background: #11161d; border-radius: 2px; }"
                          "QLabel#lblCaption { color: #f4f7fb; font-weight: bold; padding-left: 21px; }"
                          "QLabel[framed=\"true\"] { border: 1px solid #56657a; background: rgba(10, 14, 20, 110); }"
                          "QPushButton#textButton { color: #f0f4f8; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                          "  stop:0 #3d4c60, stop:1 #243040); border: 1px solid #6b7f99; border-radius: 3px; }"
                          "QPushButton#textButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                          "  stop:0 #4d6078, stop:1 #2c3a4e); }"
                          "QPushButton#textButton:pressed { background: #1c2533; }"
                          "QPushButton#pictureButton { border: none; background: transparent; padding: 0; }"
                          "QPushButton#pictureButton:hover { background: rgba(255, 255, 255, 40); }"
                          "QPushButton#pictureButton:pressed, QPushButton#pictureButton:checked { background: "
                          "rgba(255, 255, 255, 70); }"
                          // Where the keyboard is: a warm outline no background on the panels shares.
                          "QPushButton#textButton:focus { border: 1px solid #ffcf4a; }"
                          "QPushButton#pictureButton:focus { border: 1px solid #ffcf4a; border-radius: 3px; }");
}

QString boxStyleSheet()
{
    // Set on the dialog itself, this wins over a sheet inherited from a parent panel. The
    // palette() entries take the desktop's colours, so light and dark themes both stay readable.
    return QStringLiteral("QWidget { font-size: 13px; }"
                          "QLabel { color: palette(window-text); background: transparent; }"
                          "QPushButton { color: palette(button-text); }");
}

void makePictureButton(QAbstractButton* b, const QPixmap& pm)
{
    b->setObjectName(QStringLiteral("pictureButton"));
    b->setIcon(QIcon(pm));
    // Without this the icon would be drawn at the style's default size and a larger picture scaled
    // down.
    b->setIconSize(pm.size());
    // Reached by Tab, and pressed by Space or Return; a click leaves the
    // focus where it was (in the chat, say).
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::ArrowCursor);
}

void makeStepperArrow(QAbstractButton* b, int x, int y, bool right)
{
    // (22 - 15) / 2 gives 3, so the copy keeps columns 3 to 17 of the picture. The right arrow's
    // button then starts at x + 7 and ends where the full box would.
    const int cut = (kStepperArrowBox - kStepperArrowWidth) / 2;
    const QPixmap full = greyMasked(right ? QStringLiteral("arrow-right.png") : QStringLiteral("arrow-left.png"),
                                    kStepperArrowBox, kStepperArrowBox);
    makePictureButton(b, full.copy(cut, 0, kStepperArrowWidth, full.height()));
    // The left arrow keeps its left edge, the right one its right edge.
    b->setGeometry(right ? x + kStepperArrowBox - kStepperArrowWidth : x, y, kStepperArrowWidth, kStepperArrowBox);
}

QString whiteBoxSheet(const char* type)
{
    // arg() fills in both places marked %1. The border is equally wide in both states, so the
    // content does not shift when the focus arrives.
    return QStringLiteral("%1 { background: white; color: black; border: 2px solid #3b4656; }"
                          " %1:focus { border: 2px solid #ffcf4a; }")
        .arg(QLatin1String(type));
}

void showValue(QLabel* l, const QString& text)
{
    constexpr int kPanelPx = 11;
    constexpr int kSmallestPx = 8;
    l->ensurePolished(); // measured in the font the panel's sheet gives it
    QFont f = l->font();
    const int room = l->width() - 2;
    int px = kPanelPx;
    QString shown = text;
    // Tries 11, 10, 9 and 8 pixels and stops at the first that fits. In a label 60 pixels wide the
    // text may take 58.
    for (;; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text) <= room)
            break;
        if (px == kSmallestPx) {
            shown = QFontMetrics(f).elidedText(text, Qt::ElideRight, room);
            break;
        }
    }
    const QString sheet = px == kPanelPx ? QString() : QStringLiteral("font-size: %1px;").arg(px);
    // Setting a sheet makes Qt style the label again, so it is done only on a change. The empty
    // sheet gives a label that was shrunk earlier the panel's size back.
    if (l->styleSheet() != sheet)
        l->setStyleSheet(sheet);
    l->setToolTip(shown == text ? QString() : text);
    l->setText(shown);
}

void fitButtonText(QAbstractButton* b)
{
    constexpr int kPanelPx = 11;
    constexpr int kSmallestPx = 8;
    constexpr int kPadding = 6; // the frame and a little air either side
    b->ensurePolished();
    QFont f = b->font();
    int px = kPanelPx;
    // The loop ends at 8 without measuring, so that size is used even if the words are still too
    // wide.
    for (; px > kSmallestPx; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(b->text()) + kPadding <= b->width())
            break;
    }
    if (px < kPanelPx)
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton { font-size: %1px; }").arg(px));
}

void makeValueLabel(QLabel* l)
{
    l->setAlignment(Qt::AlignCenter);
    // Keeps a value that happens to contain markup characters from being read as rich text.
    l->setTextFormat(Qt::PlainText);
}

} // namespace pm::style
