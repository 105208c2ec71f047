#pragma once
// The look shared by all panels: colours, fonts and the masked pictures.

#include <QPixmap>
#include <QString>

class QWidget;
class QLabel;
class QAbstractButton;

namespace pm::style {

// A picture from the resources, or an empty one of the given size when it
// is missing, so a panel never loses its layout.
QPixmap picture(const QString& name, int w = 16, int h = 16);
// A picture whose pure grey (128,128,128) pixels are transparent.
QPixmap greyMasked(const QString& name, int w, int h);
// The panel style sheet. Panels are 150 pixels wide, so their texts are set
// by pixel size and fit whatever the desktop's font settings.
QString panelStyleSheet();
// For a message box or dialog opened over a panel: the desktop's own text
// colours and a readable size, whatever the panel's sheet says.
QString boxStyleSheet();
// A flat, picture-only button (title buttons, stepper arrows).
void makePictureButton(QAbstractButton* b, const QPixmap& pm);
// A stepper's arrow button, placed by the design's 22 x 22 box at (x, y):
// the button keeps only the middle 15 pixels of that width, so neither the
// arrow nor its focus frame lies over the first or last letter of the value
// between the two arrows.
void makeStepperArrow(QAbstractButton* b, int x, int y, bool right);
inline constexpr int kStepperArrowBox = 22;
inline constexpr int kStepperArrowWidth = 15;
// The white boxes on a panel (lists, the chat log), `type` their class
// ("QListWidget", "QPlainTextEdit"): black on white, a dark edge that turns
// the panel's focus colour while the box has the keyboard.
QString whiteBoxSheet(const char* type);
// Shows a value in a label of fixed width (a stepper's value): a text that
// does not fit at the panel's 11 pixels takes a smaller font, down to 8,
// and only a text too wide even then is cut with an ellipsis (the whole
// text stays the label's tooltip then).
void showValue(QLabel* l, const QString& text);
// A panel's text button of fixed size: words that do not fit at the panel's
// 11 pixels take a smaller font, down to 8 (a button cannot wrap or cut).
void fitButtonText(QAbstractButton* b);
// A centred transparent text label.
void makeValueLabel(QLabel* l);

} // namespace pm::style
