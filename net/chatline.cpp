#include "net/chatline.h"

#include "net/gamemessages.h"

namespace pm::net {

ChatLine ChatLine::withNames(const QString& pattern, const QStringList& playerNames, const QStringList& plainTexts)
{
    ChatLine line;
    qsizetype from = 0;
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'%' || !pattern[i + 1].isDigit())
            continue;
        const qsizetype n = pattern[i + 1].digitValue();
        if (n < 1 || n > playerNames.size() + plainTexts.size())
            continue;
        line.plain(pattern.mid(from, i - from));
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
    static const QString kForms[] = {QStringLiteral(": "), QStringLiteral(" whispers: ")};
    if (!senderWireName.isEmpty())
        for (const QString& form : kForms)
            if (shown.startsWith(senderWireName + form))
                return ChatLine().name(senderShownName).plain(form + shown.mid(senderWireName.size() + form.size()));
    return ChatLine().name(senderShownName).plain(QStringLiteral(": ") + shown);
}

ChatLine kickNoticeOrChat(const QString& senderWireName, const QString& senderShownName, const QString& line,
                          bool fromHost, const QStringList& knownNames)
{
    const QString shown = chatLineFromPeer(line);
    const QString prefix = senderWireName + QStringLiteral(" kicks ");
    if (fromHost && !senderWireName.isEmpty() && shown.startsWith(prefix)) {
        const QString kicked = shown.mid(prefix.size());
        if (knownNames.contains(kicked))
            return ChatLine().name(senderShownName).plain(QStringLiteral(" kicks ")).name(kicked);
    }
    return chatLineFromSender(senderWireName, senderShownName, line);
}

} // namespace pm::net
