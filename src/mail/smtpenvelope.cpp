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

} // namespace

SmtpEnvelope::SmtpEnvelope(const QString &from, const QStringList &recipients, bool body8Bit, bool pipelining)
    : m_pipelining(pipelining)
{
    QByteArray mailFrom = "MAIL FROM:<" + from.toUtf8() + '>';
    if (body8Bit)
        mailFrom += " BODY=8BITMIME";
    m_unsent << Pending{Command::MailFrom, mailFrom};
    for (const QString &recipient : recipients)
        m_unsent << Pending{Command::RcptTo, "RCPT TO:<" + recipient.toUtf8() + '>'};
    m_unsent << Pending{Command::Data, "DATA"};
}

QByteArray SmtpEnvelope::takeCommands()
{
    QByteArray bytes;
    while (!m_unsent.isEmpty() && (bytes.isEmpty() || m_pipelining)) {
        const Pending pending = m_unsent.takeFirst();
        bytes += pending.line + "\r\n";
        m_awaited.push_back(pending.command);
    }
    return bytes;
}

SmtpEnvelope::Result SmtpEnvelope::take(const SmtpReply &reply)
{
    if (m_awaited.empty())
        return outOfStep(reply);
    const Command command = m_awaited.front();
    m_awaited.pop_front();
    // 251 (will forward) is an answer to RCPT TO only.
    const bool accepted = command == Command::Data ? reply.code == 354
                          : reply.code == 250 || (command == Command::RcptTo && reply.code == 251);
    const Outcome outcome = accepted ? Outcome::Accepted : refusalOf(reply.code);
    if (outcome == Outcome::Unexpected)
        return outOfStep(reply);
    if (reply.code == 421) {
        m_unsent.clear();
        m_awaited.clear();
        m_failure = RefusalFailure(reply);
        return {outcome, Next::Close};
    }
    if (!accepted && m_failure.text.isEmpty())
        m_failure = RefusalFailure(reply, command == Command::MailFrom ? MailFailure::Stage::Sender
                                          : command == Command::RcptTo ? MailFailure::Stage::Recipient
                                                                       : MailFailure::Stage::Other);
    if (command == Command::Data) {
        if (!accepted)
            return {outcome, Next::Quit};
        return {outcome, m_failure.text.isEmpty() ? Next::Message : Next::Drop};
    }
    if (!m_awaited.empty())
        return {outcome, Next::Wait};
    if (m_failure.text.isEmpty())
        return {outcome, Next::Write};
    m_unsent.clear();  // one at a time: what follows a refusal never goes out
    return {outcome, Next::Quit};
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
