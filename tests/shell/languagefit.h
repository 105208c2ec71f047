#pragma once
// Whether a window's words fit its controls, in whatever language is
// installed: shared by both programs' language tests. A pseudo-language
// makes every text 40 % longer, so that what cannot hold shows before a
// real language finds it.

#include "shell/placeholderlist.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>
#include <QTranslator>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <memory>
#include <utility>

namespace pm::test {

// Every text 40 % longer, in letters a translation might use.
class PseudoTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(context);
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const QString s = QString::fromUtf8(source);
        // Appended, so placeholders and line breaks stay as they are.
        const int extra = int(s.size() * 0.4 + 0.5);
        return s + QString(extra, QChar(0x00e9)); // é
    }
    bool isEmpty() const override { return false; }
};

// The languages every window is shown in: the source, each shipped
// catalogue, and the pseudo-language.
inline void addLanguageRows()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English (the source)") << "en";
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
    QTest::newRow("Spanish") << "es";
    QTest::newRow("pseudo +40 %") << "pseudo";
}

// The translator for one of those rows, installed: none for the source,
// whose words are as written. Empty with a failure when the catalogue does
// not load.
inline bool installLanguage(const QString& language, std::unique_ptr<QTranslator>& tr)
{
    if (language == QLatin1String("pseudo")) {
        tr = std::make_unique<PseudoTranslator>();
    } else if (language != QLatin1String("en")) {
        tr = std::make_unique<QTranslator>();
        if (!tr->load(QStringLiteral(":/i18n/peltermesh_") + language + QStringLiteral(".qm"))) {
            tr.reset();
            return false;
        }
    }
    return !tr || QCoreApplication::installTranslator(tr.get());
}

// What does not fit in the window: "class 'text': needs W in W".
inline QStringList misfits(QWidget* window)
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
        } else if (auto* p = qobject_cast<PlaceholderList*>(w); p && p->placeholderShown()) {
            // The grey words of an empty list, wrapped as the list draws them.
            constexpr int kInset = 4;
            const QRect room = p->viewport()->rect().adjusted(kInset, kInset, -kInset, -kInset);
            QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            QTextLayout layout(p->placeholderText(), p->font());
            layout.setTextOption(option);
            qreal need = 0;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(room.width());
                need += line.height();
            }
            layout.endLayout();
            if (need > room.height())
                out << QStringLiteral("empty list '%1': needs %2 high in %3")
                           .arg(p->placeholderText())
                           .arg(qCeil(need))
                           .arg(room.height());
        }
    }
    return out;
}

// Values cut with an ellipsis (they give way last).
inline QStringList elided(QWidget* window)
{
    QStringList out;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisibleTo(window) && l->text().contains(QChar(0x2026)) && !l->toolTip().isEmpty())
            out << l->toolTip();
    return out;
}

// Texts that gave way by a smaller font: "'text' at N px".
inline QStringList shrunk(QWidget* window)
{
    static const QRegularExpression size(QStringLiteral("font-size: *(\\d+)px"));
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        // The last size the control's sheet gives, if below the panels' 11 pixels.
        int px = 0;
        for (auto it = size.globalMatch(w->styleSheet()); it.hasNext();)
            px = it.next().captured(1).toInt();
        if (!text.isEmpty() && px > 0 && px < 11)
            out << QStringLiteral("'%1' at %2 px").arg(text).arg(px);
    }
    return out;
}

// What one language does to the windows looked at, gathered without
// repeats: what is cut, what gave way by an ellipsis, by a smaller font.
// With PM_FIT_SHOTS set to a folder, every window looked at is also saved
// there as a picture ("<language> <where> <n>.png"), for a person to look at.
struct FitReport {
    explicit FitReport(QString language = QString()) : language(std::move(language)) { }
    QString language;
    QStringList cut;
    QStringList gaveWay;
    QStringList smaller;
    int shots = 0;

    void look(QWidget* w, const QString& where)
    {
        if (const QString dir = qEnvironmentVariable("PM_FIT_SHOTS"); !dir.isEmpty())
            shot(w).save(
                QStringLiteral("%1/%2 %3 %4.png").arg(dir, language, where).arg(++shots, 2, 10, QLatin1Char('0')));
        const auto add = [&where](QStringList& to, const QString& s) {
            const QString line = where + QStringLiteral(": ") + s;
            if (!to.contains(line))
                to << line;
        };
        for (const QString& s : misfits(w))
            add(cut, s);
        for (const QString& s : elided(w))
            add(gaveWay, QStringLiteral("'") + s + QStringLiteral("' cut with an ellipsis"));
        for (const QString& s : shrunk(w))
            add(smaller, s);
    }

    // A window with a title bar as the window manager draws it, where there
    // is one (the title's words are the manager's to cut); else the window.
    static QPixmap shot(QWidget* w)
    {
        if (w->windowFlags().testFlag(Qt::FramelessWindowHint)
            || QGuiApplication::platformName() != QLatin1String("xcb"))
            return w->grab();
        w->raise();
        w->activateWindow();
        if (!QTest::qWaitForWindowExposed(w))
            return w->grab();
        QTest::qWait(300);
        const QRect r = w->frameGeometry();
        return w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    }
};

} // namespace pm::test
