#include "meshpanel.h"

#include "meshcontext.h"

#include "shell/panel.h"

#include <QLineEdit>
#include <QPushButton>

namespace pm::netui {

void dressMeshPanel(Panel& panel)
{
    panel.imgIcon->move(5, 4);
    // The text starts right after the 16-pixel icon (5..21).
    panel.lblCaption->setStyleSheet(
        QStringLiteral("QLabel#lblCaption { padding-left: 19px; letter-spacing: -0.8px; }"));
    // Buttons here are disabled at times ("Join game" with nothing listed,
    // "Start game" alone, OK without a name) and must look it. A rule added
    // to the panel's sheet once its children exist was not applied to them,
    // so each button carries it.
    for (QPushButton* b : panel.findChildren<QPushButton*>(QStringLiteral("textButton")))
        b->setStyleSheet(QStringLiteral("QPushButton:disabled { color: #7a8593; background: #232b36;"
                                        " border-color: #3e4958; }"));
}

void sendChatInput(MeshContext& ctx, QLineEdit* input)
{
    const QString text = input->text();
    if (text.isEmpty())
        return;
    ctx.net().sendChatLine(text);
    ctx.AddChatLine(QStringLiteral("You: ") + text);
    input->clear();
    input->setFocus();
}

} // namespace pm::netui
