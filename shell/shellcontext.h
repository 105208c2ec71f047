#pragma once
// What the panel procedures need to know of the program they run in. Each
// program's own context derives from this and owns its panels.

#include "dialogs.h"
#include "platform.h"
#include "settings.h"

#include <QIcon>
#include <QPointer>
#include <QString>

class QWidget;

namespace pm {

class Panel;

class ShellContext {
public:
    ShellContext(SettingsStore& settings, Platform& platform) : m_settings(settings), m_platform(platform) { }
    virtual ~ShellContext();

    SettingsStore& settings() { return m_settings; }
    Platform& platform() { return m_platform; }

    // "Pelterbox" or "Peltermesh": captions and message box titles.
    virtual QString programName() const = 0;
    virtual QString windowLeftKey() const = 0;
    virtual QString windowTopKey() const = 0;
    virtual QIcon programIcon() const = 0;
    virtual QPixmap programIconSmall() const = 0;

    // Whether the match panel is showing (the minimize warning is only due then).
    virtual bool matchPanelShowing() const = 0;
    // The panel whose place "New Game" stores for the next copy.
    virtual QWidget* newGamePlacePanel() = 0;
    // The match panel the exit dialog belongs to.
    virtual Panel* matchPanel() = 0;
    // The program's own steps after the exit dialog gave way to the match again.
    virtual void afterReturnToGame() { }

    // A modal information box with one OK button, titled with the program's
    // name; tests record it instead.
    virtual void messageBox(QWidget* parent, const QString& text);

    // Shared variable: the minimize warning is not to be shown.
    bool bNoMinimizeWarning = false;

    // The minimize warning, made on first use and kept for the run.
    DlgMinimize& dlgMinimize();
    // The exit dialog while it is open (it is destroyed when the match resumes).
    DlgExit* dlgExit() const { return m_dlgExit; }
    DlgExit& openExitDialog();
    void forgetExitDialog() { m_dlgExit = nullptr; }

private:
    SettingsStore& m_settings;
    Platform& m_platform;
    DlgMinimize* m_dlgMinimize = nullptr;
    QPointer<DlgExit> m_dlgExit;
};

} // namespace pm
