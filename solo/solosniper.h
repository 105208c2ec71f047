#pragma once
// The sniper window as the single-player program runs it: snipers land at
// a random place, and every encounter books one point when it has ended.

#include "solocontext.h"

#include "sniper/frmsniper.h"

#include <memory>

namespace pm {
class DesktopCapture;
class CuePlayer;
} // namespace pm

namespace pm::solo {

class SoloSniper : public SniperPort, public EncounterRules {
public:
    SoloSniper(SoloContext& ctx, DesktopCapture& capture, CuePlayer& cues);
    ~SoloSniper() override;

    FrmSniper& window() { return *m_window; }

    // SniperPort
    void Init(std::int16_t avatar) override;
    void setShootTime(int ms) override;
    void PlaySound(const QString& cue) override;

    // EncounterRules
    QPoint choosePlace(qint64 freeWidthTwips, qint64 freeHeightTwips) override;
    void encounterEnded(FrmSniper& w, SniperState s) override;

private:
    SoloContext& m_ctx;
    std::unique_ptr<FrmSniper> m_window;
};

} // namespace pm::solo
