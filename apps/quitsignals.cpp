#include "quitsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pm {

namespace {

// The handler has no object to reach but through this: the write end of
// the pipe, -1 while no QuitSignals is installed. The process's signal
// dispositions are global state already; this mirrors them.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGINT};

extern "C" void onQuitSignal(int signalNumber)
{
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (g_writeEnd.load() >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    g_writeEnd.store(m_fds[0]);
    struct sigaction sa { };
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted calls go on; a second signal of the kind takes its default way.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
    m_installed = true;
}

QuitSignals::~QuitSignals()
{
    if (!m_installed)
        return;
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    g_writeEnd.store(-1);
    delete m_notifier;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void QuitSignals::readPipe()
{
    unsigned char bytes[16];
    const ssize_t n = ::read(m_fds[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit quitRequested(int(bytes[i]));
}

} // namespace pm
