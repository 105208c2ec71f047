#include "chatlines.h"

#include <QList>

namespace pm::netui {

QString TrimChatLines(const QString& text)
{
    // Where each line after a break starts; a lone CR or LF is part of a line.
    QList<qsizetype> lineStarts;
    for (qsizetype at = text.indexOf(kChatLineBreak); at >= 0; at = text.indexOf(kChatLineBreak, at + 2))
        lineStarts << at + 2;
    const qsizetype lines = lineStarts.size() + 1;
    if (lines <= kMaxChatLines)
        return text;
    return text.mid(lineStarts[lines - kMaxChatLines - 1]);
}

QString appendChatLine(const QString& text, const QString& line)
{
    return TrimChatLines(text + kChatLineBreak + line);
}

} // namespace pm::netui
