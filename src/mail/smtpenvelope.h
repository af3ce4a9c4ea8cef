#pragma once
#include "smtpreply.h"

#include "common/mailoutcome.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>

// The envelope of one mail, MAIL FROM, one RCPT TO per recipient, then DATA, apart from
// the connection: which commands go out next, and what each reply means for the mail.
// With PIPELINING all commands go out in one flight, otherwise one per reply. The first
// refused command fails the mail, and its reply is the mail's error.
class SmtpEnvelope
{
    Q_GADGET
public:
    // What one reply says of its command.
    enum class Outcome { Accepted, Refused4xx, Refused5xx, Unexpected };
    Q_ENUM(Outcome)

    // What the client does after the reply.
    enum class Next {
        Wait,     // further replies of the flight are owed
        Write,    // takeCommands() holds the next command
        Message,  // DATA was answered with 354: the message follows
        Quit,     // the mail failed for failure(); the session may end with QUIT
        Drop,     // the mail failed, and the server may wait for the message or take QUIT
                  // for the answer to a stray reply: drop the connection
        Close,    // 421: the server is closing the session; failure() is its reply
    };
    Q_ENUM(Next)

    struct Result
    {
        Outcome outcome;
        Next next;
    };

    SmtpEnvelope() = default;
    SmtpEnvelope(const QString &from, const QStringList &recipients, bool body8Bit, bool pipelining);

    // The commands to write now, each with its CR LF: the whole flight when pipelining,
    // else the next command. Empty when nothing is left to write.
    QByteArray takeCommands();
    // The reply to the oldest command written and not yet answered.
    Result take(const SmtpReply &reply);
    // Why the mail failed once take() said Quit, Drop or Close: the first refused command's
    // reply, DATA's when nothing was refused before it, the 421, or the reply that put
    // the replies out of step with the commands.
    const MailFailure &failure() const { return m_failure; }

private:
    enum class Command { MailFrom, RcptTo, Data };
    struct Pending
    {
        Command command;
        QByteArray line;
    };

    Result outOfStep(const SmtpReply &reply);

    QList<Pending> m_unsent;         // not yet written
    std::deque<Command> m_awaited;   // written, waiting for their replies
    bool m_pipelining = false;
    MailFailure m_failure;           // the first refused command's reply
};
