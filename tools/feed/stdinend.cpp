/*
 * Reads and drops whatever arrives on standard input; a zero-byte read, or any read error other
 * than EINTR or EAGAIN, counts as the end.
 */
#include "stdinend.h"
#include "tell.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

StdinEnd::StdinEnd(QObject *parent)
    : QObject(parent), m_notifier(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read))
{
    connect(m_notifier.get(), &QSocketNotifier::activated, this,
            [this] { Contained(QStringLiteral("standard input"), [this] { readable(); }); });
}

StdinEnd::~StdinEnd() = default;

void StdinEnd::readable()
{
    char bytes[4096];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN)))
        return;
    // Disabled first: a pipe at its end stays readable, and would otherwise fire activated again
    // and again.
    m_notifier->setEnabled(false);
    emit reached();
}
