#pragma once
// A single-player program in a test: fake screen, store, desktop and sound,
// and either a fake sniper window or the real one. Every fake writes into
// one event log, so a test sees the order of what happened across them.

#include "solo/frmgame.h"
#include "solo/frmmain.h"
#include "solo/solocontext.h"
#include "solo/solosniper.h"
#include "tests/support/fakes.h"

#include <QStringList>

#include <functional>

namespace pm::test {

class FakeSniper : public solo::SniperPort {
public:
    explicit FakeSniper(EventLog& log) : m_log(log) { }
    QList<int> inits;
    QList<int> shootTimes;
    QStringList cues;
    void Init(std::int16_t avatar) override
    {
        inits << avatar;
        m_log.add(QStringLiteral("sniper %1").arg(avatar));
    }
    void setShootTime(int ms) override { shootTimes << ms; }
    void PlaySound(const QString& cue) override
    {
        cues << cue;
        m_log.add(QStringLiteral("cue ") + cue);
    }

private:
    EventLog& m_log;
};

// The context's own sniper window and cues are made through seams: the fake
// sniper above by default, or the real window (useReal) on the fake cues.
class TestSoloContext : public solo::SoloContext {
public:
    TestSoloContext(SettingsStore& s, Platform& p, RandomSource& r, DesktopCapture& c, EventLog& log, FakeSniper& fake,
                    FakeCues& cues)
        : SoloContext(s, p, r, c)
        , m_log(log)
        , m_fake(fake)
        , m_cues(cues)
    {
    }
    QStringList messages;
    // The real modal box instead of a record (tests under the X server).
    bool realBoxes = false;
    bool realSniper = false;
    // Runs while the message box would be open.
    std::function<void(const QString&)> onMessage;
    void messageBox(QWidget* parent, const QString& text) override
    {
        messages << text;
        m_log.add(QStringLiteral("box ") + text);
        if (onMessage)
            onMessage(text);
        if (realBoxes)
            SoloContext::messageBox(parent, text);
    }
    // The real window's sniper, when there is one.
    solo::SoloSniper* realSniperWindow() { return realSniper ? static_cast<solo::SoloSniper*>(sniper()) : nullptr; }

protected:
    std::unique_ptr<CuePlayer> makeCues() override { return std::make_unique<ForwardingCues>(m_cues); }
    std::unique_ptr<solo::SniperPort> makeSniper(CuePlayer& cues) override
    {
        if (realSniper)
            return SoloContext::makeSniper(cues);
        return std::make_unique<Proxy>(m_fake);
    }

private:
    struct Proxy : solo::SniperPort {
        explicit Proxy(SniperPort& to) : to(to) { }
        SniperPort& to;
        void Init(std::int16_t a) override { to.Init(a); }
        void setShootTime(int ms) override { to.setShootTime(ms); }
        void PlaySound(const QString& cue) override { to.PlaySound(cue); }
    };
    EventLog& m_log;
    FakeSniper& m_fake;
    FakeCues& m_cues;
};

struct SoloFixture {
    QTemporaryDir dir;
    EventLog log;
    FakePlatform platform{&log};
    LoggingSettings settings{dir, &log};
    ScriptedRandom random;
    FakeCapture capture;
    FakeCues cues;
    FakeSniper sniper{log};
    TestSoloContext ctx{settings, platform, random, capture, log, sniper, cues};

    void store(const QString& name, const QString& text) { settings.SettingsStore::write(name, text); }
    solo::FrmMain& start()
    {
        solo::FrmMain& m = ctx.startProgram();
        settings.reads.clear();
        return m;
    }
};

} // namespace pm::test
