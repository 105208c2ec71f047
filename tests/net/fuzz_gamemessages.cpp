// libFuzzer target for the game message decoder. Besides not crashing or
// allocating past what the input holds, whatever decodes must encode back to
// the very same bytes and decode again to an equal message with the same
// range verdict: the decoder accepts exactly one spelling of each message.
// The peer-text helpers must leave nothing that breaks a chat line. The same
// bytes read as a transport notification either decode whole, with a player
// id for a join or a leave, or are refused.
#include "net/chatline.h"
#include "net/gamemessages.h"

#include <cstdint>

using namespace pm::net;
using pm::transport::Message;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void checkOneLine(const QString& original, const QString& shown)
{
    check(shown.size() == original.size());
    for (QChar c : shown)
        check(c != u'\r' && c != u'\n' && c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x85));
}

bool known(qint32 id)
{
    return (id >= 0 && id <= 16 && id != 6);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<Notification> n = decodeNotification(Message::fromBytes(bytes))) {
        const bool aboutAPlayer
            = n->kind == Notification::Kind::PlayerJoined || n->kind == Notification::Kind::PlayerLeft;
        check(aboutAPlayer == (n->playerId != 0));
    }
    const DecodeResult r = decode(Message::fromBytes(bytes));
    check(r.message.has_value() == (r.status == DecodeStatus::Ok));
    if (r.status == DecodeStatus::UnknownId)
        check(!known(r.rawId));
    if (r.status != DecodeStatus::Ok)
        return 0;

    check(known(r.rawId) && qint32(idOf(*r.message)) == r.rawId);
    const Message again = encode(*r.message);
    check(again.bytes() == bytes);
    const DecodeResult second = decode(again);
    check(second.status == DecodeStatus::Ok && *second.message == *r.message && second.inRange == r.inRange);

    if (const auto* chat = std::get_if<MsgChat>(&*r.message)) {
        check(chat->line.size() <= kMaxChatUnits);
        checkOneLine(chat->line, chatLineFromPeer(chat->line));
        // Under its sender's name, whatever it says, on one line.
        const ChatLine shown = chatLineFromSender(QStringLiteral("Bert"), QStringLiteral("Bert (2)"), chat->line);
        check(shown.names.size() == 1 && shown.names.first() == std::pair<qsizetype, qsizetype>(0, 8));
        check(shown.text.startsWith(QStringLiteral("Bert (2)")));
        checkOneLine(shown.text, shown.text);
        const QString name = peerName(chat->line);
        check(name.size() <= kMaxNameUnits);
    }
    if (const auto* attack = std::get_if<MsgAttack>(&*r.message)) {
        const qint32 left = clampPerMille(attack->left);
        check(left >= kMinPerMille && left <= kMaxPerMille);
    }
    return 0;
}
