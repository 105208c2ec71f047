#pragma once
// A program's context with no panels of its own, named as one of the two
// programs and keeping that program's keys ("Window Left Pelterbox",
// "Window Left"), for suites that drive the shell's windows and menu alone.
#include "shell/shellcontext.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <utility>

namespace pm::test {

class ProgramContext : public ShellContext {
public:
    ProgramContext(SettingsStore& s, Platform& p, QString name = QStringLiteral("Pelterbox"))
        : ShellContext(s, p)
        , m_name(std::move(name))
    {
    }
    QString programName() const override { return m_name; }
    QString windowLeftKey() const override { return QStringLiteral("Window Left") + suffix(); }
    QString windowTopKey() const override { return QStringLiteral("Window Top") + suffix(); }
    QIcon programIcon() const override { return {}; }
    QPixmap programIconSmall() const override { return {}; }
    bool matchPanelShowing() const override { return false; }
    QWidget* newGamePlacePanel() override { return nullptr; }
    Panel* matchPanel() override { return nullptr; }

private:
    QString suffix() const { return m_name == QLatin1String("Pelterbox") ? QStringLiteral(" Pelterbox") : QString(); }
    QString m_name;
};

} // namespace pm::test
