#pragma once
// The panel procedures every panel of both programs shares.

#include <QPoint>

class QWidget;

namespace pm {

class Platform;
class ShellContext;
class Panel;

// Stores the panel's left and top edge (twips, decimal text) under the
// program's window keys, then ends the program at once.
void SavePositionAndEnd(ShellContext& ctx, QWidget* panel);
// Shows the minimize warning when due, then minimizes the panel.
void MinimizePanel(ShellContext& ctx, Panel* panel);
// Single-player slim mode: remembers the full height when folding.
void ToggleSlim(Panel* panel);
// Network slim mode: the full height is given.
void SetSlimMode(Panel* panel, int fullHeight);
// The new panel takes the old one's place (and, in the network program, its
// height and background picture); the old one is hidden.
void TakePanelPlace(QWidget* oldPanel, QWidget* newPanel, bool carryHeightAndBackground = false);
void SwapPanel(QWidget* oldPanel, QWidget* newPanel, bool carryHeightAndBackground = false);
// Puts a start panel at the place stored under the program's window keys,
// or centres it on the screen when that place is missing, not a number, or
// not on the screen (left not below the screen width, top not below its
// height). The stored reads happen here, left then top.
void PlaceFromStore(ShellContext& ctx, QWidget* panel);
// Centres the window over its owner, kept inside the screen.
void CenterOverForm(const Platform& p, QWidget* window, const QWidget* owner);
int GetMouseX(const Platform& p);
int GetMouseY(const Platform& p);
void SetTopmost(Platform& p, QWidget* window, bool on);

} // namespace pm
