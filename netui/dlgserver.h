#pragma once
// Where to look for games: the address of a server, or nothing to search
// the local network. Its OK opens the connection and the first listing;
// only a listing that worked lets the browser show.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pm::netui {

class MeshContext;

class DlgServer : public QDialog {
    Q_OBJECT
public:
    explicit DlgServer(MeshContext& ctx);

    QLabel* lblServer;
    QLineEdit* txtServer;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void cmdOK_Click();
    void cmdCancel_Click();
    // A first listing is under way.
    bool searching() const { return m_searching; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void listingDone(bool ok);
    void setSearching(bool on);

    MeshContext& m_ctx;
    bool m_searching = false;
    QMetaObject::Connection m_listing;
};

} // namespace pm::netui
