#include "smtpenvelope.h"
#include "smtpfailure.h"

namespace {

// A reply that does not accept its command: a refusal by its class, else unexpected.
SmtpEnvelope::Outcome refusalOf(int code)
{
    if (code >= 400 && code < 500)
        return SmtpEnvelope::Outcome::Refused4xx;
    if (code >= 500 && code < 600)
        return SmtpEnvelope::Outcome::Refused5xx;
    return SmtpEnvelope::Outcome::Unexpected;
}

// "Too many recipients": the server takes the others in a transaction of their own.
constexpr int TooManyRecipients = 452;

} // namespace

SmtpEnvelope::SmtpEnvelope(const QString &from, const QStringList &recipients, bool body8Bit, bool pipelining,
                           std::optional<qsizetype> chunkSize)
    : m_pipelining(pipelining)
{
    QByteArray mailFrom = "MAIL FROM:<" + from.toUtf8() + '>';
    if (body8Bit)
        mailFrom += " BODY=8BITMIME";
    m_unsent << Pending{Command::MailFrom, mailFrom, QString()};
    for (const QString &recipient : recipients)
        m_unsent << Pending{Command::RcptTo, "RCPT TO:<" + recipient.toUtf8() + '>', recipient};
    if (chunkSize)
        m_unsent << Pending{Command::Bdat, "BDAT " + QByteArray::number(*chunkSize) + " LAST", QString()};
    else
        m_unsent << Pending{Command::Data, "DATA", QString()};
}

QByteArray SmtpEnvelope::takeCommands()
{
    QByteArray bytes;
    while (!m_unsent.isEmpty() && (bytes.isEmpty() || m_pipelining)) {
        const Pending pending = m_unsent.takeFirst();
        bytes += pending.line + "\r\n";
        m_awaited.push_back(pending);
    }
    return bytes;
}

SmtpEnvelope::Result SmtpEnvelope::take(const SmtpReply &reply)
{
    if (m_awaited.empty())
        return outOfStep(reply);
    const Pending command = m_awaited.front();
    m_awaited.pop_front();
    // 251 (will forward) is an answer to RCPT TO only.
    const bool accepted = command.command == Command::Data     ? reply.code == 354
                          : command.command == Command::RcptTo ? reply.code == 250 || reply.code == 251
                                                               : reply.code == 250;
    const Outcome outcome = accepted ? Outcome::Accepted : refusalOf(reply.code);
    if (outcome == Outcome::Unexpected)
        return outOfStep(reply);
    if (reply.code == 421) {
        m_unsent.clear();
        m_awaited.clear();
        m_failure = RefusalFailure(reply);
        return {outcome, Next::Close};
    }
    switch (command.command) {
    case Command::MailFrom:
        if (!accepted) {
            m_senderRefused = true;
            m_failure = RefusalFailure(reply, MailFailure::Stage::Sender);
        }
        break;
    case Command::RcptTo:
        takeRecipientReply(command, reply, accepted);
        break;
    case Command::Data:
        return endOfMessage(outcome, reply, accepted, Next::Message);
    case Command::Bdat:
        return endOfMessage(outcome, reply, accepted, Next::Delivered);
    case Command::Rset:
        return {outcome, Next::Quit};
    }
    if (!m_awaited.empty())
        return {outcome, Next::Wait};
    if (m_senderRefused) {
        m_unsent.clear();  // one at a time: what follows a refusal never goes out
        return {outcome, Next::Quit};
    }
    // One at a time, with no recipient left: the transaction is reset instead of given a message.
    if (m_unsent.size() == 1 && m_accepted == 0) {
        failForRecipients();
        m_unsent = {Pending{Command::Rset, "RSET", QString()}};
    }
    return {outcome, Next::Write};
}

void SmtpEnvelope::takeRecipientReply(const Pending &command, const SmtpReply &reply, bool accepted)
{
    if (m_senderRefused)
        return;  // refused for want of a sender, not for the address
    if (accepted) {
        ++m_accepted;
        return;
    }
    if (m_firstRefusal.text.isEmpty())
        m_firstRefusal = RefusalFailure(reply, MailFailure::Stage::Recipient);
    const SmtpRefusal refusal{command.recipient, reply.text()};
    if (reply.code == TooManyRecipients)
        m_deferredRefusals << refusal;
    else
        m_refusals << refusal;
}

// The reply to DATA or BDAT: the message goes, or the mail fails for its first refusal.
SmtpEnvelope::Result SmtpEnvelope::endOfMessage(Outcome outcome, const SmtpReply &reply, bool accepted, Next next)
{
    if (!m_senderRefused && m_accepted == 0)
        failForRecipients();
    if (!m_failure.text.isEmpty()) {
        // A server that waits for the message after all was refused must not get it.
        return {outcome, accepted && next == Next::Message ? Next::Drop : Next::Quit};
    }
    if (!accepted) {
        m_failure = RefusalFailure(reply);
        return {outcome, Next::Quit};
    }
    return {outcome, next};
}

// No recipient was accepted: those put off for a later transaction are refused too.
void SmtpEnvelope::failForRecipients()
{
    m_refusals << m_deferredRefusals;
    m_deferredRefusals.clear();
    m_failure = m_firstRefusal;
}

QStringList SmtpEnvelope::deferred() const
{
    QStringList addresses;
    for (const SmtpRefusal &refusal : m_deferredRefusals)
        addresses << refusal.address;
    return addresses;
}

// A reply of a kind its command never gets, or one beyond those owed: a reply went
// astray, so none that follows can be matched to its command.
SmtpEnvelope::Result SmtpEnvelope::outOfStep(const SmtpReply &reply)
{
    m_unsent.clear();
    m_awaited.clear();
    if (m_failure.text.isEmpty())
        m_failure = PermanentFailure(unexpectedReply(reply.raw));
    return {Outcome::Unexpected, Next::Drop};
}
