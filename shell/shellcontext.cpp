#include "shellcontext.h"

#include "dialogs.h"
#include "panel.h"
#include "style.h"

#include <QMessageBox>

namespace pm {

ShellContext::~ShellContext()
{
    delete m_dlgMinimize;
    delete m_dlgExit.data();
}

void ShellContext::messageBox(QWidget* parent, const QString& text)
{
    // Parented to its panel so it opens over it and above it, but dressed in
    // the desktop's own colours: the panel's light label text would vanish
    // on the box's light background.
    QMessageBox box(QMessageBox::Information, programName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(style::boxStyleSheet());
    box.exec();
}

DlgMinimize& ShellContext::dlgMinimize()
{
    if (!m_dlgMinimize)
        m_dlgMinimize = new DlgMinimize(*this);
    return *m_dlgMinimize;
}

DlgExit& ShellContext::openExitDialog()
{
    if (!m_dlgExit)
        m_dlgExit = new DlgExit(*this, matchPanel());
    return *m_dlgExit;
}

} // namespace pm
