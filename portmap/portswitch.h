#pragma once
// The player's switch for asking the router to open the host's port: a value
// of the settings group both programs share, on unless it says "no".
#include <QString>

namespace pm {
class SettingsStore;
}

namespace pm::portmap {

inline const QString kOpenRouterPortKey = QStringLiteral("Open Router Port");

bool openRouterPortWanted(const SettingsStore& settings);
// Writes the switch's default into the store if it is not there, so a
// player looking through the settings file finds it.
void offerOpenRouterPort(SettingsStore& settings);

} // namespace pm::portmap
