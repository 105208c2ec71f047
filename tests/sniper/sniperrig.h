#pragma once
// A sniper window on the shared fakes, with rules that write down what the
// window tells them and avatar strips whose every cell is one flat colour.

#include "sniper/frmsniper.h"
#include "tests/support/fakes.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QVector>

namespace pm::test {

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

} // namespace pm::test
