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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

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

namespace {
const QString kContinuation = QStringLiteral("\u21B3 "); // ↳
const QColor kContinuationColour(0x70, 0x78, 0x82);
} // namespace

ChatBox::ChatBox(QWidget* parent) : QPlainTextEdit(parent)
{
    // The box breaks its lines itself, to mark where one goes on.
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

QString ChatBox::text() const
{
    QStringList texts;
    for (const net::ChatLine& l : m_lines)
        texts << l.text;
    return texts.join(kChatLineBreak);
}

void ChatBox::setText(const QString& text)
{
    m_lines.clear();
    if (!text.isEmpty())
        for (const QString& line : TrimChatLines(text).split(kChatLineBreak))
            m_lines.append(net::ChatLine(line));
    render();
}

void ChatBox::append(const net::ChatLine& line)
{
    // A box set to nothing holds one empty line, as its text does.
    const bool wasEmpty = m_lines.isEmpty();
    if (wasEmpty)
        m_lines.append(net::ChatLine());
    m_lines.append(line);
    int dropped = 0;
    while (m_lines.size() > kMaxChatLines) {
        m_lines.removeFirst();
        ++dropped;
    }
    if (wasEmpty || textWidth() != m_renderedWidth || font() != m_renderedFont
        || m_blocksPerLine.size() != m_lines.size() - 1 + dropped) {
        render();
    } else {
        // Only what changed: the oldest lines' blocks go, the new one's come.
        QTextCursor c(document());
        int blocks = 0;
        for (int i = 0; i < dropped; ++i)
            blocks += m_blocksPerLine.takeFirst();
        if (blocks > 0) {
            c.movePosition(QTextCursor::Start);
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, blocks);
            c.removeSelectedText();
        }
        c.movePosition(QTextCursor::End);
        m_newestFirstBlock = document()->blockCount();
        m_blocksPerLine.append(renderLine(c, line, false));
    }
    // The newest line in view, from its start when it takes more than the
    // box shows.
    scrollChatToEnd(this);
    QTextCursor newest(document()->findBlockByNumber(m_newestFirstBlock));
    setTextCursor(newest);
    ensureCursorVisible();
}

// The width a line may take: the box less its frame and its scroll bar
// (always shown), known before the box is laid out or shown.
int ChatBox::textWidth() const
{
    const int bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : verticalScrollBar()->sizeHint().width();
    return contentsRect().width() - bar;
}

void ChatBox::resizeEvent(QResizeEvent* e)
{
    QPlainTextEdit::resizeEvent(e);
    if (textWidth() != m_renderedWidth)
        render();
}

void ChatBox::changeEvent(QEvent* e)
{
    QPlainTextEdit::changeEvent(e);
    // A style sheet or a font that comes later measures the lines anew, if
    // it changes the font or the room they have (laying out every line
    // again for nothing is what an incoming line must not wait for).
    if ((e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        && (font() != m_renderedFont || textWidth() != m_renderedWidth))
        render();
}

void ChatBox::render()
{
    m_renderedWidth = textWidth();
    m_renderedFont = font();
    document()->clear();
    m_blocksPerLine.clear();
    QTextCursor c(document());
    m_newestFirstBlock = 0;
    for (int i = 0; i < m_lines.size(); ++i) {
        m_newestFirstBlock = i == 0 ? 0 : document()->blockCount();
        m_blocksPerLine.append(renderLine(c, m_lines[i], i == 0));
    }
}

// One line at the cursor, broken where the box would wrap it, every piece
// after the first on a block of its own below the arrow; how many blocks.
int ChatBox::renderLine(QTextCursor& c, const net::ChatLine& line, bool firstBlock)
{
    // As the box would wrap it: the document margin either side, a cursor.
    const qreal room = std::max<qreal>(20, m_renderedWidth - 2 * document()->documentMargin() - 1);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat mark;
    mark.setForeground(kContinuationColour);
    const qreal markWidth = QFontMetricsF(font()).horizontalAdvance(kContinuation);

    // Where the line breaks, measured with its names in bold.
    QTextLayout layout(line.text, font());
    QList<QTextLayout::FormatRange> ranges;
    for (const auto& [start, length] : line.names)
        ranges.append({int(start), int(length), bold});
    layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<std::pair<int, int>> pieces;
    layout.beginLayout();
    for (bool first = true;; first = false) {
        QTextLine tl = layout.createLine();
        if (!tl.isValid())
            break;
        tl.setLineWidth(first ? room : room - markWidth);
        pieces.append({tl.textStart(), tl.textLength()});
    }
    layout.endLayout();
    if (pieces.isEmpty())
        pieces.append({0, 0});
    for (int p = 0; p < pieces.size(); ++p) {
        if (!firstBlock || p > 0)
            c.insertBlock();
        if (p > 0)
            c.insertText(kContinuation, mark);
        auto [from, length] = pieces[p];
        // A continuation starts at its first word.
        while (p > 0 && length > 0 && line.text[from].isSpace()) {
            ++from;
            --length;
        }
        for (int at = from; at < from + length;) {
            // The stretch up to the next change between name and text.
            bool inName = false;
            int end = from + length;
            for (const auto& [start, len] : line.names) {
                if (at >= start && at < start + len) {
                    inName = true;
                    end = std::min<int>(end, int(start + len));
                } else if (start > at) {
                    end = std::min<int>(end, int(start));
                }
            }
            c.insertText(line.text.mid(at, end - at), inName ? bold : plain);
            at = end;
        }
    }
    return int(pieces.size());
}

QStringList ChatBox::shownLines() const
{
    QStringList out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

QStringList ChatBox::boldOn(int shownLine) const
{
    QStringList out;
    const QTextBlock b = document()->findBlockByNumber(shownLine);
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().fontWeight() == QFont::Bold)
            out << it.fragment().text();
    return out;
}

ChatControls makeChatControls(QWidget* panel, int maxInput, MeshContext& ctx)
{
    ChatControls c;
    c.box = new ChatBox(panel);
    c.box->setObjectName(QStringLiteral("txtChat"));
    c.box->setReadOnly(true);
    c.box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    if (auto* chat = qobject_cast<ChatBox*>(box))
        chat->setText(text);
    else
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
    // The name span is "You" as the language says it; the text stays plain.
    const QString you = QCoreApplication::translate("pm::netui::Chat", "You");
    ctx.AddChatLine(net::ChatLine::withNames(QCoreApplication::translate("pm::netui::Chat", "%1: %2"), {you}, {text}));
    input->clear();
    input->setFocus();
}

} // namespace pm::netui
