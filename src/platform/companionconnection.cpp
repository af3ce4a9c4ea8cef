/*
 * Receiving side of one accepted sender. The notifier drives readAvailable, which appends to
 * m_pending; takeRecords cuts whole 12-byte records, emits recordReceived for each and counts them
 * in m_unhandled. acknowledge writes a handled record back and lowers the count. finish ends
 * reading after end of file or a bad record, while close drops the descriptor and emits closed. A
 * finished connection closes only when m_unhandled reaches zero, so acknowledgments still owed go
 * out first.
 */
#include "companionconnection.h"
#include "companionlistener.h"
#include "companionmessages.h"
#include "syserror.h"

#include "common/guarded.h"
#include "common/repeatedcomplaint.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

CompanionConnection::CompanionConnection(UniqueFd fd, RepeatedComplaint &complaints, QObject *parent)
    : QObject(parent), m_fd(std::move(fd)), m_complaints(complaints), m_notifier(m_fd.get(), QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this,
            [this] { Guarded(QStringLiteral("CompanionListener.Read"), [this] { readAvailable(); }); });
}

void CompanionConnection::readAvailable()
{
    // The buffer holds RecordsPerTurn records.
    char buffer[CompanionListener::RecordsPerTurn * CompanionRecord::Size];
    while (m_fd.isValid() && !m_finished) {
        // m_pending holds less than a record: what is read now completes at most the bound.
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer - size_t(m_pending.size()));
        if (n > 0) {
            m_pending.append(buffer, n);
            if (!takeRecords())
                finish();
            return;
        }
        if (n == 0) {
            // The partial record is discarded; only a complaint records it.
            if (!m_pending.isEmpty())
                m_complaints.report(QStringLiteral("The sender closed the connection inside a record (%1 of %2 bytes)")
                                        .arg(m_pending.size()).arg(CompanionRecord::Size));
            return finish();
        }
        // The descriptor is non-blocking, so an empty socket ends the turn here.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // A read error closes at once. acknowledge then finds no descriptor and only lowers the
        // count.
        if (errno != EINTR) {
            m_complaints.report(QStringLiteral("Cannot read a companion connection: %1").arg(SystemErrorText(errno)));
            return close();
        }
    }
}

bool CompanionConnection::takeRecords()
{
    qsizetype at = 0;
    // at advances 12 bytes at a time and stops when fewer than 12 bytes remain.
    for (; m_pending.size() - at >= CompanionRecord::Size; at += CompanionRecord::Size) {
        const CompanionRecord record = CompanionRecord::decode(m_pending.constData() + at);
        // Records decoded before the unknown one in this read have already been emitted; the
        // connection then finishes.
        if (!CompanionMessage::isKnown(record.message)) {
            m_complaints.report(QStringLiteral("Message number %1 is not a companion message; connection closed")
                                    .arg(record.message));
            return false;
        }
        // Each emitted record is owed exactly one acknowledge call, which undoes this increment.
        ++m_unhandled;
        emit recordReceived(record);
    }
    // Only the remainder of less than one record is kept.
    m_pending.remove(0, at);
    return true;
}

void CompanionConnection::acknowledge(const CompanionRecord &record)
{
    // The count drops even after close, so isIdle stays correct.
    --m_unhandled;
    if (!m_fd.isValid())
        return;
    const QByteArray bytes = record.encode();
    // MSG_DONTWAIT makes a full buffer return -1, so that acknowledgment is dropped.
    const ssize_t n = ::send(m_fd.get(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Linux writes a record this small whole or not at all; a torn one would shift
    // every later acknowledgment, so the connection ends instead.
    if (n > 0 && n < bytes.size())
        return close();
    // After finish, the last acknowledgment owed closes the connection.
    if (m_finished && m_unhandled == 0)
        close();
}

void CompanionConnection::finish()
{
    m_finished = true;
    // Disabling the notifier stops the end-of-file state from waking it again.
    m_notifier.setEnabled(false);
    if (m_unhandled == 0)
        close();
}

void CompanionConnection::close()
{
    // Returning early keeps closed to at most one emission per connection.
    if (!m_fd.isValid())
        return;
    m_notifier.setEnabled(false);
    m_fd.reset();
    emit closed();
}
