#include "net/chatline.h"

#include "net/gamemessages.h"

namespace pm::net {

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
