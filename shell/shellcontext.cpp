#include "shellcontext.h"

#include "dialogs.h"
#include "functions.h"
#include "helptexts.h"
#include "panel.h"
#include "reactions.h"
#include "statisticswindow.h"
#include "style.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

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

void ShellContext::showStatistics(QWidget* from)
{
    if (!m_statistics)
        m_statistics = std::make_unique<StatisticsWindow>(reactionRecord(), programName(), programIcon());
    m_statistics->refresh();
    showOver(m_statistics.get(), from);
}

void ShellContext::showHowToPlay(QWidget* from)
{
    if (!m_howToPlay) {
        auto* w = new QDialog(nullptr,
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        w->setObjectName(QStringLiteral("howToPlayWindow"));
        w->setWindowTitle(programName() + QStringLiteral(" - How to play"));
        w->setWindowIcon(programIcon());
        w->setStyleSheet(style::boxStyleSheet());
        auto* text = new QPlainTextEdit(w);
        text->setObjectName(QStringLiteral("rules"));
        text->setReadOnly(true);
        text->setPlainText(howToPlayText());
        text->setFrameShape(QFrame::NoFrame);
        auto* close = new QPushButton(QStringLiteral("Close"), w);
        close->setDefault(true);
        QObject::connect(close, &QPushButton::clicked, w, &QDialog::close);
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(text);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(close);
        layout->addLayout(buttons);
        w->resize(480, 560);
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
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About ") + programName(),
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
