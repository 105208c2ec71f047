/*
 * Turns a peer's line into a ChatLine in the player's language, recording names as spans and
 * adding the peer's words as plain text. kickNoticeOrChat tries the host's kick form first and
 * otherwise falls back to chatLineFromSender; both build their result through withNames.
 */
#include "net/chatline.h"

#include "net/gamemessages.h"

#include <QCoreApplication>

namespace pm::net {

namespace {

// How this screen shows a peer's line: the wire's forms are read in
// English, shown in the player's language.
QString said()
{
    return QCoreApplication::translate("pm::net::Chat", "%1: %2");
}

} // namespace

ChatLine ChatLine::withNames(const QString& pattern, const QStringList& playerNames, const QStringList& plainTexts)
{
    ChatLine line;
    qsizetype from = 0;
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'%' || !pattern[i + 1].isDigit())
            continue;
        const qsizetype n = pattern[i + 1].digitValue();
        // A number out of range, such as %0, stays in the line as written, because from has not
        // moved past it.
        if (n < 1 || n > playerNames.size() + plainTexts.size())
            continue;
        line.plain(pattern.mid(from, i - from));
        // With one name and one text, %2 gives n = 2 and takes plainTexts[2 - 1 - 1], the first
        // text.
        if (n <= playerNames.size())
            line.name(playerNames[n - 1]);
        else
            line.plain(plainTexts[n - 1 - playerNames.size()]);
        from = i + 2;
        ++i;
    }
    return line.plain(pattern.mid(from));
}


ChatLine chatLineFromSender(const QString& senderWireName, const QString& senderShownName, const QString& line)
{
    const QString shown = chatLineFromPeer(line);
    const std::pair<QString, QString> forms[] = {
        {QStringLiteral(": "), said()},
        {QStringLiteral(" whispers: "), QCoreApplication::translate("pm::net::Chat", "%1 whispers: %2")},
    };
    // An empty wire name would reduce the prefix to ": " and strip it from a line that merely
    // starts so.
    if (!senderWireName.isEmpty())
        for (const auto& [form, pattern] : forms)
            if (shown.startsWith(senderWireName + form))
                return ChatLine::withNames(pattern, {senderShownName},
                                           {shown.mid(senderWireName.size() + form.size())});
    return ChatLine::withNames(said(), {senderShownName}, {shown});
}

ChatLine kickNoticeOrChat(const QString& senderWireName, const QString& senderShownName, const QString& line,
                          bool fromHost, const QStringList& knownNames)
{
    const QString shown = chatLineFromPeer(line);
    const QString prefix = senderWireName + QStringLiteral(" kicks ");
    if (fromHost && !senderWireName.isEmpty() && shown.startsWith(prefix)) {
        const QString kicked = shown.mid(prefix.size());
        // The whole rest of the line must equal a known name, so trailing words make it chat.
        if (knownNames.contains(kicked))
            return ChatLine::withNames(QCoreApplication::translate("pm::net::Chat", "%1 kicks %2"),
                                       {senderShownName, kicked});
    }
    return chatLineFromSender(senderWireName, senderShownName, line);
}

} // namespace pm::net
