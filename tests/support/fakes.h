#pragma once
// Test doubles for the machine-facing seams, shared by every suite: a screen
// of chosen size, a cursor the test moves, a program start and end that only
// write down what happened, a store that logs, a desktop that returns a known
// picture, an ear that writes down cues, and fractions handed out in order.
//
// Fakes that take an EventLog write into it, so a test sees the order of
// what different seams were asked to do (a new copy started before the old
// one stored its place, say).

#include "shell/platform.h"
#include "shell/random.h"
#include "shell/settings.h"
#include "sniper/desktopcapture.h"
#include "sniper/soundcues.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QWidget>

#include <deque>

namespace pm::test {

// One ordered record of what the fakes were asked to do.
struct EventLog {
    QStringList events;
    void add(const QString& e) { events << e; }
};

class FakePlatform : public Platform {
public:
    explicit FakePlatform(EventLog* log = nullptr) : log(log) { }

    EventLog* log;
    QSize screen{1280, 1024};
    QPoint cursor;
    qint64 clockMs = 0; // the monotonic clock; a test moves it
    int ended = 0;
    bool startSucceeds = true;
    QStringList started;
    QList<QPair<QWidget*, bool>> topmostCalls;

    QSize screenSize() const override { return screen; }
    QPoint cursorPos() const override { return cursor; }
    qint64 monotonicMs() const override { return clockMs; }
    void setTopmost(QWidget* w, bool on) override
    {
        topmostCalls.append({w, on});
        w->setProperty("pmTopmost", on);
    }
    bool startProgram(const QString& path) override
    {
        started << path;
        if (log)
            log->add(QStringLiteral("start ") + path);
        return startSucceeds;
    }
    void endProgram() override
    {
        ++ended;
        if (log)
            log->add(QStringLiteral("end"));
    }
    static bool isTopmost(const QWidget* w) { return w->property("pmTopmost").toBool(); }
    int topmostOnCalls() const
    {
        int n = 0;
        for (const auto& c : topmostCalls)
            n += c.second ? 1 : 0;
        return n;
    }
};

// A store in a fresh temporary INI file that also logs every write in order.
class LoggingSettings : public SettingsStore {
public:
    explicit LoggingSettings(const QTemporaryDir& dir, EventLog* log = nullptr)
        : SettingsStore(dir.filePath(QStringLiteral("store.ini")))
        , m_log(log)
    {
    }
    QString read(const QString& name, const QString& def) const override
    {
        reads << name;
        return SettingsStore::read(name, def);
    }
    void write(const QString& name, const QString& text) override
    {
        writes << name + QLatin1Char('=') + text;
        if (m_log)
            m_log->add(QStringLiteral("write ") + name + QLatin1Char('=') + text);
        SettingsStore::write(name, text);
    }
    mutable QStringList reads;
    QStringList writes;

private:
    EventLog* m_log;
};

// Fractions handed out in order; 0 once the script runs out.
class ScriptedRandom : public RandomSource {
public:
    std::deque<double> script;
    int reseeds = 0;
    double fraction() override
    {
        if (script.empty())
            return 0.0;
        const double f = script.front();
        script.pop_front();
        return f;
    }
    void reseed() override { ++reseeds; }
};

// A desktop that is one known colour, found nowhere in the sniper window.
class FakeCapture : public DesktopCapture {
public:
    QVector<QRect> calls;
    bool giveNothing = false;
    QPixmap CaptureDesktopRect(int x, int y, int w, int h) override
    {
        calls.append(QRect(x, y, w, h));
        if (giveNothing)
            return {};
        return picture(w, h);
    }
    static QPixmap picture(int w, int h)
    {
        QPixmap pm(w, h);
        pm.fill(QColor(0x12, 0x9a, 0x56));
        return pm;
    }
};

class FakeCues : public CuePlayer {
public:
    QStringList played;
    void play(const QString& cueName) override { played << cueName; }
};

// A cue player a program context can own that plays into the test's ear.
class ForwardingCues : public CuePlayer {
public:
    explicit ForwardingCues(FakeCues& to) : m_to(to) { }
    void play(const QString& cueName) override { m_to.play(cueName); }

private:
    FakeCues& m_to;
};

} // namespace pm::test
