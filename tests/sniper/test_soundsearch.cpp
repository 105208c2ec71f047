// Where the game looks for its sound files: the working directory, then
// beside the executable, then the installed data folder next to the
// executable's folder, laid out here as the install rules lay it out.

#include "sniper/soundcues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using pm::SoundCues;

class TestSoundSearch : public QObject {
    Q_OBJECT
private slots:
    void firstFolderWithTheFileWins_data();
    void firstFolderWithTheFileWins();
};

namespace {

bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

void TestSoundSearch::firstFolderWithTheFileWins_data()
{
    // Which of the three folders hold the cue's file, and which is used.
    QTest::addColumn<QStringList>("holders");
    QTest::addColumn<QString>("found");
    QTest::newRow("all three") << QStringList{"work", "exe", "data"} << "work";
    QTest::newRow("beside the program and installed") << QStringList{"exe", "data"} << "exe";
    QTest::newRow("installed only") << QStringList{"data"} << "data";
    QTest::newRow("working directory and installed") << QStringList{"work", "data"} << "work";
    QTest::newRow("nowhere") << QStringList{} << "";
}

void TestSoundSearch::firstFolderWithTheFileWins()
{
    QFETCH(QStringList, holders);
    QFETCH(QString, found);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir prefix(tmp.path());
    const QMap<QString, QString> dirs{{"work", prefix.filePath("work")},
                                      {"exe", prefix.filePath(PM_INSTALL_BINDIR)},
                                      {"data", prefix.filePath(PM_INSTALL_DATADIR)}};
    for (const QString& d : dirs)
        QVERIFY(QDir().mkpath(d));
    for (const QString& h : holders) {
        for (const int cue : {int(SoundCues::OpenDoor), int(SoundCues::PlayerClicks)})
            QVERIFY(touch(QDir(dirs[h]).filePath(SoundCues::cueFile(cue))));
    }

    const QStringList search = SoundCues::searchDirs(dirs["work"], dirs["exe"]);
    for (const int cue : {int(SoundCues::OpenDoor), int(SoundCues::PlayerClicks)}) {
        const QString path = SoundCues::findCueFile(cue, search);
        const QString expected = found.isEmpty() ? QString() : QDir(dirs[found]).filePath(SoundCues::cueFile(cue));
        QCOMPARE(QDir::cleanPath(path), QDir::cleanPath(expected));
    }
}

QTEST_GUILESS_MAIN(TestSoundSearch)
#include "test_soundsearch.moc"
