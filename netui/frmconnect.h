#pragma once
// The session browser: the games found where the server dialog said to
// look, refreshed every half minute, to join one or start a new one.
// Searching, joining and creating run in the background; meanwhile the
// panel shows the busy pointer and takes no input but Cancel and its title
// buttons.

#include "addressprobe.h"

#include "net/netcontext.h"
#include "shell/panel.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace pm::netui {

class MeshContext;

class FrmConnect : public Panel {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 250;
    static constexpr int kRefreshMs = 30000;

    explicit FrmConnect(MeshContext& ctx);

    // Starts a listing; sessionListUpdated reports it. False when it could
    // not even start (then it has already reported false).
    bool UpdateSessionList();

    // What the empty list says after a search found nothing.
    QString nothingFoundText() const;
    // Whether the address searched answered at all (after an empty listing).
    AddressProbe& addressProbe() { return m_probe; }

    void cmdJoin_Click();
    void lstSessions_DblClick();
    void cmbCreate_Click();
    void cmdRefresh_Click();
    void cmdCancel_Click();
    void tmrRefreshList_Timer();
    void cmbMinimize_Click() override;
    void cmbExit_Click() override;
    void tgbSlim_Change() override;

    QLabel* Label1;
    QListWidget* lstSessions;
    QPushButton* cmdJoin;
    QPushButton* cmbCreate;
    QPushButton* cmdRefresh;
    QPushButton* cmdCancel;
    QTimer tmrRefreshList;

signals:
    // A listing finished: true when the sessions could be listed (also none).
    void sessionListUpdated(bool ok);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void onSessionsListed(net::SessionOutcome outcome);
    void onCreated(net::SessionOutcome outcome);
    void onJoined(net::SessionOutcome outcome);
    void setBusy(bool on);
    void giveWayToLobby(const QString& chatText);
    void probeAddress();

    MeshContext& m_ctx;
    bool m_listing = false;
    AddressProbe m_probe;
};

} // namespace pm::netui
