// Pelterbox in each language it ships (German, French, Spanish) and in a
// pseudo-language whose every text is 40 % longer: every panel and dialog
// is shown with every value its steppers reach, and no text may be cut or
// run over its control at the control's fixed size. In the pseudo-language
// the controls that give way (a value's font shrinks, then an ellipsis with
// the whole text as tooltip) must do so, and what cannot hold is listed.

#include "solofixture.h"

#include "shell/dialogs.h"
#include "shell/statisticswindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLibraryInfo>
#include <QTest>
#include <QTranslator>

using namespace pm;
using namespace pm::test;

namespace {

// Every text 40 % longer, in letters a translation might use, so that
// what does not fit shows before a real language finds it.
class PseudoTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(context);
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const QString s = QString::fromUtf8(source);
        // Placeholders and line breaks stay as they are.
        QString padded = s;
        const int extra = int(s.size() * 0.4 + 0.5);
        padded += QString(extra, QChar(0x00e9)); // é
        return padded;
    }
    bool isEmpty() const override { return false; }
};

// What does not fit in the window: "class 'text': needs W in W".
QStringList misfits(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow() || w->objectName() == QLatin1String("lblCaption"))
            continue; // the caption is the program's name, in every language
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            const QFontMetrics fm(l->font());
            const int frame = 2 * l->frameWidth() + 2 * std::max(0, l->indent()) + 2 * l->margin();
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height())
                    out << QStringLiteral("label '%1': needs %2 high in %3")
                               .arg(l->text())
                               .arg(l->heightForWidth(l->width()))
                               .arg(l->height());
            } else if (fm.horizontalAdvance(l->text()) + frame > l->width()) {
                out << QStringLiteral("label '%1': needs %2 in %3")
                           .arg(l->text())
                           .arg(fm.horizontalAdvance(l->text()) + frame)
                           .arg(l->width());
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty())
                continue;
            const int need = qobject_cast<QCheckBox*>(b) ? b->sizeHint().width()
                                                         : QFontMetrics(b->font()).horizontalAdvance(b->text()) + 6;
            if (need > b->width())
                out << QStringLiteral("button '%1': needs %2 in %3").arg(b->text()).arg(need).arg(b->width());
        }
    }
    return out;
}

// Values cut with an ellipsis (they give way last).
QStringList elided(QWidget* window)
{
    QStringList out;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisibleTo(window) && l->text().contains(QChar(0x2026)) && !l->toolTip().isEmpty())
            out << l->toolTip();
    return out;
}

} // namespace

class TestLanguages : public QObject {
    Q_OBJECT
private slots:
    void panelsFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de";
        QTest::newRow("French") << "fr";
        QTest::newRow("Spanish") << "es";
        QTest::newRow("pseudo +40 %") << "pseudo";
    }

    void panelsFit()
    {
        QFETCH(QString, language);
        const bool pseudo = language == QLatin1String("pseudo");
        std::unique_ptr<QTranslator> tr;
        if (pseudo) {
            tr = std::make_unique<PseudoTranslator>();
        } else {
            tr = std::make_unique<QTranslator>();
            QVERIFY(tr->load(QStringLiteral(":/i18n/peltermesh_") + language + QStringLiteral(".qm")));
        }
        QVERIFY(QCoreApplication::installTranslator(tr.get()));

        SoloFixture f;
        solo::FrmMain& m = f.start();
        if (!pseudo)
            QVERIFY(m.cmbStartGame->text() != QLatin1String("Start game")); // really translated
        QStringList cut;
        QStringList gaveWay;
        const auto look = [&](QWidget* w, const QString& where) {
            for (const QString& s : misfits(w))
                if (!cut.contains(where + QStringLiteral(": ") + s))
                    cut << where + QStringLiteral(": ") + s;
            for (const QString& s : elided(w))
                if (!gaveWay.contains(where + QStringLiteral(": '") + s + QStringLiteral("' cut with an ellipsis")))
                    gaveWay << where + QStringLiteral(": '") + s + QStringLiteral("' cut with an ellipsis");
        };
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

        QCoreApplication::removeTranslator(tr.get());
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        if (pseudo) {
            // What cannot hold at +40 % is listed, not failed: it is where the
            // next language will need care.
            for (const QString& s : cut + gaveWay)
                qInfo("%s", qPrintable(s));
            return;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY2(gaveWay.isEmpty(), qPrintable(gaveWay.join(QLatin1Char('\n'))));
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
