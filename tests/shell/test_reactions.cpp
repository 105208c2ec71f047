// The reaction record: what it keeps, what it drops, what it makes of a
// damaged store, and the figures the statistics window shows from it.

#include "shell/reactions.h"
#include "tests/support/fakes.h"

#include <QProcess>
#include <QtTest>

using namespace pm;
using pm::test::LoggingSettings;

namespace {

const QString kGroup = QStringLiteral("Statistics Pelterbox");

Reaction hit(int ms)
{
    return {ReactionOutcome::Hit, ms};
}

// A copy of a program, as another process: records `count` hits of
// first, first + 1, ... into the store at `path`, one encounter at a time.
int recordAsAnotherCopy(const QString& path, int first, int count)
{
    SettingsStore store(path);
    ReactionRecord rec(store, kGroup);
    for (int i = 0; i < count; ++i)
        rec.recordReaction(hit(first + i));
    return 0;
}

QList<int> times(const ReactionRecord& rec)
{
    QList<int> l;
    for (const Reaction& r : rec.reactions())
        l << r.ms;
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

class TestReactions : public QObject {
    Q_OBJECT
private slots:
    void keepsTheLastHundred()
    {
        QTemporaryDir dir;
        LoggingSettings store(dir);
        {
            ReactionRecord rec(store, kGroup);
            for (int i = 0; i < 105; ++i)
                rec.recordReaction(hit(200 + i));
            QCOMPARE(rec.reactions().size(), ReactionRecord::kKept);
            QCOMPARE(rec.reactions().first().ms, 205); // the oldest five dropped
            QCOMPARE(rec.reactions().last().ms, 304);
            QCOMPARE(*rec.best(), 200); // the best ever, though no longer kept
        }
        // A new run reads the same back, best included.
        ReactionRecord again(store, kGroup);
        QCOMPARE(again.reactions().size(), ReactionRecord::kKept);
        QCOMPARE(again.reactions().first().ms, 205);
        QCOMPARE(*again.best(), 200);
        // Nothing of the shared section was touched.
        for (const QString& w : store.writes)
            QFAIL(qPrintable(QStringLiteral("wrote into the shared section: ") + w));
    }

    void damagedStore_data()
    {
        QTest::addColumn<QString>("reactions");
        QTest::addColumn<QString>("best");
        QTest::addColumn<QString>("played");
        QTest::addColumn<QString>("won");
        QTest::addColumn<QString>("kept"); // as written back
        QTest::addColumn<int>("expectBest");
        QTest::addColumn<int>("expectPlayed");
        QTest::addColumn<int>("expectWon");

        QTest::newRow("good") << "h312 m455 m f"
                              << "280"
                              << "4"
                              << "1"
                              << "h312 m455 m f" << 280 << 4 << 1;
        QTest::newRow("bad entries dropped, good ones kept") << "h312 x12 h -5 h-5 hh f7 h99999999 m455 h"
                                                             << ""
                                                             << ""
                                                             << ""
                                                             << "h312 m455" << 312 << 0 << 0;
        QTest::newRow("all garbage") << QString::fromUtf8("\xe2\x80\x94\x01 <b>x</b>") << "abc"
                                     << "-3"
                                     << "x"
                                     << "" << -1 << 0 << 0;
        QTest::newRow("won more than played") << ""
                                              << ""
                                              << "3"
                                              << "9"
                                              << "" << -1 << 3 << 3;
        QTest::newRow("best not a time: taken from the entries") << "h400 h350"
                                                                 << "-1"
                                                                 << "2"
                                                                 << "0"
                                                                 << "h400 h350" << 350 << 2 << 0;
        QString many;
        for (int i = 0; i < 150; ++i)
            many += QStringLiteral("h%1 ").arg(300 + i);
        QString last100;
        for (int i = 50; i < 150; ++i)
            last100 += QStringLiteral("h%1 ").arg(300 + i);
        QTest::newRow("more than a hundred stored") << many << ""
                                                    << ""
                                                    << "" << last100.trimmed() << 350 << 0 << 0;
    }

    void damagedStore()
    {
        QFETCH(QString, reactions);
        QFETCH(QString, best);
        QFETCH(QString, played);
        QFETCH(QString, won);
        QFETCH(QString, kept);
        QFETCH(int, expectBest);
        QFETCH(int, expectPlayed);
        QFETCH(int, expectWon);

        QTemporaryDir dir;
        LoggingSettings store(dir);
        store.writeIn(kGroup, QStringLiteral("Reactions"), reactions);
        store.writeIn(kGroup, QStringLiteral("Best"), best);
        store.writeIn(kGroup, QStringLiteral("Matches Played"), played);
        store.writeIn(kGroup, QStringLiteral("Matches Won"), won);

        ReactionRecord rec(store, kGroup);
        QCOMPARE(rec.best().value_or(-1), expectBest);
        QCOMPARE(rec.matchesPlayed(), expectPlayed);
        QCOMPARE(rec.matchesWon(), expectWon);
        rec.matchEnded(false); // writes the record back
        QCOMPARE(store.readIn(kGroup, QStringLiteral("Reactions"), QStringLiteral("?")), kept);
    }

    // What a hand or another program may leave in the file, each read as
    // the text it shows: a damaged entry costs itself, never its neighbours.
    void handEditedFile_data()
    {
        QTest::addColumn<QString>("line"); // the Reactions line as it stands in the file
        QTest::addColumn<QString>("kept");

        // The toolkit reads an unquoted value with commas as a list.
        QTest::newRow("comma list") << "h231, h423, h590"
                                    << "h231 h423 h590";
        QTest::newRow("commas without spaces") << "h231,h423,m,f"
                                               << "h231 h423 m f";
        QTest::newRow("comma list with a bad entry") << "h231, x7, h590"
                                                     << "h231 h590";
        QTest::newRow("quoted") << "\"h231 h423\""
                                << "h231 h423";
        QTest::newRow("tabs") << "h231\th423"
                              << "h231 h423";
        QTest::newRow("byte array") << "@ByteArray(h231 m455)"
                                    << "h231 m455";
        QTest::newRow("invalid") << "@Invalid()"
                                 << "";
        QTest::newRow("a rectangle") << "@Rect(1 2 3 4)"
                                     << "";
    }

    void handEditedFile()
    {
        QFETCH(QString, line);
        QFETCH(QString, kept);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.ini"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Statistics%20Pelterbox]\nReactions=" + line.toUtf8() + "\nMatches%20Played=2\n");
        }
        SettingsStore store(path);
        ReactionRecord rec(store, kGroup);
        QStringList read;
        for (const Reaction& r : rec.reactions())
            read << ReactionRecord::entryText(r);
        QCOMPARE(read.join(QLatin1Char(' ')), kept);
        QCOMPARE(rec.matchesPlayed(), 2);

        // The next record keeps them all and adds its own.
        rec.recordReaction(hit(300));
        SettingsStore again(path);
        QCOMPARE(again.readIn(kGroup, QStringLiteral("Reactions"), QString()),
                 (kept.isEmpty() ? QString() : kept + QLatin1Char(' ')) + QStringLiteral("h300"));
    }

