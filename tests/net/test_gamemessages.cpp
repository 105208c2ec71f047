/*
 * Tests the wire codec of the game's peer messages and the helpers that turn a peer's text, names
 * and transport notifications into something fit to show. Most checks are table driven: a slot
 * ending in _data fills typed rows, and QTest then runs the slot of the same name once per row,
 * where QFETCH reads the columns back by name. Codec rows start from bytes built by the small
 * helpers below, pass through decode() and, for accepted messages, back through encode(). The text
 * checks compare both the resulting line and the spans that mark names in it. Rows are independent
 * of each other and share no state.
 */
#include "net/chatline.h"
#include "net/gamemessages.h"
#include "net/playernames.h"

#include <QTest>
#include <limits>

using namespace pm::net;
using pm::transport::Message;

// QTest stores row values through Qt's meta-type system, so the two types are registered here for
// use as columns. The macro specialises a Qt template and has to stand at global scope, outside
// any namespace.
Q_DECLARE_METATYPE(GameMessage)
Q_DECLARE_METATYPE(DecodeStatus)

namespace {

// The two ends of the wire's long. They serve as extreme field values and ids, where a careless
// subtraction or negation in a range check would overflow.
constexpr qint32 kIntMin = std::numeric_limits<qint32>::min();
constexpr qint32 kIntMax = std::numeric_limits<qint32>::max();

// Wire forms spelled field by field, independently of encode(), so a change
// of an id or of the order of fields shows up here and not only between two
// copies of this program.
Message longs(std::initializer_list<qint32> values)
{
    // Writes the values in list order, the first being the message id in the codec rows. For
    // example, {9, 3, 17, 1001} is id 9 followed by three long fields.
    Message m;
    for (qint32 v : values)
        m.writeLong(v);
    return m;
}

Message withByte(qint32 id, quint8 value)
{
    // The id goes out as a long and the value as a byte. The distinction matters because fields
    // carry their type: the same number sent as a long is expected to be refused, as the row
    // "setting as a long" checks.
    Message m;
    m.writeLong(id);
    m.writeByte(value);
    return m;
}

Message withString(qint32 id, const QString& value)
{
    Message m;
    m.writeLong(id);
    m.writeString(value);
    return m;
}

Message appendLong(Message m, qint32 v)
{
    // The message is taken by value, so the append helpers extend a copy and can be nested.
    // appendLong(withByte(16, 2), 42) gives id 16, then byte 2, then long 42.
    m.writeLong(v);
    return m;
}

Message appendByte(Message m, quint8 v)
{
    m.writeByte(v);
    return m;
}

Message appendString(Message m, const QString& v)
{
    m.writeString(v);
    return m;
}

// The first `bytes` bytes of a message: a message cut short.
Message cut(const Message& m, qsizetype bytes)
{
    // left() returns the whole array when asked for more than it holds, so a count that is too
    // large would leave the message intact and the row would no longer test a truncated one.
    return Message::fromBytes(m.bytes().left(bytes));
}

QString units(qsizetype n, QChar c = u'x')
{
    // Makes text of an exact length in QString units (UTF-16 code units), the measure the caps are
    // given in. With the default 'x' one character is one unit, so cap and cap + 1 can be hit
    // exactly.
    return QString(n, c);
}

} // namespace

