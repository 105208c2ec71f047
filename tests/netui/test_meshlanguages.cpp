// Peltermesh in each language it ships (German, French, Spanish) and in a
// pseudo-language whose every text is 40 % longer: every panel and dialog
// on the way from the set-up panel into a match of two players is shown,
// the lobby with every value its steppers reach and the browser's empty
// list with each thing it says, and no text may be cut or run over its
// control. Panels are 150 pixels wide whatever the language: there a
// label's or a button's words take a smaller font, down to 8 pixels, and
// only a value too long even then is cut with an ellipsis (its whole text
// the tooltip). Dialogs grow instead: the server dialog's explanation
// downwards, the buttons and the private message's prompt sideways. In the
// pseudo-language what gives way and what cannot hold is listed, not
// failed: it is where the next language will need care.

#include "meshmatchfixture.h"

#include "netui/frmprivatemessage.h"
#include "shell/dialogs.h"
#include "shell/placeholderlist.h"
#include "tests/shell/languagefit.h"

#include <QApplication>
#include <QTcpServer>
#include <QTest>
#include <QTranslator>

using namespace pm;
using namespace pm::test;

class TestMeshLanguages : public QObject {
    Q_OBJECT
private slots:
    void panelsFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English (the source)") << "en";
        QTest::newRow("German") << "de";
        QTest::newRow("French") << "fr";
        QTest::newRow("Spanish") << "es";
        QTest::newRow("pseudo +40 %") << "pseudo";
    }

    void panelsFit()
    {
        QFETCH(QString, language);
        const bool pseudo = language == QLatin1String("pseudo");
        const bool source = language == QLatin1String("en");
        std::unique_ptr<QTranslator> tr;
        if (pseudo) {
            tr = std::make_unique<PseudoTranslator>();
        } else if (!source) {
            tr = std::make_unique<QTranslator>();
            QVERIFY(tr->load(QStringLiteral(":/i18n/peltermesh_") + language + QStringLiteral(".qm")));
        } // the source needs none: the words as written
        if (tr)
            QVERIFY(QCoreApplication::installTranslator(tr.get()));
        FitReport fit(language);

        // Set-up panel, server dialog.
        auto anna = player({1280, 1024});
        const QString annaName = uniqueName(QStringLiteral("Anna"));
        fit.look(&anna->main(), QStringLiteral("set-up panel"));
        netui::DlgServer& dlg = anna->toDialog(annaName);
        fit.look(&dlg, QStringLiteral("server dialog"));

        // The browser's empty list, with what answered at the address:
        // nothing listens there, something does, and the local network.
        dlg.txtServer->setText(QStringLiteral("127.0.0.1"));
        dlg.cmdOK->click();
        QTRY_VERIFY_WITH_TIMEOUT(anna->browser() && anna->browser()->isVisible(), kWaitMs);
        netui::FrmConnect& browser = *anna->browser();
        if (!pseudo && !source)
            QVERIFY(browser.cmdRefresh->text() != QLatin1String("Refresh")); // really translated
        auto* sessions = static_cast<PlaceholderList*>(browser.lstSessions);
        const auto settled = [&] {
            return sessions->placeholderShown()
                && browser.addressProbe().answer() != netui::AddressProbe::Answer::Pending;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kWaitMs);
        fit.look(&browser, QStringLiteral("session browser"));
        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress::LocalHost));
        browser.addressProbe().start(QStringLiteral("127.0.0.1"), listening.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kWaitMs);
        fit.look(&browser, QStringLiteral("session browser"));
        browser.addressProbe().start(QStringLiteral("127.0.0.1"), listening.serverPort());
        browser.addressProbe().tmrProbe_Timer(); // no answer in time
        fit.look(&browser, QStringLiteral("session browser"));
        dlg.txtServer->clear();
        browser.cmdRefresh->click();
        QTRY_VERIFY_WITH_TIMEOUT(sessions->placeholderShown() && browser.cmdRefresh->isEnabled(), kWaitMs);
        fit.look(&browser, QStringLiteral("session browser"));

        // The lobby as host, every value of every stepper.
        browser.cmbCreate->click();
        QTRY_VERIFY_WITH_TIMEOUT(anna->lobby() && anna->lobby()->isVisible(), kWaitMs);
        netui::FrmServer& lobby = *anna->lobby();
        for (int i = 0; i < 11; ++i) {
            fit.look(&lobby, QStringLiteral("lobby"));
            lobby.cmbIntervalUp->click();
            lobby.cmbDifficultyUp->click();
            lobby.cmbTimeLimitUp->click();
            lobby.cmbScoreLimitUp->click();
        }

        // A joiner's lobby, then the match on both sides.
        auto bert = player({800, 600});
        QVERIFY(join(*bert, QStringLiteral("Bert"), annaName));
        QTRY_COMPARE_WITH_TIMEOUT(anna->players().size(), 2, kWaitMs);
        fit.look(bert->lobby(), QStringLiteral("lobby as joiner"));
        lobby.cmbStartGame->click();
        QTRY_VERIFY_WITH_TIMEOUT(anna->game() && anna->game()->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(bert->game() && bert->game()->isVisible(), kWaitMs);
        netui::FrmGame& game = *anna->game();
        fit.look(&game, QStringLiteral("match panel"));
        fit.look(bert->game(), QStringLiteral("match panel"));

        // The private message to Bert, the minimize warning, the exit dialog.
        int bertsRow = -1;
        for (int r = 0; r < net::kMatchRows; ++r)
            if (game.lblName[r]->text() == QLatin1String("Bert"))
                bertsRow = r;
        QVERIFY(bertsRow >= 0);
        game.lblName_DblClick(bertsRow);
        netui::FrmPrivateMessage& whisper = anna->ctx.frmPrivateMessage();
        QVERIFY(whisper.isVisible());
        fit.look(&whisper, QStringLiteral("private message"));
        whisper.cmbCancel->click();
        anna->ctx.dlgMinimize().showWarning();
        fit.look(&anna->ctx.dlgMinimize(), QStringLiteral("minimize warning"));
        anna->ctx.dlgMinimize().hide();
        game.cmbExit->click();
        QVERIFY(anna->ctx.dlgExit());
        fit.look(anna->ctx.dlgExit(), QStringLiteral("exit dialog"));
        anna->ctx.dlgExit()->CancelButton->click();

        if (tr)
            QCoreApplication::removeTranslator(tr.get());
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        if (pseudo) {
            for (const QString& s : fit.cut + fit.gaveWay + fit.smaller)
                qInfo("%s", qPrintable(s));
            return;
        }
        QVERIFY2(fit.cut.isEmpty(), qPrintable(fit.cut.join(QLatin1Char('\n'))));
        QVERIFY2(fit.gaveWay.isEmpty(), qPrintable(fit.gaveWay.join(QLatin1Char('\n'))));
        for (const QString& s : fit.smaller)
            qInfo("%s", qPrintable(s));
    }
};

QTEST_MAIN(TestMeshLanguages)
#include "test_meshlanguages.moc"
