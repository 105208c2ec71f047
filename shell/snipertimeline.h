#pragma once
// The sniper window's timeline, from the moment it shows: the door moves a
// step every tick (its first tick uncovers the sniper), it starts closing
// again after four seconds, and the window is gone once the door has shut.
// The windows run by it; every screen's match rules judge answers by it.

namespace pm {

inline constexpr int kSniperDoorTickMs = 50;
inline constexpr int kSniperClosesAgainMs = 4000;
// Closing again takes eleven ticks of the door.
inline constexpr int kSniperWindowGoneMs = 4550;

} // namespace pm
