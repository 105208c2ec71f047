#pragma once
// Test doubles for the machine-facing seams: a screen of chosen size, a
// cursor the test moves, a program end that returns, a store that logs.

#include "shell/platform.h"
#include "shell/random.h"
#include "shell/settings.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>

namespace pm::test {

class FakePlatform : public Platform {
public:
    QSize screen{1280, 1024};
    QPoint cursor;
    int ended = 0;
    bool startSucceeds = true;
    QStringList started;
    QList<QPair<QWidget*, bool>> topmostCalls;

    QSize screenSize() const override { return screen; }
    QPoint cursorPos() const override { return cursor; }
    void setTopmost(QWidget* w, bool on) override
    {
        topmostCalls.append({w, on});
        w->setProperty("pmTopmost", on);
    }
    bool startProgram(const QString& path) override
    {
        started << path;
        return startSucceeds;
    }
    void endProgram() override { ++ended; }
    static bool isTopmost(const QWidget* w) { return w->property("pmTopmost").toBool(); }
};

// A store in a fresh temporary INI file that also logs every write in order.
class LoggingSettings : public SettingsStore {
public:
    explicit LoggingSettings(const QTemporaryDir& dir) : SettingsStore(dir.filePath(QStringLiteral("store.ini"))) { }
    QString read(const QString& name, const QString& def) const override
    {
        reads << name;
        return SettingsStore::read(name, def);
    }
    void write(const QString& name, const QString& text) override
    {
        writes << name + QLatin1Char('=') + text;
        SettingsStore::write(name, text);
    }
    mutable QStringList reads;
    QStringList writes;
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

} // namespace pm::test
