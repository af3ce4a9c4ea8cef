/*
 * Sender side of the companion socket. open connects a blocking Unix stream socket to the
 * listener's path. write sends each 12-byte record whole and appends it to m_unacknowledged, and
 * the listener writes each record back once it has handled it. waitAcknowledged polls and drains
 * through takeAcknowledgments, which matches whole echoed records against the front of what was
 * sent. Every failure goes through fail, which fills the optional reason and returns false.
 */
#include "companionchannel.h"
#include "companionsocket.h"
#include "syserror.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

bool CompanionChannel::fail(QString *error, const QString &text)
{
    // error may be null for callers that need no reason.
    if (error)
        *error = text;
    return false;
}

bool CompanionChannel::open(QString *error)
{
    // All state is reset first, so a reopened channel carries no acknowledgments owed by an
    // earlier connection.
    m_fd.reset();
    m_notRunning = false;
    m_unacknowledged.clear();
    m_received.clear();
    m_path = CompanionSocketPath();
    if (m_path.isEmpty())
        return fail(error, QStringLiteral("The runtime folder is refused; see the error log"));
    sockaddr_un address;
    if (!CompanionSocketAddress(m_path, &address))
        return fail(error, QStringLiteral("The socket path \"%1\" is too long").arg(m_path));

    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.isValid())
        return fail(error, QStringLiteral("Cannot make a socket: %1").arg(SystemErrorText(errno)));
    // A listener that stopped reading must not hang the caller (it may be the GUI thread).
    const timeval limit{5, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // ENOENT means there is no socket file and ECONNREFUSED means a file with no listener;
        // both mean the program is not running. Other errors, such as a permission error, are
        // reported as plain connect failures.
        m_notRunning = errno == ENOENT || errno == ECONNREFUSED;
        if (m_notRunning)
            return fail(error, QStringLiteral("The program is not running (nobody listens on \"%1\")").arg(m_path));
        return fail(error, QStringLiteral("Cannot connect to \"%1\": %2").arg(m_path, SystemErrorText(errno)));
    }
    m_fd = std::move(fd);
    return true;
}

bool CompanionChannel::write(const CompanionRecord &record, QString *error)
{
    const QByteArray bytes = record.encode();
    qsizetype sent = 0;
    // send may take only part of the record, so the loop resends the rest.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd.get(), bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // With MSG_NOSIGNAL a closed peer gives EPIPE instead of a signal, and the 5 s send
        // timeout gives EAGAIN; either way the record is not added to m_unacknowledged.
        if (n <= 0)
            return fail(error, QStringLiteral("Cannot write to \"%1\": %2").arg(m_path, SystemErrorText(errno)));
        sent += n;
    }
    // Bytes are appended only after a full send, so m_unacknowledged is exactly the records sent,
    // in order.
    m_unacknowledged.append(bytes);
    return true;
}

bool CompanionChannel::waitAcknowledged(int timeoutMs, QString *error)
{
    // One deadline covers every poll, so EINTR restarts and partial reads never extend the total
    // wait. A negative timeoutMs gives a deadline that never expires; remainingTime then returns
    // -1, and poll waits without limit.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_unacknowledged.isEmpty()) {
        pollfd ready{m_fd.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, deadline.remainingTime());
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0)
            return fail(error, QStringLiteral("Cannot wait on \"%1\": %2").arg(m_path, SystemErrorText(errno)));
        // For example, a timeoutMs of 2500 reads "within 2.5 s".
        if (polled == 0)
            return fail(error, QStringLiteral("The program did not acknowledge within %1 s").arg(timeoutMs / 1000.0));
        // A hang-up also wakes poll; recv then returns 0, and takeAcknowledgments fails.
        if (!takeAcknowledgments(error))
            return false;
    }
    return true;
}

bool CompanionChannel::takeAcknowledgments(QString *error)
{
    while (!m_unacknowledged.isEmpty()) {
        char buffer[256];
        // It reads no more than the bytes still owed; for example, with one record outstanding it
        // reads at most 12.
        const ssize_t n = ::recv(m_fd.get(), buffer, qMin(sizeof buffer, size_t(m_unacknowledged.size())), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more has arrived yet, so it returns true with records still owed;
        // waitAcknowledged then polls again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return fail(error, QStringLiteral("The program closed the connection before it acknowledged"));
        m_received.append(buffer, n);
        // whole is the largest multiple of 12 received; for example, 20 bytes give 12, and 8 stay
        // for later.
        const qsizetype whole = m_received.size() - m_received.size() % CompanionRecord::Size;
        // An echo that differs from the front of what was sent means a record came back out of
        // order or altered.
        if (!m_unacknowledged.startsWith(m_received.left(whole)))
            return fail(error, QStringLiteral("The program acknowledged another record than the one written"));
        // Both buffers drop the matched prefix, which keeps m_received below one record.
        m_unacknowledged.remove(0, whole);
        m_received.remove(0, whole);
    }
    return true;
}
