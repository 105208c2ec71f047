#pragma once
// Everything one run of the single-player program holds: its panels, the
// sniper window with its sound cues, the settings chosen and the match.

#include "solomatch.h"

#include "shell/random.h"
#include "shell/shellcontext.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace pm {
class CuePlayer;
class DesktopCapture;
} // namespace pm

namespace pm::solo {

class FrmMain;
class FrmGame;

class SoloContext : public ShellContext, public SoloVariables {
public:
    SoloContext(SettingsStore& settings, Platform& platform, RandomSource& random, DesktopCapture& capture);
    ~SoloContext() override;

    RandomSource& random() { return m_random; }

    // Makes the sniper window hidden, and with it the sound cues; the
    // preferences panel's start-up calls it. Until then cues and attacks go
    // nowhere.
    void loadSniper();
    SniperPort* sniper() { return m_sniper.get(); }
    void PlaySound(const QString& cue);

    // Loads and shows the preferences panel: the program's entry.
    FrmMain& startProgram();
    FrmMain* frmMain() { return m_frmMain.get(); }
    // Loads the match panel, which starts the match (once per run).
    FrmGame& loadMatchPanel();
    FrmGame* frmGame() { return m_frmGame.get(); }
    SoloMatch& match() { return m_match; }

    // ShellContext
    QString programName() const override { return QStringLiteral("Pelterbox"); }
    QString windowLeftKey() const override { return QStringLiteral("Window Left Pelterbox"); }
    QString windowTopKey() const override { return QStringLiteral("Window Top Pelterbox"); }
    QIcon programIcon() const override;
    QPixmap programIconSmall() const override;
    bool matchPanelShowing() const override;
    QWidget* newGamePlacePanel() override;
    Panel* matchPanel() override;
    void afterReturnToGame() override;

protected:
    // Seams for tests: the sound cues, and the sniper window itself.
    virtual std::unique_ptr<CuePlayer> makeCues();
    virtual std::unique_ptr<SniperPort> makeSniper(CuePlayer& cues);
    DesktopCapture& capture() { return m_capture; }

private:
    RandomSource& m_random;
    DesktopCapture& m_capture;
    SoloMatch m_match;
    std::unique_ptr<CuePlayer> m_cues;
    std::unique_ptr<SniperPort> m_sniper;
    std::unique_ptr<FrmMain> m_frmMain;
    std::unique_ptr<FrmGame> m_frmGame;
};

} // namespace pm::solo
