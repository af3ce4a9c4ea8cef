/*
 * Turns termination signals into a Qt signal through a pipe. The handler writes the signal number
 * as one byte, a socket notifier on the read end wakes the event loop, and readPending emits
 * received once per byte. The handler finds the write end through writeEnd.
 */
#include "terminationsignals.h"
#include "syserror.h"

#include "common/guarded.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int Handled[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t writeEnd = -1;

void onSignal(int signalNumber)
{
    // write may change errno; restoring it keeps the interrupted code from seeing a false error.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending end; losing a repeat is fine.
    if (writeEnd >= 0) {
        // The pipe is non-blocking, so a full pipe makes write fail instead of stalling inside the
        // handler.
        const ssize_t written = ::write(writeEnd, &byte, 1);
        static_cast<void>(written);
    }
    errno = saved;
}

void install(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted elsewhere resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : Handled)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogFailure(QStringLiteral("TerminationSignals"), SystemErrorText(errno));
        return;
    }
    m_read = UniqueFd(fds[0]);
    m_write = UniqueFd(fds[1]);
    // writeEnd is set before the handlers are installed, so the first signal already finds the
    // pipe.
    writeEnd = m_write.get();
    m_notifier = std::make_unique<QSocketNotifier>(m_read.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    install(onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_write.isValid())
        return;
    // The default actions come back before writeEnd is cleared, and both happen before the members
    // close the pipe.
    install(SIG_DFL);
    writeEnd = -1;
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    // Reads until the empty non-blocking pipe makes read fail, emitting one signal per byte.
    while (::read(m_read.get(), &byte, 1) == 1)
        emit received(byte);
}
