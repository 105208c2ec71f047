#pragma once
// SIGTERM (a desktop's logout, a service manager, `kill`) and SIGINT (Ctrl+C
// in a terminal) end the program the way its exit button does: the panel's
// place is stored, the session left, the router's forward removed. None of
// that may run inside a signal handler, so the handler only writes the
// signal's number into a pipe of our own; the event loop reads it and
// reports quitRequested() like any other event.
//
// A second signal of the same kind while the first is being handled ends
// the program at once (the default action is back after the first).
//
// One per program: a signal's handler is the process's, not an object's.
#include <QObject>

class QSocketNotifier;

namespace pm {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    // Whether the handlers are in place (false when another instance holds them).
    bool installed() const { return m_installed; }

signals:
    void quitRequested(int signalNumber);

private:
    void readPipe();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace pm
