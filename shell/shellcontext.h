#pragma once
// What the panel procedures need to know of the program they run in. Each
// program's own context derives from this and owns its panels.

#include "dialogs.h"
#include "platform.h"
#include "settings.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAccessibleEvent;
class QDialog;
class QMessageBox;
class QWidget;

namespace pm {

class Panel;
class ReactionRecord;
class StatisticsWindow;

// What the "Sound" switch turns on and off: the program's sound cues.
class SoundSwitch {
public:
    virtual ~SoundSwitch() = default;
    virtual void setSoundOn(bool on) = 0;
};

class ShellContext {
public:
    ShellContext(SettingsStore& settings, Platform& platform);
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

    // A stored on/off switch of the program's own, offered in the title
    // strip's menu right after "Sound".
    struct MenuSwitch {
        QString text;
        std::function<bool()> isOn;
        std::function<void(bool)> setOn;
    };
    virtual QList<MenuSwitch> menuSwitches() { return {}; }

    // The title strip's menu: "Statistics…", "How to play…", "Sound",
    // "About…". The windows are made on first use and kept for the run.
    ReactionRecord& reactionRecord();
    // The record's own group in the store: "Statistics Pelterbox".
    QString statisticsGroup() const;
    // Stored per program as its other values are ("Sound Pelterbox" and
    // "Sound"), "on" unless it says "off".
    QString soundKey() const;
    bool soundOn() const;
    void setSoundOn(bool on);
    // The cues register here; null when they go.
    void setSoundSwitch(SoundSwitch* s) { m_soundSwitch = s; }
    // Each opens its window over the panel it was asked from.
    void showStatistics(QWidget* from);
    void showHowToPlay(QWidget* from);
    void showAbout(QWidget* from);
    // A line the rules end with while this desktop keeps part of the game
    // from the player (the door cannot show the desktop, say); empty: none.
    void setDesktopNote(const QString& note);
    QString desktopNote() const { return m_desktopNote; }
    StatisticsWindow* statisticsWindow() const { return m_statistics.get(); }
    QDialog* howToPlayWindow() const { return m_howToPlay.get(); }
    QMessageBox* aboutBox() const { return m_about.get(); }

    // Tells assistive technology of a change a player must hear (a score, a
    // chat line): the toolkit passes it on to a screen reader when one
    // listens. Tests watch what was told.
    void announce(QAccessibleEvent& event);
    std::function<void(QObject*, int)> announcementWatcher;

    // Gives a window the size it wants, but no more than the screen leaves
    // for it (room kept for the window manager's frame); what does not fit
    // then scrolls inside it.
    void fitToScreen(QWidget* window, QSize wanted) const;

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
    void showOver(QWidget* window, QWidget* from);

    DlgMinimize* m_dlgMinimize = nullptr;
    QPointer<DlgExit> m_dlgExit;
    std::unique_ptr<ReactionRecord> m_record;
    SoundSwitch* m_soundSwitch = nullptr;
    std::unique_ptr<StatisticsWindow> m_statistics;
    std::unique_ptr<QDialog> m_howToPlay;
    std::unique_ptr<QMessageBox> m_about;
    QString m_desktopNote;
    QString howToPlayText() const;
};

} // namespace pm