    // Two windows of one program share one record: what either adds stays,
    // whichever writes last, and so do the matches both count.
    void copiesInOneProcessMerge()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.ini"));
        SettingsStore storeA(path), storeB(path);
        ReactionRecord a(storeA, kGroup), b(storeB, kGroup);
        a.recordReaction(hit(201));
        b.recordReaction(hit(202));
        a.recordReaction(hit(203));
        b.recordReaction({ReactionOutcome::Fired, -1});
        a.matchEnded(true);
        b.matchEnded(false);

        SettingsStore fresh(path);
        ReactionRecord c(fresh, kGroup);
        QCOMPARE(c.reactions().size(), 4);
        QCOMPARE(times(c), (QList<int>{-1, 201, 202, 203}));
        QCOMPARE(c.matchesPlayed(), 2);
        QCOMPARE(c.matchesWon(), 1);
        QCOMPARE(*c.best(), 201);

        // A copy sees the other's additions when it reads again (the
        // statistics window does as it opens).
        b.reload();
        QCOMPARE(b.reactions().size(), 4);
    }

    // The same with real processes writing at the same time: every
    // encounter of both copies is kept.
    void copiesInTwoProcessesMerge()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.ini"));
        constexpr int kEach = 40;
        QProcess one, two;
        for (auto [p, first] : {std::pair{&one, 1000}, std::pair{&two, 2000}}) {
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--record-as-copy"), path, QString::number(first), QString::number(kEach)});
        }
        for (QProcess* p : {&one, &two}) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        SettingsStore store(path);
        ReactionRecord rec(store, kGroup);
        QList<int> expected;
        for (int i = 0; i < kEach; ++i)
            expected << 1000 + i << 2000 + i;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(times(rec), expected);
    }

    void summary()
    {
        QTemporaryDir dir;
        LoggingSettings store(dir);
        ReactionRecord rec(store, kGroup);
        QCOMPARE(rec.summary().count, 0);
        QVERIFY(!rec.summary().median);

        // 30 hits from 100 to 390 ms, then misses and shots: the median is of
        // the last 20 hits (200 ... 390), whatever came between them.
        for (int i = 0; i < 30; ++i)
            rec.recordReaction(hit(100 + i * 10));
        rec.recordReaction({ReactionOutcome::Missed, 700});
        rec.recordReaction({ReactionOutcome::Fired, 123}); // a shot has no time
        const ReactionSummary s = rec.summary();
        QCOMPARE(s.count, 32);
        QCOMPARE(s.hits, 30);
        QCOMPARE(s.hitRatePercent(), 94);
        QCOMPARE(s.medianOf, 20);
        QCOMPARE(*s.median, 295);
        QCOMPARE(*s.lowQuartile, 250);
        QCOMPARE(*s.highQuartile, 340);
        QCOMPARE(*s.best, 100);
        QCOMPARE(*s.last, (Reaction{ReactionOutcome::Fired, -1}));
    }

    void matchesCountedOnce()
    {
        QTemporaryDir dir;
        LoggingSettings store(dir);
        ReactionRecord rec(store, kGroup);
        QObject match, next;
        rec.matchEnded(true, &match);
        rec.matchEnded(true, &match); // its end announced again
        rec.matchEnded(false, &next);
        QCOMPARE(rec.matchesPlayed(), 2);
        QCOMPARE(rec.matchesWon(), 1);

        rec.recordReaction(hit(250));
        rec.reset();
        QCOMPARE(rec.matchesPlayed(), 0);
        QVERIFY(rec.reactions().isEmpty());
        QVERIFY(!rec.best());
        ReactionRecord again(store, kGroup);
        QVERIFY(again.reactions().isEmpty());
        QCOMPARE(again.matchesPlayed(), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--record-as-copy") == 0)
        return recordAsAnotherCopy(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));
    QApplication app(argc, argv);
    TestReactions t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_reactions.moc"
