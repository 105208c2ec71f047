#pragma once
// A single-player program in a test: fake screen, store and sniper window.

#include "solo/frmgame.h"
#include "solo/frmmain.h"
#include "solo/solocontext.h"
#include "tests/support/fakes.h"

#include <QStringList>

namespace pm::test {

class FakeSniper : public solo::SniperPort {
public:
    QList<int> inits;
    QList<int> shootTimes;
    QStringList cues;
    void Init(std::int16_t avatar) override { inits << avatar; }
    void setShootTime(int ms) override { shootTimes << ms; }
    void PlaySound(const QString& cue) override { cues << cue; }
};

class TestSoloContext : public solo::SoloContext {
public:
    using SoloContext::SoloContext;
    QStringList messages;
    // Runs while the message box would be open.
    std::function<void(const QString&)> onMessage;
    void messageBox(QWidget*, const QString& text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
};

struct SoloFixture {
    QTemporaryDir dir;
    FakePlatform platform;
    LoggingSettings settings{dir};
    ScriptedRandom random;
    FakeSniper sniper;
    TestSoloContext ctx{settings, platform, random};

    SoloFixture()
    {
        ctx.setSniperLoader([this](solo::SoloContext&) { return &sniper; });
    }
    void store(const QString& name, const QString& text) { settings.SettingsStore::write(name, text); }
    solo::FrmMain& start()
    {
        solo::FrmMain& m = ctx.startProgram();
        settings.reads.clear();
        return m;
    }
};

} // namespace pm::test
