#pragma once
// Whether the words on a box can be read: the contrast between a control's
// background and its text, measured on what the X server really shows.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

namespace pm::test {

// The contrast ratio of two colours as accessibility guidelines define it:
// 1 for equal colours, 21 for black on white. Body text wants 4.5 or more.
double contrastRatio(const QColor& a, const QColor& b);

// The strongest contrast between the picture's most common colour (the
// background) and any of its pixels (the text's cores).
double textContrast(const QImage& picture);

// The widget's area as the screen shows it (needs a real display).
QImage grabFromScreen(QWidget* w);

// Every label and button with text in the window, each as "text: ratio";
// the lowest ratio goes to *lowest.
QStringList contrastReport(QWidget* window, double* lowest);

// Whether the label shows the whole text at its own font (bold, if asked):
// a misfit is added to `misfits` as "text needs WxH in WxH". A wrapping
// label may take more lines, never more height. The label is left as it was.
void checkLabelFits(QStringList& misfits, QLabel* label, const QString& text, bool bold = false);

// What body text needs to be read with ease.
inline constexpr double kReadable = 4.5;

// With PM_SCREENSHOT_DIR set, the whole screen is kept for a person to judge.
void keepScreenshot(const QString& name);

struct Measured {
    QString text; // the box's text, or the window's title
    double lowest = 0;
    QStringList report;
};

// Runs `open`, which shows a modal message box and waits in it; measures the
// box once the server has drawn it, then closes it with its first button.
Measured measureModalBox(const std::function<void()>& open, const QString& shotName);

// Waits until the window is drawn, then measures it.
Measured measureWindow(QWidget* window, const QString& shotName);

} // namespace pm::test
