#pragma once
#include "smtpreply.h"

#include "common/mailoutcome.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

// A recipient the server would not take, with its reply as one line.
struct SmtpRefusal
{
    QString address;
    QString reply;
};

// One transaction of a mail, MAIL FROM, one RCPT TO per recipient, then DATA or BDAT,
// apart from the connection: which commands go out next, and what each reply means for
// the mail. With PIPELINING all commands go out in one flight, otherwise one per reply.
// A refused recipient is noted and the others still get the mail; the mail fails when
// the sender or the message is refused, or when no recipient is accepted.
class SmtpEnvelope
{
    Q_GADGET
public:
    // What one reply says of its command.
    enum class Outcome { Accepted, Refused4xx, Refused5xx, Unexpected };
    Q_ENUM(Outcome)

    // What the client does after the reply.
    enum class Next {
        Wait,       // further replies of the flight are owed
        Write,      // takeCommands() holds the next command
        Message,    // DATA was answered with 354: the message follows
        Delivered,  // the message was accepted (the reply to BDAT ... LAST)
        Quit,       // the mail failed for failure(); the session may end with QUIT
        Drop,       // the mail failed, and the server may wait for the message or take QUIT
                    // for the answer to a stray reply: drop the connection
        Close,      // 421: the server is closing the session; failure() is its reply
    };
    Q_ENUM(Next)

    struct Result
    {
        Outcome outcome;
        Next next;
    };

    SmtpEnvelope() = default;
    // chunkSize: the message goes as one BDAT chunk of that many bytes behind the
    // commands (pipelining only); unset: DATA.
    SmtpEnvelope(const QString &from, const QStringList &recipients, bool body8Bit, bool pipelining,
                 std::optional<qsizetype> chunkSize = std::nullopt);

    // The commands to write now, each with its CR LF: the whole flight when pipelining,
    // else the next command. Empty when nothing is left to write.
    QByteArray takeCommands();
    // The reply to the oldest command written and not yet answered.
    Result take(const SmtpReply &reply);
    // Why the mail failed once take() said Quit, Drop or Close: the sender's refusal, the
    // first recipient's when none was accepted, the message's, the 421, or the reply that
    // put the replies out of step with the commands.
    const MailFailure &failure() const { return m_failure; }
    // The recipients refused so far, in order.
    const QList<SmtpRefusal> &refusals() const { return m_refusals; }
    // Recipients answered with 452 (too many recipients) while others were accepted:
    // they go in a following transaction.
    QStringList deferred() const;

private:
    enum class Command { MailFrom, RcptTo, Data, Bdat, Rset };
    struct Pending
    {
        Command command;
        QByteArray line;
        QString recipient;  // RcptTo
    };

    void takeRecipientReply(const Pending &command, const SmtpReply &reply, bool accepted);
    Result endOfMessage(Outcome outcome, const SmtpReply &reply, bool accepted, Next next);
    void failForRecipients();
    Result outOfStep(const SmtpReply &reply);

    QList<Pending> m_unsent;         // not yet written
    std::deque<Pending> m_awaited;   // written, waiting for their replies
    bool m_pipelining = false;
    bool m_senderRefused = false;
    int m_accepted = 0;              // recipients accepted
    MailFailure m_firstRefusal;      // the first recipient's refusal
    QList<SmtpRefusal> m_refusals;
    QList<SmtpRefusal> m_deferredRefusals;  // 452: refused only when no other was accepted
    MailFailure m_failure;
};