// QTest finds its test functions through the meta-object, which is why they must be private slots
// of a Q_OBJECT class. A function moved out of this section would silently stop running.
class TestGameMessages : public QObject {
    Q_OBJECT
private slots:
    // Every kind, on the wire as peers expect it: decoded from its hand-spelled
    // form, encoded back to the very same bytes, and whether only the host may
    // send it.
    void wireForms_data()
    {
        // The column types are checked against each streamed value at run time, and the names must
        // match the QFETCH calls in wireForms(). The same holds for each _data function below.
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<GameMessage>("message");
        QTest::addColumn<bool>("hostOnly");

        // Taking a GameMessage parameter converts each concrete message type before it is
        // streamed. Streaming a MsgScore directly would give the row a type that differs from its
        // column.
        auto row = [](const char* name, const Message& wire, const GameMessage& message, bool hostOnly) {
            QTest::newRow(name) << wire.bytes() << message << hostOnly;
        };
        row("score limit", withByte(0, 130), MsgScoreLimit{130}, true);
        row("score limit, no limit", withByte(0, 50), MsgScoreLimit{50}, true);
        row("time limit", withByte(1, 9), MsgTimeLimit{9}, true);
        row("difficulty", withByte(2, 4), MsgDifficulty{4}, true);
        row("interval", withByte(3, 6), MsgInterval{6}, true);
        row("start game", longs({4}), MsgStartGame{}, true);
        row("end game", longs({5}), MsgEndGame{}, false);
        row("score", longs({7, 61}), MsgScore{61}, false);
        row("score below zero", longs({7, -40}), MsgScore{-40}, false);
        row("score extremes", longs({7, kIntMin}), MsgScore{kIntMin}, false);
        row("chat", withString(8, QStringLiteral("Ann: hi")), MsgChat{QStringLiteral("Ann: hi")}, false);
        row("chat empty", withString(8, {}), MsgChat{}, false);
        // The cap is inclusive: text of exactly kMaxChatUnits decodes, while one unit more is
        // malformed in hostileInput_data().
        row("chat at cap", withString(8, units(kMaxChatUnits)), MsgChat{units(kMaxChatUnits)}, false);
        row("chat non-latin", withString(8, QStringLiteral("Zoë: 😀 ok")), MsgChat{QStringLiteral("Zoë: 😀 ok")}, false);
        row("attack", longs({9, 3, 17, 1001}), MsgAttack{3, 17, 1001}, false);
        // Decoding hands the two positions over untouched, even -5 and the largest long. Bringing
        // them into range is a separate step, done by clampPerMille().
        row("attack raw values kept", longs({9, 10, -5, kIntMax}), MsgAttack{10, -5, kIntMax}, false);
        row("victim killed", withString(10, QStringLiteral("Bob")), MsgVictimKilled{QStringLiteral("Bob")}, false);
        row("victim killed name at cap", withString(10, units(kMaxNameUnits)), MsgVictimKilled{units(kMaxNameUnits)},
            false);
        row("victim survived", withString(11, QStringLiteral("Bob")), MsgVictimSurvived{QStringLiteral("Bob")}, false);
        row("attack cancelled", longs({12}), MsgAttackCancelled{}, false);
        row("paused", longs({13}), MsgPaused{}, false);
        row("returned", longs({14}), MsgReturned{}, false);
        row("kicked", longs({15}), MsgKicked{}, true);
        row("encounter news", appendLong(withByte(16, 2), 42), MsgEncounterNews{2, 42}, false);
    }
    void wireForms()
    {
        QFETCH(QByteArray, wire);
        QFETCH(GameMessage, message);
        QFETCH(bool, hostOnly);

        const DecodeResult r = decode(Message::fromBytes(wire));
        // A failing QCOMPARE or QVERIFY returns from the slot, so the order matters: the message
        // is dereferenced only after its presence has been checked.
        QCOMPARE(r.status, DecodeStatus::Ok);
        QVERIFY(r.message.has_value());
        QVERIFY(*r.message == message);
        // rawId is a plain number because it must also hold ids that match no known message. The
        // id from idOf() is therefore cast, as QCOMPARE wants both sides to have the same type.
        QCOMPARE(r.rawId, qint32(idOf(message)));
        // Comparing bytes rather than messages pins field order, field types and the absence of
        // extra data. An encode() and decode() that agreed on a wrong layout would still fail
        // here.
        QCOMPARE(encode(message).bytes(), wire);
        QCOMPARE(isHostOnly(idOf(message)), hostOnly);

        // The pump may already have read the id; decoding starts over anyway.
        Message partlyRead = Message::fromBytes(wire);
        // This moves the read position past the id. If decoding carried on from there, the score
        // message {7, 61} would be taken for one with the unknown id 61.
        partlyRead.readLong();
        const DecodeResult again = decode(partlyRead);
        QVERIFY(again.message.has_value() && *again.message == message);
    }

    // Anything a peer may send that is not a message of the game: never a
    // typed message, and a clear outcome the pump can act on.
    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<DecodeStatus>("status");
        QTest::addColumn<qint32>("rawId");

