#pragma once
// Everything one run of the single-player program holds: its panels, the
// sniper window's port, the settings chosen and the running match's scores.

#include "shell/random.h"
#include "shell/shellcontext.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace pm::solo {

class FrmMain;
class FrmGame;

// What the match needs of the sniper window.
class SniperPort {
public:
    virtual ~SniperPort() = default;
    virtual void Init(std::int16_t avatar) = 0;
    virtual void setShootTime(int ms) = 0;
    virtual void PlaySound(const QString& cue) = 0;
};

class SoloContext : public ShellContext {
public:
    SoloContext(SettingsStore& settings, Platform& platform, RandomSource& random);
    ~SoloContext() override;

    RandomSource& random() { return m_random; }

    // The sniper window is loaded by the preferences panel's start-up; until
    // then cues and attacks go nowhere.
    void setSniperLoader(std::function<SniperPort*(SoloContext&)> loader) { m_sniperLoader = std::move(loader); }
    void loadSniper();
    SniperPort* sniper() { return m_sniper; }
    void PlaySound(const QString& cue);

    // Loads and shows the preferences panel: the program's entry.
    FrmMain& startProgram();
    FrmMain* frmMain() { return m_frmMain.get(); }
    // The match panel, loaded on first use.
    FrmGame& frmGame();
    FrmGame* frmGameIfLoaded() { return m_frmGame.get(); }

    // Shared variables of the single-player program.
    std::int16_t intPlayerScore = 0;
    std::int16_t intComputerScore = 0;
    std::int16_t intScoreLimit = 70;
    std::int16_t intTimeLimitMinutes = 0;
    std::int32_t lngAttackInterval = 15000;
    std::int16_t intShootTime = 1300;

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

private:
    RandomSource& m_random;
    std::function<SniperPort*(SoloContext&)> m_sniperLoader;
    SniperPort* m_sniper = nullptr;
    std::unique_ptr<FrmMain> m_frmMain;
    std::unique_ptr<FrmGame> m_frmGame;
};

} // namespace pm::solo
