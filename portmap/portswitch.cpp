/*
 * Reads and seeds one switch; both functions use the same "yes" default, so seeding never changes
 * the answer.
 */
#include "portmap/portswitch.h"

#include "shell/settings.h"

namespace pm::portmap {

bool openRouterPortWanted(const SettingsStore& settings)
{
    // Spaces and case don't matter: " No " turns it off, while "off" or an empty value leaves it
    // on.
    return settings.read(kOpenRouterPortKey, QStringLiteral("yes"))
               .trimmed()
               .compare(QLatin1String("no"), Qt::CaseInsensitive)
        != 0;
}

void offerOpenRouterPort(SettingsStore& settings)
{
    if (!settings.contains(kOpenRouterPortKey))
        settings.write(kOpenRouterPortKey, QStringLiteral("yes"));
}

} // namespace pm::portmap
