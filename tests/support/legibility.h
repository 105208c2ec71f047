#pragma once
// Whether the words on a box can be read: the contrast between a control's
// background and its text, measured on what the X server really shows.

#include <QColor>
#include <QImage>
#include <QString>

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

} // namespace pm::test
