#pragma once
// Stand-ins for the machine around the sniper window: a fixed screen, a
// desktop that returns a known picture, and an ear that writes down cues.

#include "shell/platform.h"
#include "sniper/desktopcapture.h"
#include "sniper/frmsniper.h"
#include "sniper/soundcues.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QVector>

namespace pmtest {

class FakePlatform : public pm::Platform {
public:
    QSize screen{1280, 1024};
    int topmostCalls = 0;
    QSize screenSize() const override { return screen; }
    QPoint cursorPos() const override { return {}; }
    void setTopmost(QWidget*, bool on) override
    {
        if (on)
            ++topmostCalls;
    }
};

class FakeCapture : public pm::DesktopCapture {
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
    // Known content: a colour that is nowhere else in the window.
    static QPixmap picture(int w, int h)
    {
        QPixmap pm(w, h);
        pm.fill(QColor(0x12, 0x9a, 0x56));
        return pm;
    }
};

class FakeCues : public pm::CuePlayer {
public:
    QStringList played;
    void play(const QString& cueName) override { played << cueName; }
};

class FakeRules : public pm::EncounterRules {
public:
    QPoint place{300 * 15, 200 * 15};
    qint64 freeW = -1, freeH = -1;
    QVector<pm::SniperState> outcomes;
    QVector<pm::SniperState> ended;
    bool visibleAtEnd = true;
    QPoint choosePlace(qint64 w, qint64 h) override
    {
        freeW = w;
        freeH = h;
        return place;
    }
    void outcome(pm::FrmSniper&, pm::SniperState s) override { outcomes << s; }
    void encounterEnded(pm::FrmSniper& w, pm::SniperState s) override
    {
        ended << s;
        visibleAtEnd = w.isVisible();
    }
};

// A strip whose every cell is one flat colour of its own.
inline QColor cellColour(int cell)
{
    return QColor(10 + cell * 10, 240 - cell * 9, (cell * 53) % 256);
}
inline QPixmap fixtureStrip()
{
    QPixmap strip(1100, 200);
    QPainter p(&strip);
    for (int cell = 0; cell < 22; ++cell)
        p.fillRect((cell % 11) * 100, (cell / 11) * 100, 100, 100, cellColour(cell));
    return strip;
}

struct Rig {
    FakePlatform platform;
    FakeCapture capture;
    FakeCues cues;
    FakeRules rules;
    pm::FrmSniper window{platform, capture, cues};
    Rig()
    {
        window.setRules(&rules);
        for (int a = 0; a < pm::FrmSniper::kAvatarCount; ++a)
            window.setAvatarStrip(a, fixtureStrip());
    }
    void doorTicks(int n)
    {
        for (int i = 0; i < n; ++i)
            window.tmrOpenClose_Timer();
    }
    // The colour at the middle of the sniper's picture as painted.
    QColor shownColour() { return window.sniperWidget()->grab().toImage().pixelColor(50, 50); }
};

} // namespace pmtest
