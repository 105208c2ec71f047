#pragma once
// What the network program's panels share beyond the common title strip.

#include "net/chatline.h"

#include <QList>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QStringList>

class QLineEdit;
class QPushButton;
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

// The chat box of the lobby and the match panel: its last 25 lines, each
// on a line of its own. A player's name shows in bold, the rest plain, so
// that no text a peer types can look like a name; a line too long for the
// box goes on below an arrow ("↳ ") instead of wrapping into what would
// read as a new line.
class ChatBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatBox(QWidget* parent);

    // The lines joined by CR LF (the box's text as the design has it).
    QString text() const;
    const QList<net::ChatLine>& lines() const { return m_lines; }
    // Replaces everything (a text of lines joined by CR LF, no names).
    void setText(const QString& text);
    // One more line at the end, the oldest dropped past 25; the newest in view.
    void append(const net::ChatLine& line);
    // The lines as drawn, continuation lines included.
    QStringList shownLines() const;
    // The spans drawn in bold on that drawn line.
    QStringList boldOn(int shownLine) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int textWidth() const;
    void render();
    int renderLine(QTextCursor& c, const net::ChatLine& line, bool firstBlock);

    QList<net::ChatLine> m_lines;
    QList<int> m_blocksPerLine; // how many lines each takes, as drawn
    int m_renderedWidth = -1;
    QFont m_renderedFont;
    int m_newestFirstBlock = 0; // where the newest line starts, as drawn
};

// The chat box, its input and the send button as the lobby and the match
// panel show them, wired alike: the send button is enabled only while the
// input holds text, and Enter sends as the button does (sendChatInput).
// The panel places them.
struct ChatControls {
    ChatBox* box;
    QLineEdit* input;
    QPushButton* send;
};
ChatControls makeChatControls(QWidget* panel, int maxInput, MeshContext& ctx);
// Shows a chat text (lines joined by CR LF) in the box, no names in it.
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
