#include "meshpanel.h"

#include "shell/panel.h"

namespace pm::netui {

void dressMeshPanel(Panel& panel)
{
    panel.imgIcon->move(5, 4);
    // The text starts right after the 16-pixel icon (5..21).
    panel.lblCaption->setStyleSheet(
        QStringLiteral("QLabel#lblCaption { padding-left: 19px; letter-spacing: -0.8px; }"));
}

} // namespace pm::netui
