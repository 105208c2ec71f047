#pragma once
// The network program's side of an encounter: the victim's sniper window
// and the attacker's view, as the message pump and the match panel use them.
//
// How to drive it: make one with the session context, the machine seams and
// the chat; hand it to the context as its encounter port
// (NetContext::setEncounter) and give it the match rules once the match
// starts (setMatch). The pump calls Init when another player's attack is
// accepted, and killed/gotKilled when our own victim's outcome arrives; the
// match panel's effects open the attacker's view (showAttackerView) and
// prepare it at the start of a match (prepareAttackerView).
//
// The encounter itself is the sniper window's; this class fills its three
// open points. The place: the attacker's per-mille share of this screen's
// free range. The outcome, at once: the match's rules told (they log it,
// tell the attacker and the others, and make the chat line). The end, when
// the window has gone: the rules told again. What either is worth is the
// rules' alone.

#include "net/netcontext.h"
#include "sniper/frmsniper.h"
#include "sniper/frmsniperbehind.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

namespace pm {
class CuePlayer;
class DesktopCapture;
class Platform;
namespace net {
class NetMatch;
}
namespace transport {
class Transport;
}
} // namespace pm

namespace pm::netui {

class NetSniper : public net::EncounterPort, public EncounterRules {
public:
    // Both windows are made here, hidden, from the given seams: the game
    // passes the screen and the sound devices, tests the shared fakes.
    NetSniper(net::NetContext& ctx, Platform& platform, DesktopCapture& capture, CuePlayer& cues,
              net::ChatPort* chat = nullptr);
    ~NetSniper() override;

    // The rules of the running match; null before the match starts.
    void setMatch(net::NetMatch* match);
    void setChat(net::ChatPort* chat) { m_chat = chat; }

    FrmSniper& sniperWindow() { return *m_sniper; }
    FrmSniperBehind& attackerView() { return *m_behind; }

    // net::EncounterPort
    void Init(std::int16_t avatar, qint32 attackerId, const QString& attackerName, qint32 left, qint32 top) override;
    bool attackerViewVisible() const override;
    void killed() override;
    void gotKilled() override;

    // What the match panel asks of the windows.
    void showAttackerView(qint32 left, qint32 top);
    void prepareAttackerView();
    void setShootTime(int ms);
    void PlaySound(const QString& cue);

    // EncounterRules
    QPoint choosePlace(qint64 freeWidthTwips, qint64 freeHeightTwips) override;
    void outcome(FrmSniper& w, SniperState s) override;
    void encounterEnded(FrmSniper& w, SniperState s) override;

    // The outcome, at the moment of the shot or the hit.
    void reportKilled();
    void reportSurvived();

    // The attacker of the running (or last) encounter.
    qint32 lngAttackerId = 0;
    QString strAttackerName;

    // The per-mille place of the running (or last) encounter.
    qint32 perMilleLeft() const { return m_left; }
    qint32 perMilleTop() const { return m_top; }
    // Whether the session the running encounter began in still runs.
    bool encounterSessionRuns() const;

private:
    net::NetContext& m_ctx;
    net::ChatPort* m_chat = nullptr;
    QPointer<net::NetMatch> m_match;
    // What the running encounter began in. Another session may have started
    // by the time it ends; its match and its flag are not this encounter's.
    QPointer<net::NetMatch> m_encounterMatch;
    QPointer<transport::Transport> m_encounterSession;
    qint32 m_left = 0;
    qint32 m_top = 0;
    std::unique_ptr<FrmSniper> m_sniper;
    std::unique_ptr<FrmSniperBehind> m_behind;
};

} // namespace pm::netui
