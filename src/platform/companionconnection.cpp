#include "companionconnection.h"
#include "companionmessages.h"
#include "companionrecord.h"
#include "syserror.h"

#include "common/log.h"

#include <cerrno>
#include <unistd.h>

namespace {

const QString label = QStringLiteral("CompanionListener.Read");

} // namespace

CompanionConnection::CompanionConnection(UniqueFd fd, QObject *parent)
    : QObject(parent), m_fd(std::move(fd)), m_notifier(m_fd.get(), QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &CompanionConnection::readAvailable);
}

void CompanionConnection::readAvailable()
{
    char buffer[4096];
    while (m_fd.isValid()) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            m_pending.append(buffer, n);
            if (!takeRecords())
                return close();
        } else if (n == 0) {
            if (!m_pending.isEmpty())
                LogError(label, QStringLiteral("The sender closed the connection inside a record (%1 of %2 bytes)")
                                    .arg(m_pending.size()).arg(CompanionRecord::Size));
            return close();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            LogError(label, QStringLiteral("Cannot read a companion connection: %1").arg(SystemErrorText(errno)));
            return close();
        }
    }
}

bool CompanionConnection::takeRecords()
{
    qsizetype at = 0;
    for (; m_pending.size() - at >= CompanionRecord::Size; at += CompanionRecord::Size) {
        const CompanionRecord record = CompanionRecord::decode(m_pending.constData() + at);
        if (!CompanionMessage::isKnown(record.message)) {
            LogError(label, QStringLiteral("Message number %1 is not a companion message; connection closed")
                                .arg(record.message));
            return false;
        }
        emit recordReceived(record.message, record.wParam, record.lParam);
    }
    m_pending.remove(0, at);
    return true;
}

void CompanionConnection::close()
{
    m_notifier.setEnabled(false);
    m_fd.reset();
    emit closed();
}
