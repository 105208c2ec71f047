#include "solocontext.h"

#include "frmgame.h"
#include "frmmain.h"

#include "shell/style.h"

namespace pm::solo {

SoloContext::SoloContext(SettingsStore& settings, Platform& platform, RandomSource& random)
    : ShellContext(settings, platform)
    , m_random(random)
{
}

SoloContext::~SoloContext() = default;

void SoloContext::loadSniper()
{
    if (!m_sniper && m_sniperLoader)
        m_sniper = m_sniperLoader(*this);
}

void SoloContext::PlaySound(const QString& cue)
{
    if (m_sniper)
        m_sniper->PlaySound(cue);
}

FrmMain& SoloContext::startProgram()
{
    if (!m_frmMain) {
        m_frmMain = std::make_unique<FrmMain>(*this);
        m_frmMain->Form_Load();
    }
    return *m_frmMain;
}

FrmGame& SoloContext::frmGame()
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
    // The clock stays off while a sniper is still out; its end re-arms it.
    if (m_frmGame && !m_frmGame->bGameOver && !m_frmGame->bUnderAttack)
        m_frmGame->enableAttackTimer();
}

} // namespace pm::solo
