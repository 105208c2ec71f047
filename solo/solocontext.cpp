/*
 * Owns the parts of a single-player run and creates the panels, the cues and the sniper window on
 * demand, at most once each. The match is built with the context and works directly on its
 * settings and scores. Sounds requested before loadSniper() are dropped, and the shell's questions
 * about the match panel are answered even before it exists.
 */
#include "solocontext.h"

#include "frmgame.h"
#include "frmmain.h"
#include "solosniper.h"

#include "shell/style.h"
#include "sniper/soundcues.h"

namespace pm::solo {

// The lambda looks m_sniper up on each call, because that member is constructed after m_match and
// stays null until loadSniper().
SoloContext::SoloContext(SettingsStore& settings, Platform& platform, RandomSource& random, DesktopCapture& capture)
    : ShellContext(settings, platform)
    , m_random(random)
    , m_capture(capture)
    , m_match(*this, random, [this] { return m_sniper.get(); })
{
    QObject::connect(&m_match, &SoloMatch::matchOver, [this](bool won) { reactionRecord().matchEnded(won); });
}

// The panels go before the sniper window and the cues they may still use.
SoloContext::~SoloContext()
{
    m_frmGame.reset();
    m_frmMain.reset();
    m_sniper.reset();
    m_cues.reset();
}

std::unique_ptr<CuePlayer> SoloContext::makeCues()
{
    return std::make_unique<SoundCues>();
}

std::unique_ptr<SniperPort> SoloContext::makeSniper(CuePlayer& cues)
{
    return std::make_unique<SoloSniper>(*this, m_capture, cues);
}

void SoloContext::loadSniper()
{
    if (m_sniper)
        return;
    // The cues come first because the sniper window is built with a reference to them.
    m_cues = std::make_unique<SwitchedCues>(*this, [this] { return makeCues(); });
    m_sniper = makeSniper(*m_cues);
}

void SoloContext::PlaySound(const QString& cue)
{
    if (m_sniper)
        m_sniper->PlaySound(cue);
}

FrmMain& SoloContext::startProgram()
{
    if (!m_frmMain) {
        // Stored before Form_Load() runs, so frmMain() and newGamePlacePanel() already find the
        // panel while it loads.
        m_frmMain = std::make_unique<FrmMain>(*this);
        m_frmMain->Form_Load();
    }
    return *m_frmMain;
}

FrmGame& SoloContext::loadMatchPanel()
{
    if (!m_frmGame) {
        m_frmGame = std::make_unique<FrmGame>(*this);
        m_frmGame->Form_Load();
    }
    return *m_frmGame;
}

QIcon SoloContext::programIcon() const
{
    QIcon icon;
    icon.addPixmap(style::picture(QStringLiteral("icon-pelterbox-64.png"), 64, 64));
    icon.addPixmap(style::picture(QStringLiteral("icon-pelterbox.png"), 16, 16));
    return icon;
}

QPixmap SoloContext::programIconSmall() const
{
    return style::picture(QStringLiteral("icon-pelterbox.png"), 16, 16);
}

bool SoloContext::matchPanelShowing() const
{
    return m_frmGame && m_frmGame->isVisible();
}

QWidget* SoloContext::newGamePlacePanel()
{
    // The preferences panel was hidden, unmoved, when the match began.
    return m_frmMain.get();
}

Panel* SoloContext::matchPanel()
{
    return m_frmGame.get();
}

void SoloContext::afterReturnToGame()
{
    // The attack clock resumes only if the match is not over and no sniper is out.
    m_match.exitDialogCancelled();
}

} // namespace pm::solo
