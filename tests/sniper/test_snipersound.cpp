// The cues as the player hears them: played through the real sound path into
// a PulseAudio null sink and recorded from its monitor.

#include "sniper/soundcues.h"
#include "tests/support/soundfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace pm::test;
using pm::SoundCues;

class TestSniperSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cuesComeFromTheWorkingDirectory();
    void theSoundServerListsTheProgramByName();
    void twelvePlaysSoundWhole();
    void twoCuesSoundTogether();
    void replayRestartsFromTheStart();
    void cleanupTestCase();

private:
    // A recorder that already delivers data, or null.
    std::unique_ptr<Recorder> startRecorder();

    QString m_sink;
    QTemporaryDir m_work;
    QString m_oldCwd;
    std::unique_ptr<SoundCues> m_cues;
};

void TestSniperSound::initTestCase()
{
    m_sink = qEnvironmentVariable("PM_TEST_SINK");
    if (m_sink.isEmpty())
        QSKIP("needs the test PulseAudio server (PM_TEST_SINK)");
    QVERIFY(m_work.isValid());
    QDir(m_work.path()).mkdir("Sounds");
    QVERIFY(writeToneWav(m_work.filePath("Sounds/OpenDoor.wav"), 440, 200));
    QVERIFY(writeToneWav(m_work.filePath("Sounds/SniperShoots.wav"), 1000, 300));
    QVERIFY(writeToneWav(m_work.filePath("PlayerClicks.wav"), 2000, 100));
    // The game finds its sounds relative to the working directory.
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work.path()));
    QCoreApplication::setApplicationName(QStringLiteral("Pelterbox"));
    m_cues = std::make_unique<SoundCues>();
    // The device opens beside the event loop; the cues are silent until then.
    QVERIFY(m_cues->waitForOpening(20000));
    QVERIFY(m_cues->audioOpen());
}

void TestSniperSound::cleanupTestCase()
{
    m_cues.reset();
    if (!m_oldCwd.isEmpty())
        QDir::setCurrent(m_oldCwd);
}

// Each program shows up in the sound server's list of clients as itself.
void TestSniperSound::theSoundServerListsTheProgramByName()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("clients")});
    QVERIFY(pactl.waitForFinished(10000));
    const QString clients = QString::fromUtf8(pactl.readAllStandardOutput());
    QVERIFY2(clients.contains(QStringLiteral("application.name = \"Pelterbox\"")), qPrintable(clients));
    QVERIFY(!clients.contains(QStringLiteral("application.name = \"Peltermesh\"")));
}

void TestSniperSound::cuesComeFromTheWorkingDirectory()
{
    QCOMPARE(QFileInfo(m_cues->cuePath(SoundCues::OpenDoor)).canonicalFilePath(),
             QFileInfo(m_work.filePath("Sounds/OpenDoor.wav")).canonicalFilePath());
    QCOMPARE(QFileInfo(m_cues->cuePath(SoundCues::PlayerClicks)).canonicalFilePath(),
             QFileInfo(m_work.filePath("PlayerClicks.wav")).canonicalFilePath());
    QVERIFY(m_cues->cueLoaded(SoundCues::SniperShoots));
    // Cues without a file stay silent and harmless.
    QVERIFY(!m_cues->cueLoaded(SoundCues::Message));
    m_cues->play("Message");
    m_cues->play("no such cue");
}

std::unique_ptr<Recorder> TestSniperSound::startRecorder()
{
    auto rec = std::make_unique<Recorder>(m_sink);
    if (!rec->started())
        return {};
    // parecord delivers its first data a second or two after it starts.
    if (!QTest::qWaitFor([&] { return rec->hasData(); }, 5000))
        return {};
    QTest::qWait(100);
    return rec;
}

void TestSniperSound::twelvePlaysSoundWhole()
{
    auto rec = startRecorder();
    QVERIFY2(rec, "parecord gave no data");
    const qint64 from = rec->samples();
    for (int i = 0; i < 12; ++i) {
        m_cues->play(i % 2 ? "OPENDOOR" : "opendoor");
        QTest::qWait(400);
    }
    QTest::qWait(300);
    rec->stop();

    const QVector<Segment> segs = loudSegments(*rec, from);
    QStringList lengths;
    for (const Segment& s : segs)
        lengths << QString::number(msOf(s.loud), 'f', 0) + "@" + QString::number(msOf(s.start - from), 'f', 0);
    QVERIFY2(segs.size() == 12, qPrintable("segments (ms): " + lengths.join(' ')));
    for (const Segment& s : segs) {
        if (s.loud != s.length)
            qWarning("a play was interrupted for %.0f ms (busy machine?)", msOf(s.length - s.loud));
        QVERIFY2(qAbs(msOf(s.loud) - 200) <= 12, qPrintable("segments (ms): " + lengths.join(' ')));
        const QVector<qint16> mid = rec->range(s.start + s.length / 4, s.length / 2);
        QVERIFY(toneAmplitude(mid, 440) > 8000);
    }
}

void TestSniperSound::twoCuesSoundTogether()
{
    auto rec = startRecorder();
    QVERIFY2(rec, "parecord gave no data");
    const qint64 from = rec->samples();
    m_cues->play("SniperShoots");
    m_cues->play("OpenDoor");
    QTest::qWait(600);
    m_cues->play("playerclicks");
    QTest::qWait(400);
    rec->stop();

    const QVector<Segment> segs = loudSegments(*rec, from);
    QCOMPARE(segs.size(), 2);
    // The shot's 300 ms, with the door's 200 ms laid over its start.
    const Segment both = segs[0];
    QVERIFY2(qAbs(msOf(both.loud) - 300) <= 12, qPrintable(QString::number(msOf(both.loud))));
    const qint64 ms = kRate / 1000;
    const QVector<qint16> early = rec->range(both.start + 20 * ms, 150 * ms);
    const QVector<qint16> late = rec->range(both.start + 220 * ms, 60 * ms);
    QVERIFY(toneAmplitude(early, 440) > 8000);
    QVERIFY(toneAmplitude(early, 1000) > 8000);
    QVERIFY(toneAmplitude(late, 1000) > 8000);
    QVERIFY(toneAmplitude(late, 440) < 1000);

    // The click lies beside the Sounds folder, not in it.
    const Segment click = segs[1];
    QVERIFY(qAbs(msOf(click.loud) - 100) <= 12);
    QVERIFY(toneAmplitude(rec->range(click.start + 20 * ms, 60 * ms), 2000) > 8000);
}

// A cue asked for while it still sounds starts again from its beginning and
// then plays whole: one sound of 100 + 200 ms.
void TestSniperSound::replayRestartsFromTheStart()
{
    auto rec = startRecorder();
    QVERIFY2(rec, "parecord gave no data");
    const qint64 from = rec->samples();
    m_cues->play("OpenDoor");
    QTest::qWait(100);
    m_cues->play("OpenDoor");
    QTest::qWait(600);
    rec->stop();
    const QVector<Segment> segs = loudSegments(*rec, from);
    QCOMPARE(segs.size(), 1);
    QVERIFY2(msOf(segs[0].loud) > 260 && msOf(segs[0].loud) < 340, qPrintable(QString::number(msOf(segs[0].loud))));
}

QTEST_GUILESS_MAIN(TestSniperSound)
#include "test_snipersound.moc"
