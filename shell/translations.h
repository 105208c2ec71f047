#pragma once
// The player's own language: the game's catalogue and the toolkit's own
// (dialog buttons), chosen by the system's locale (LANG, LC_ALL,
// LC_MESSAGES), installed into the application, which owns them.

class QCoreApplication;
class QLocale;

namespace pm {

// Installs what there is for the locale; English (the source) otherwise.
// Returns whether the game's own catalogue was found.
bool installTranslations(QCoreApplication& app, const QLocale& locale);

} // namespace pm
