/*
 * Places, folds, swaps and minimizes the panels, and ends the program with the panel's place
 * stored. Places are kept and computed in twips, while widget sizes are in pixels and are
 * multiplied by the platform's twips per pixel first. SavePositionAndEnd() and PlaceFromStore()
 * are the two ends of one path: they must use the same window keys, so that the next start opens
 * where the last one ended.
 */
#include "functions.h"

#include "dialogs.h"
#include "panel.h"
#include "shellcontext.h"

#include <QWidget>

#include <cmath>

namespace pm {

void SavePositionAndEnd(ShellContext& ctx, QWidget* panel)
{
    const QPoint t = placeTwips(ctx.platform(), panel);
    ctx.settings().write(ctx.windowLeftKey(), QString::number(t.x()));
    ctx.settings().write(ctx.windowTopKey(), QString::number(t.y()));
    // The sync has to come before endProgram(), which ends the program at once and could leave the
    // two writes unsaved.
    ctx.settings().sync();
    ctx.platform().endProgram();
}

void MinimizePanel(ShellContext& ctx, Panel* panel)
{
    // The warning doesn't block: the panel is minimized while it shows. Only its OK button sets
    // the flag, so a warning closed with Escape comes again next time.
    if (ctx.matchPanelShowing() && !ctx.bNoMinimizeWarning)
        ctx.dlgMinimize().showWarning();
    panel->showMinimized();
}

void ToggleSlim(Panel* panel)
{
    // The button has already changed when this runs, so checked means fold now. Call it once per
    // change: a second call while folded would remember the folded height as the full one.
    if (!panel->tgbSlim->isChecked()) {
        panel->setPanelHeight(panel->intFullHeight);
    } else {
        panel->intFullHeight = panel->height();
        panel->setPanelHeight(25);
    }
}

void SetSlimMode(Panel* panel, int fullHeight)
{
    // Leaves intFullHeight alone, so it can be repeated with the same result.
    panel->setPanelHeight(panel->tgbSlim->isChecked() ? 25 : fullHeight);
}

void TakePanelPlace(QWidget* oldPanel, QWidget* newPanel, bool carryHeightAndBackground)
{
    newPanel->move(oldPanel->pos());
    // The width is always taken over; without the carry flag the new panel keeps its own height.
    const int h = carryHeightAndBackground ? oldPanel->height() : newPanel->height();
    if (auto* panel = qobject_cast<Panel*>(newPanel))
        panel->setPanelSize(oldPanel->width(), h);
    else
        newPanel->resize(oldPanel->width(), h);
    if (carryHeightAndBackground) {
        auto* from = qobject_cast<Panel*>(oldPanel);
        auto* to = qobject_cast<Panel*>(newPanel);
        if (from && to) {
            to->setBackgroundPicture(from->backgroundPicture());
            to->setPanelHeight(oldPanel->height());
        }
    }
    oldPanel->hide();
}

void SwapPanel(QWidget* oldPanel, QWidget* newPanel, bool carryHeightAndBackground)
{
    // The new panel is placed before it is shown, so it doesn't appear elsewhere first.
    TakePanelPlace(oldPanel, newPanel, carryHeightAndBackground);
    newPanel->show();
}

void PlaceFromStore(ShellContext& ctx, QWidget* panel)
{
    Platform& p = ctx.platform();
    const double centredLeft = (double(p.screenWidthTwips()) - double(panel->width()) * p.twipsPerPixelX()) / 2;
    const double centredTop = (double(p.screenHeightTwips()) - double(panel->height()) * p.twipsPerPixelY()) / 2;
    const QString leftText = ctx.settings().read(ctx.windowLeftKey(), QString::number(centredLeft));
    const QString topText = ctx.settings().read(ctx.windowTopKey(), QString::number(centredTop));

    // A place that is not a number cannot be compared with the screen, so
    // it counts as missing. Places are taken whole, wider than 16 bits, so
    // a large screen keeps its far right and bottom places; absurdly far
    // negative ones count as missing rather than overflowing a pixel.
    bool okLeft = false, okTop = false;
    const double left = leftText.trimmed().toDouble(&okLeft);
    const double top = topText.trimmed().toDouble(&okTop);
    double useLeft = centredLeft, useTop = centredTop;
    // Both edges must pass or neither is used: left "abc" with top "300" centres the panel both
    // ways. Small negative places pass, so a panel partly off the left or top edge stays there.
    if (okLeft && okTop && std::isfinite(left) && std::isfinite(top) && left < p.screenWidthTwips()
        && top < p.screenHeightTwips() && left > -1e9 && top > -1e9) {
        useLeft = std::nearbyint(left);
        useTop = std::nearbyint(top);
    }
    movePlaceTwips(p, panel, std::llround(useLeft), std::llround(useTop));
}

void CenterOverForm(const Platform& p, QWidget* window, const QWidget* owner)
{
    const int tx = p.twipsPerPixelX(), ty = p.twipsPerPixelY();
    const qint64 ww = qint64(window->width()) * tx, wh = qint64(window->height()) * ty;
    // With 15 twips per pixel, an owner at x 100, 300 wide, and a window 200 wide give 1500 + 2250
    // - 1500 = 2250 twips, which is pixel 150.
    qint64 left = qint64(owner->x()) * tx + qint64(owner->width()) * tx / 2 - ww / 2;
    qint64 top = qint64(owner->y()) * ty + qint64(owner->height()) * ty / 2 - wh / 2;
    const qint64 sw = p.screenWidthTwips(), sh = p.screenHeightTwips();
    if (left < 0)
        left = 0;
    // Checked after the left edge, so it wins for a window wider than the screen: 15000 twips on a
    // screen of 12000 gives -3000, and the left side hangs out.
    if (left > sw - ww)
        left = sw - ww;
    if (top < 0)
        top = 0;
    if (top > sh - wh)
        top = sh - wh;
    movePlaceTwips(p, window, left, top);
}

int GetMouseX(const Platform& p)
{
    return p.cursorPos().x();
}

int GetMouseY(const Platform& p)
{
    return p.cursorPos().y();
}

void SetTopmost(Platform& p, QWidget* window, bool on)
{
    p.setTopmost(window, on);
}

} // namespace pm
