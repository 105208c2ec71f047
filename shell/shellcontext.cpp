#include "shellcontext.h"

#include "dialogs.h"
#include "functions.h"
#include "helptexts.h"
#include "panel.h"
#include "reactions.h"
#include "statisticswindow.h"
#include "style.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace pm {

ShellContext::ShellContext(SettingsStore& settings, Platform& platform) : m_settings(settings), m_platform(platform) { }

ShellContext::~ShellContext()
{
    delete m_dlgMinimize;
    delete m_dlgExit.data();
    // The window reads the record: it goes first.
    m_statistics.reset();
}

void ShellContext::messageBox(QWidget* parent, const QString& text)
{
    // Parented to its panel so it opens over it and above it, but dressed in
    // the desktop's own colours: the panel's light label text would vanish
    // on the box's light background.
    QMessageBox box(QMessageBox::Information, programName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(style::boxStyleSheet());
    box.exec();
}

DlgMinimize& ShellContext::dlgMinimize()
{
    if (!m_dlgMinimize)
        m_dlgMinimize = new DlgMinimize(*this);
    return *m_dlgMinimize;
}

DlgExit& ShellContext::openExitDialog()
{
    if (!m_dlgExit)
        m_dlgExit = new DlgExit(*this, matchPanel());
    return *m_dlgExit;
}

ReactionRecord& ShellContext::reactionRecord()
{
    if (!m_record)
        m_record = std::make_unique<ReactionRecord>(m_settings, statisticsGroup());
    return *m_record;
}

QString ShellContext::statisticsGroup() const
{
    return QStringLiteral("Statistics ") + programName();
}

QString ShellContext::soundKey() const
{
    // The same suffix as the program's window keys: " Pelterbox", or none.
    static const QLatin1String kWindowLeft("Window Left");
    return QStringLiteral("Sound") + windowLeftKey().mid(kWindowLeft.size());
}

bool ShellContext::soundOn() const
{
    return m_settings.read(soundKey(), QStringLiteral("on")) != QLatin1String("off");
}

void ShellContext::setSoundOn(bool on)
{
    m_settings.write(soundKey(), on ? QStringLiteral("on") : QStringLiteral("off"));
    if (m_soundSwitch)
        m_soundSwitch->setSoundOn(on);
}

void ShellContext::showOver(QWidget* window, QWidget* from)
{
    if (from && !window->isVisible())
        CenterOverForm(m_platform, window, from);
    // Over a panel that stays on top (the match panel), the window must too,
    // or it would open beneath it.
    SetTopmost(m_platform, window, from && from->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window->show();
    window->raise();
    window->activateWindow();
}

void ShellContext::announce(QAccessibleEvent& event)
{
    QAccessible::updateAccessibility(&event);
    if (announcementWatcher)
        announcementWatcher(event.object(), int(event.type()));
}

void ShellContext::fitToScreen(QWidget* window, QSize wanted) const
{
    // The frame the window manager adds: a title bar and thin borders.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 48;
    const QSize room = m_platform.availableScreenSize() - QSize(kFrameWidth, kFrameHeight);
    window->resize(wanted.boundedTo(room).expandedTo(window->minimumSizeHint().boundedTo(room)));
}

void ShellContext::showStatistics(QWidget* from)
{
    if (!m_statistics) {
        m_statistics = std::make_unique<StatisticsWindow>(reactionRecord(), programName(), programIcon());
        m_statistics->ensurePolished();
        fitToScreen(m_statistics.get(), m_statistics->sizeHint());
    }
    // Another copy of the program may have played meanwhile.
    reactionRecord().reload();
    showOver(m_statistics.get(), from);
}

void ShellContext::showHowToPlay(QWidget* from)
{
    if (!m_howToPlay) {
        auto* w = new QDialog(nullptr,
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        w->setObjectName(QStringLiteral("howToPlayWindow"));
        w->setWindowTitle(QCoreApplication::translate("pm::ShellContext", "%1 - How to play").arg(programName()));
        w->setWindowIcon(programIcon());
        w->setStyleSheet(style::boxStyleSheet());
        auto* text = new QPlainTextEdit(w);
        text->setObjectName(QStringLiteral("rules"));
        text->setAccessibleName(QCoreApplication::translate("pm::ShellContext", "Rules"));
        text->setReadOnly(true);
        text->setPlainText(howToPlayText());
        text->setFrameShape(QFrame::NoFrame);
        auto* close = new QPushButton(QCoreApplication::translate("pm::ShellContext", "Close"), w);
        close->setDefault(true);
        QObject::connect(close, &QPushButton::clicked, w, &QDialog::close);
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(text);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(close);
        layout->addLayout(buttons);
        // Sized by the rules themselves: lines of a comfortable length, tall
        // enough for all of them, then capped by the screen (the text
        // scrolls, the Close button stays in view).
        w->ensurePolished();
        const QFontMetrics fm(text->font());
        const int lineWidth = fm.averageCharWidth() * 66;
        QTextDocument measure;
        measure.setDefaultFont(text->font());
        measure.setPlainText(text->toPlainText());
        measure.setTextWidth(lineWidth);
        const QMargins m = layout->contentsMargins();
        const int chrome = m.top() + m.bottom() + layout->spacing() + close->sizeHint().height();
        const int scrollBar = text->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        constexpr int kMostLines = 36; // beyond that a window reads worse than a scroll
        const int textHeight = std::min(int(measure.size().height()), fm.lineSpacing() * kMostLines);
        const QSize wanted(lineWidth + m.left() + m.right() + scrollBar + 2 * text->frameWidth() + 12,
                           textHeight + chrome + 12);
        fitToScreen(w, wanted);
        m_howToPlay.reset(w);
    }
    showOver(m_howToPlay.get(), from);
}

QString ShellContext::howToPlayText() const
{
    const QString rules = help::howToPlay(programName());
    return m_desktopNote.isEmpty() ? rules : rules + QStringLiteral("\n\nOn this desktop: ") + m_desktopNote;
}

void ShellContext::setDesktopNote(const QString& note)
{
    m_desktopNote = note;
    if (m_howToPlay) {
        if (auto* text = m_howToPlay->findChild<QPlainTextEdit*>(QStringLiteral("rules")))
            text->setPlainText(howToPlayText());
    }
}

void ShellContext::showAbout(QWidget* from)
{
    if (!m_about) {
        auto* box = new QMessageBox(QMessageBox::NoIcon,
                                    QCoreApplication::translate("pm::ShellContext", "About %1").arg(programName()),
                                    help::about(programName()), QMessageBox::Close);
        box->setObjectName(QStringLiteral("aboutBox"));
        box->setTextFormat(Qt::PlainText);
        box->setIconPixmap(programIcon().pixmap(64, 64));
        box->setWindowIcon(programIcon());
        box->setStyleSheet(style::boxStyleSheet());
        box->setModal(false);
        m_about.reset(box);
    }
    showOver(m_about.get(), from);
}

} // namespace pm
