#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pm {

bool installTranslations(QCoreApplication& app, const QLocale& locale)
{
    // The toolkit's catalogue from where Debian's qt6-translations-l10n puts
    // it; the game's is compiled in.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    auto* game = new QTranslator(&app);
    if (!game->load(locale, QStringLiteral("peltermesh"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        delete game;
        return false;
    }
    QCoreApplication::installTranslator(game);
    return true;
}

} // namespace pm
