#pragma once
// What the network program's panels share beyond the common title strip.

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QString;
class QWidget;

namespace pm {
class Panel;
}

namespace pm::netui {

// The network panels carry their icon a pixel higher, their caption a
// little tighter ("Peltermesh" in bold is wider than the strip beside the
// icon leaves at the panel font), and buttons that look disabled when they
// are. Call it once the panel's controls exist.
void dressMeshPanel(Panel& panel);

class MeshContext;

// The chat box, its input and the send button as the lobby and the match
// panel show them, wired alike: the send button is enabled only while the
// input holds text, and Enter sends as the button does (sendChatInput).
// The panel places them.
struct ChatControls {
    QPlainTextEdit* box;
    QLineEdit* input;
    QPushButton* send;
};
ChatControls makeChatControls(QWidget* panel, int maxInput, MeshContext& ctx);
// Shows a chat text (lines joined by CR LF) as the box's plain text.
void showChatText(QPlainTextEdit* box, const QString& text);
// The newest line in view.
void scrollChatToEnd(QPlainTextEdit* box);
// Tells assistive technology that the line came in at the end of the box.
void announceChatLine(MeshContext& ctx, QPlainTextEdit* box, const QString& line);

// Whether a typed line says anything: one of only spaces is not sent (it
// would show as a bare "You:").
bool chatTextToSend(const QString& text);

// The chat send button of the lobby and the match panel: the line goes to
// everybody else, "You: " + text shows here, and the input is ready again.
void sendChatInput(MeshContext& ctx, QLineEdit* input);

} // namespace pm::netui
