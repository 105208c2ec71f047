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
#include "netui/meshpanel.h"
#include "shell/dialogs.h"
#include "shell/placeholderlist.h"
#include "tests/shell/languagefit.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace pm;
using namespace pm::test;

class TestMeshLanguages : public QObject {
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

    void noticesSpeakTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de";
        QTest::newRow("French") << "fr";
        QTest::newRow("Spanish") << "es";
    }

    // What the match says, in the player's language: the notices on each
    // screen (an attack, a kill told to the attacker, the victim and a
    // bystander, a whisper, a pause and a return, the lobby's join), each
    // player's name still a name (bold) wherever the language puts it, and
    // the attack button's and name's tips.
    void noticesSpeakTheLanguage()
    {
        QFETCH(QString, language);
        QTranslator tr;
        QVERIFY(tr.load(QStringLiteral(":/i18n/peltermesh_") + language + QStringLiteral(".qm")));
        QVERIFY(QCoreApplication::installTranslator(&tr));
        const auto uninstall = qScopeGuard([&] {
            QCoreApplication::removeTranslator(&tr);
            for (QWidget* w : QApplication::topLevelWidgets())
                w->hide();
        });
        Match m(3);
        QVERIFY(m.ok);
        const QString anna = m.names[0], bert = m.names[1], cleo = m.names[2];

        QVERIFY(m.kill(0, 1));
        // A player's words with a placeholder in them stay the player's.
        const QString psst = QStringLiteral("psst %1");
        m[1].ctx.net().sendPrivateChat(psst, m.id(0));
        m.rules(2).pause();
        m.rules(2).returnFromPause();

        struct Notice {
            int on;
            const char* context;
            const char* source;
            QStringList names;
            QStringList plain;
        };
        const QList<Notice> notices{
            {0, "pm::net::NetMatch", "You attack %1", {bert}, {}},
            {0, "pm::net::NetMatch", "You killed %1.", {bert}, {}},
            {1, "pm::net::NetMatch", "%1 killed you.", {anna}, {}},
            {2, "pm::net::NetMatch", "%1 attacks %2", {anna, bert}, {}},
            {2, "pm::net::NetMatch", "%1 killed %2.", {anna, bert}, {}},
            {0, "pm::net::Chat", "%1 whispers: %2", {bert}, {psst}},
            {0, "pm::net::NetMatch", "%1 paused.", {cleo}, {}},
            {1, "pm::net::NetMatch", "%1 returned.", {cleo}, {}},
        };
        for (const Notice& n : notices) {
            const net::ChatLine english = net::ChatLine::withNames(QString::fromUtf8(n.source), n.names, n.plain);
            const net::ChatLine expected
                = net::ChatLine::withNames(QCoreApplication::translate(n.context, n.source), n.names, n.plain);
            QVERIFY2(expected.text != english.text, n.source); // the catalogue has it
            // The same words and the same spans in bold.
            const auto shown = [&] { return m.game(n.on).chatBox()->lines().contains(expected); };
            QTRY_VERIFY2_WITH_TIMEOUT(
                shown(), qPrintable(expected.text + QStringLiteral("\n  not among\n") + m.chatOf(n.on)), kWaitMs);
        }
        QVERIFY(
            m.game(0).chatText().startsWith(QCoreApplication::translate("pm::net::NetMatch", "The game has started.")));
        auto* lobbyChat = qobject_cast<netui::ChatBox*>(m[0].lobby() ? m[0].lobby()->txtChat : nullptr);
        QVERIFY(lobbyChat);
        QVERIFY(lobbyChat->lines().contains(net::ChatLine::withNames(
            QCoreApplication::translate("pm::net::NetContext", "%1 joined the game."), {bert})));

        // The tips name the player in the language's words.
        const int bertsRow = m.row(0, 1);
        m.fill(0);
        for (const QString& tip : {m.game(0).cmbAttack[bertsRow]->toolTip(), m.game(0).lblName[bertsRow]->toolTip()}) {
            QVERIFY2(tip.contains(bert), qPrintable(tip));
            QVERIFY2(!tip.startsWith(QLatin1String("Attack ")) && !tip.startsWith(QLatin1String("Double-click")),
                     qPrintable(tip));
        }
        FitReport fit(language);
        fit.look(&m.game(0), QStringLiteral("match panel with notices"));
        fit.look(&m.game(2), QStringLiteral("match panel with notices"));
        QVERIFY2(fit.cut.isEmpty(), qPrintable(fit.cut.join(QLatin1Char('\n'))));
    }

    // Every translation keeps its source's placeholders, each as often: a
    // notice whose %1 is lost loses the player's name, one with a stray %2
    // shows it as it stands. Words still to be translated are left alone.
    void translationsKeepPlaceholders_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de";
        QTest::newRow("French") << "fr";
        QTest::newRow("Spanish") << "es";
    }

    void translationsKeepPlaceholders()
    {
        QFETCH(QString, language);
        QFile file(QStringLiteral(PM_TRANSLATIONS_DIR "/peltermesh_") + language + QStringLiteral(".ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto placeholders = [](const QString& s) {
            static const QRegularExpression marker(QStringLiteral("%[1-9]"));
            QStringList found;
            for (const QRegularExpressionMatch& m : marker.globalMatch(s))
                found << m.captured();
            found.sort();
            return found;
        };
        QXmlStreamReader xml(&file);
        QString context, source;
        QStringList wrong;
        int translated = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                if (xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished")) {
                    xml.skipCurrentElement();
                    continue;
                }
                const QString translation = xml.readElementText();
                ++translated;
                if (placeholders(translation) != placeholders(source))
                    wrong << context + QStringLiteral(": '") + source + QStringLiteral("' -> '") + translation
                            + QLatin1Char('\'');
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(translated > 0);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestMeshLanguages)
#include "test_meshlanguages.moc"