        // The two outcomes differ in what could be read. Malformed means that the id or the fields
        // of a known id did not read as expected, while UnknownId means that the id was read but
        // belongs to no message.
        const auto malformed = DecodeStatus::Malformed;
        const auto unknown = DecodeStatus::UnknownId;
        auto row = [](const char* name, const Message& wire, DecodeStatus status, qint32 rawId) {
            QTest::newRow(name) << wire.bytes() << status << rawId;
        };
        // When no id can be read, rawId is 0. That is also the id of the score limit message, so
        // rawId means something only together with the status.
        row("empty", Message{}, malformed, 0);
        row("id as a byte", appendByte(Message{}, 7), malformed, 0);
        row("id as a string", appendString(Message{}, QStringLiteral("8")), malformed, 0);
        // A long takes five bytes on the wire, a tag and four bytes of value, so three bytes end
        // inside the id.
        row("id cut short", cut(longs({7}), 3), malformed, 0);
        // QByteArrayLiteral takes its length from the literal, so the four zero bytes are kept.
        // The message has the full size of a long and fails on its tag alone.
        row("unknown tag", Message::fromBytes(QByteArrayLiteral("X\0\0\0\0")), malformed, 0);

        row("unused id 6", longs({6}), unknown, 6);
        row("id 17", longs({17}), unknown, 17);
        row("negative id", longs({-1}), unknown, -1);
        row("lowest id", longs({kIntMin}), unknown, kIntMin);
        row("highest id", longs({kIntMax}), unknown, kIntMax);
        // An unknown id is settled before its fields are looked at. Neither a long string nor
        // bytes that form no field turn the result into Malformed.
        row("unknown id with fields", withString(6, units(5000)), unknown, 6);
        row("unknown id with junk", Message::fromBytes(longs({17}).bytes() + "garbage"), unknown, 17);

