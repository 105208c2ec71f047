#include "meshpanel.h"

#include "chatlines.h"
#include "meshcontext.h"

#include "shell/panel.h"
#include "shell/style.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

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

ChatControls makeChatControls(QWidget* panel, int maxInput, MeshContext& ctx)
{
    ChatControls c;
    c.box = new QPlainTextEdit(panel);
    c.box->setObjectName(QStringLiteral("txtChat"));
    c.box->setReadOnly(true);
    c.box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // In the tab chain, to be read line by line; Tab goes on from it.
    c.box->setFocusPolicy(Qt::StrongFocus);
    c.box->setTabChangesFocus(true);
    c.box->setAccessibleName(QCoreApplication::translate("pm::netui::Chat", "Chat"));
    c.box->setStyleSheet(style::whiteBoxSheet("QPlainTextEdit"));

    c.input = new QLineEdit(panel);
    c.input->setObjectName(QStringLiteral("txtChatInput"));
    c.input->setMaxLength(maxInput);
    c.input->setAccessibleName(QCoreApplication::translate("pm::netui::Chat", "Chat message"));

    constexpr int kArrowSize = 22;
    c.send = new QPushButton(panel);
    c.send->setObjectName(QStringLiteral("cmbChat"));
    c.send->setIcon(QIcon(style::greyMasked(QStringLiteral("arrow-right.png"), kArrowSize, kArrowSize)));
    c.send->setIconSize(QSize(18, 18));
    c.send->setToolTip(QCoreApplication::translate("pm::netui::Chat", "Send"));
    c.send->setAccessibleName(c.send->toolTip());
    c.send->setFocusPolicy(Qt::TabFocus); // Return in the input sends as well
    c.send->setStyleSheet(
        QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d4c60, stop:1 "
                       "#243040); border: 1px solid #6b7f99; border-radius: 3px; }"
                       "QPushButton:disabled { background: #2a323d; border-color: #46505e; }"
                       "QPushButton:pressed { background: #1c2533; }"
                       "QPushButton:focus { border: 1px solid #ffcf4a; }"));
    c.send->setEnabled(false);

    QObject::connect(c.input, &QLineEdit::textChanged, c.send,
                     [send = c.send](const QString& text) { send->setEnabled(chatTextToSend(text)); });
    QObject::connect(c.send, &QPushButton::clicked, c.input, [&ctx, input = c.input] { sendChatInput(ctx, input); });
    QObject::connect(c.input, &QLineEdit::returnPressed, c.send, [send = c.send] {
        if (send->isEnabled())
            send->click();
    });
    return c;
}

bool chatTextToSend(const QString& text)
{
    return !text.trimmed().isEmpty();
}

void showChatText(QPlainTextEdit* box, const QString& text)
{
    box->setPlainText(QString(text).replace(kChatLineBreak, QStringLiteral("\n")));
}

void scrollChatToEnd(QPlainTextEdit* box)
{
    box->moveCursor(QTextCursor::End);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

void announceChatLine(MeshContext& ctx, QPlainTextEdit* box, const QString& line)
{
    const QString text = box->toPlainText();
    QAccessibleTextInsertEvent e(box, int(text.size() - line.size()), line);
    ctx.announce(e);
}

void sendChatInput(MeshContext& ctx, QLineEdit* input)
{
    const QString text = input->text();
    if (!chatTextToSend(text))
        return;
    ctx.net().sendChatLine(text);
    ctx.AddChatLine(QCoreApplication::translate("pm::netui::Chat", "You: %1").arg(text));
    input->clear();
    input->setFocus();
}

} // namespace pm::netui
