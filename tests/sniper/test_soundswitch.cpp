// The "Sound" switch: off means no cue plays and nothing opens the sound
// device, from the start of a run or from the moment it is switched off.
// The last case runs the real cues and asks SDL itself whether its audio
// was ever started.

#include "shell/shellcontext.h"
#include "sniper/soundcues.h"
#include "tests/support/fakes.h"
#include "tests/support/programcontext.h"

#include <QtTest>

#include <SDL2/SDL.h>

using namespace pm;
using namespace pm::test;

namespace {

using Ctx = pm::test::ProgramContext;

struct Fixture {
    QTemporaryDir dir;
    FakePlatform platform;
    LoggingSettings settings{dir};
    Ctx ctx{settings, platform};
    FakeCues ear;
    int opened = 0; // players made, each one a sound device opened
    SwitchedCues::Factory factory()
    {
        return [this] {
            ++opened;
            return std::make_unique<ForwardingCues>(ear);
        };
    }
};

} // namespace

class TestSoundSwitch : public QObject {
    Q_OBJECT
private slots:
    void switchedOffAtStart()
    {
        Fixture f;
        f.settings.SettingsStore::write(QStringLiteral("Sound Pelterbox"), QStringLiteral("off"));
        SwitchedCues cues(f.ctx, f.factory());
        cues.play(QStringLiteral("OpenDoor"));
        QCOMPARE(f.opened, 0);
        QVERIFY(f.ear.played.isEmpty());

        // Switched on from the menu: opened at once, not at the next cue.
        f.ctx.setSoundOn(true);
        QCOMPARE(f.opened, 1);
        QCOMPARE(f.settings.writes.last(), QStringLiteral("Sound Pelterbox=on"));
        cues.play(QStringLiteral("OpenDoor"));
        QCOMPARE(f.ear.played, QStringList{QStringLiteral("OpenDoor")});
    }

    void switchedOffDuringTheRun()
    {
        Fixture f;
        SwitchedCues cues(f.ctx, f.factory()); // on unless stored otherwise
        QCOMPARE(f.opened, 1);
        f.ctx.setSoundOn(false);
        QVERIFY(!cues.playerOpen());
        QCOMPARE(f.settings.writes.last(), QStringLiteral("Sound Pelterbox=off"));
        cues.play(QStringLiteral("PlayerHits"));
        QVERIFY(f.ear.played.isEmpty());
        QVERIFY(!f.ctx.soundOn());
    }

    void realCuesNeverOpenTheDevice()
    {
        Fixture f;
        f.ctx.setSoundOn(false);
        QCOMPARE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        {
            SwitchedCues cues(f.ctx, [] { return std::make_unique<SoundCues>(); });
            for (const char* cue : {"OpenDoor", "PlayerHits", "SniperShoots", "StartGame"})
                cues.play(QString::fromLatin1(cue));
            QCOMPARE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        }
        if (qEnvironmentVariableIsEmpty("PM_TEST_SINK"))
            QSKIP("no sound server: the switched-on half needs one");
        // And on again, the same cues open it: the check above is not blind.
        SoundCues* made = nullptr;
        SwitchedCues cues(f.ctx, [&made] {
            auto c = std::make_unique<SoundCues>();
            made = c.get();
            return c;
        });
        f.ctx.setSoundOn(true);
        QVERIFY(made && made->waitForOpening(20000));
        QVERIFY(SDL_WasInit(SDL_INIT_AUDIO) != 0u);
        f.ctx.setSoundOn(false);
        QCOMPARE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
};

QTEST_MAIN(TestSoundSwitch)
#include "test_soundswitch.moc"