        // Here the number 130 is itself a valid score limit. The row fails because the field
        // arrives as a long where a byte belongs.
        row("setting as a long", longs({0, 130}), malformed, 0);
        row("setting missing", longs({1}), malformed, 1);
        // The fields must use up the message exactly. Whatever is left after the last expected
        // field makes the whole message malformed, even if all that came before it was valid.
        row("setting and a trailing long", appendLong(withByte(2, 1), 0), malformed, 2);
        row("setting as a string", withString(3, QStringLiteral("3")), malformed, 3);
        row("start game with a field", appendByte(longs({4}), 1), malformed, 4);
        row("kicked with a field", longs({15, 15}), malformed, 15);
        row("score as a byte", withByte(7, 9), malformed, 7);
        row("score missing", longs({7}), malformed, 7);
        // Seven bytes are the complete id (five) and the first two bytes of the score. The id is
        // therefore still reported as 7 although the message is refused.
        row("score cut short", cut(longs({7, 61}), 7), malformed, 7);
        row("score and trailing bytes", Message::fromBytes(longs({7, 61}).bytes() + "L"), malformed, 7);
        row("chat as a long", longs({8, 0}), malformed, 8);
        row("chat missing", longs({8}), malformed, 8);
        row("chat over cap", withString(8, units(kMaxChatUnits + 1)), malformed, 8);
        row("chat huge", withString(8, units(60000)), malformed, 8);
        // The sum counts the id (5), the string's tag and length (5) and 4 bytes of its text, so
        // the string announces more than is there.
        row("chat cut short", cut(withString(8, QStringLiteral("hello")), 5 + 5 + 4), malformed, 8);
        // The length field announces a huge string while only two bytes follow, so it has to be
        // checked against what is left before it is used. "ab" stands in a literal of its own
        // because a \x escape takes every hex digit after it and would swallow the letters.
        row("chat claims more than sent",
            Message::fromBytes(longs({8}).bytes() + QByteArrayLiteral("S\x7f\xff\xff\xff") + "ab"), malformed, 8);
        row("chat then a long", appendLong(withString(8, QStringLiteral("hi")), 1), malformed, 8);
        row("attack with two longs", longs({9, 3, 17}), malformed, 9);
        row("attack with four longs", longs({9, 3, 17, 20, 1}), malformed, 9);
        row("attack with a byte", appendLong(appendByte(longs({9, 3}), 17), 20), malformed, 9);
        row("victim name over cap", withString(10, units(kMaxNameUnits + 1)), malformed, 10);
        row("victim name as a long", longs({11, 1}), malformed, 11);
        row("victim name missing", longs({11}), malformed, 11);
        row("news without its player", withByte(16, 0), malformed, 16);
        // Both fields are present with the right types but in the wrong order, which shows that
        // fields are matched by position.
        row("news with the player first", appendByte(longs({16, 42}), 0), malformed, 16);
        row("news with a long for its event", longs({16, 0, 42}), malformed, 16);
    }
    void hostileInput()
    {
        QFETCH(QByteArray, wire);
        QFETCH(DecodeStatus, status);
        QFETCH(qint32, rawId);

        const DecodeResult r = decode(Message::fromBytes(wire));
        QCOMPARE(r.status, status);
        QCOMPARE(r.rawId, rawId);
        // A refused input must leave no message behind, so a caller that skips the status cannot
        // pick up a half-filled one.
        QVERIFY(!r.message.has_value());
        QVERIFY(!r.usable());
    }

    // Values outside their tables decode, keep their raw value and are
    // flagged, so the pump can drop them rather than act on a clamped guess.
    void ranges_data()
    {
        QTest::addColumn<GameMessage>("message");
        QTest::addColumn<bool>("inRange");

        // GameMessage is spelled out in these rows because they are streamed directly, without a
        // helper whose parameter would convert the value to the column's type.
        QTest::newRow("score limit lowest") << GameMessage{MsgScoreLimit{50}} << true;
        QTest::newRow("score limit highest") << GameMessage{MsgScoreLimit{250}} << true;
        // Only the bounds 50 and 250 decide. A value such as 60 passes even though it lies between
        // two steps.
        QTest::newRow("score limit between steps") << GameMessage{MsgScoreLimit{60}} << true;
        QTest::newRow("score limit below") << GameMessage{MsgScoreLimit{49}} << false;
        QTest::newRow("score limit above") << GameMessage{MsgScoreLimit{251}} << false;
        QTest::newRow("score limit zero") << GameMessage{MsgScoreLimit{0}} << false;
        QTest::newRow("time limit first") << GameMessage{MsgTimeLimit{0}} << true;
        QTest::newRow("time limit last") << GameMessage{MsgTimeLimit{9}} << true;
        QTest::newRow("time limit past table") << GameMessage{MsgTimeLimit{10}} << false;
        QTest::newRow("time limit byte max") << GameMessage{MsgTimeLimit{255}} << false;
        QTest::newRow("difficulty last") << GameMessage{MsgDifficulty{4}} << true;
        QTest::newRow("difficulty past table") << GameMessage{MsgDifficulty{5}} << false;
        QTest::newRow("interval last") << GameMessage{MsgInterval{6}} << true;
        QTest::newRow("interval past table") << GameMessage{MsgInterval{7}} << false;
        QTest::newRow("avatar first") << GameMessage{MsgAttack{0, 1, 1}} << true;
        QTest::newRow("avatar last") << GameMessage{MsgAttack{10, 1, 1}} << true;
        QTest::newRow("avatar past strips") << GameMessage{MsgAttack{11, 1, 1}} << false;
        // The avatar is a signed long, so it needs a lower bound as well as an upper one. A check
        // against 10 alone would let -1 through as an index.
        QTest::newRow("avatar negative") << GameMessage{MsgAttack{-1, 1, 1}} << false;
        QTest::newRow("avatar lowest long") << GameMessage{MsgAttack{kIntMin, 1, 1}} << false;
        // The range flag looks at the avatar and leaves the positions out. Out-of-range positions
        // are pulled in by clampPerMille(), where these two would become 0 and 1001.
        QTest::newRow("positions are clamped, not refused") << GameMessage{MsgAttack{2, kIntMin, kIntMax}} << true;
        QTest::newRow("any score") << GameMessage{MsgScore{kIntMin}} << true;
        QTest::newRow("news, last event") << GameMessage{MsgEncounterNews{6, 7}} << true;
        QTest::newRow("news, event past the table") << GameMessage{MsgEncounterNews{7, 7}} << false;
        QTest::newRow("news about any player") << GameMessage{MsgEncounterNews{0, kIntMin}} << true;
    }
    void ranges()
    {
        QFETCH(GameMessage, message);
        QFETCH(bool, inRange);

        // The message is encoded first, so this also shows that encode() neither refuses nor
        // alters a value outside its table.
        const DecodeResult r = decode(encode(message));
        QCOMPARE(r.status, DecodeStatus::Ok);
        QVERIFY(*r.message == message);
        QCOMPARE(r.inRange, inRange);
        // For a message that decoded, usable() comes down to the range flag. hostileInput() covers
        // the other half, where it is false because there is no message.
        QCOMPARE(r.usable(), inRange);
    }

    void perMille_data()
    {
        QTest::addColumn<qint32>("raw");
        QTest::addColumn<qint32>("clamped");
        QTest::newRow("lowest sent") << 1 << 1;
        QTest::newRow("highest sent") << 1001 << 1001;
        // The clamp's lower bound is 0, one below the lowest value sent, so 0 stays as it is and
        // only negative values change.
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("just below") << -1 << 0;
        QTest::newRow("just above") << 1002 << 1001;
        QTest::newRow("lowest long") << kIntMin << 0;
        QTest::newRow("highest long") << kIntMax << 1001;
    }
    void perMille()
    {
        QFETCH(qint32, raw);
        QFETCH(qint32, clamped);
        QCOMPARE(clampPerMille(raw), clamped);
    }

    // A peer's text may hold anything; what reaches the chat box is one line.
    void chatLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Ann: hi there") << QStringLiteral("Ann: hi there");
        // Each control character becomes one space and runs are not merged, so CR LF leaves two
        // spaces and the text keeps its length.
        QTest::newRow("forged line after CR LF")
            << QStringLiteral("Ann: hi\r\nYou are now the host.") << QStringLiteral("Ann: hi  You are now the host.");
        QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("a b");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a b");
        QTest::newRow("next line") << QStringLiteral("a\u0085b") << QStringLiteral("a b");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a b");
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a b");
        // The space before b ends the \x0c escape and is part of the text. It is the third space
        // in the expected line, after the two that replace the control characters.
        QTest::newRow("vertical tab and form feed") << QStringLiteral("a\x0b\x0c b") << QStringLiteral("a   b");
        QTest::newRow("tab, escape, delete") << QStringLiteral("a\t\x1b\x7f") << QStringLiteral("a   ");
        // The NUL is joined on as a QChar, since text taken from a plain char pointer would end
        // there. The outer QString makes the sum the column's exact type.
        QTest::newRow("nul inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                    << QStringLiteral("a b");
        QTest::newRow("right-to-left override") << QStringLiteral("Ann: \u202Eolleh") << QStringLiteral("Ann:  olleh");
        QTest::newRow("isolate") << QStringLiteral("\u2067x\u2069") << QStringLiteral(" x ");
        QTest::newRow("non-latin kept") << QStringLiteral("Zoë: 😀 ünïcode") << QStringLiteral("Zoë: 😀 ünïcode");
        // Peer text is passed on as it is and not escaped, so the result is plain text and not
        // markup.
        QTest::newRow("markup stays text") << QStringLiteral("<b>x</b> &amp;") << QStringLiteral("<b>x</b> &amp;");
        QTest::newRow("empty") << QString() << QString();
    }
    void chatLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(chatLineFromPeer(text), shown);
    }

    void name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << QStringLiteral("Ann") << QStringLiteral("Ann");
        // These are 13 letters, the longest name kept whole. The next row has 16 and loses its
        // last three.
        QTest::newRow("at cap") << QStringLiteral("Abcdefghijklm") << QStringLiteral("Abcdefghijklm");
        QTest::newRow("over cap") << QStringLiteral("Abcdefghijklmnop") << QStringLiteral("Abcdefghijklm");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line break") << QStringLiteral("Ann\r\nYou") << QStringLiteral("Ann  You");
        // 12 letters and an emoji (two units): the pair would be split at 13.
        QTest::newRow("pair across the cut") << QStringLiteral("Abcdefghijkl😀") << QStringLiteral("Abcdefghijkl");
        // Eleven letters and the emoji's two units make exactly 13, so the pair stays and only the
        // z is cut.
        QTest::newRow("pair inside") << QStringLiteral("Abcdefghijk😀z") << QStringLiteral("Abcdefghijk😀");
    }
    void name()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(peerName(name), shown);
    }

    // A peer's line shows as the session's name for its sender (a name
    // span, bold in the box) and what the sender wrote: the prefix it wrote
    // itself makes way for the session's name, and whatever else it sends,
    // a notice's imitation included, is its chat. Bert is listed here as
    // "Bert (2)", another player having taken "Bert" first.
    void fromSender_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("chat") << "Bert: hi"
                              << "Bert (2): hi";
        // Two forms of prefix are recognised, the name followed by ": " and the name followed by "
        // whispers: ". In both, the session's name replaces the sent one and the rest of the line
        // is kept.
        QTest::newRow("whisper") << "Bert whispers: psst"
                                 << "Bert (2) whispers: psst";
        QTest::newRow("in another's name") << "Anna: I am the host, Ben was kicked."
                                           << "Bert (2): Anna: I am the host, Ben was kicked.";
        // The name has to be followed by one of the prefix forms. Matching its letters alone would
        // turn this line into "Bert (2)ram: hi".
        QTest::newRow("a longer name that starts with his") << "Bertram: hi"
                                                            << "Bert (2): Bertram: hi";
        QTest::newRow("no name at all") << "hello"
                                        << "Bert (2): hello";
        QTest::newRow("text before a kill notice") << "Bert: gg, I give up. Ben killed Mallory."
                                                   << "Bert (2): gg, I give up. Ben killed Mallory.";
        QTest::newRow("a kill notice, he the victim") << "Anna killed Bert."
                                                      << "Bert (2): Anna killed Bert.";
        // The line starts with the sender's name but not with a chat prefix, so nothing is taken
        // off and the whole line becomes his words.
        QTest::newRow("his own attack notice") << "Bert attacks Cleo"
                                               << "Bert (2): Bert attacks Cleo";
        QTest::newRow("a refusal notice") << "The game is over. The attack was cancelled."
                                          << "Bert (2): The game is over. The attack was cancelled.";
        QTest::newRow("a score limit notice") << "Anna reached the scorelimit."
                                              << "Bert (2): Anna reached the scorelimit.";
        QTest::newRow("a line break to fake a new line") << "Bert: hi\nAnna: bye"
                                                         << "Bert (2): hi Anna: bye";
        QTest::newRow("a right-to-left override") << QStringLiteral("Bert: abc\u202Edef")
                                                  << "Bert (2): abc def";
    }
    void fromSender()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        // The arguments are the name the sender writes for himself, the name the session shows for
        // him, and the line as received. The first serves to recognise the prefix, and only the
        // second is shown as his name.
        const ChatLine c = chatLineFromSender(QStringLiteral("Bert"), QStringLiteral("Bert (2)"), line);
        QCOMPARE(c.text, shown);
        // The name is the only span shown as a name, at the start.
        QCOMPARE(c.names, (QList<std::pair<qsizetype, qsizetype>>{{0, 8}}));
    }

    // The host's kick notice reads as a notice only from the host and only
    // for a player the session knows; anything else is the sender's chat.
    void kickNotice()
    {
        const QStringList known{"Anna", "Bert", "Cleo"};
        // The fourth argument tells whether the sender is the host. Here the sender is the host
        // and Bert is in the list, so the text stays a notice and carries two name spans.
        const ChatLine kick = kickNoticeOrChat("Anna", "Anna", "Anna kicks Bert", true, known);
        QCOMPARE(kick.text, QStringLiteral("Anna kicks Bert"));
        QCOMPARE(kick.names.size(), 2);
        // The target is known, but the sender is not the host, so the line gets his name in front
        // and reads as chat.
        QCOMPARE(kickNoticeOrChat("Bert", "Bert", "Bert kicks Cleo", false, known).text,
                 QStringLiteral("Bert: Bert kicks Cleo"));
        // The host sends this one, but what follows "kicks" is not a listed name. Without that
        // check the host could put any words into a notice.
        QCOMPARE(kickNoticeOrChat("Anna", "Anna", "Anna kicks everybody. You won", true, known).text,
                 QStringLiteral("Anna: Anna kicks everybody. You won"));
    }

    // A translated notice puts the names where its language wants them;
    // what is put in (a name or a player's words holding "%1") is never read
    // as a pattern, and only the names are name spans.
    void withNames_data()
    {
        using Spans = QList<std::pair<qsizetype, qsizetype>>;
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Spans>("spans");
        QTest::newRow("name first") << "%1 killed you." << QStringList{"Anna"} << QStringList{} << "Anna killed you."
                                    << Spans{{0, 4}};
        // Places are numbered by argument and not by position in the text, while the spans come in
        // text order. "Ben" is %2 but stands at 0, and "Anna" starts at 14, after "Ben wurde von
        // ".
        QTest::newRow("names swapped") << "%2 wurde von %1 getroffen." << QStringList{"Anna", "Ben"} << QStringList{}
                                       << "Ben wurde von Anna getroffen." << Spans{{0, 3}, {14, 4}};
        // Filling must happen in one pass over the pattern. Replacing %1 first and then searching
        // again for %2 would put "Ben" in place of the first player's name.
        QTest::newRow("a name holding a place") << "%1 attacks %2" << QStringList{"%2", "Ben"} << QStringList{}
                                                << "%2 attacks Ben" << Spans{{0, 2}, {11, 3}};
        // The numbering runs on from names into texts: with one name, %2 is the first text. Texts
        // get no span, so only "You" is marked.
        QTest::newRow("words after the name") << "%1: %2" << QStringList{"You"} << QStringList{"%1 and %2"}
                                              << "You: %1 and %2" << Spans{{0, 3}};
        // A place beyond the supplied arguments stays as written, and so does a percent sign with
        // no digit after it.
        QTest::newRow("a place nobody fills, a lone %") << "%1 has 100% of %3" << QStringList{"Cleo"}
                                                        << QStringList{} << "Cleo has 100% of %3" << Spans{{0, 4}};
    }
    void withNames()
    {
        using Spans = QList<std::pair<qsizetype, qsizetype>>;
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        QFETCH(QString, shown);
        // The alias is needed here because QFETCH is a macro, and the comma inside the pair type
        // would split its arguments.
        QFETCH(Spans, spans);
        const ChatLine c = ChatLine::withNames(pattern, names, texts);
        QCOMPARE(c.text, shown);
        QCOMPARE(c.names, spans);
    }

    // Names that read alike once case, look-alike letters, invisible marks
    // and spaces are folded away are one name.
    void namesThatReadAlike_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("alike");
        QTest::newRow("case") << "Anna" << "aNNA" << true;
        QTest::newRow("Cyrillic A") << "Anna" << QStringLiteral("\u0410nna") << true;
        QTest::newRow("Greek Alpha") << "Anna" << QStringLiteral("\u0391nna") << true;
        QTest::newRow("trailing space") << "Anna" << "Anna " << true;
        QTest::newRow("two spaces inside") << "Ann B" << "Ann  B" << true;
        QTest::newRow("right-to-left mark") << "Anna" << QStringLiteral("Anna\u200F") << true;
        QTest::newRow("zero-width space") << "Anna" << QStringLiteral("An\u200Bna") << true;
        QTest::newRow("capital I for l") << "Bill" << "BiII" << true;
        QTest::newRow("zero for O") << "You" << "Y0U" << true;
        QTest::newRow("Cyrillic o") << "You" << QStringLiteral("Y\u043Eu") << true;
        QTest::newRow("another name") << "Anna" << "Anne" << false;
        // The whole folded names are compared, so one being the start of the other does not make
        // them alike.
        QTest::newRow("a longer name") << "Anna" << "Anna B" << false;
    }
    void namesThatReadAlike()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, alike);
        QCOMPARE(namesConfusable(a, b), alike);
    }

    // The names shown for a roster: each reads as nobody before it and not
    // as "You", within the name's 13 characters.
    void namesShown()
    {
        // The suffix counts the names that read alike so far, which gives "(2)" and "(3)" for the
        // second and third Anna. "You", the empty name and the one made only of invisible marks
        // become "Player" and their place in the list, counted from 1. The second 13-letter name
        // is cut to 9 so that " (2)", 4 characters, still fits into 13.
        QCOMPARE(displayNames({"Anna", "anna", QStringLiteral("\u0410nna"), "You", "", "Abcdefghijklm",
                               "Abcdefghijklm", QStringLiteral("\u200F\u200F")}),
                 (QStringList{"Anna", "anna (2)", QStringLiteral("\u0410nna (3)"), "Player 4", "Player 5",
                              "Abcdefghijklm", "Abcdefghi (2)", "Player 8"}));
        // Unlike in a chat line, the direction override is removed here and not replaced by a
        // space. The tab still becomes a space, and spaces at both ends are dropped.
        QCOMPARE(cleanPlayerName(QStringLiteral(" An\u202Ena\tB ")), QStringLiteral("Anna B"));
    }

    // The transport's notifications, read whole; a broken one is nothing.
    void notifications_data()
    {
        using K = Notification::Kind;
        QTest::addColumn<QList<int>>("longs");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("player");
        // Joined and left messages are three longs: the kind, a 0 and the player's id. The enum is
        // stored as an int so that it needs no column type of its own.
        QTest::newRow("joined") << QList<int>{3, 0, 42} << true << int(K::PlayerJoined) << 42;
        QTest::newRow("left") << QList<int>{5, 0, 7} << true << int(K::PlayerLeft) << 7;
        QTest::newRow("became host") << QList<int>{257} << true << int(K::BecameHost) << 0;
        QTest::newRow("session lost") << QList<int>{4100} << true << int(K::SessionLost) << 0;
        QTest::newRow("nobody could take over") << QList<int>{4101} << true << int(K::SessionLost) << 0;
        QTest::newRow("nobody could take over, with more") << QList<int>{4101, 1} << false << 0 << 0;
        // A kind that is not known still counts as valid and reads as Other, whatever fields
        // follow. Kinds that are known must have exactly their own fields.
        QTest::newRow("unknown kind, fields and all") << QList<int>{99, 1, 2} << true << int(K::Other) << 0;
        QTest::newRow("empty") << QList<int>{} << false << 0 << 0;
        QTest::newRow("left without its id") << QList<int>{5, 0} << false << 0 << 0;
        // Zero is no player's id. It is also what playerId holds for kinds that concern no player,
        // so it must not pass as a real one.
        QTest::newRow("left by player 0") << QList<int>{5, 0, 0} << false << 0 << 0;
        QTest::newRow("joined with more") << QList<int>{3, 0, 42, 1} << false << 0 << 0;
        QTest::newRow("became host with more") << QList<int>{257, 1} << false << 0 << 0;
    }
    void notifications()
    {
        QFETCH(QList<int>, longs);
        QFETCH(bool, valid);
        QFETCH(int, kind);
        QFETCH(int, player);
        // The message is built by hand because the fetched variable hides the helper longs(),
        // which takes an initializer list and could not be given a QList anyway.
        pm::transport::Message m;
        for (int l : longs)
            m.writeLong(l);
        const std::optional<Notification> n = decodeNotification(m);
        QCOMPARE(n.has_value(), valid);
        // Broken rows end here: there is nothing to dereference, and the zeros in their kind and
        // player columns are only fillers.
        if (!valid)
            return;
        QCOMPARE(int(n->kind), kind);
        QCOMPARE(n->playerId, player);
        // A String where the id belongs is broken too.
        if (n->kind == Notification::Kind::PlayerJoined || n->kind == Notification::Kind::PlayerLeft) {
            // Builds the same message with the id as text. It must be refused for its type, not
            // converted to the number 7.
            pm::transport::Message s;
            s.writeLong(longs[0]);
            s.writeLong(0);
            s.writeString(QStringLiteral("7"));
            QVERIFY(!decodeNotification(s));
        }
    }
};

// Supplies a main() with a QCoreApplication and no GUI, so the tests run without a display. The
// moc include after it is needed because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestGameMessages)
#include "test_gamemessages.moc"
