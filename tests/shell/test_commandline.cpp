// Both programs as a user starts them from a terminal: --help and --version
// answer without a display, a wrong command line is one line and exit 2,
// and a display that cannot be opened is one clear line and exit 1 instead
// of the toolkit's abort.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QStringList out, err;
};

// Without any display at all, as from a text console or over ssh.
Run run(const QString& program, const QStringList& args, const QString& display = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PM_BIN_DIR "/") + program, args);
    Run r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("onStdout");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<int>("lines"); // -1: any

        for (const QString& prog : {QStringLiteral("pelterbox"), QStringLiteral("peltermesh")}) {
            const QString name = prog.at(0).toUpper() + prog.mid(1);
            const QByteArray p = prog.toLatin1();
            QTest::newRow(p + " --help") << prog << QStringList{"--help"} << QString() << 0 << true
                                         << QStringLiteral("Usage: %1 [options]").arg(prog) << -1;
            // --help offers it: the same help with the toolkit's options.
            QTest::newRow(p + " --help-all") << prog << QStringList{"--help-all"} << QString() << 0 << true
                                             << QStringLiteral("Usage: %1 [options]").arg(prog) << -1;
            QTest::newRow(p + " -h") << prog << QStringList{"-h"} << QString() << 0 << true
                                     << QStringLiteral("Usage: %1 [options]").arg(prog) << -1;
            QTest::newRow(p + " --version")
                << prog << QStringList{"--version"} << QString() << 0 << true << name + QStringLiteral(" 1.0.0") << 1;
            QTest::newRow(p + " unknown option")
                << prog << QStringList{"--frobnicate"} << QString() << 2 << false
                << QStringLiteral("%1: Unknown option 'frobnicate'. Try --help.").arg(prog) << 1;
            QTest::newRow(p + " an argument")
                << prog << QStringList{"extra"} << QString() << 2 << false
                << QStringLiteral("%1: takes no arguments (\"extra\"). Try --help.").arg(prog) << 1;
            QTest::newRow(p + " no display")
                << prog << QStringList{} << QString() << 1 << false
                << QStringLiteral("%1: cannot open the display (DISPLAY is not set): start it from a desktop session")
                       .arg(prog)
                << 1;
            // A display named but not there (no X server has that number here).
            QTest::newRow(p + " display gone")
                << prog << QStringList{} << QStringLiteral(":4093") << 1 << false
                << QStringLiteral("%1: cannot open the display \":4093\": start it from a desktop session").arg(prog)
                << 1;
        }
    }

    void answers()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(int, code);
        QFETCH(bool, onStdout);
        QFETCH(QString, firstLine);
        QFETCH(int, lines);

        const Run r = run(program, args, display);
        QCOMPARE(r.code, code);
        const QStringList& text = onStdout ? r.out : r.err;
        QVERIFY2(!text.isEmpty(), qPrintable((onStdout ? r.err : r.out).join(QLatin1Char('\n'))));
        QCOMPARE(text.first(), firstLine);
        if (lines >= 0)
            QCOMPARE(text.size(), lines);
        // Help lists what the manual pages list.
        if (args.contains(QLatin1String("--help-all")))
            QVERIFY(r.out.join(QLatin1Char('\n')).contains(QLatin1String("-platform <name>")));
        if (args.contains(QLatin1String("--help"))) {
            const QString all = r.out.join(QLatin1Char('\n'));
            QVERIFY(all.contains(QLatin1String("--version")));
            QVERIFY(!all.contains(QLatin1String("platform"))); // the toolkit's own stay hidden
        }
    }

    // The toolkit's -platform option is passed on, as the manual page says:
    // a platform that needs no display starts without one; asking for X
    // without a display is still the one clear line.
    void platformOptionPassedOn()
    {
        for (const QString& prog : {QStringLiteral("pelterbox"), QStringLiteral("peltermesh")}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(v));
            QTemporaryDir home;
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(PM_BIN_DIR "/") + prog, {QStringLiteral("-platform"), QStringLiteral("offscreen")});
            QVERIFY(p.waitForStarted());
            // It opens its first panel and waits for the player: it must
            // not end by itself, least of all with the display complaint.
            const bool ended = p.waitForFinished(3000);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QVERIFY2(!ended, qPrintable(prog + QStringLiteral(" ended: ") + err));
            QVERIFY2(!err.contains(QLatin1String("cannot open the display")), qPrintable(err));
            p.kill();
            p.waitForFinished();

            const Run x = run(prog, {QStringLiteral("-platform"), QStringLiteral("xcb")});
            QCOMPARE(x.code, 1);
            QVERIFY(x.err.value(0).contains(QLatin1String("cannot open the display")));
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
