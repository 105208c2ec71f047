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
// A centred transparent text label.
void makeValueLabel(QLabel* l);

} // namespace pm::style
