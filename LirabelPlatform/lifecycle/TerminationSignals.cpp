#include "LirabelPlatform/lifecycle/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe end the handler writes to; -1 while the signals are not caught.
std::atomic<int> handlerPipe { -1 };

// What catchFromNow() set up, for the watcher and for undoing it.
struct Catching {
    int readEnd = -1;
    int writeEnd = -1;
    std::array<struct sigaction, TerminationSignals::handled.size()> previous {};
    bool watched = false;
};
Catching catching;

void writeToPipe(int signal)
{
    // Only async-signal-safe calls here; errno is the interrupted code's.
    const int savedErrno = errno;
    const int fd = handlerPipe.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds enough to wake the reader.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

void stopCatching()
{
    // The former actions first, so no handler runs on a closed pipe.
    for (std::size_t i = 0; i < TerminationSignals::handled.size(); ++i)
        ::sigaction(TerminationSignals::handled[i], &catching.previous[i], nullptr);
    handlerPipe.store(-1);
    ::close(catching.readEnd);
    ::close(catching.writeEnd);
    catching = {};
}

} // namespace

bool TerminationSignals::catchFromNow()
{
    if (catching.readEnd >= 0)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    catching.readEnd = ends[0];
    catching.writeEnd = ends[1];
    handlerPipe.store(catching.writeEnd);

    struct sigaction action {
    };
    action.sa_handler = writeToPipe;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts (a read, a wait) resume on their own.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handled.size(); ++i) {
        ::sigaction(handled[i], nullptr, &catching.previous[i]);
        // Ignored on entry stays ignored: "nohup lirabel &" outlives its
        // terminal, as the shell that started it asked.
        if (catching.previous[i].sa_handler != SIG_IGN)
            ::sigaction(handled[i], &action, nullptr);
    }
    return true;
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (catching.watched || !catchFromNow())
        return;
    catching.watched = true;
    m_watching = true;
    // Signals that came before are in the pipe already: they arrive as soon
    // as the event loop runs.
    m_notifier = new QSocketNotifier(catching.readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_watching)
        return;
    delete m_notifier;
    stopCatching();
}

void TerminationSignals::readPending()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(catching.readEnd, numbers, sizeof numbers);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}
