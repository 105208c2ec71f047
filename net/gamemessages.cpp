/*
 * Turns typed game messages into transport messages and back, and checks what arrives from peers.
 * encode() writes the id and then the fields; decode() reads them in the same order through
 * readFields(), so a change to one side needs the same change in the other. Decoding keeps two
 * questions apart: whether the message is well formed, and whether valuesInRange() accepts its
 * values. The text and position helpers are not called by decode(), so their callers get raw
 * values until they apply them. Transport notifications take a separate path,
 * decodeNotification(), with kinds of their own.
 */
#include "net/gamemessages.h"

#include "shell/matchsettings.h"

#include <algorithm>

namespace pm::net {
namespace {

// Joins several lambdas into one visitor for std::visit. Where a lambda for the exact type and a
// generic `const auto&` one both fit, overload resolution prefers the exact one, so the generic
// lambda serves as the fallback.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (the fuzzer's clang).
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Reads a String and holds it to a cap. The transport already refuses a
// String longer than the bytes that carry it, so the read never allocates
// more than the message itself.
QString readCapped(transport::Message& m, qsizetype cap, bool& overCap)
{
    QString s = m.readString();
    // Only flags the excess: the text is still returned and the message stays readable, so
    // decode() has to test overCap as well as ok().
    if (s.size() > cap)
        overCap = true;
    return s;
}

// The fields after the id; nullopt when the id is unknown. Field errors show
// in m.ok() or overCap, checked by the caller.
std::optional<GameMessage> readFields(qint32 id, transport::Message& m, bool& overCap)
{
    // Switches on the raw number, so an id outside MsgId needs no cast. There is no default: 6, 17
    // or -1 drops through to the nullopt at the end.
    switch (id) {
    case qint32(MsgId::MsgScoreLimit):
        return MsgScoreLimit{m.readByte()};
    case qint32(MsgId::MsgTimeLimit):
        return MsgTimeLimit{m.readByte()};
    case qint32(MsgId::MsgDifficulty):
        return MsgDifficulty{m.readByte()};
    case qint32(MsgId::MsgInterval):
        return MsgInterval{m.readByte()};
    case qint32(MsgId::MsgStartGame):
        return MsgStartGame{};
    case qint32(MsgId::MsgEndGame):
        return MsgEndGame{};
    case qint32(MsgId::MsgScore):
        return MsgScore{m.readLong()};
    case qint32(MsgId::MsgChat):
        return MsgChat{readCapped(m, kMaxChatUnits, overCap)};
    case qint32(MsgId::MsgAttack): {
        // Named reads: the order of the fields is the order of the wire.
        const qint32 avatar = m.readLong();
        const qint32 left = m.readLong();
        const qint32 top = m.readLong();
        return MsgAttack{avatar, left, top};
    }
    case qint32(MsgId::MsgVictimKilled):
        return MsgVictimKilled{readCapped(m, kMaxNameUnits, overCap)};
    case qint32(MsgId::MsgVictimSurvived):
        return MsgVictimSurvived{readCapped(m, kMaxNameUnits, overCap)};
    case qint32(MsgId::MsgAttackCancelled):
        return MsgAttackCancelled{};
    case qint32(MsgId::MsgPaused):
        return MsgPaused{};
    case qint32(MsgId::MsgReturned):
        return MsgReturned{};
    case qint32(MsgId::MsgKicked):
        return MsgKicked{};
    case qint32(MsgId::MsgEncounterNews): {
        const quint8 event = m.readByte();
        const qint32 player = m.readLong();
        return MsgEncounterNews{event, player};
    }
    }
    return std::nullopt;
}

// Characters a peer's text may not carry into a chat box: they would break
// the line or reorder how it reads.
bool breaksLine(char16_t c)
{
    // Looks at one UTF-16 unit at a time. Half of a surrogate pair has a category of its own and
    // matches nothing here, so characters outside the basic plane pass intact.
    switch (QChar::category(char32_t(c))) {
    case QChar::Other_Control:       // C0, DEL, C1 (CR, LF, NEL, VT, FF, ...)
    case QChar::Separator_Line:      // U+2028
    case QChar::Separator_Paragraph: // U+2029
        return true;
    default:
        break;
    }
    // Bidirectional embeddings, overrides and isolates.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

MsgId idOf(const GameMessage& message)
{
    return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::kId; }, message);
}

bool isHostOnly(MsgId id)
{
    // A new message that only the host may send has to be listed here; the default treats it as
    // open to everyone.
    switch (id) {
    case MsgId::MsgScoreLimit:
    case MsgId::MsgTimeLimit:
    case MsgId::MsgDifficulty:
    case MsgId::MsgInterval:
    case MsgId::MsgStartGame:
    case MsgId::MsgKicked:
        return true;
    default:
        return false;
    }
}

transport::Message encode(const GameMessage& message)
{
    transport::Message m;
    m.writeLong(qint32(idOf(message)));
    // The generic lambda at the end also accepts a new type that has fields but no lambda here.
    // That compiles, sends the id alone, and the receiver finds the fields missing.
    std::visit(Overloaded{
                   [&](const MsgScoreLimit& x) { m.writeByte(x.scoreLimit); },
                   [&](const MsgTimeLimit& x) { m.writeByte(x.level); },
                   [&](const MsgDifficulty& x) { m.writeByte(x.level); },
                   [&](const MsgInterval& x) { m.writeByte(x.level); },
                   [&](const MsgScore& x) { m.writeLong(x.score); }, [&](const MsgChat& x) { m.writeString(x.line); },
                   [&](const MsgAttack& x) {
                       // All three fields are Longs, so swapping two of them here or in
                       // readFields() would still decode as Ok, with the values exchanged.
                       m.writeLong(x.avatar);
                       m.writeLong(x.left);
                       m.writeLong(x.top);
                   },
                   [&](const MsgVictimKilled& x) { m.writeString(x.victimName); },
                   [&](const MsgVictimSurvived& x) { m.writeString(x.victimName); },
                   [&](const MsgEncounterNews& x) {
                       m.writeByte(x.event);
                       m.writeLong(x.player);
                   },
                   [](const auto&) {}, // the messages without fields
               },
               message);
    return m;
}

DecodeResult decode(transport::Message message)
{
    // Starts as Malformed with inRange false, so each early return below reports a failure without
    // setting anything.
    DecodeResult r;
    message.rewind();
    const qint32 id = message.readLong();
    if (!message.ok())
        return r; // no id: Malformed
    r.rawId = id;
    bool overCap = false;
    std::optional<GameMessage> typed = readFields(id, message, overCap);
    // Tested before the end of the message is, because the fields of an unknown id were never read
    // and would otherwise count as trailing data.
    if (!typed) {
        r.status = DecodeStatus::UnknownId;
        return r;
    }
    // ok() covers a missing or mistyped field, atEnd() surplus ones. A MsgInterval with two Bytes
    // after its id reads the first correctly and fails on the second; rawId still tells which
    // message it was.
    if (!message.ok() || !message.atEnd() || overCap)
        return r;
    r.status = DecodeStatus::Ok;
    // Has to come before the move below, which empties the value. A score limit of 40 gives Ok
    // with inRange false, so usable() is false.
    r.inRange = valuesInRange(*typed);
    r.message = std::move(typed);
    return r;
}

bool validScoreLimit(int scoreLimit)
{
    // Both ends count: 50 and 250 pass, while 251 to 255 fit in the Byte but are refused.
    return scoreLimit >= kMinScoreLimit && scoreLimit <= kMaxScoreLimit;
}

bool validTimeLimitLevel(int level)
{
    // The bound follows the table's size, so adding or removing an entry changes which levels are
    // accepted from peers.
    return level >= 0 && level < int(match::kTimeLimits.size());
}

bool validDifficultyLevel(int level)
{
    return level >= 0 && level < int(match::kDifficulties.size());
}

bool validIntervalLevel(int level)
{
    return level >= 0 && level < int(match::kIntervals.size());
}

bool validAvatar(qint32 avatar)
{
    return avatar >= 0 && avatar < kAvatarCount;
}

bool valuesInRange(const GameMessage& message)
{
    // Types without a lambda here pass unchecked, so a new message with a bounded field needs its
    // own. An event of 6 passes and 7 fails; for an attack only the avatar counts.
    return std::visit(Overloaded{
                          [](const MsgScoreLimit& x) { return validScoreLimit(x.scoreLimit); },
                          [](const MsgTimeLimit& x) { return validTimeLimitLevel(x.level); },
                          [](const MsgDifficulty& x) { return validDifficultyLevel(x.level); },
                          [](const MsgInterval& x) { return validIntervalLevel(x.level); },
                          [](const MsgAttack& x) { return validAvatar(x.avatar); },
                          [](const MsgEncounterNews& x) { return x.event < kEncounterEvents; },
                          [](const auto&) { return true; },
                      },
                      message);
}

qint32 clampPerMille(qint32 perMille)
{
    // For example, -5 becomes 0 and 1500 becomes 1001.
    return std::clamp(perMille, kMinPerMille, kMaxPerMille);
}

QString chatLineFromPeer(const QString& text)
{
    QString line = text;
    // Replaces unit for unit, so the length stays the same and a CR LF pair becomes two spaces.
    for (QChar& c : line) {
        if (breaksLine(c.unicode()))
            c = u' ';
    }
    return line;
}

QString peerName(const QString& name)
{
    qsizetype keep = std::min(name.size(), kMaxNameUnits);
    // The first test guards name[keep], which exists only when the name is being cut; keep is then
    // 13, so keep - 1 is valid too. With a pair at indexes 12 and 13, keep drops to 12 and the
    // whole character goes.
    if (keep < name.size() && name[keep - 1].isHighSurrogate() && name[keep].isLowSurrogate())
        --keep; // half a character would show as a box
    return chatLineFromPeer(name.left(keep));
}

std::optional<Notification> decodeNotification(transport::Message message)
{
    message.rewind();
    Notification n;
    n.rawKind = message.readLong();
    if (!message.ok())
        return std::nullopt;
    switch (n.rawKind) {
    case kNotePlayerJoined:
    case kNotePlayerLeft:
        n.kind = n.rawKind == kNotePlayerJoined ? Notification::Kind::PlayerJoined : Notification::Kind::PlayerLeft;
        // The value is discarded, but the read is needed to move on to the player id behind it.
        message.readLong(); // player type, always 0, not used
        n.playerId = message.readLong();
        // One check after both reads is enough, since a failed read still shows in ok() here.
        if (!message.ok() || !message.atEnd() || n.playerId == 0)
            return std::nullopt;
        return n;
    case kNoteBecameHost:
    case kNoteSessionLost:
    case kNoteNoSuccessor:
        n.kind = n.rawKind == kNoteBecameHost ? Notification::Kind::BecameHost : Notification::Kind::SessionLost;
        // These kinds have no fields, so the message must end right after the kind.
        if (!message.atEnd())
            return std::nullopt;
        return n;
    default:
        return n;
    }
}

} // namespace pm::net
