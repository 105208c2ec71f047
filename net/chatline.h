#pragma once
// One line of the chat box as the game builds it: plain text, and the spans
// of it that name a player, which the box shows in a style of their own
// (bold) so that a name can never be typed: a peer's text is always plain.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace pm::net {

struct ChatLine {
    QString text;
    // [start, start + length) of `text`: a player's name.
    QList<std::pair<qsizetype, qsizetype>> names;

    ChatLine() = default;
    // A line without names (the game's own words, or text set directly).
    ChatLine(const QString& plainText) : text(plainText) { } // NOLINT: a plain text is a line
    ChatLine(const char16_t* plainText) : text(QString::fromUtf16(plainText)) { }

    ChatLine& name(const QString& n)
    {
        names.append({text.size(), n.size()});
        text += n;
        return *this;
    }
    ChatLine& plain(const QString& t)
    {
        text += t;
        return *this;
    }
    bool operator==(const ChatLine&) const = default;

    // A line from a (translated) pattern whose %1, %2, ... stand for the
    // players' names first and then for plain texts (a player's words), so
    // that a language may put them where it likes; what is put in is never
    // read as a pattern itself.
    static ChatLine withNames(const QString& pattern, const QStringList& playerNames,
                              const QStringList& plainTexts = {});
};

// A chat line as a peer sent it (MsgChat), shown as the session's name for
// its sender followed by what the sender wrote, on one line. The sender's
// own forms ("Name: text", "Name whispers: text", where Name is the name
// the transport gives for the sender) lose their prefix, which the sender
// wrote itself, and get the session's name in its place; anything else,
// a notice's imitation included, shows as the sender's chat in full.
ChatLine chatLineFromSender(const QString& senderWireName, const QString& senderShownName, const QString& line);

// The host's kick notice ("Host kicks Name"), shown as a notice only from
// the host and only for a name the session knows; anything else is chat.
ChatLine kickNoticeOrChat(const QString& senderWireName, const QString& senderShownName, const QString& line,
                          bool fromHost, const QStringList& knownNames);

} // namespace pm::net
