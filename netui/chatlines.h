#pragma once
// The chat boxes' text: lines joined by CR LF, the oldest first, never more
// than a screenful the player can scroll through.

#include <QString>

namespace pm::netui {

inline constexpr int kMaxChatLines = 25;
inline const QString kChatLineBreak = QStringLiteral("\r\n");

// The text cut to its last 25 lines (unchanged when it holds no more).
QString TrimChatLines(const QString& text);

// The box's text with one more line at the end, trimmed.
QString appendChatLine(const QString& text, const QString& line);

} // namespace pm::netui
