// The inbox without sockets: shares per sender, players who left, and the
// bound on notifications.
#include "transport/inbox.h"
#include "transport/message.h"

#include <QTest>

using pm::transport::Inbox;
using pm::transport::Message;

namespace {

constexpr qint32 kJoined = 3;
constexpr qint32 kLeft = 5;

Inbox small()
{
    return Inbox(Inbox::Limits{16, 1024, 8});
}

} // namespace

class InboxTest : public QObject {
    Q_OBJECT
private slots:
    void departedBacklogsChargeNobody();
    void senderIsChargedForItsOwnExcessOnly();
    void departedNameLastsWhileQueued();
    void notificationsAreBounded();
};

// Five players flooded and left while the game did not read; a live sender
// still has its whole share, and the backlogs stay readable in order.
void InboxTest::departedBacklogsChargeNobody()
{
    Inbox in = small();
    for (qint32 departed = 2; departed <= 6; ++departed) {
        for (int i = 0; i < 16; ++i)
            QVERIFY(in.pushData(departed, QByteArray(60, char(departed))));
        in.pushNote(kLeft, departed, true);
        in.playerDeparted(departed, QString("P%1").arg(departed));
    }
    for (int i = 0; i < 16; ++i)
        QVERIFY(in.pushData(1, QByteArray(60, 'h')));
    QCOMPARE(in.size(), 5 * 17 + 16);
    qint32 sender = 0;
    QByteArray bytes;
    QVERIFY(in.take(sender, bytes));
    QCOMPARE(sender, 2);
    QCOMPARE(bytes, QByteArray(60, char(2)));
}

void InboxTest::senderIsChargedForItsOwnExcessOnly()
{
    Inbox in = small();
    for (int i = 0; i < 16; ++i)
        QVERIFY(in.pushData(1, "x"));
    QVERIFY(!in.pushData(1, "x"));                   // one message over
    QVERIFY(in.pushData(2, QByteArray(1024, 'y')));  // another sender is untouched
    QVERIFY(!in.pushData(3, QByteArray(1025, 'z'))); // one byte over
    in.dropFrom(1);
    QCOMPARE(in.size(), 1);
    QCOMPARE(in.queuedFrom(1), 0);
    QVERIFY(in.pushData(1, "x")); // its share is free again
    // Reading frees a share too.
    qint32 sender = 0;
    QByteArray bytes;
    QVERIFY(in.take(sender, bytes));
    QCOMPARE(sender, 2);
    QVERIFY(in.pushData(2, QByteArray(1024, 'y')));
}

void InboxTest::departedNameLastsWhileQueued()
{
    Inbox in = small();
    QVERIFY(in.pushData(7, "last words"));
    in.pushNote(kLeft, 7, true);
    in.playerDeparted(7, "Ann");
    in.playerDeparted(8, "Nobody"); // nothing of it queued: not kept
    QCOMPARE(in.departedName(8), std::nullopt);
    qint32 sender = 0;
    QByteArray bytes;
    QCOMPARE(in.departedName(7), QString("Ann"));
    QVERIFY(in.take(sender, bytes));
    QCOMPARE(in.departedName(7), QString("Ann")); // the news of the leaving names her
    QVERIFY(in.take(sender, bytes));
    QCOMPARE(sender, 0);
    Message m = Message::fromBytes(bytes);
    QCOMPARE(m.readLong(), kLeft);
    QCOMPARE(m.readLong(), 0);
    QCOMPARE(m.readLong(), 7);
    QCOMPARE(in.departedName(7), std::nullopt);
}

void InboxTest::notificationsAreBounded()
{
    Inbox in = small();
    for (qint32 id = 1; id <= 1000; ++id) {
        in.pushNote(kJoined, id, true);
        in.pushNote(kLeft, id, true);
        in.playerDeparted(id, "storm");
    }
    QCOMPARE(in.notifications(), 8);
    QCOMPARE(in.size(), 8);
    // Messages are not notifications: they have their own shares.
    QVERIFY(in.pushData(1, "x"));
    qint32 sender = 0;
    QByteArray bytes;
    while (in.take(sender, bytes)) { }
    QCOMPARE(in.notifications(), 0);
    QCOMPARE(in.departedName(1), std::nullopt);
}

QTEST_GUILESS_MAIN(InboxTest)
#include "test_inbox.moc"
