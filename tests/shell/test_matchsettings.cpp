/*
 * Checks how match settings are read from stored text, stepped up and down, and labelled for the
 * player. Each data-driven slot takes its rows from the slot of the same name ending in _data, and
 * Qt Test runs it once per row. Reading falls back to a default when the text gives no usable
 * number, while stepping wraps round at both ends. The remaining slot pins table entries that the
 * match reads, so an edit to the tables shows up here. The slots share no state, so their order
 * doesn't matter.
 */
#include "shell/matchsettings.h"

#include <QTest>

using namespace pm::match;

class TestMatchSettings : public QObject {
    Q_OBJECT
private slots:
    void storedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count"); // levels in the table
        QTest::addColumn<int>("def");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "5" << 7 << 3 << 5;
        QTest::newRow("spaces") << " 4 " << 7 << 3 << 4;
        // A half goes to the even neighbour, so 2.5 gives 2 while 3.5 in the next row gives 4.
        // Plain rounding up would pass the second row and fail this one.
        QTest::newRow("half to even down") << "2.5" << 7 << 3 << 2;
        QTest::newRow("half to even up") << "3.5" << 7 << 3 << 4;
        QTest::newRow("nearest") << "1.6" << 5 << 2 << 2;
        QTest::newRow("missing") << "" << 7 << 3 << 3;
        QTest::newRow("not a number") << "Medium" << 5 << 2 << 2;
        // With 7 levels the valid indexes are 0 to 6, so 7 is one too far. The result is the
        // default 3, not the nearest valid level 6.
        QTest::newRow("above table") << "7" << 7 << 3 << 3;
        QTest::newRow("below table") << "-1" << 10 << 0 << 0;
        QTest::newRow("beyond 16 bits") << "40000" << 7 << 3 << 3;
        QTest::newRow("last level") << "9" << 10 << 0 << 9;
    }
    void storedText()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(int, def);
        QFETCH(int, expected);
        QCOMPARE(int(readLevel(text, count, std::int16_t(def))), expected);
    }

    void storedScoreLimit()
    {
        // Score limits are taken as read and wrapped later by the updater.
        QCOMPARE(int(readScoreLimit(QStringLiteral("150"), 70)), 150);
        // Score limits round halves to even as levels do: 54.5 becomes 54.
        QCOMPARE(int(readScoreLimit(QStringLiteral("54.5"), 70)), 54);
        QCOMPARE(int(readScoreLimit(QStringLiteral("x"), 70)), 70);
        // 99999 doesn't fit in 16 bits, so the default 50 is returned instead of a truncated
        // number.
        QCOMPARE(int(readScoreLimit(QStringLiteral("99999"), 50)), 50);
        QCOMPARE(int(wrapSoloScoreLimit(readScoreLimit(QStringLiteral("150"), 70))), 10);
        QCOMPARE(int(wrapSoloScoreLimit(readScoreLimit(QStringLiteral("5"), 70))), 100);
    }

    void wrapping_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("label");
        QTest::newRow("interval down wraps") << "interval" << 0 << -1 << 6 << "Interval: Always?";
        QTest::newRow("interval up wraps") << "interval" << 6 << 1 << 0 << "Interval: Never?";
        QTest::newRow("interval step") << "interval" << 3 << 1 << 4 << "Interval: Common";
        QTest::newRow("difficulty down wraps") << "difficulty" << 0 << -1 << 4 << "Difficulty: Hard";
        QTest::newRow("difficulty up wraps") << "difficulty" << 4 << 1 << 0 << "Difficulty: Easy";
        QTest::newRow("time down wraps") << "time" << 0 << -1 << 9 << "Time limit: 8 hours";
        QTest::newRow("time up wraps") << "time" << 9 << 1 << 0 << "No time limit";
        QTest::newRow("solo score up wraps") << "solo" << 100 << 1 << 10 << "Score limit: 10";
        QTest::newRow("solo score down wraps") << "solo" << 10 << -1 << 100 << "Score limit: 100";
        // A value off the usual grid keeps its offset while it stays in range: 55 + 10 = 65. In
        // the next row 95 + 10 = 105 passes 100 and wraps to 10.
        QTest::newRow("solo odd value steps") << "solo" << 55 << 1 << 65 << "Score limit: 65";
        QTest::newRow("solo odd value wraps") << "solo" << 95 << 1 << 10 << "Score limit: 10";
        QTest::newRow("net score up wraps") << "net" << 250 << 1 << 50 << "No score limit";
        QTest::newRow("net score down wraps") << "net" << 50 << -1 << 250 << "Score limit: 250";
        QTest::newRow("net score step") << "net" << 70 << -1 << 50 << "No score limit";
        // A step is 20, so 60 - 20 = 40 falls below the minimum of 50 and wraps to 250 instead of
        // stopping at 50.
        QTest::newRow("net odd value below") << "net" << 60 << -1 << 250 << "Score limit: 250";
    }
    void wrapping()
    {
        QFETCH(QString, setting);
        QFETCH(int, from);
        QFETCH(int, delta);
        QFETCH(int, to);
        QFETCH(QString, label);
        const auto f = std::int16_t(from);
        if (setting == "interval") {
            const auto v = stepLevel(f, int(kIntervals.size()), delta);
            QCOMPARE(int(v), to);
            QCOMPARE(QString::fromLatin1(kIntervals[v].label), label);
        } else if (setting == "difficulty") {
            const auto v = stepLevel(f, int(kDifficulties.size()), delta);
            QCOMPARE(int(v), to);
            QCOMPARE(QString::fromLatin1(kDifficulties[v].label), label);
        } else if (setting == "time") {
            const auto v = stepLevel(f, int(kTimeLimits.size()), delta);
            QCOMPARE(int(v), to);
            QCOMPARE(QString::fromLatin1(kTimeLimits[v].label), label);
        } else if (setting == "solo") {
            // The caller adds the step and the function only wraps, unlike stepNetScoreLimit
            // below, which takes the direction and does both.
            const auto v = wrapSoloScoreLimit(std::int16_t(f + delta * kSoloScoreStep));
            QCOMPARE(int(v), to);
            QCOMPARE(soloScoreLabel(v), label);
        } else {
            const auto v = stepNetScoreLimit(f, delta);
            QCOMPARE(int(v), to);
            QCOMPARE(netScoreLabel(v), label);
        }
    }

    void tables()
    {
        // The numbers the match reads, at both ends and the defaults.
        QCOMPARE(kIntervals[kDefaultInterval].soloAttackIntervalMs, 15000);
        QCOMPARE(kIntervals[kDefaultInterval].netEnergyIntervalMs, 1000);
        QCOMPARE(kIntervals[0].soloAttackIntervalMs, 75000);
        QCOMPARE(kIntervals[6].netEnergyIntervalMs, 100);
        QCOMPARE(int(kDifficulties[kDefaultDifficulty].shootTimeMs), 1300);
        QCOMPARE(int(kDifficulties[0].shootTimeMs), 1600);
        QCOMPARE(int(kDifficulties[4].shootTimeMs), 1000);
        QCOMPARE(int(kTimeLimits[9].minutes), 480);
        QCOMPARE(netScoreLabel(130), QStringLiteral("Score limit: 130"));
    }
};

// No application object is created, which is enough because these slots use plain values and
// strings, with no widgets or event loop.
QTEST_APPLESS_MAIN(TestMatchSettings)
#include "test_matchsettings.moc"
