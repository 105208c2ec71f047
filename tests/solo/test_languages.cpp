// Pelterbox in each language it ships (German, French, Spanish) and in a
// pseudo-language whose every text is 40 % longer: every panel and dialog
// is shown with every value its steppers reach, and no text may be cut or
// run over its control at the control's fixed size. In the pseudo-language
// the controls that give way (a value's font shrinks, then an ellipsis with
// the whole text as tooltip) must do so, and what cannot hold is listed.

#include "solofixture.h"

#include "shell/dialogs.h"
#include "shell/statisticswindow.h"
#include "tests/shell/languagefit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLibraryInfo>
#include <QTest>
#include <QTranslator>

using namespace pm;
using namespace pm::test;

class TestLanguages : public QObject {
    Q_OBJECT
private slots:
    void panelsFit_data()
    {
        addLanguageRows();
    }

    void panelsFit()
    {
        QFETCH(QString, language);
        const bool pseudo = language == QLatin1String("pseudo");
        const bool source = language == QLatin1String("en");
        std::unique_ptr<QTranslator> tr;
        QVERIFY(installLanguage(language, tr));

        SoloFixture f;
        solo::FrmMain& m = f.start();
        if (!pseudo && !source)
            QVERIFY(m.cmbStartGame->text() != QLatin1String("Start game")); // really translated
        FitReport fit(language);
        const auto look = [&fit](QWidget* w, const QString& where) { fit.look(w, where); };
        // Every value each stepper shows.
        for (int i = 0; i < 10; ++i) {
            look(&m, QStringLiteral("preferences"));
            m.cmbAttacksUp->click();
            m.cmbDifficultyUp->click();
            m.cmbTimeLimitUp->click();
            m.cmbScoreLimitUp->click();
        }
        m.actStatistics->trigger();
        look(f.ctx.statisticsWindow(), QStringLiteral("statistics"));
        f.ctx.dlgMinimize().showWarning();
        look(&f.ctx.dlgMinimize(), QStringLiteral("minimize warning"));
        m.cmbStartGame->click();
        solo::FrmGame* g = f.ctx.frmGame();
        look(g, QStringLiteral("match panel"));
        g->cmbExit->click();
        look(f.ctx.dlgExit(), QStringLiteral("exit dialog"));
        f.ctx.dlgExit()->CancelButton->click();

        if (tr)
            QCoreApplication::removeTranslator(tr.get());
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        if (pseudo) {
            // What cannot hold at +40 % is listed, not failed: it is where the
            // next language will need care.
            for (const QString& s : fit.cut + fit.gaveWay + fit.smaller)
                qInfo("%s", qPrintable(s));
            return;
        }
        QVERIFY2(fit.cut.isEmpty(), qPrintable(fit.cut.join(QLatin1Char('\n'))));
        QVERIFY2(fit.gaveWay.isEmpty(), qPrintable(fit.gaveWay.join(QLatin1Char('\n'))));
    }

    // Qt's own words (the standard buttons of a question) come in the
    // player's language too, from the toolkit's catalogue.
    void toolkitWordsTranslated()
    {
        QTranslator qt;
        if (!qt.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QSKIP("qt6-translations-l10n is not installed");
        QCOMPARE(qt.translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
    }
};

QTEST_MAIN(TestLanguages)
#include "test_languages.moc"
